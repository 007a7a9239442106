/*
 * Tests the update check and the wizard's update indicators against a local HTTP test server.
 * Before each test, init builds a fresh temporary program folder and server, points the update
 * settings at the server's /act/Versiones.txt, and installs recorded dialogs. publica sets the
 * list the server returns and its status. verifica runs one check to the end and reduces its
 * visibilidad signal to a number. The wizard tests show the form, wait for
 * actualizacionDisponible, check the two labels, then click one to reach the confirmation and the
 * updater launch.
 */
#include "ConfiguracionFicheralFrm.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "FicheralLocalFrm.h"
#include "ServidorPrueba.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"
#include "VerificaUpdate.h"
#include "WizardFrm.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

// The update check against an HTTP server on loopback, the wizard's
// indicators and the update request. This program carries version 1.0.0.5.

using namespace Constantes;
using namespace Qt::StringLiterals;

class TstVerificaUpdate : public QObject
{
    Q_OBJECT
    std::unique_ptr<Soporte::ProgramaTemporal> m_programa;
    // Recreated by init for each test; sinRespuestaCuandoFalla resets it partway through so the
    // next check finds nobody listening.
    std::unique_ptr<ServidorPrueba> m_servidor;
    // Set by init to the recorded dialogs, which queue answers for confirmations and collect shown
    // messages; the test does not own them.
    TDialogosGrabados *m_dialogos = nullptr;

    void publica(const QByteArray &lista, int estado = 200)
    {
        // Calling this again before another wizard show changes what the next check reads.
        m_servidor->rutas.insert("/act/Versiones.txt", {estado, lista, true, {}, {}});
    }

    // One check; -1 when it gave no answer, otherwise whether it shows the indicators.
    int verifica(const QString &instalada)
    {
        // Results: -2 if the check is not finished within 20 s, -3 if it answered more than once,
        // -1 if it gave no answer, otherwise 0 or 1.
        TVerificaUpdate verificacion(instalada, m_programa->ruta());
        QSignalSpy respuesta(&verificacion, &TVerificaUpdate::visibilidad);
        verificacion.start();
        if (!QTest::qWaitFor([&] { return verificacion.isFinished(); }, 20000))
            return -2;
        // Lets pending events run before the spy is read.
        QCoreApplication::processEvents();
        if (respuesta.size() > 1)
            return -3;
        return respuesta.isEmpty() ? -1 : int(respuesta.first().first().toBool());
    }

private slots:
    void init()
    {
        m_programa = std::make_unique<Soporte::ProgramaTemporal>();
        m_servidor = std::make_unique<ServidorPrueba>();
        Soporte::ajustesRapidos(m_programa->ruta());
        Sistema::exePath = m_programa->ruta();
        // The base address and the list name combine into /act/Versiones.txt, the only path
        // comparacion expects to be requested.
        TSettings::guarda(Ajuste::ActualizacionDireccion, m_servidor->base() + u"/act/"_s);
        TSettings::guarda(Ajuste::ActualizacionLista, u"Versiones.txt"_s);
        // The test server is plain HTTP on loopback, so the check would otherwise refuse it.
        TSettings::guarda(Ajuste::ActualizacionPermiteHttp, true);
        m_dialogos = &instalaDialogosGrabados();
    }

    void versionPropia() { QCOMPARE(TVerificaUpdate::versionPropia(), u"1.0.0.5"_s); }

