// A company set up without the wizard takes its régimen and its fiscal
// address from the same SAT catalogue reads as the wizard's windows: checked
// here against the real régimen list and address panel.
#include "AltaEmpresa.h"
#include "Constantes.h"
#include "DireccionesFrm.h"
#include "FicheralCatalogosFrm.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

class TstAltaEmpresa : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Sistema::exePath = Soporte::carpetaPrograma() + QLatin1Char('/');
        QVERIFY2(TFicheralCatalogosFrm::disponible(), qPrintable(TFicheralCatalogosFrm::rutaCatalogo()));
    }

    // Every key the wizard's list offers for the RFC gives that item's text;
    // a key it does not offer (another kind of person, no longer in force,
    // unknown) gives nothing.
    void regimenComoLaLista_data()
    {
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<QStringList>("ausentes");
        QTest::newRow("persona moral") << QStringLiteral("EKU9003173C9")
                                       << QStringList{QStringLiteral("605"), QStringLiteral("609"),
                                                      QStringLiteral("999"), QStringLiteral(" ")};
        QTest::newRow("persona física") << QStringLiteral("CACX7605101P8")
                                        << QStringList{QStringLiteral("601"), QStringLiteral("609")};
    }
    void regimenComoLaLista()
    {
        QFETCH(QString, rfc);
        QFETCH(QStringList, ausentes);
        QComboBox lista;
        TFicheralCatalogosFrm::inicializaRegimenFiscal(&lista, rfc);
        QVERIFY(lista.count() > 5);
        for (int i = 1; i < lista.count(); ++i)
            QCOMPARE(AltaEmpresa::regimenPorClave(lista.itemData(i).toString(), rfc), lista.itemText(i));
        for (const QString &clave : ausentes)
            QVERIFY2(AltaEmpresa::regimenPorClave(clave, rfc).isEmpty(), qPrintable(clave));
    }

    // The address the panel holds once the code is typed, field by field.
    void direccionComoElPanel_data()
    {
        QTest::addColumn<QString>("cp");
        QTest::newRow("una sola colonia") << QStringLiteral("06600");
        QTest::newRow("varias colonias") << QStringLiteral("01220");
        QTest::newRow("sin municipio ni localidad") << QStringLiteral("01001");
        QTest::newRow("otro estado") << QStringLiteral("44100");
    }
    void direccionComoElPanel()
    {
        QFETCH(QString, cp);
        TDireccionesFrm panel;
        panel.inicializaDireccion(true);
        QLineEdit *codigo = panel.cmbCodigoPostal()->lineEdit();
        codigo->selectAll(); // what entering the box does while it shows its placeholder
        QTest::keyClicks(codigo, cp);
        const TDatosDireccion esperada = panel.direccion();
        QCOMPARE(esperada.codigoPostal, cp);
        const auto direccion = AltaEmpresa::direccionDeCodigoPostal(cp);
        QVERIFY(direccion);
        QCOMPARE(direccion->pais, esperada.pais);
        QCOMPARE(direccion->estado, esperada.estado);
        QCOMPARE(direccion->municipio, esperada.municipio);
        QCOMPARE(direccion->localidad, esperada.localidad);
        QCOMPARE(direccion->colonia, esperada.colonia);
        QVERIFY(*direccion == esperada);
    }

    void codigoPostalFueraDelCatalogo()
    {
        for (const QString &cp : {QStringLiteral("00000"), QStringLiteral("0660"), QStringLiteral("066000"),
                                  QStringLiteral("06 600"), QString()})
            QVERIFY2(!AltaEmpresa::direccionDeCodigoPostal(cp), qPrintable(cp));
    }
};

QTEST_MAIN(TstAltaEmpresa)
#include "tst_altaempresa.moc"
