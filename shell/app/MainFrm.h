#pragma once
#include <QWidget>

class QLabel;

// The window the user works in after logging in. For now it shows the open
// company and user; the menu, branches, series and plug-ins come later.
class TMainFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainFrm(QWidget *parent = nullptr);

    // Reads the session into the window.
    void inicializa();

signals:
    void cerrarSesion();
    // The user closed the main window: the program ends.
    void cerrada();

protected:
    void closeEvent(QCloseEvent *evento) override;

private:
    QLabel *TxEmpresa;
    QLabel *TxUsuario;
    QLabel *ImgLogoEmpresa;
    bool m_cerrandoSesion = false;
};
