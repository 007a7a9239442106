/*
 * Builds the plain permission string of an RFC, one "|-1" or "|0" field per flag, and reads the
 * flags back from a plain string or from its decrypted stored form.
 */
#include "Permisos.h"

#include "Constantes.h"
#include "Signer.h"
#include "Sistema.h"

namespace Permisos {

QString cadena(const QString &rfc, const Banderas &banderas)
{
    QString r = rfc + Constantes::USR_PASS;
    for (const bool b : banderas)
        r += b ? QStringLiteral("|-1") : QStringLiteral("|0");
    return r + QStringLiteral("|TRUE|TRUE|TRUE|TRUE");
}

Banderas lee(const QString &cadenaPlana)
{
    Banderas r{};
    for (int i = 0; i < NUMERO; ++i)
        r[i] = Sistema::permisoEnCadena(cadenaPlana, i + 1);
    return r;
}

Banderas leeCifrada(const QString &cifrada)
{
    return lee(Signer().decrypt(cifrada));
}

} // namespace Permisos
