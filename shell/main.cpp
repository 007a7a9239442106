#include "Aplicacion.h"
#include "ImportarXMLFrm.h"
#include "Settings.h"
#include "Sistema.h"
#include "WizardFrm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TSettings::setCarpeta(QCoreApplication::applicationDirPath());
    // The program ends when a window says so, not when the splash goes.
    QApplication::setQuitOnLastWindowClosed(false);

    TAplicacion aplicacion;
    QObject::connect(&aplicacion, &TAplicacion::termina, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // "Restaurar desde archivos XML": the import dialog, modal, fresh each time.
    TImportarXMLFrm importacion(aplicacion.registro(), &aplicacion.wizard());
    aplicacion.wizard().abreImportacionXML = [&importacion] {
        importacion.initDatosXML();
        importacion.exec();
    };
    aplicacion.inicia();
    const int salida = app.exec();
    // The session's connections close while Qt SQL is still there.
    Sistema::cerrarSesion();
    return salida;
}
