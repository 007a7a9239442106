#pragma once
#include <QTimer>
#include <QWidget>

class QLabel;

// Borderless start window: shows the splash picture while the program
// prepares its folders and reads the system identity.
class TSplashFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashFrm(QWidget *parent = nullptr);
    ~TSplashFrm() override;

    // Tests and tools shorten the splash and choose the program folder
    // through these hooks; the program itself never does.
    static void setIntervaloParaPruebas(int ms);
    static void setCarpetaParaPruebas(const QString &carpeta);

signals:
    // Emitted once the splash is released.
    void terminado();

private:
    void FormCreate();
    void TimerSplashTimer();
    void FormDestroy();

    QLabel *Image1 = nullptr;
    QTimer *TimerSplash = nullptr;
};
