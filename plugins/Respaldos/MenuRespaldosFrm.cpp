#include "MenuRespaldosFrm.h"

#include "ClassRegistry.h"
#include "Constantes.h"
#include "ElementoModulo.h"

namespace {
const TRegistroClase registro(QStringLiteral("TMenuRespaldosFrm"), [] { return new TMenuRespaldosFrm; });
}

QList<QObject *> TMenuRespaldosFrm::GetMenuItems()
{
    using E = TElementoMenuModulo;
    // The caption's name is the window key, and without "GetVentana" the
    // module's name, whose permission it needs.
    const QString ventana = QStringLiteral("GetVentanaRespaldos");
    return {new E(E::TIPO_MENU_UNICO, Constantes::NOMBRE_RESPALDOS, Constantes::IMG_RESPALDO,
                  QStringLiteral("TRespaldosFrm"), ventana, ventana, this)};
}
