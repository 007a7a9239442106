/*
 * Writes values in the es-MX form. Amounts go through a private decimal form: lee parses text into
 * sign, digits and power of ten. escribe rounds to 15 significant digits and then to the
 * currency's decimals through quitaCifras. It then pads, groups by threes and adds the sign and
 * currency mark. The double overload first prints the value in scientific notation, so both
 * overloads share this path.
 */
#include "Formato.h"

#include "Constantes.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace {

const QLocale &mexico()
{
    static const QLocale l(QLocale::Spanish, QLocale::Mexico);
    return l;
}

// A decimal number written out: digitos × 10^exponente, no leading zeros
// (zero has no digits).
struct Decimal {
    bool negativo = false;
    QByteArray digitos;
    int exponente = 0;
};

// Beyond this an exponent names no amount; it also bounds the digits written.
constexpr int kExponenteMaximo = 400;
// What a double holds without the noise of its binary form.
constexpr int kCifrasSignificativas = 15;

// "-12.50e1" gives digits 1250, exponente -1, negative. At least one digit must stand on either
// side of the point. Leading zeros are stripped, so "0.00" leaves no digits and exponente -2.
bool lee(const QString &texto, Decimal &d)
{
    static const QRegularExpression numero(QStringLiteral(R"(^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d{1,6}))?$)"));
    const QRegularExpressionMatch m = numero.match(texto.trimmed());
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return false;
    const int exponente = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    if (std::abs(exponente) > kExponenteMaximo)
        return false;
    d.negativo = m.captured(1) == QLatin1String("-");
    d.digitos = (m.captured(2) + m.captured(3)).toLatin1();
    d.exponente = exponente - int(m.capturedLength(3));
    qsizetype ceros = 0;
    while (ceros < d.digitos.size() && d.digitos.at(ceros) == '0')
        ++ceros;
    d.digitos.remove(0, ceros);
    return true;
}

// Drops the `cuantas` last digits, rounding half away from zero.
void quitaCifras(Decimal &d, qsizetype cuantas)
{
    if (cuantas <= 0)
        return;
    const qsizetype n = d.digitos.size();
    // Only the first dropped digit decides. When more digits are dropped than exist, nothing
    // rounds up and no digits remain.
    const bool sube = cuantas <= n && d.digitos.at(n - cuantas) >= '5';
    d.digitos.truncate(qMax<qsizetype>(0, n - cuantas));
    d.exponente += int(cuantas);
    if (!sube)
        return;
    qsizetype i = d.digitos.size() - 1;
    // The carry turns trailing nines into zeros. Digits 9995 with one dropped become 1000, with
    // exponente one higher.
    while (i >= 0 && d.digitos.at(i) == '9')
        d.digitos[i--] = '0';
    if (i >= 0)
        d.digitos[i] = char(d.digitos.at(i) + 1);
    else
        d.digitos.prepend('1');
}

