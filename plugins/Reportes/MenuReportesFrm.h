#pragma once
#include <QList>
#include <QWidget>

// The reports module's menu: one entry.
class TMenuReportesFrm : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE QList<QObject *> GetMenuItems();
};
