#include "MenuProductosFrm.h"

#include "ClassRegistry.h"
#include "Constantes.h"
#include "ElementoModulo.h"

namespace {
const TRegistroClase registro(QStringLiteral("TMenuProductosFrm"), [] { return new TMenuProductosFrm; });
}

QList<QObject *> TMenuProductosFrm::GetMenuItems()
{
    using E = TElementoMenuModulo;
    // Without "GetVentana" the caption's name is the module's, whose right it needs.
    const QString ventana = QStringLiteral("GetVentanaProductos");
    return {new E(E::TIPO_MENU_UNICO, Constantes::NOMBRE_PRODUCTOS, Constantes::IMG_PRODUCTOSERVICIOS,
                  QStringLiteral("TProductosFrm"), ventana, ventana, this)};
}
