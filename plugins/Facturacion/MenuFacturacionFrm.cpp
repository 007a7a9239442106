#include "MenuFacturacionFrm.h"

#include "ClassRegistry.h"
#include "Constantes.h"
#include "ElementoModulo.h"

namespace {
const TRegistroClase registro(QStringLiteral("TMenuFacturacionFrm"), [] { return new TMenuFacturacionFrm; });
}

QList<QObject *> TMenuFacturacionFrm::GetMenuItems()
{
    using E = TElementoMenuModulo;
    const QString clase = QStringLiteral("TFacturasFrm");
    const QString ventana = QStringLiteral("GetVentanaFacturas");
    // The items live as long as this menu object.
    return {
        new E(E::TIPO_MENU_PRINCIPAL, Constantes::NOMBRE_FACTURACION, Constantes::IMG_FACTURACION, {}, {}, {}, this),
        new E(E::TIPO_MENU_SUBMENU, QStringLiteral("Nueva factura"), Constantes::IMG_FACTURACION, clase, ventana,
              ventana + QStringLiteral("_Nueva"), this),
        new E(E::TIPO_MENU_SUBMENU, QStringLiteral("Consultar"), Constantes::IMG_REPORTES, clase, ventana,
              ventana + QStringLiteral("_Consulta"), this),
        new E(E::TIPO_MENU_SUBMENU, QStringLiteral("Configuración"), Constantes::IMG_LAPIZ, clase, ventana,
              ventana + QStringLiteral("_Configuracion"), this),
    };
}
