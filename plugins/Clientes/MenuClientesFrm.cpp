#include "MenuClientesFrm.h"

#include "ClassRegistry.h"
#include "Constantes.h"
#include "ElementoModulo.h"

namespace {
const TRegistroClase registro(QStringLiteral("TMenuClientesFrm"), [] { return new TMenuClientesFrm; });
}

QList<QObject *> TMenuClientesFrm::GetMenuItems()
{
    using E = TElementoMenuModulo;
    // Without "GetVentana" the caption's name is the module's, whose right it needs.
    const QString ventana = QStringLiteral("GetVentanaClientes");
    return {new E(E::TIPO_MENU_UNICO, Constantes::NOMBRE_CLIENTES, Constantes::IMG_CLIENTES,
                  QStringLiteral("TClientesFrm"), ventana, ventana, this)};
}
