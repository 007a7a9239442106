#include "Busqueda.h"

namespace Busqueda {

QStringList variantes(const QString &texto)
{
    QString bajas = texto, altas = texto;
    for (qsizetype i = 0; i < texto.size(); ++i)
        if (texto.at(i).unicode() >= 0x80) {
            bajas[i] = texto.at(i).toLower();
            altas[i] = texto.at(i).toUpper();
        }
    QStringList r{texto, bajas, altas};
    r.removeDuplicates();
    return r;
}

} // namespace Busqueda