    void comparacion_data()
    {
        QTest::addColumn<QString>("instalada");
        QTest::addColumn<QByteArray>("lista");
        QTest::addColumn<int>("respuesta");
        QTest::newRow("igual, con notas debajo")
            << u"1.0.0.0"_s << QByteArray("Versión 0.9.0.0\n- x\nVersión 1.0.0.0\n- Nueva factura\n- Folios\n") << 0;
        QTest::newRow("espacio tras el número") << u"1.0.0.0"_s << QByteArray("Versión 1.0.0.0 \n- Nueva\n") << 1;
        QTest::newRow("sin espacio, igual") << u"1.0.0.0"_s << QByteArray("- a\n1.0.0.0\n\n") << 0;
        QTest::newRow("sin espacio, distinta") << u"1.0.0.0"_s << QByteArray("1.0.0.1\n- a\n") << 1;
        QTest::newRow("sin versión instalada") << QString() << QByteArray("Versión 1.0.0.0\n") << 1;
        QTest::newRow("más antigua") << u"1.0.0.6"_s << QByteArray("Versión 1.0.0.5\n") << 1;
        QTest::newRow("solo notas") << u"1.0.0.0"_s << QByteArray("- a\n- b\n") << -1;
        QTest::newRow("vacía") << u"1.0.0.0"_s << QByteArray("\n\n") << -1;
    }
    void comparacion()
    {
        QFETCH(QString, instalada);
        QFETCH(QByteArray, lista);
        QFETCH(int, respuesta);
        publica(lista);
        QCOMPARE(verifica(instalada), respuesta);
        // Each check downloads only the list, exactly once.
        QCOMPARE(m_servidor->peticiones, QList<QByteArray>{"/act/Versiones.txt"});
        // The check creates the Update folder but leaves no copy of the list in it.
        QVERIFY(QFileInfo(m_programa->archivo(UPDATE_PATH)).isDir());
        QVERIFY(!QFileInfo::exists(m_programa->archivo(u"Update/Versiones.txt"_s)));
    }

    void sinRespuestaCuandoFalla()
    {
        publica("Versión 1.0.0.6\n", 404);
        QCOMPARE(verifica(u"1.0.0.5"_s), -1);
        m_servidor.reset(); // nobody listens
        QCOMPARE(verifica(u"1.0.0.5"_s), -1);
    }

    // The wizard starts a check each time it is shown; the answer moves its
    // picture and text together and is passed on for the main window.
    void indicadoresDelWizard()
    {
        TFicheralLocalFrm registro;
        TConfiguracionFicheralFrm configuracion;
        TWizardFrm wizard(&registro, &configuracion);
        auto *imagen = wizard.findChild<QLabel *>(u"ImgUpdate"_s);
        auto *texto = wizard.findChild<QLabel *>(u"TxUpdate"_s);
        QVERIFY(imagen && texto);
        // The labels already hold their text and picture before any answer; the check only changes
        // their visibility.
        QCOMPARE(texto->text(), u"Actualización disponible"_s);
        QVERIFY(!imagen->pixmap().isNull());
        QSignalSpy disponible(&wizard, &TWizardFrm::actualizacionDisponible);

        publica("Versión 1.0.0.5\n- a\nVersión 1.0.0.6\n- b\n");
        wizard.show();
        QTRY_COMPARE_WITH_TIMEOUT(disponible.size(), 1, 20000);
        QCOMPARE(disponible.last().first().toBool(), true);
        QVERIFY(imagen->isVisible() && texto->isVisible());

        wizard.hide();
        publica("Versión 1.0.0.5\n- a\n");
        wizard.show();
        QTRY_COMPARE_WITH_TIMEOUT(disponible.size(), 2, 20000);
        QCOMPARE(disponible.last().first().toBool(), false);
        QVERIFY(!imagen->isVisible() && !texto->isVisible());

        // A failed check leaves them as they are.
        wizard.hide();
        publica("Versión 1.0.0.6\n", 500);
        wizard.show();
        // Waits for the third request, then gives a late answer 300 ms to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(m_servidor->peticiones.size(), 3, 20000);
        QTest::qWait(300);
        QCOMPARE(disponible.size(), 2);
        QVERIFY(!imagen->isVisible());
    }

