/*
 * Implements TDecimal as a signed count of millionths held in __int128. Parsing, formatting,
 * rounding and arithmetic all work on that integer, never on floating point. Every result passes
 * through enRango, which refuses magnitudes above kMaximo. The operators turn a refusal into a
 * TError through enRangoOError, while lee, producto and cocienteExacto return an empty optional
 * instead. redondeaA is the one rounding rule, and texto and redondea both use it.
 */
#include "Decimal.h"

#include "Errores.h"

namespace {

using Entero = __int128;
// One unit is stored as 10^6: 1.5 is held as 1'500'000.
constexpr Entero kEscala = 1'000'000;
// 10^0 … 10^6.
constexpr Entero kPotencias[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000};
// The largest magnitude kept: 10^32 millionths, far beyond any amount of the
// CFDI (10^18 units) and far below the 1.7·10^38 that 128 bits hold, so the
// sum of two kept values never overflows before it is checked.
constexpr Entero kMaximo = Entero(1'000'000'000'000'000'000LL) * Entero(100'000'000'000'000LL);

Entero absoluto(Entero v)
{
    return v < 0 ? -v : v;
}

// v (in millionths) rounded to a multiple of 10^(6 - decimales), half away from zero.
Entero redondeaA(Entero v, int decimales)
{
    // Works on the magnitude, so halves round away from zero. For 2 decimals the step is 10^4, and
    // 2.675 (2'675'000) gives (2'675'000 + 5'000) / 10'000 = 268, which is 2'680'000. The same
    // value negated gives -2'680'000. decimales must already be between 0 and 6.
    const Entero paso = kPotencias[TDecimal::kDecimales - decimales];
    const Entero magnitud = (absoluto(v) + paso / 2) / paso * paso;
    return v < 0 ? -magnitud : magnitud;
}

int acota(int decimales)
{
    // Clamps to 0..6: -1 becomes 0 and 9 becomes 6, so out-of-range requests never index past
    // kPotencias.
    return decimales < 0 ? 0 : decimales > TDecimal::kDecimales ? TDecimal::kDecimales : decimales;
}

} // namespace

std::optional<TDecimal> TDecimal::enRango(Entero valor)
{
    // A magnitude of exactly kMaximo is still kept.
    if (absoluto(valor) > kMaximo)
        return std::nullopt;
    return TDecimal(valor);
}

TDecimal TDecimal::enRangoOError(Entero valor)
{
    const auto d = enRango(valor);
    if (!d)
        throw TError(QStringLiteral("El importe sale del intervalo que admite el cálculo."));
    return *d;
}

TDecimal TDecimal::unidades(long long n)
{
    // A long long is at most about 9.2·10^18, so times 10^6 it stays far below kMaximo and needs
    // no range check.
    return TDecimal(Entero(n) * kEscala);
}

TDecimal TDecimal::millonesimas(long long n)
{
    return TDecimal(Entero(n));
}

std::optional<TDecimal> TDecimal::lee(QStringView texto)
{
    qsizetype i = 0;
    // A leading '+' is not accepted. A lone "-" fails later because no integer digit follows it.
    const bool negativo = !texto.isEmpty() && texto[0] == QLatin1Char('-');
    if (negativo)
        ++i;
    Entero entero = 0;
    int digitosEnteros = 0;
    // isDigit also accepts digits of other scripts, whose value is not c - '0'. The < 128 test
    // keeps only ASCII digits.
    while (i < texto.size() && texto[i].isDigit() && texto[i].unicode() < 128) {
        // The 30-digit cap bounds the value at 10^36 after scaling, which still fits in 128 bits
        // before enRango checks it.
        if (++digitosEnteros > 30)
            return std::nullopt;
        entero = entero * 10 + (texto[i].unicode() - '0');
        ++i;
    }
    if (digitosEnteros == 0)
        return std::nullopt;
    Entero fraccion = 0;
    int decimales = 0;
    if (i < texto.size() && texto[i] == QLatin1Char('.')) {
        ++i;
        while (i < texto.size() && texto[i].isDigit() && texto[i].unicode() < 128) {
            if (++decimales > kDecimales)
                return std::nullopt;
            fraccion = fraccion * 10 + (texto[i].unicode() - '0');
            ++i;
        }
        // A point with no digits after it, as in "4.", is refused.
        if (decimales == 0)
            return std::nullopt;
    }
    if (i != texto.size())
        return std::nullopt;
    // "956.04" gives entero 956, fraccion 4 and decimales 2, so 956·10^6 + 4·10^4 = 956'040'000.
    const Entero valor = entero * kEscala + fraccion * kPotencias[kDecimales - decimales];
    return enRango(negativo ? -valor : valor);
}

