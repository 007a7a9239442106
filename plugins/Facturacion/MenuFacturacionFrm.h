#pragma once
#include <QList>
#include <QWidget>

// The invoicing module's menu: a group with its entries.
class TMenuFacturacionFrm : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE QList<QObject *> GetMenuItems();
};
