#pragma once
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class TTexto;

// The page shown in the main area while the company has not signed the
// stamping provider's manifest letter: the legal notice and the personal link
// to the signing page. The window is never shown; the main window borrows
// its panel TxFondo.
class TCartaManifiestoFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TCartaManifiestoFrm(QWidget *parent = nullptr);

    QWidget *TxFondo;

    // Builds the link of the session company.
    void inicializa();
    QString url() const { return m_url; }

    // Opens an address in the browser; tests put their own.
    std::function<bool(const QUrl &)> abreDireccion;

signals:
    // "Nueva Empresa": the main window shows the company page.
    void nuevaEmpresa();
    // The link was followed: the program ends.
    void salir();

private:
    void TxURLClick();
    void BtNuevaEmpresaClick();

    TTexto *TxURL;
    QPushButton *BtNuevaEmpresa;
    QString m_url;
};
