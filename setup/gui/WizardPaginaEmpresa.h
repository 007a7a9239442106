#pragma once
#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TPanelCertificado;
struct TDatosEmpresaNueva;

// The wizard's company page ("Paso 2 de 2"): the company's name, its seal
// certificate, and the fiscal data the certificate fills (RFC, razón
// social, the régimen list) with the main office's address. The main window
// borrows it to add a further company.
class TWizardPaginaEmpresa : public QWidget
{
    Q_OBJECT
public:
    explicit TWizardPaginaEmpresa(QWidget *parent);

    // The welcome title and the PAC legend.
    void ponTextos(const QString &bienvenida);
    // Every box and label emptied, the address panel set up again and
    // inserted, the régimen list refilled for no RFC.
    void limpia();
    void setAnteriorVisible(bool visible);
    // The checks of "Finalizar": false, with the fields marked and the
    // reasons shown, when anything is missing or the key does not open or
    // is not the certificate's.
    bool valida();
    // The company as typed: name, certificate, fiscal data and address.
    void llenaDatos(TDatosEmpresaNueva &datos) const;
    // The boxes in focus order.
    QList<QWidget *> ordenDeFoco() const;

signals:
    void anterior();
    void finalizar();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    // Seal certificate intake.
    void SearchEditButton1Click(); // key file
    void SearchEditButton2Click(); // certificate file
    void BtLimpiarCamposClick();

    void validaCodigoPostal(QStringList &mensajes);
    void preparaDireccion();
    void llenaRegimen();

    QLabel *m_titulo = nullptr;
    QLabel *m_leyendaPac = nullptr;
    QLineEdit *EdNombreEmpresa = nullptr;
    TPanelCertificado *m_certificado = nullptr;
    QLineEdit *EdRFC = nullptr;
    QLineEdit *EdRazon = nullptr;
    QComboBox *CmbRegimen = nullptr;
    QWidget *m_areaDireccion = nullptr;
    QPushButton *BtAnterior = nullptr;
};