    void solicitudDeActualizacion_data()
    {
        QTest::addColumn<bool>("acepta");
        QTest::addColumn<QString>("control");
        QTest::newRow("texto, acepta") << true << u"TxUpdate"_s;
        QTest::newRow("imagen, acepta") << true << u"ImgUpdate"_s;
        QTest::newRow("cancela") << false << u"TxUpdate"_s;
    }
    void solicitudDeActualizacion()
    {
        QFETCH(bool, acepta);
        QFETCH(QString, control);
        // A stand-in Updater that leaves a mark beside itself.
        const QString marca = m_programa->archivo(u"iniciado"_s);
        {
            QFile updater(m_programa->archivo(UPDATER_EXE));
            QVERIFY(updater.open(QIODevice::WriteOnly));
            // The script writes its argument count to iniciado in its own folder, so "0\n" means
            // it was started with no arguments.
            updater.write("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/iniciado\"\n");
            // Without the owner execute bit the program could not start the file.
            updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        publica("Versión 1.0.0.6\n");
        TFicheralLocalFrm registro;
        TConfiguracionFicheralFrm configuracion;
        TWizardFrm wizard(&registro, &configuracion);
        QSignalSpy disponible(&wizard, &TWizardFrm::actualizacionDisponible);
        QSignalSpy cerrado(&wizard, &TWizardFrm::cerrado);
        wizard.show();
        QTRY_COMPARE_WITH_TIMEOUT(disponible.size(), 1, 20000);
        auto *indicador = wizard.findChild<QLabel *>(control);
        QVERIFY(indicador->isVisible());

        // Queues the answer that the next confirmation returns.
        m_dialogos->siguienteConfirmacion(acepta);
        QTest::mouseClick(indicador, Qt::LeftButton);
        QCOMPARE(m_dialogos->confirmaciones,
                 QStringList{u"Es recomendable realizar un respaldo de su información antes de iniciar este "
                             "proceso.\n\r ¿Desea actualizar a la versión mas reciente?"_s});
        if (acepta) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marca), 10000);
            QTRY_COMPARE(Soporte::leeArchivo(marca), QByteArray("0\n")); // no arguments
            QCOMPARE(cerrado.size(), 1);
            QCOMPARE(cerrado.first().first().toBool(), false); // the program ends
            QVERIFY(!wizard.isVisible());
        } else {
            // Gives a launch time to leave its mark, so a missing mark means no launch.
            QTest::qWait(500);
            QVERIFY(!QFileInfo::exists(marca));
            QVERIFY(cerrado.isEmpty());
            QVERIFY(wizard.isVisible());
        }
    }

    void sinUpdaterTambienTermina()
    {
        // The folder is fresh from init and no updater file is written, so launching it fails.
        publica("Versión 1.0.0.6\n");
        TFicheralLocalFrm registro;
        TConfiguracionFicheralFrm configuracion;
        TWizardFrm wizard(&registro, &configuracion);
        QSignalSpy disponible(&wizard, &TWizardFrm::actualizacionDisponible);
        QSignalSpy cerrado(&wizard, &TWizardFrm::cerrado);
        wizard.show();
        QTRY_COMPARE_WITH_TIMEOUT(disponible.size(), 1, 20000);
        m_dialogos->siguienteConfirmacion(true);
        // Clears earlier messages so that only the failure message is compared.
        m_dialogos->mensajes.clear();
        QTest::mouseClick(wizard.findChild<QLabel *>(u"TxUpdate"_s), Qt::LeftButton);
        // Read without waiting, so cerrado must be emitted during the click itself.
        QCOMPARE(cerrado.size(), 1);
        QCOMPARE(cerrado.first().first().toBool(), false);
        // Not silently: the user is told the update did not start.
        QCOMPARE(m_dialogos->mensajes, QStringList{ERR_ACTUALIZA_INICIO.arg(m_programa->archivo(UPDATER_EXE))});
    }
};

// Runs every private slot as a test, calling init before each one.
QTEST_MAIN(TstVerificaUpdate)
#include "tst_verificaupdate.moc"
