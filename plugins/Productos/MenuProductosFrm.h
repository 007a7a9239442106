#pragma once
#include <QList>
#include <QWidget>

// The products module's menu: one entry.
class TMenuProductosFrm : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE QList<QObject *> GetMenuItems();
};
