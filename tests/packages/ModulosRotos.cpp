// Two modules that break the host's contract: a menu class that is not a
// window, and a menu whose caption another module already uses.
#include "ClassRegistry.h"
#include "Constantes.h"
#include "ElementoModulo.h"

#include <QList>
#include <QObject>
#include <QWidget>

class TMenuNoVentana : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QList<QObject *> GetMenuItems() { return {}; }
};

class TMenuDuplicado : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE QList<QObject *> GetMenuItems()
    {
        return {new TElementoMenuModulo(TElementoMenuModulo::TIPO_MENU_UNICO, Constantes::NOMBRE_FACTURACION, {}, {},
                                        {}, QStringLiteral("Duplicado"), this)};
    }
};

namespace {
const TRegistroClase noVentana(QStringLiteral("TMenuModuloNoVentanaFrm"), [] { return new TMenuNoVentana; });
const TRegistroClase duplicado(QStringLiteral("TMenuModuloDuplicadoFrm"), [] { return new TMenuDuplicado; });
} // namespace

#include "ModulosRotos.moc"
