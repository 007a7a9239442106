#include "ConfiguracionFicheralFrm.h"
#include "FicheralLocalFrm.h"
#include "MainFrm.h"
#include "Settings.h"
#include "SplashFrm.h"
#include "WizardFrm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TSettings::setCarpeta(QCoreApplication::applicationDirPath());
    // The program ends when a window says so, not when the splash goes.
    QApplication::setQuitOnLastWindowClosed(false);

    // Every window is created now, in this order, and lives until the end.
    auto *splash = new TSplashFrm;
    TFicheralLocalFrm registro;
    TConfiguracionFicheralFrm configuracion;
    TWizardFrm wizard(&registro, &configuracion);
    TMainFrm principal;

    QObject::connect(splash, &TSplashFrm::terminado, &wizard, [&wizard] {
        wizard.regresa();
        wizard.show();
    });
    QObject::connect(&wizard, &TWizardFrm::cerrado, &principal, [&principal](bool nextStep) {
        if (!nextStep) {
            QCoreApplication::quit();
            return;
        }
        principal.inicializa();
        principal.show();
    });
    QObject::connect(&principal, &TMainFrm::cerrarSesion, &wizard, [&wizard] {
        wizard.regresa();
        wizard.show();
    });
    splash->show();
    return app.exec();
}