QString escribe(Decimal d, const QString &moneda)
{
    const int decimales = Formato::decimalesMoneda(moneda);
    if (d.digitos.size() > kCifrasSignificativas)
        quitaCifras(d, d.digitos.size() - kCifrasSignificativas);
    // 2.675 is digits 2675, exponente -3. With two decimals one digit goes, leaving 268 at
    // exponente -2, which is 2.68.
    if (d.exponente < -decimales)
        quitaCifras(d, -decimales - d.exponente);

    // The amount times 10^decimales, as whole digits.
    QByteArray todo = d.digitos;
    // After the rounding above, exponente is at least -decimales, so the padding count is never
    // negative.
    if (!todo.isEmpty())
        todo.append(QByteArray(d.exponente + decimales, '0'));
    // This keeps at least one integer digit: 0.05 is digits 5, padded to "005", giving "0" and
    // "05".
    if (todo.size() < decimales + 1)
        todo.prepend(QByteArray(decimales + 1 - todo.size(), '0'));
    // Zero is judged after rounding, so -0.001 rounds to no digits and prints $0.00 without a
    // minus.
    const bool cero = todo.count('0') == todo.size();
    const QString entero = QString::fromLatin1(todo.left(todo.size() - decimales));
    const QString fraccion = QString::fromLatin1(todo.right(decimales));

    QString agrupado;
    const QString separador = mexico().groupSeparator();
    // A separator goes before each group of three counted from the right: 1234567 gives 1,234,567.
    for (qsizetype i = 0; i < entero.size(); ++i) {
        if (i > 0 && (entero.size() - i) % 3 == 0)
            agrupado += separador;
        agrupado += entero.at(i);
    }

    const QString codigo = moneda.trimmed().toUpper();
    const bool pesos = codigo.isEmpty() || codigo == QLatin1String("MXN") || codigo == QLatin1String("XXX");
    QString r = (d.negativo && !cero) ? QStringLiteral("-") : QString();
    if (pesos)
        r += QLatin1Char('$');
    r += agrupado + mexico().decimalPoint() + fraccion;
    if (!pesos)
        r += QLatin1Char(' ') + codigo;
    return r;
}

} // namespace

namespace Formato {

int decimalesMoneda(const QString &moneda)
{
    // ISO 4217 currencies with more than two decimals; the rest show two.
    static const QHash<QString, int> mas = {
        {QStringLiteral("BHD"), 3}, {QStringLiteral("IQD"), 3}, {QStringLiteral("JOD"), 3},
        {QStringLiteral("KWD"), 3}, {QStringLiteral("LYD"), 3}, {QStringLiteral("OMR"), 3},
        {QStringLiteral("TND"), 3}, {QStringLiteral("CLF"), 4}, {QStringLiteral("UYW"), 4},
    };
    return mas.value(moneda.trimmed().toUpper(), 2);
}

QString dinero(double valor, const QString &moneda)
{
    if (!std::isfinite(valor))
        return {};
    // 15 significant digits, correctly rounded from the binary value.
    char texto[40];
    // Precision 14 in scientific form gives 15 significant digits, for example
    // 3.32701000000000e+03, which lee reads back.
    const auto r = std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::scientific,
                                 kCifrasSignificativas - 1);
    Decimal d;
    if (r.ec != std::errc() || !lee(QString::fromLatin1(texto, r.ptr - texto), d))
        return {};
    return escribe(d, moneda);
}

QString dinero(const QString &valor, const QString &moneda)
{
    Decimal d;
    if (!lee(valor, d))
        return {};
    return escribe(d, moneda);
}

QString fecha(const QDate &valor)
{
    return valor.isValid() ? mexico().toString(valor, QStringLiteral("dd/MM/yyyy")) : QString();
}

QString fechaHora(const QDateTime &valor)
{
    return valor.isValid() ? mexico().toString(valor, QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
}

QString entero(qint64 n)
{
    return mexico().toString(n);
}

QString cantidad(qint64 n, const QString &singular, const QString &plural)
{
    // Only exactly 1 takes the singular; 0 and negatives take the plural.
    return entero(n) + QLatin1Char(' ') + (n == 1 ? singular : plural);
}

QString conDetalle(const QString &mensaje, const QString &detalle)
{
    QString m = mensaje.trimmed();
    const QString d = detalle.trimmed();
    if (d.isEmpty())
        return m;
    // "Falló:" becomes "Falló." before the detail. No full stop is added after an existing ".",
    // "?" or "!".
    while (m.endsWith(QLatin1Char(':')) || m.endsWith(QLatin1Char(',')))
        m.chop(1);
    if (!m.isEmpty() && !m.endsWith(QLatin1Char('.')) && !m.endsWith(QLatin1Char('?')) && !m.endsWith(QLatin1Char('!')))
        m += QLatin1Char('.');
    return (m.isEmpty() ? QString() : m + QLatin1Char(' ')) + Constantes::DETALLE_TECNICO.arg(d);
}

} // namespace Formato
