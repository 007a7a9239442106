#include "Constantes.h"
#include "DireccionesFrm.h"
#include "FicheralCatalogosFrm.h"
#include "Sistema.h"
#include "Soporte.h"

#include <QComboBox>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>

using Direccion = TDireccionesFrm::Direccion;
Q_DECLARE_METATYPE(Direccion)

class TstCatalogos : public QObject
{
    Q_OBJECT

    static QStringList claves(const QComboBox &combo)
    {
        QStringList salida;
        for (int i = 1; i < combo.count(); ++i)
            salida.append(combo.itemData(i).toString());
        return salida;
    }

    static QComboBox *combo(TDireccionesFrm &panel, const char *nombre)
    {
        return panel.findChild<QComboBox *>(QLatin1String(nombre));
    }

    static void escribeCodigoPostal(TDireccionesFrm &panel, const QString &cp)
    {
        QLineEdit *edit = combo(panel, "CmbCodigoPostal")->lineEdit();
        edit->selectAll(); // what entering the box does while it shows its placeholder
        QTest::keyClicks(edit, cp);
    }

private slots:
    void initTestCase()
    {
        Sistema::exePath = Soporte::carpetaPrograma() + QLatin1Char('/');
        QVERIFY2(TFicheralCatalogosFrm::disponible(), qPrintable(TFicheralCatalogosFrm::rutaCatalogo()));
    }

    void regimenes_data()
    {
        QTest::addColumn<QString>("rfc");
        QTest::addColumn<int>("cuantos");
        QTest::addColumn<QString>("primero");
        QTest::addColumn<QStringList>("estan");
        QTest::addColumn<QStringList>("faltan");
        // 609 (Consolidación) ended in 2019 and is offered to nobody.
        QTest::newRow("moral") << QStringLiteral("AAA010101AAA") << 9
                               << QStringLiteral("601 - General de Ley Personas Morales")
                               << QStringList{QStringLiteral("601"), QStringLiteral("603"), QStringLiteral("610"),
                                              QStringLiteral("626")}
                               << QStringList{QStringLiteral("605"), QStringLiteral("612"), QStringLiteral("609")};
        QTest::newRow("física") << QStringLiteral(" CACX7605101P8 ") << 15
                                << QStringLiteral("605 - Sueldos y Salarios e Ingresos Asimilados a Salarios")
                                << QStringList{QStringLiteral("605"), QStringLiteral("612"), QStringLiteral("610"),
                                               QStringLiteral("626")}
                                << QStringList{QStringLiteral("601"), QStringLiteral("603"), QStringLiteral("609")};
        QTest::newRow("sin RFC") << QString() << 22 << QStringLiteral("601 - General de Ley Personas Morales")
                                 << QStringList{QStringLiteral("601"), QStringLiteral("605")}
                                 << QStringList{QStringLiteral("609")};
    }

    void regimenes()
    {
        QFETCH(QString, rfc);
        QFETCH(int, cuantos);
        QFETCH(QString, primero);
        QFETCH(QStringList, estan);
        QFETCH(QStringList, faltan);

        QComboBox lista;
        lista.addItem(QStringLiteral("viejo"));
        TFicheralCatalogosFrm::inicializaRegimenFiscal(&lista, rfc);
        QCOMPARE(lista.itemText(0), Constantes::REGIMEN_FISCAL);
        QCOMPARE(lista.currentIndex(), 0);
        QCOMPARE(lista.count(), cuantos + 1);
        QCOMPARE(lista.itemText(1), primero);
        const QStringList presentes = claves(lista);
        for (const QString &clave : estan)
            QVERIFY2(presentes.contains(clave), qPrintable(clave));
        for (const QString &clave : faltan)
            QVERIFY2(!presentes.contains(clave), qPrintable(clave));
    }

