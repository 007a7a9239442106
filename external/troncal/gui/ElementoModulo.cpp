#include "ElementoModulo.h"

#include "Texto.h"

namespace {
// The texts come from a module's code and may be literals in its memory; the
// host keeps them (captions, names) beyond any use of the module, so they are
// copied.
QString propia(const QString &texto)
{
    return QString(texto.constData(), texto.size());
}
} // namespace

TElementoMenuModulo::TElementoMenuModulo(int tipo, const QString &nombreMenu, const QString &imagen,
                                         const QString &clase, const QString &ventana, const QString &nombreComponente,
                                         QObject *parent)
    : QObject(parent), m_tipo(tipo), m_nombreMenu(propia(nombreMenu)), m_imagen(propia(imagen)), m_clase(propia(clase)),
      m_ventana(propia(ventana)), m_nombreComponente(propia(nombreComponente))
{}

TElementoModulo::TElementoModulo(TTexto *moduloPrincipal, TTexto *configuracion, QWidget *subMenu, QObject *parent)
    : QObject(parent), m_moduloPrincipal(moduloPrincipal), m_configuracion(configuracion), m_subMenu(subMenu)
{}
