#include "ElementoModulo.h"

#include "Texto.h"

TElementoMenuModulo::TElementoMenuModulo(int tipo, const QString &nombreMenu, const QString &imagen,
                                         const QString &clase, const QString &ventana,
                                         const QString &nombreComponente, QObject *parent)
    : QObject(parent), m_tipo(tipo), m_nombreMenu(nombreMenu), m_imagen(imagen), m_clase(clase), m_ventana(ventana),
      m_nombreComponente(nombreComponente)
{
}

TElementoModulo::TElementoModulo(TTexto *moduloPrincipal, TTexto *configuracion, QWidget *subMenu, QObject *parent)
    : QObject(parent), m_moduloPrincipal(moduloPrincipal), m_configuracion(configuracion), m_subMenu(subMenu)
{
}