    void codigoPostal_data()
    {
        QTest::addColumn<QString>("cp");
        QTest::addColumn<QStringList>("lineas");
        QTest::newRow("Ciudad de México")
            << QStringLiteral("06600")
            << QStringList{QStringLiteral("CODIGOPOSTAL=06600"),        QStringLiteral("ESTADOCLAVE=CMX"),
                           QStringLiteral("ESTADO=Ciudad de México"),   QStringLiteral("MUNICIPIOCLAVE=015"),
                           QStringLiteral("MUNICIPIO=Cuauhtémoc"),      QStringLiteral("LOCALIDADCLAVE=06"),
                           QStringLiteral("LOCALIDAD=Ciudad de México")};
        QTest::newRow("Nuevo León") << QStringLiteral(
            " 64000 ") << QStringList{QStringLiteral("CODIGOPOSTAL=64000"),  QStringLiteral("ESTADOCLAVE=NLE"),
                                      QStringLiteral("ESTADO=Nuevo León"),   QStringLiteral("MUNICIPIOCLAVE=039"),
                                      QStringLiteral("MUNICIPIO=Monterrey"), QStringLiteral("LOCALIDADCLAVE=07"),
                                      QStringLiteral("LOCALIDAD=Monterrey")};
        QTest::newRow("sin municipio ni localidad")
            << QStringLiteral("20001") << QStringList{QStringLiteral("CODIGOPOSTAL=20001"),
                                                      QStringLiteral("ESTADOCLAVE=AGU"),
                                                      QStringLiteral("ESTADO=Aguascalientes"),
                                                      QStringLiteral("MUNICIPIOCLAVE="),
                                                      QStringLiteral("MUNICIPIO="),
                                                      QStringLiteral("LOCALIDADCLAVE="),
                                                      QStringLiteral("LOCALIDAD=")};
        QTest::newRow("desconocido") << QStringLiteral("00000") << QStringList();
        QTest::newRow("no es código") << QStringLiteral("06600' OR '1'='1") << QStringList();
    }

    void codigoPostal()
    {
        QFETCH(QString, cp);
        QFETCH(QStringList, lineas);
        QCOMPARE(TFicheralCatalogosFrm::getCodigoPostalByCP(cp), lineas);
    }

    void codigoPostalEnOtroHilo()
    {
        // The import worker asks from its own thread, with a connection of its own.
        QStringList respuesta;
        std::unique_ptr<QThread> hilo(QThread::create(
            [&respuesta] { respuesta = TFicheralCatalogosFrm::getCodigoPostalByCP(QStringLiteral("64000")); }));
        hilo->start();
        QVERIFY(hilo->wait(10000));
        QCOMPARE(respuesta.value(1), QStringLiteral("ESTADOCLAVE=NLE"));
        QCOMPARE(TFicheralCatalogosFrm::getCodigoPostalByCP(QStringLiteral("64000")), respuesta);
    }

    void panelVacio_data()
    {
        QTest::addColumn<bool>("fiscal");
        QTest::addColumn<QString>("pais");
        QTest::newRow("domicilio fiscal") << true << QStringLiteral("MEX - México");
        QTest::newRow("sucursal") << false << TDireccionesFrm::PAIS;
    }

    void panelVacio()
    {
        QFETCH(bool, fiscal);
        QFETCH(QString, pais);
        TDireccionesFrm panel;
        escribeCodigoPostal(panel, QStringLiteral("64000"));
        panel.inicializaDireccion(fiscal);

        QComboBox *cp = combo(panel, "CmbCodigoPostal");
        QCOMPARE(cp->currentText(), QStringLiteral("Códig"));
        QCOMPARE(cp->currentIndex(), 0);
        QCOMPARE(cp->itemText(0), Constantes::CMB_CODIGOPOSTAL);
        QCOMPARE(combo(panel, "CmbPais")->currentText(), pais);
        const QList<std::pair<const char *, QString>> placeholders = {{"CmbColonia", TDireccionesFrm::COLONIA},
                                                                      {"CmbLocalidad", TDireccionesFrm::LOCALIDAD},
                                                                      {"CmbMunicipio", TDireccionesFrm::MUNICIPIO},
                                                                      {"CmbEstado", TDireccionesFrm::ESTADO},
                                                                      {"CmbPais", TDireccionesFrm::PAIS}};
        for (const auto &[nombre, texto] : placeholders)
            QCOMPARE(combo(panel, nombre)->itemText(0), texto);
        QCOMPARE(combo(panel, "CmbEstado")->count(), fiscal ? 33 : 1);
        QVERIFY(panel.findChild<QLineEdit *>(QStringLiteral("EdCalle"))->text().isEmpty());
        Direccion vacia;
        vacia.pais = fiscal ? pais : QString();
        QCOMPARE(panel.direccion(), vacia);
    }

