#pragma once
#include <QList>
#include <QWidget>

// The backup module's menu: one entry.
class TMenuRespaldosFrm : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE QList<QObject *> GetMenuItems();
};
