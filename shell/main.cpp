#include "FicheralLocalFrm.h"
#include "Settings.h"
#include "SplashFrm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TSettings::setCarpeta(QCoreApplication::applicationDirPath());
    QApplication::setQuitOnLastWindowClosed(false);

    auto *splash = new TSplashFrm;
    TFicheralLocalFrm registro;

    // The setup wizard takes over here once it exists; until then the
    // program ends when the splash has prepared the registry.
    QObject::connect(splash, &TSplashFrm::terminado, &app, [&registro] {
        registro.getNumeroEmpresas();
        QCoreApplication::quit();
    });
    splash->show();
    return app.exec();
}
