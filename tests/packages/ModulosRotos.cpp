// Modules that break the host's contract: a menu class that is not a window,
// a menu whose caption another module already uses, and a menu that throws.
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

// Throws what is no std::exception from its menu.
class TMenuLanza : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE QList<QObject *> GetMenuItems() { throw 42; }
};

namespace {
const TRegistroClase lanza(QStringLiteral("TMenuModuloLanzaFrm"), [] { return new TMenuLanza; });
const TRegistroClase noVentana(QStringLiteral("TMenuModuloNoVentanaFrm"), [] { return new TMenuNoVentana; });
const TRegistroClase duplicado(QStringLiteral("TMenuModuloDuplicadoFrm"), [] { return new TMenuDuplicado; });
} // namespace

#include "ModulosRotos.moc"
