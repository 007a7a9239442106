#include "Aplicacion.h"
#include "Settings.h"
#include "Sistema.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TSettings::setCarpeta(QCoreApplication::applicationDirPath());
    // The program ends when a window says so, not when the splash goes.
    QApplication::setQuitOnLastWindowClosed(false);

    TAplicacion aplicacion;
    QObject::connect(&aplicacion, &TAplicacion::termina, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    aplicacion.inicia();
    const int salida = app.exec();
    // The session's connections close while Qt SQL is still there.
    Sistema::cerrarSesion();
    return salida;
}
