#include "Validaciones.h"

#include <QRegularExpression>

// Anchored for real: "$" also matches before a final line break, and a value
// ending in one would then name a file or a folder.

bool esRfcValido(const QString &rfc)
{
    static const QRegularExpression patron(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}")));
    return patron.match(rfc).hasMatch();
}

bool esUuidValido(const QString &uuid)
{
    static const QRegularExpression patron(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return patron.match(uuid).hasMatch();
}
