#pragma once
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// An exact decimal amount with six decimals, the finest the CFDI writes
// (quantities, unit values, rates and line amounts). Held as a whole number of
// millionths in 128 bits, so every amount the SAT's types allow (18 integer
// digits and 6 decimals) and their sums fit with room to spare. Never a
// binary floating point value: 0.1 + 0.2 is 0.3 here.
class TDecimal
{
public:
    static constexpr int kDecimales = 6;

    constexpr TDecimal() = default;
    // A whole number of units: TDecimal(16) is 16.000000.
    static TDecimal unidades(long long n);
    // A number of millionths: millonesimas(160000) is 0.160000.
    static TDecimal millonesimas(long long n);

    // Exact reading of a plain decimal text: an optional "-", digits, and an
    // optional "." followed by one to six digits ("4", "956.04", "0.160000",
    // "-1.5"). Blanks around are not allowed, nor exponents, thousands
    // separators, more than six decimals or more than 30 integer digits:
    // nothing when the text is not one.
    static std::optional<TDecimal> lee(QStringView texto);

    // The value with exactly `decimales` (0 to 6) digits after the point,
    // rounded half away from zero: TDecimal(2.675).texto(2) is "2.68"; no
    // point when `decimales` is 0.
    QString texto(int decimales) const;
    // The value with as few decimals as it needs, but at least `minimo`:
    // 4 → "4", 956.0375 → "956.0375", with minimo 2: 200 → "200.00".
    QString textoMinimo(int minimo = 0) const;

    // Rounded half away from zero to `decimales` (0 to 6) digits, the rule the
    // SAT gives for amounts ("redondeo") when it says to round.
    TDecimal redondea(int decimales) const;
    // Digits after the point the value needs (0 to 6).
    int decimalesNecesarios() const;
    bool esExacto(int decimales) const { return decimalesNecesarios() <= decimales; }

    bool esCero() const { return m_valor == 0; }
    bool esNegativo() const { return m_valor < 0; }

    TDecimal operator-() const;
    TDecimal operator+(const TDecimal &otro) const;
    TDecimal operator-(const TDecimal &otro) const;
    TDecimal &operator+=(const TDecimal &otro) { return *this = *this + otro; }
    TDecimal &operator-=(const TDecimal &otro) { return *this = *this - otro; }
    // The product rounded half away from zero to six decimals (the exact
    // product of two six-decimal values has twelve). Nothing when it does
    // not fit.
    static std::optional<TDecimal> producto(const TDecimal &a, const TDecimal &b);
    // The quotient a / b, exact when it has at most six decimals; nothing when
    // it has more, when b is zero or when it does not fit.
    static std::optional<TDecimal> cocienteExacto(const TDecimal &a, const TDecimal &b);

    auto operator<=>(const TDecimal &) const = default;
    bool operator==(const TDecimal &) const = default;

private:
    using Entero = __int128;
    explicit constexpr TDecimal(Entero valor) : m_valor(valor) {}
    // The value, or nothing when it is beyond what the type keeps.
    static std::optional<TDecimal> enRango(Entero valor);
    static TDecimal enRangoOError(Entero valor);
    Entero m_valor = 0;
};
