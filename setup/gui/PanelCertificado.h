#pragma once
#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>

class QDate;
class QLabel;
class QLineEdit;
class QPushButton;
namespace Ui {
class TPanelCertificado;
}

// The seal certificate intake as the setup wizard and the company view show
// it: the certificate and key files (each box with its clear and search
// buttons), the key's password with "Ver", the certificate's expiry and
// number, "Limpiar Campos" and, in the company view, "Guardar". It only
// shows: its window reads the certificate (eligeCertificado hands over its
// details, the RFC among them), checks the key against it
// (validaCertificado) and stores it.
class TPanelCertificado : public QWidget
{
    Q_OBJECT
public:
    explicit TPanelCertificado(QWidget *parent = nullptr);
    ~TPanelCertificado() override;

    // The controls, under the names the windows' tests find them by. The
    // file boxes carry the actions SearchEditButton2/ClearEditButton2
    // (EdCSD) and SearchEditButton1/ClearEditButton1 (EdKey), the password
    // box the action VerPassword.
    QLineEdit *edCSD() const;
    QLineEdit *edKey() const;
    QLineEdit *edCSDPass() const;
    QLabel *txCaducidadCSD() const;
    QLabel *txNoSerieCSDLeyenda() const;
    QLabel *txNoSerieCSD() const;
    QPushButton *btLimpiarCampos() const;
    QPushButton *btGuardarCSD() const;

    // What was typed: the paths trimmed, the password exactly as typed (the
    // key check takes it trimmed, the stored record as typed).
    QString certificado() const;
    QString llave() const;
    QString password() const;

    // The key-file dialog: the chosen path goes into EdKey; false when
    // cancelled.
    bool eligeLlave();
    // The certificate-file dialog: the chosen path goes into EdCSD and its
    // details come back (eligeCertificadoCSD: CERT_RFC holds the RFC).
    // Empty when cancelled, or when it is not a seal certificate: then EdCSD
    // is emptied and the warning shown.
    QHash<QString, QString> eligeCertificado();
    // Expiry and number of a certificate read from its file.
    void muestraCertificado(const QHash<QString, QString> &info);
    // Number and expiry of a stored certificate.
    void muestraGuardado(const QString &numero, const QDate &caducidad);
    // The three boxes and the three labels emptied.
    void limpia();

    // Who may not change the certificate can choose no file and type no
    // password.
    void setEditable(bool editable);
    // "Guardar" (BtGuardarCSD) shows only where it is wanted: hidden at first.
    void muestraGuardar(bool visible);
    // The measures of a section of the company view instead of the wizard's:
    // boxes 24 high with their prompt as tooltip, unwrapped labels, buttons
    // 100 × 26, the section's margins and the style's spacing.
    void usaMedidasDeSeccion();

signals:
    // The search buttons: SearchEditButton2 (EdCSD), SearchEditButton1 (EdKey).
    void buscarCertificado();
    void buscarLlave();
    // A clear button has emptied its own box: ClearEditButton2 (EdCSD),
    // ClearEditButton1 (EdKey).
    void certificadoBorrado();
    void llaveBorrada();
    // BtLimpiarCampos and BtGuardarCSD.
    void limpiarCampos();
    void guardar();

private:
    std::unique_ptr<Ui::TPanelCertificado> m_ui;
};
// Panel listo para usarse.
