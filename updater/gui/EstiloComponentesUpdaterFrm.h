#pragma once
#include <QBrush>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

// The Updater's hidden styling window: the background, banner and button
// looks of each system code (KMB, QPL, VSN; any other code takes the VSN
// background and banner and the default buttons). Each answer asks the
// system code anew.
class TEstiloComponentesUpdaterFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TEstiloComponentesUpdaterFrm(QWidget *parent = nullptr);

    // The system code's source; the resource library's getSistema by default.
    std::function<QString()> sistema;

    // Background of the window's body, relative to the area it fills.
    QBrush getRectangleGradient() const;
    // Banner, from the colours "Banner" and "BannerGradiente" where the code uses them.
    QBrush getBanner(const QHash<QString, quint32> &colores) const;
    // Style sheet of the buttons; empty for the default look.
    QString getButtonStyle() const;
};
