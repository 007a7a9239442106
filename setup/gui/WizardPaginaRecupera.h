#pragma once
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TFicheralLocalFrm;
class TWizardPaginaLoggin;

// The wizard's password recovery page: the key sent by mail, checked, and
// the new password stored, for the user and company of the login page.
class TWizardPaginaRecupera : public QWidget
{
    Q_OBJECT
public:
    TWizardPaginaRecupera(TFicheralLocalFrm &registro, const TWizardPaginaLoggin &loggin, QWidget *parent);

    void ponTextos(const QString &bienvenida);
    // A new recovery for `correo`: the boxes emptied, "Guardar" disabled
    // until a key is accepted.
    void inicia(const QString &correo);
    // The key and the new password emptied.
    void limpiaContrasenas();

signals:
    // "Guardar" stored the password, or "Cancelar": back to the login page.
    void terminada();

private:
    void BtEnviaClaveClick();
    void BtIngresarRecuperacionClick();
    void BtGuardarClick();

    TFicheralLocalFrm &m_registro;
    const TWizardPaginaLoggin &m_loggin;

    QLabel *m_titulo = nullptr;
    QLabel *TxRecuperaEmail = nullptr;
    QLineEdit *EdClaveRecuperacion = nullptr;
    QLineEdit *EdRecuperaPass = nullptr;
    QLineEdit *EdRecuperaPassRepite = nullptr;
    QPushButton *BtGuardar = nullptr;
};