    void escribeCodigoPostal_data()
    {
        QTest::addColumn<QString>("cp");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("municipio");
        QTest::addColumn<QString>("localidad");
        QTest::addColumn<QString>("colonia");
        QTest::addColumn<QStringList>("colonias");
        QTest::newRow("06600") << QStringLiteral("06600") << QStringLiteral("CMX - Ciudad de México")
                               << QStringLiteral("015 - Cuauhtémoc") << QStringLiteral("06 - Ciudad de México")
                               << QStringLiteral("Juárez") << QStringList{QStringLiteral("Juárez")};
        QTest::newRow("64000") << QStringLiteral("64000") << QStringLiteral("NLE - Nuevo León")
                               << QStringLiteral("039 - Monterrey") << QStringLiteral("07 - Monterrey")
                               << TDireccionesFrm::COLONIA
                               << QStringList{QStringLiteral("La Finca"), QStringLiteral("Monterrey Centro")};
        QTest::newRow("20001") << QStringLiteral("20001") << QStringLiteral("AGU - Aguascalientes")
                               << TDireccionesFrm::MUNICIPIO << TDireccionesFrm::LOCALIDAD << TDireccionesFrm::COLONIA
                               << QStringList();
        QTest::newRow("desconocido") << QStringLiteral("00000") << TDireccionesFrm::ESTADO << TDireccionesFrm::MUNICIPIO
                                     << TDireccionesFrm::LOCALIDAD << TDireccionesFrm::COLONIA << QStringList();
        QTest::newRow("cuatro dígitos") << QStringLiteral("0660") << TDireccionesFrm::ESTADO
                                        << TDireccionesFrm::MUNICIPIO << TDireccionesFrm::LOCALIDAD
                                        << TDireccionesFrm::COLONIA << QStringList();
    }

    void escribeCodigoPostal()
    {
        QFETCH(QString, cp);
        QFETCH(QString, estado);
        QFETCH(QString, municipio);
        QFETCH(QString, localidad);
        QFETCH(QString, colonia);
        QFETCH(QStringList, colonias);
        TDireccionesFrm panel;
        panel.inicializaDireccion(true);
        escribeCodigoPostal(panel, cp);

        QCOMPARE(combo(panel, "CmbCodigoPostal")->currentText(), cp);
        QCOMPARE(combo(panel, "CmbPais")->currentText(), QStringLiteral("MEX - México"));
        QCOMPARE(combo(panel, "CmbEstado")->currentText(), estado);
        QCOMPARE(combo(panel, "CmbMunicipio")->currentText(), municipio);
        QCOMPARE(combo(panel, "CmbLocalidad")->currentText(), localidad);
        QComboBox *listaColonias = combo(panel, "CmbColonia");
        QCOMPARE(listaColonias->currentText(), colonia);
        QStringList ofrecidas;
        for (int i = 1; i < listaColonias->count(); ++i)
            ofrecidas.append(listaColonias->itemText(i));
        QCOMPARE(ofrecidas, colonias);
        QCOMPARE(panel.codigoPostal(), cp);
    }

