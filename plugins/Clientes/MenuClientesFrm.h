#pragma once
#include <QList>
#include <QWidget>

// The clients module's menu: one entry.
class TMenuClientesFrm : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE QList<QObject *> GetMenuItems();
};
