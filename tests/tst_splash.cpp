/*
 * Tests the splash window on a first start and on a later one. Each test points the splash at a
 * temporary program folder and sets its timing interval before building it. On its first show, the
 * splash fills the global `Sistema` values, sets its size and image, loads the style colours and
 * creates its working folders. The user registry database is created only after the `terminado`
 * signal, and a registry that already exists is left unchanged.
 */
#include "Constantes.h"
#include "FicheralLocalFrm.h"
#include "Sistema.h"
#include "Soporte.h"
#include "SplashFrm.h"
#include "StyleFrm.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace Constantes;

class TstSplash : public QObject
{
    Q_OBJECT

private slots:
    void primerArranqueEscribeElRegistro()
    {
        Soporte::ProgramaTemporal programa;
        // The current directory is set as well as the splash folder, so `exePath` and relative
        // files resolve inside the temporary program.
        QDir::setCurrent(programa.ruta());
        TSplashFrm::setCarpetaParaPruebas(programa.ruta());
        // The 200 ms interval gives time for the checks below to run while the splash is still
        // showing.
        TSplashFrm::setIntervaloParaPruebas(200);

        auto *splash = new TSplashFrm;
        QSignalSpy terminado(splash, &TSplashFrm::terminado);
        splash->show();
        // These globals are already set once `show()` returns.
        QCOMPARE(Sistema::exePath, programa.ruta());
        QCOMPARE(Sistema::claveMarca, QStringLiteral("KMB"));
        QCOMPARE(Sistema::marca, QStringLiteral("Ocelote"));
        QCOMPARE(Sistema::numeroAutorizacionPac, QStringLiteral("69135"));
        QCOMPARE(Sistema::nameSistema, NOMBRE_SISTEMA);
        QCOMPARE(splash->size(), QSize(SPLASH_ANCHO, SPLASH_LARGO));
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().size(), QSize(500, 270));
        QCOMPARE(TStyleFrm::instancia().colores().size(), 28);
        QVERIFY(QFileInfo(programa.archivo(SPLASH_TEMP + QLatin1Char('/') + SPLASH_ZIP)).isDir());
        QVERIFY(QFileInfo(programa.archivo(SPLASH_DB)).isDir());

        // The registry is only looked at once the splash is gone.
        QVERIFY(!QFileInfo::exists(programa.archivo(DB_USUARIOS)));
        // The test waits up to five seconds for the splash to finish before looking for the
        // registry.
        QVERIFY(terminado.wait(5000));
        QVERIFY(QFileInfo::exists(programa.archivo(DB_USUARIOS)));
        QCOMPARE(Sistema::dbUsuariosSistema, programa.ruta() + DB_USUARIOS);
        TFicheralLocalFrm registro;
        // A newly created registry contains no companies.
        QCOMPARE(registro.getNumeroEmpresas(), 0);
        QVERIFY(registro.getEmpresas().isEmpty());
    }

    void registroExistenteNoSeToca()
    {
        Soporte::ProgramaTemporal programa;
        QDir::setCurrent(programa.ruta());
        TSplashFrm::setCarpetaParaPruebas(programa.ruta());
        // Nothing is checked while the splash is showing here, so a 10 ms interval is enough.
        TSplashFrm::setIntervaloParaPruebas(10);
        // The test writes a pre-existing registry containing arbitrary bytes that no database
        // would hold.
        QVERIFY(QDir().mkpath(programa.archivo(DB_PATH)));
        QFile existente(programa.archivo(DB_USUARIOS));
        QVERIFY(existente.open(QIODevice::WriteOnly));
        existente.write("anterior");
        existente.close();

        auto *splash = new TSplashFrm;
        QSignalSpy terminado(splash, &TSplashFrm::terminado);
        // The splash finishes even though `show()` is never called in this test.
        QVERIFY(terminado.wait(5000));
        QVERIFY(existente.open(QIODevice::ReadOnly));
        // The file must be byte-for-byte what was written, so the splash neither recreated nor
        // migrated it.
        QCOMPARE(existente.readAll(), QByteArray("anterior"));
    }
};

// The splash is a widget, so it needs a full GUI application.
QTEST_MAIN(TstSplash)
#include "tst_splash.moc"
