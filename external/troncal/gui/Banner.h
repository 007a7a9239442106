#pragma once
#include <QString>
#include <QWidget>

// The strip across the top of the program's windows, painted with the
// banner gradient of the system code.
class TBanner : public QWidget
{
public:
    explicit TBanner(const QString &claveMarca, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QString m_claveMarca;
};