QString TDecimal::texto(int decimales) const
{
    decimales = acota(decimales);
    const Entero v = redondeaA(m_valor, decimales);
    Entero magnitud = absoluto(v);
    // Digits of the whole number of millionths, most significant first, with
    // at least seven so there is always a unit digit.
    char digitos[48];
    int n = 0;
    // Emits least significant first and keeps going until there are at least seven digits. For
    // 0.05 (50'000) that gives 0,0,0,0,5,0,0, so there is a units digit "0" and the fraction reads
    // "050000".
    do {
        digitos[n++] = char('0' + int(magnitud % 10));
        magnitud /= 10;
    } while (magnitud > 0 || n <= kDecimales);
    QString salida;
    salida.reserve(n + 2);
    if (v < 0)
        salida.append(QLatin1Char('-'));
    // The integer part is every digit from position 6 upward.
    for (int k = n - 1; k >= kDecimales; --k)
        salida.append(QLatin1Char(digitos[k]));
    if (decimales > 0) {
        salida.append(QLatin1Char('.'));
        // Only the first `decimales` fraction digits are written; the rest are zero after
        // redondeaA.
        for (int k = kDecimales - 1; k >= kDecimales - decimales; --k)
            salida.append(QLatin1Char(digitos[k]));
    }
    return salida;
}

QString TDecimal::textoMinimo(int minimo) const
{
    // decimalesNecesarios never exceeds 6, so the value is shown exactly and never rounded away.
    return texto(std::max(acota(minimo), decimalesNecesarios()));
}

TDecimal TDecimal::redondea(int decimales) const
{
    return enRangoOError(redondeaA(m_valor, acota(decimales)));
}

int TDecimal::decimalesNecesarios() const
{
    // Finds the smallest d for which the millionths divide by 10^(6-d). For 956.0375 (956'037'500)
    // the remainders by 10^6, 10^5, 10^4 and 10^3 are nonzero and the one by 100 is 0, so it
    // returns 4. Zero returns 0.
    for (int d = 0; d < kDecimales; ++d) {
        if (m_valor % kPotencias[kDecimales - d] == 0)
            return d;
    }
    return kDecimales;
}

TDecimal TDecimal::operator-() const
{
    // Negation keeps the magnitude, so the result is already in range.
    return TDecimal(-m_valor);
}

TDecimal TDecimal::operator+(const TDecimal &otro) const
{
    // Two kept values sum to at most 2·10^32, so the 128-bit sum cannot overflow before
    // enRangoOError checks it.
    return enRangoOError(m_valor + otro.m_valor);
}

TDecimal TDecimal::operator-(const TDecimal &otro) const
{
    return enRangoOError(m_valor - otro.m_valor);
}

std::optional<TDecimal> TDecimal::producto(const TDecimal &a, const TDecimal &b)
{
    // The x != 0 test below also avoids a division by zero, and a zero factor gives a zero
    // product.
    const Entero x = absoluto(a.m_valor), y = absoluto(b.m_valor);
    // x·y/10^6 must stay within kMaximo: x·y ≤ kMaximo·10^6 < 2^127.
    if (x != 0 && y > (kMaximo * kEscala) / x)
        return std::nullopt;
    // Rounds the magnitude, then restores the sign, so halves go away from zero. For 1.5 ×
    // 0.333333: 1'500'000 × 333'333 = 499'999'500'000, plus 500'000, divided by 10^6 gives
    // 500'000, which is 0.5.
    const Entero magnitud = (x * y + kEscala / 2) / kEscala;
    const bool negativo = (a.m_valor < 0) != (b.m_valor < 0);
    return enRango(negativo ? -magnitud : magnitud);
}

std::optional<TDecimal> TDecimal::cocienteExacto(const TDecimal &a, const TDecimal &b)
{
    // Capping |a| at kMaximo keeps a × 10^6 within 10^38, below the 128-bit limit.
    if (b.m_valor == 0 || absoluto(a.m_valor) > kMaximo)
        return std::nullopt;
    const Entero numerador = a.m_valor * kEscala;
    // Only an exact quotient is accepted. For 1 / 8, 10^12 / 8'000'000 = 125'000 with no
    // remainder, giving 0.125. For 1 / 3 the remainder is nonzero and nothing is returned.
    if (numerador % b.m_valor != 0)
        return std::nullopt;
    return enRango(numerador / b.m_valor);
}
