#pragma once
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <memory>

class QWidget;
class TPaquete;
class TTexto;

// One plug-in package seen in the Plugins folder.
class TPaqueteBean
{
public:
    TPaqueteBean();
    ~TPaqueteBean();

    QString Bpl;       // full path of the file
    QString NombreBPL; // file name without ".so": the package name
    std::unique_ptr<TPaquete> H;
    QString ObjClass;                 // "TMenu" + name + "Frm"
    std::unique_ptr<QObject> NewForm; // the instance of the menu class
    QMetaMethod Routine;              // its GetMenuItems
};

// One group of the side menu: a header row (or a single entry) and the rows
// of its sub-menu, shown while the group is expanded.
class TMenuModulo : public QObject
{
    Q_OBJECT
public:
    // The controls are made in `owner`; the group removes them when it goes.
    explicit TMenuModulo(QWidget *owner);
    ~TMenuModulo() override;

    QWidget *contenedor;
    QWidget *encabezado;
    QWidget *subMenu;
    bool isExpanded = false;
    QList<QWidget *> elementosSubMenu;
    TTexto *ventana;
    // The module's right (CODIGO_…) that every entry of the group needs: the
    // one its header or single entry is named after; 0 when none, and then
    // no entry opens.
    quint8 codigo = 0;

    // Shows the sub-menu or takes it out.
    void expande(bool expandido);
};
