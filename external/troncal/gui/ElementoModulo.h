#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "Texto.h"

// What a plug-in module tells the host about one entry of its menu.
class TElementoMenuModulo : public QObject
{
    Q_OBJECT
public:
    // A single entry that opens a window.
    static constexpr int TIPO_MENU_UNICO = 1;
    // A group header that expands and collapses the entries below it.
    static constexpr int TIPO_MENU_PRINCIPAL = 2;
    // Any other value: an entry inside the group's sub-menu.
    static constexpr int TIPO_MENU_SUBMENU = 3;

    TElementoMenuModulo(int tipo, const QString &nombreMenu, const QString &imagen, const QString &clase,
                        const QString &ventana, const QString &nombreComponente, QObject *parent = nullptr);

    int getTipo() const { return m_tipo; }
    QString getNombreMenu() const { return m_nombreMenu; }
    // Name of the entry's picture in the resource package.
    QString getImagen() const { return m_imagen; }
    // Registered class that creates the entry's window, and its method (also
    // the window's key).
    QString getClase() const { return m_clase; }
    QString getVentana() const { return m_ventana; }
    // Name of the entry's caption: the window key, then "_" and the action.
    QString getNombreComponente() const { return m_nombreComponente; }

private:
    int m_tipo;
    QString m_nombreMenu;
    QString m_imagen;
    QString m_clase;
    QString m_ventana;
    QString m_nombreComponente;
};

// The panels of one plug-in window, as its window method returns them. The
// panels belong to the plug-in's window; the host only borrows them.
class TElementoModulo : public QObject
{
    Q_OBJECT
public:
    TElementoModulo(TTexto *moduloPrincipal, TTexto *configuracion, QWidget *subMenu, QObject *parent = nullptr);

    TTexto *getModuloPrincipal() const { return m_moduloPrincipal; }
    TTexto *getConfiguracion() const { return m_configuracion; }
    // The module's side menu, or none.
    QWidget *getSubMenu() const { return m_subMenu; }

private:
    QPointer<TTexto> m_moduloPrincipal;
    QPointer<TTexto> m_configuracion;
    QPointer<QWidget> m_subMenu;
};
