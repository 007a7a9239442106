/*
 * Reads date and date-time texts into Qt values. convierteFechaHora turns every T into a blank,
 * splits at the first blank and checks each half against an anchored pattern. A text without a
 * time reads as midnight. convierteFecha reads the trimmed text as a date alone. Both raise
 * EConvertError quoting the caller's untouched text.
 */
#include "Fechas.h"

#include "Errores.h"

#include <QRegularExpression>

namespace {

QDate leeFecha(const QString &texto, const QString &original)
{
    static const QRegularExpression patron(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = patron.match(texto);
    // A layout match with fields out of range, such as month 13, still gives an invalid QDate and
    // fails the same way.
    const QDate fecha = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                                     : QDate();
    if (!fecha.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(original));
    return fecha;
}

} // namespace

QDateTime convierteFechaHora(const QString &texto)
{
    const QString limpio = QString(texto).replace(QLatin1Char('T'), QLatin1Char(' ')).trimmed();
    const qsizetype espacio = limpio.indexOf(QLatin1Char(' '));
    const QDate fecha = leeFecha(espacio < 0 ? limpio : limpio.left(espacio), texto);
    if (espacio < 0)
        return QDateTime(fecha, QTime(0, 0));
    static const QRegularExpression patron(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d+))?)?(?:Z|[+-]\\d{2}:\\d{2})?$"));
    const auto m = patron.match(limpio.mid(espacio + 1).trimmed());
    // Absent seconds convert to 0. The fraction is cut to three digits and padded on the right, so
    // ".5" gives 500 ms and ".123456" gives 123.
    const QTime hora = m.hasMatch() ? QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                            m.captured(4).left(3).leftJustified(3, QLatin1Char('0')).toInt())
                                    : QTime();
    if (!hora.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(texto));
    return QDateTime(fecha, hora);
}

QDate convierteFecha(const QString &texto)
{
    return leeFecha(texto.trimmed(), texto);
}
