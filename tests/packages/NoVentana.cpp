// Registers the resource class name for a class that is not a window.
#include "ClassRegistry.h"
#include "Errores.h"

#include <QIODevice>
#include <QObject>

class TNoVentana : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QIODevice *getResource(const QString &) const { return nullptr; }
    Q_INVOKABLE QString getSistema() const { return QStringLiteral("X|Y|Z"); }
};

namespace {
const TRegistroClase registro(QStringLiteral("TResourcesRS"), [] { return new TNoVentana; });
}

#include "NoVentana.moc"
