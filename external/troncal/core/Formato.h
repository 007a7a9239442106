#pragma once
// How the program writes amounts, dates and counts for the user: one place,
// so that every window and message shows them alike, in the es-MX form
// whatever the machine's locale.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace Formato {

// An amount as money: thousands separated by "," and the decimals after ".",
// as many as the currency has (ISO 4217) and never fewer than two:
// "$3,327.01", "-$1,234.50". Pesos carry the sign "$": "MXN", "XXX" (the
// CFDI's "no currency") and an empty currency; any other currency shows its
// code after the amount instead of a sign: "1,200.50 USD".
// The value is first taken to 15 significant digits, which drops the noise
// of binary floating point (3327.0099999999998 is 3327.01), then rounded half
// away from zero at its last decimal (2.675 → 2.68, -0.125 → -0.13); a result
// of zero has no sign. A text is read as the SAT writes amounts ("-1234.5",
// blanks around allowed, an exponent too); a text that is no number, NaN or
// an infinite value gives the empty text.
QString dinero(double valor, const QString &moneda = {});
QString dinero(const QString &valor, const QString &moneda = {});
// Decimals shown for a currency code: at least 2.
int decimalesMoneda(const QString &moneda);

// Dates "dd/MM/yyyy" (18/05/2027); date-times "dd/MM/yyyy HH:mm"
// (18/05/2027 14:05). An invalid value gives the empty text.
QString fecha(const QDate &valor);
QString fechaHora(const QDateTime &valor);

// A whole number with its thousands separated: "1,250".
QString entero(qint64 n);
// A count with its noun in the number it takes: "1 archivo", "0 archivos",
// "1,250 archivos".
QString cantidad(qint64 n, const QString &singular, const QString &plural);

// A message that says what failed, then the technical text that explains it
// (often the library's own): "No se pudo conectar con el servidor. Detalle
// técnico: Conexión rechazada". Without a detail, the message alone.
QString conDetalle(const QString &mensaje, const QString &detalle);

} // namespace Formato
