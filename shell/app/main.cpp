#include "Aplicacion.h"
#include "BloqueoPrograma.h"
#include "Dialogos.h"
#include "Log.h"
#include "Settings.h"
#include "Sistema.h"
#include "Traducciones.h"

#include <QApplication>

#include <sys/stat.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Before any window: Qt's own texts in Spanish, dates and numbers es-MX.
    QString sinTraducciones;
    const bool traducido = instalaTraducciones(app, &sinTraducciones);
    TSettings::setCarpeta(QCoreApplication::applicationDirPath());
    // Data files are the account's own, whatever the session's umask.
    umask(077);
    // Held for the whole run; an update a kill cut short is undone first, and
    // a folder left half replaced is not run.
    const TBloqueoPrograma bloqueo(QCoreApplication::applicationDirPath());
    if (!bloqueo.tomado()) {
        TDialogos::actual().mensaje(bloqueo.mensaje());
        return 1;
    }
    if (!traducido)
        Log(sinTraducciones, 3, QCoreApplication::applicationDirPath());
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
