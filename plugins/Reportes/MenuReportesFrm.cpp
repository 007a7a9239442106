#include "MenuReportesFrm.h"

#include "ClassRegistry.h"
#include "Constantes.h"
#include "ElementoModulo.h"
#include "ReportesFrm.h"

namespace {
// Both classes are registered here, in the module itself: its window lives in
// a library that the tests and the screenshot tool link as well.
const TRegistroClase registroMenu(QStringLiteral("TMenuReportesFrm"), [] { return new TMenuReportesFrm; });
const TRegistroClase registroVentana(QStringLiteral("TReportesFrm"), [] { return new TReportesFrm; });
} // namespace

QList<QObject *> TMenuReportesFrm::GetMenuItems()
{
    using E = TElementoMenuModulo;
    // Without "GetVentana" the caption's name is the module's, whose right it needs.
    const QString ventana = QStringLiteral("GetVentanaReportes");
    return {new E(E::TIPO_MENU_UNICO, Constantes::NOMBRE_REPORTES, Constantes::IMG_REPORTES,
                  QStringLiteral("TReportesFrm"), ventana, ventana, this)};
}
