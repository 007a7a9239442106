#pragma once
#include "UpdateHilo.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class TEstiloComponentesUpdaterFrm;
class TRectangulo;

// The Updater's window: the installed version of Tabulo, the newest
// published version with its notes, and the update with its progress.
class TUpdateFrm : public QWidget
{
    Q_OBJECT
public:
    // `carpetaPrograma`: the folder that holds Tabulo (by default the
    // folder of the running program).
    explicit TUpdateFrm(TEstiloComponentesUpdaterFrm &estilo, const QString &carpetaPrograma = QString(),
                        QWidget *parent = nullptr);
    ~TUpdateFrm() override;

    // The running worker, if any.
    TUpdateHilo *updateHilo() const { return UpdateHilo; }

signals:
    // The worker's pass ended (after the window showed the outcome).
    void actualizacionTerminada(bool exito);

protected:
    void showEvent(QShowEvent *evento) override;

private:
    void FormShow();
    void CornerButton1Click();  // "Buscar Actualización"
    void CornerButton16Click(); // "Actualizar"
    void aplicaEstilo();

    TEstiloComponentesUpdaterFrm &m_estilo;
    QString m_programa;
    QPointer<TUpdateHilo> UpdateHilo;
    QString updatePath;
    QString updateName;
    QString nombreSistema;
    QHash<QString, quint32> listaColores;

    TRectangulo *Banner;
    QLabel *Logo;
    QLabel *Text5;
    TRectangulo *Fondo1;
    QLabel *Image7;
    QLabel *Text9;
    QLabel *Text4;
    QPushButton *CornerButton1;
    QLabel *Text2;
    QLabel *Text3;
    QLabel *Text6;
    QLabel *Text7;
    QPushButton *CornerButton16;
    QListWidget *ListBox1;
    QWidget *Text8;
    QLabel *Text10;
    QLabel *Text11;
    QProgressBar *ProgressBar1;
    QPushButton *CornerButton2;
};