    // A user who clicks into the box showing "Códig" (the cursor lands
    // anywhere) or tabs into it and types a code gets that code.
    void codigoPostalSobreElMarcador_data()
    {
        QTest::addColumn<bool>("clic");
        QTest::addColumn<int>("cursor");
        QTest::newRow("clic al final") << true << 5;
        QTest::newRow("clic en medio") << true << 2;
        QTest::newRow("tabulador") << false << 0;
    }
    void codigoPostalSobreElMarcador()
    {
        QFETCH(bool, clic);
        QFETCH(int, cursor);
        TDireccionesFrm panel;
        panel.inicializaDireccion(true);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QLineEdit *edit = combo(panel, "CmbCodigoPostal")->lineEdit();
        QCOMPARE(edit->text(), QStringLiteral("Códig"));
        if (clic) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() / 2, edit->height() / 2));
            QTest::qWait(1);
            edit->setCursorPosition(cursor); // wherever the click put it
            edit->deselect();
        } else {
            edit->setFocus(Qt::TabFocusReason);
            QTest::qWait(1);
        }
        QTest::keyClicks(edit, QStringLiteral("64000"));
        QCOMPARE(edit->text(), QStringLiteral("64000"));
        QCOMPARE(combo(panel, "CmbEstado")->currentText(), QStringLiteral("NLE - Nuevo León"));
        QCOMPARE(panel.codigoPostal(), QStringLiteral("64000"));
    }

    void muestraDireccionGuardada_data()
    {
        QTest::addColumn<Direccion>("guardada");
        QTest::addColumn<Direccion>("mostrada");
        const Direccion completa{QStringLiteral("Paseo de la Reforma"),
                                 QStringLiteral("222"),
                                 QStringLiteral("5B"),
                                 QStringLiteral("Frente al Ángel"),
                                 QStringLiteral("Juárez"),
                                 QStringLiteral("06600"),
                                 QStringLiteral("06 - Ciudad de México"),
                                 QStringLiteral("015 - Cuauhtémoc"),
                                 QStringLiteral("CMX - Ciudad de México"),
                                 QStringLiteral("MEX - México")};
        QTest::newRow("como la guarda el panel") << completa << completa;
        // Keys or names alone, as other records hold them, choose the catalogue's item.
        Direccion porClave = completa;
        porClave.pais = QStringLiteral("México");
        porClave.estado = QStringLiteral("CMX");
        porClave.municipio = QStringLiteral("Cuauhtémoc");
        porClave.localidad = QStringLiteral("06");
        QTest::newRow("claves y nombres") << porClave << completa;
        // What the catalogue lacks is still shown as stored.
        Direccion ajena = completa;
        ajena.colonia = QStringLiteral("Colonia Nueva");
        ajena.localidad.clear();
        QTest::newRow("fuera del catálogo") << ajena << ajena;
    }

    void muestraDireccionGuardada()
    {
        QFETCH(Direccion, guardada);
        QFETCH(Direccion, mostrada);
        TDireccionesFrm panel;
        panel.inicializaDireccion(false);
        panel.setDireccion(guardada);
        QCOMPARE(panel.direccion(), mostrada);
    }

    void muevePanelEntreVentanas()
    {
        QWidget asistente, sucursal;
        auto *disposicion = new QVBoxLayout(&sucursal);
        TDireccionesFrm *panel = TDireccionesFrm::compartido();
        QCOMPARE(TDireccionesFrm::compartido(), panel);

        panel->insertaEn(&asistente);
        panel->inicializaDireccion(true);
        escribeCodigoPostal(*panel, QStringLiteral("64000"));
        panel->edCalle()->setText(QStringLiteral("Av. Constitución"));
        const Direccion antes = panel->direccion();
        QCOMPARE(antes.municipio, QStringLiteral("039 - Monterrey"));

        panel->insertaEn(&sucursal);
        QCOMPARE(panel->parentWidget(), &sucursal);
        QCOMPARE(disposicion->indexOf(panel), 0);
        QCOMPARE(asistente.layout()->count(), 0);
        QCOMPARE(panel->direccion(), antes);

        panel->insertaEn(&asistente);
        QCOMPARE(disposicion->count(), 0);
        QCOMPARE(panel->direccion(), antes);
        // The panel dies with the window that holds it; the next use makes a new one.
        delete panel;
        QVERIFY(TDireccionesFrm::compartido() != nullptr);
        delete TDireccionesFrm::compartido();
    }
};

QTEST_MAIN(TstCatalogos)
#include "tst_catalogos.moc"
