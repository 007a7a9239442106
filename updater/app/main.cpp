#include "Dialogos.h"
#include "EstiloComponentesUpdaterFrm.h"
#include "ExtraeActualizacion.h"
#include "Log.h"
#include "Settings.h"
#include "Traducciones.h"
#include "UpdateFrm.h"

#include <QApplication>

#include <sys/stat.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Before any window: Qt's own texts in Spanish, dates and numbers es-MX.
    QString sinTraducciones;
    const bool traducido = instalaTraducciones(app, &sinTraducciones);
    TSettings::setCarpeta(QCoreApplication::applicationDirPath());
    // What it writes in the program folder is the account's own, as Tabulo's.
    umask(077);
    if (!traducido)
        Log(sinTraducciones, 3, QCoreApplication::applicationDirPath());
    // An update a kill cut short is undone before anything is shown or read;
    // when it cannot be, the user learns why, and may update again.
    const Reemplazo::Resultado carpeta = ExtraeActualizacion::recupera(QCoreApplication::applicationDirPath());
    if (!carpeta.completo)
        TDialogos::actual().mensaje(carpeta.mensaje);
    TEstiloComponentesUpdaterFrm estilo;
    TUpdateFrm ventana(estilo);
    ventana.show();
    return app.exec();
}
