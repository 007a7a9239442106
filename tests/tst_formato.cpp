// How amounts, dates and counts read for the user: the es-MX form whatever
// the machine's locale, amounts rounded at the cent as money is.
#include "Constantes.h"
#include "Formato.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

class TstFormato : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Nothing here may depend on the default locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void dineroDeTexto_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("esperado");
        // As a double reaches a list, written out in full.
        QTest::newRow("ruido binario") << QStringLiteral("3327.0099999999998") << QString()
                                       << QStringLiteral("$3,327.01");
        QTest::newRow("ruido binario 2") << QStringLiteral("198.95999999999998") << QStringLiteral("MXN")
                                         << QStringLiteral("$198.96");
        QTest::newRow("mitad hacia arriba") << QStringLiteral("2.675") << QString() << QStringLiteral("$2.68");
        QTest::newRow("mitad, no al par") << QStringLiteral("2.665") << QString() << QStringLiteral("$2.67");
        QTest::newRow("debajo de la mitad") << QStringLiteral("2.674999") << QString() << QStringLiteral("$2.67");
        QTest::newRow("negativo, mitad lejos del cero")
            << QStringLiteral("-2.675") << QString() << QStringLiteral("-$2.68");
        QTest::newRow("negativo con miles") << QStringLiteral("-1234.5") << QString() << QStringLiteral("-$1,234.50");
        QTest::newRow("cero negativo no lleva signo")
            << QStringLiteral("-0.004") << QString() << QStringLiteral("$0.00");
        QTest::newRow("medio centavo negativo") << QStringLiteral("-0.005") << QString() << QStringLiteral("-$0.01");
        QTest::newRow("acarreo hasta los millones")
            << QStringLiteral("999999.995") << QString() << QStringLiteral("$1,000,000.00");
        QTest::newRow("entero") << QStringLiteral("12") << QString() << QStringLiteral("$12.00");
        QTest::newRow("sin entero") << QStringLiteral(".5") << QString() << QStringLiteral("$0.50");
        QTest::newRow("ceros a la izquierda")
            << QStringLiteral("000150.000000") << QString() << QStringLiteral("$150.00");
        QTest::newRow("exponente") << QStringLiteral("1.5e3") << QString() << QStringLiteral("$1,500.00");
        QTest::newRow("espacios") << QStringLiteral(" 100.1 ") << QString() << QStringLiteral("$100.10");
        QTest::newRow("grande") << QStringLiteral("12345678901234.5") << QString()
                                << QStringLiteral("$12,345,678,901,234.50");
        QTest::newRow("dólares") << QStringLiteral("1200.5") << QStringLiteral("USD") << QStringLiteral("1,200.50 USD");
        QTest::newRow("código en minúsculas")
            << QStringLiteral("1") << QStringLiteral(" usd ") << QStringLiteral("1.00 USD");
        QTest::newRow("sin moneda del SAT") << QStringLiteral("0") << QStringLiteral("XXX") << QStringLiteral("$0.00");
        QTest::newRow("tres decimales") << QStringLiteral("1.2345") << QStringLiteral("KWD")
                                        << QStringLiteral("1.235 KWD");
        QTest::newRow("cuatro decimales")
            << QStringLiteral("10.12345") << QStringLiteral("CLF") << QStringLiteral("10.1235 CLF");
        QTest::newRow("sin decimales propios, dos")
            << QStringLiteral("1500") << QStringLiteral("JPY") << QStringLiteral("1,500.00 JPY");
        QTest::newRow("vacío") << QString() << QString() << QString();
        QTest::newRow("solo espacios") << QStringLiteral("  ") << QString() << QString();
        QTest::newRow("no es número") << QStringLiteral("abc") << QString() << QString();
        QTest::newRow("coma decimal") << QStringLiteral("1,5") << QString() << QString();
        QTest::newRow("nan") << QStringLiteral("nan") << QString() << QString();
        QTest::newRow("signo solo") << QStringLiteral("-") << QString() << QString();
    }
    void dineroDeTexto()
    {
        QFETCH(QString, valor);
        QFETCH(QString, moneda);
        QFETCH(QString, esperado);
        QCOMPARE(Formato::dinero(valor, moneda), esperado);
    }

    void dineroDeDouble_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("3327.0099999999998") << 3327.0099999999998 << QString() << QStringLiteral("$3,327.01");
        QTest::newRow("198.95999999999998") << 198.95999999999998 << QString() << QStringLiteral("$198.96");
        QTest::newRow("suma con ruido") << 0.1 + 0.2 << QString() << QStringLiteral("$0.30");
        // 1.005 and 2.675 are held just below the half: read as written.
        QTest::newRow("1.005") << 1.005 << QString() << QStringLiteral("$1.01");
        QTest::newRow("2.675") << 2.675 << QString() << QStringLiteral("$2.68");
        QTest::newRow("-2.675") << -2.675 << QString() << QStringLiteral("-$2.68");
        QTest::newRow("-0.001") << -0.001 << QString() << QStringLiteral("$0.00");
        QTest::newRow("cero") << 0.0 << QString() << QStringLiteral("$0.00");
        QTest::newRow("miles de millones") << 123456789012.345 << QString() << QStringLiteral("$123,456,789,012.35");
        QTest::newRow("1e15") << 1e15 << QString() << QStringLiteral("$1,000,000,000,000,000.00");
        QTest::newRow("euros") << 198.95999999999998 << QStringLiteral("EUR") << QStringLiteral("198.96 EUR");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QString() << QString();
        QTest::newRow("infinito") << std::numeric_limits<double>::infinity() << QString() << QString();
    }
    void dineroDeDouble()
    {
        QFETCH(double, valor);
        QFETCH(QString, moneda);
        QFETCH(QString, esperado);
        QCOMPARE(Formato::dinero(valor, moneda), esperado);
    }

    void decimalesMoneda()
    {
        QCOMPARE(Formato::decimalesMoneda(QStringLiteral("MXN")), 2);
        QCOMPARE(Formato::decimalesMoneda(QStringLiteral("JPY")), 2); // never fewer than two
        QCOMPARE(Formato::decimalesMoneda(QStringLiteral("bhd")), 3);
        QCOMPARE(Formato::decimalesMoneda(QStringLiteral("CLF")), 4);
        QCOMPARE(Formato::decimalesMoneda(QString()), 2);
    }

    void fechas()
    {
        QCOMPARE(Formato::fecha(QDate(2027, 5, 18)), QStringLiteral("18/05/2027"));
        QCOMPARE(Formato::fecha(QDate(2024, 1, 2)), QStringLiteral("02/01/2024"));
        QCOMPARE(Formato::fecha(QDate()), QString());
        QCOMPARE(Formato::fechaHora(QDateTime(QDate(2027, 5, 18), QTime(14, 5, 59))),
                 QStringLiteral("18/05/2027 14:05"));
        QCOMPARE(Formato::fechaHora(QDateTime(QDate(2027, 12, 31), QTime(0, 0))), QStringLiteral("31/12/2027 00:00"));
        QCOMPARE(Formato::fechaHora(QDateTime()), QString());
    }

    void cantidades()
    {
        const QString s = QStringLiteral("archivo");
        const QString p = QStringLiteral("archivos");
        QCOMPARE(Formato::cantidad(1, s, p), QStringLiteral("1 archivo"));
        QCOMPARE(Formato::cantidad(0, s, p), QStringLiteral("0 archivos"));
        QCOMPARE(Formato::cantidad(2, s, p), QStringLiteral("2 archivos"));
        QCOMPARE(Formato::cantidad(1250, s, p), QStringLiteral("1,250 archivos"));
        QCOMPARE(Formato::entero(1234567), QStringLiteral("1,234,567"));
    }

    void mensajeConDetalle()
    {
        using Constantes::DETALLE_TECNICO;
        const QString d = QStringLiteral("Host ejemplo.invalid not found");
        QCOMPARE(Formato::conDetalle(QStringLiteral("No se pudo conectar con el servidor"), d),
                 QStringLiteral("No se pudo conectar con el servidor. ") + DETALLE_TECNICO.arg(d));
        // A message that announced its reason with ":" ends as a sentence.
        QCOMPARE(Formato::conDetalle(QStringLiteral("No se pudo descargar la actualización: "), d),
                 QStringLiteral("No se pudo descargar la actualización. ") + DETALLE_TECNICO.arg(d));
        QCOMPARE(Formato::conDetalle(QStringLiteral("¿Qué pasó?"), QStringLiteral(" x ")),
                 QStringLiteral("¿Qué pasó? ") + DETALLE_TECNICO.arg(QStringLiteral("x")));
        QCOMPARE(Formato::conDetalle(QStringLiteral("Sin detalle."), QStringLiteral("  ")),
                 QStringLiteral("Sin detalle."));
        QVERIFY(DETALLE_TECNICO.startsWith(QStringLiteral("Detalle técnico: ")));
    }
};

QTEST_GUILESS_MAIN(TstFormato)
#include "tst_formato.moc"
