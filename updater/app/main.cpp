#include "EstiloComponentesUpdaterFrm.h"
#include "Settings.h"
#include "UpdateFrm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TSettings::setCarpeta(QCoreApplication::applicationDirPath());
    TEstiloComponentesUpdaterFrm estilo;
    TUpdateFrm ventana(estilo);
    ventana.show();
    return app.exec();
}
