#include "Validaciones.h"

#include <QRegularExpression>

bool esRfcValido(const QString &rfc)
{
    static const QRegularExpression patron(QStringLiteral("^[A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}$"));
    return patron.match(rfc).hasMatch();
}

bool esUuidValido(const QString &uuid)
{
    static const QRegularExpression patron(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return patron.match(uuid).hasMatch();
}
