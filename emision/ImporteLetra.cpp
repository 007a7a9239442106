#include "ImporteLetra.h"

#include "Formato.h"

#include <QStringList>

namespace ImporteLetra {

namespace {

const char *const kUnidades[] = {
    "",           "UNO",        "DOS",        "TRES",         "CUATRO",      "CINCO",      "SEIS",
    "SIETE",      "OCHO",       "NUEVE",      "DIEZ",         "ONCE",        "DOCE",       "TRECE",
    "CATORCE",    "QUINCE",     "DIECISÉIS",  "DIECISIETE",   "DIECIOCHO",   "DIECINUEVE", "VEINTE",
    "VEINTIUNO",  "VEINTIDÓS",  "VEINTITRÉS", "VEINTICUATRO", "VEINTICINCO", "VEINTISÉIS", "VEINTISIETE",
    "VEINTIOCHO", "VEINTINUEVE"};
const char *const kDecenas[] = {"",          "",        "",        "TREINTA", "CUARENTA",
                                "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA"};
const char *const kCentenas[] = {"",           "CIENTO",      "DOSCIENTOS",  "TRESCIENTOS", "CUATROCIENTOS",
                                 "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

// 1 to 999, with "UNO" at the end (the caller shortens it before a noun).
QString centenas(unsigned n)
{
    QStringList partes;
    const unsigned c = n / 100, resto = n % 100;
    if (c == 1 && resto == 0)
        partes << QStringLiteral("CIEN");
    else if (c > 0)
        partes << QString::fromUtf8(kCentenas[c]);
    if (resto > 0 && resto < 30)
        partes << QString::fromUtf8(kUnidades[resto]);
    else if (resto >= 30) {
        QString d = QString::fromUtf8(kDecenas[resto / 10]);
        if (resto % 10)
            d += QStringLiteral(" Y ") + QString::fromUtf8(kUnidades[resto % 10]);
        partes << d;
    }
    return partes.join(u' ');
}

// "UNO" at the end of a number becomes "UN" before a noun or "MIL"/"MILLÓN":
// "VEINTIUNO" → "VEINTIÚN", "TREINTA Y UNO" → "TREINTA Y UN".
QString apocope(QString s)
{
    if (s.endsWith(QStringLiteral("VEINTIUNO")))
        s.replace(s.size() - 9, 9, QStringLiteral("VEINTIÚN"));
    else if (s == QStringLiteral("UNO") || s.endsWith(QStringLiteral(" UNO")))
        s.chop(1);
    return s;
}

// 1 to 999,999: "MIL", "VEINTIÚN MIL", "CIENTO UNO".
QString miles(unsigned n)
{
    const unsigned m = n / 1000, resto = n % 1000;
    QStringList partes;
    if (m == 1)
        partes << QStringLiteral("MIL");
    else if (m > 1)
        partes << apocope(centenas(m)) + QStringLiteral(" MIL");
    if (resto > 0)
        partes << centenas(resto);
    return partes.join(u' ');
}

} // namespace

QString numero(quint64 n)
{
    if (n == 0)
        return QStringLiteral("CERO");
    // Groups of six digits: units, millions, billions (10^12), trillions (10^18).
    static const char *const kSingular[] = {"", "MILLÓN", "BILLÓN", "TRILLÓN"};
    static const char *const kPlural[] = {"", "MILLONES", "BILLONES", "TRILLONES"};
    QStringList partes;
    quint64 divisor = 1'000'000'000'000'000'000ULL;
    for (int grupo = 3; grupo >= 0; --grupo, divisor /= 1'000'000ULL) {
        const auto valor = static_cast<unsigned>((n / divisor) % 1'000'000ULL);
        if (valor == 0)
            continue;
        if (grupo == 0)
            partes << miles(valor);
        else if (valor == 1)
            partes << QStringLiteral("UN ") + QString::fromUtf8(kSingular[grupo]);
        else
            partes << apocope(miles(valor)) + u' ' + QString::fromUtf8(kPlural[grupo]);
    }
    return apocope(partes.join(u' '));
}

QString texto(const TDecimal &importe, const QString &moneda, const QString &nombreMoneda)
{
    const int decimales = qBound(2, Formato::decimalesMoneda(moneda), TDecimal::kDecimales);
    const TDecimal redondeado = importe.redondea(decimales);
    const bool negativo = redondeado.esNegativo();
    const QString cifra = (negativo ? -redondeado : redondeado).texto(decimales);
    const qsizetype punto = cifra.indexOf(u'.');
    bool ok = false;
    const quint64 entero = cifra.left(punto).toULongLong(&ok);
    QString unidad = QStringLiteral("1");
    unidad += QString(decimales, u'0');
    const QString fraccion = cifra.mid(punto + 1) + u'/' + unidad;

    QString palabras = ok ? numero(entero) : cifra.left(punto);
    if (negativo)
        palabras.prepend(QStringLiteral("MENOS "));
    const QString codigo = moneda.trimmed().toUpper();
    if (codigo == QStringLiteral("MXN")) {
        // "DE" joins a noun to an exact number of millions: "UN MILLÓN DE PESOS".
        const bool millonesExactos = entero >= 1'000'000ULL && entero % 1'000'000ULL == 0;
        const QString pesos = entero == 1 ? QStringLiteral("PESO") : QStringLiteral("PESOS");
        return palabras + (millonesExactos ? QStringLiteral(" DE ") : QStringLiteral(" ")) + pesos + u' ' + fraccion
               + QStringLiteral(" M.N.");
    }
    QString resultado = palabras + u' ' + fraccion;
    if (!codigo.isEmpty())
        resultado += u' ' + codigo;
    const QString nombre = nombreMoneda.simplified().toUpper();
    if (!nombre.isEmpty())
        resultado += QStringLiteral(" (") + nombre + u')';
    return resultado;
}

} // namespace ImporteLetra
