/*
 * Builds the password recovery page for the user shown in its label and the company chosen on the
 * login page, which is read again on each button. "Enviar Clave" asks Ingreso to mail a key and
 * reports a failure. "Ingresar" checks the typed key with Ingreso::claveValida and only then
 * enables "Guardar". "Guardar" stores the new password through Ingreso::guardaPassword, shows its
 * message, and on success emits terminada. "Cancelar" emits terminada directly. inicia resets the
 * page for each new recovery.
 */
#include "WizardPaginaRecupera.h"

#include "Constantes.h"
#include "Ingreso.h"
#include "UtileriasGui.h"
#include "WizardComun.h"
#include "WizardPaginaLoggin.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Constantes;
using namespace WizardComun;

TWizardPaginaRecupera::TWizardPaginaRecupera(TFicheralLocalFrm &registro, const TWizardPaginaLoggin &loggin,
                                             QWidget *parent)
    : QWidget(parent), m_registro(registro), m_loggin(loggin)
{
    setObjectName(QStringLiteral("TabRecupera"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(36, 20, 36, 20);
    v->setSpacing(10);
    m_titulo = titulo(QString(), this, 22, RS_TEXTOTITULO);
    m_titulo->setObjectName(QStringLiteral("TxBienvenidaRecupera"));
    v->addWidget(m_titulo);
    v->addWidget(titulo(QStringLiteral("Recupera tu Contraseña"), this, 15, RS_TEXTOSECCION));
    auto *usuario = new QHBoxLayout;
    usuario->addWidget(etiqueta(QStringLiteral("Usuario:"), this));
    TxRecuperaEmail = etiqueta(QString(), this, "TxRecuperaEmail");
    usuario->addWidget(TxRecuperaEmail, 1);
    v->addLayout(usuario);
    v->addWidget(etiqueta(QStringLiteral("Ingresa tu Clave de Recuperación de Contraseña"), this));
    EdClaveRecuperacion = campo(QStringLiteral("Clave de Recuperación de Contraseña"), 0, this, "EdClaveRecuperacion");
    v->addWidget(EdClaveRecuperacion);
    v->addWidget(etiqueta(QStringLiteral("Ingresa tu Contraseña"), this));
    EdRecuperaPass = campo(QStringLiteral("Contraseña"), 100, this, "EdRecuperaPass");
    EdRecuperaPass->setEchoMode(QLineEdit::Password);
    EdRecuperaPassRepite = campo(QStringLiteral("Repite Contraseña"), 100, this, "EdRecuperaPassRepite");
    EdRecuperaPassRepite->setEchoMode(QLineEdit::Password);
    v->addWidget(EdRecuperaPass);
    v->addWidget(EdRecuperaPassRepite);
    v->addStretch();
    auto *botones = new QHBoxLayout;
    QPushButton *enviar = botonMarca(QStringLiteral("Enviar Clave"), this, "BtEnviarClave", kTamanoBoton);
    connect(enviar, &QPushButton::clicked, this, &TWizardPaginaRecupera::BtEnviaClaveClick);
    botones->addWidget(enviar);
    QPushButton *ingresar = botonMarca(QStringLiteral("Ingresar"), this, "BtIngresarRecupera", kTamanoBoton);
    connect(ingresar, &QPushButton::clicked, this, &TWizardPaginaRecupera::BtIngresarRecuperacionClick);
    botones->addWidget(ingresar);
    botones->addStretch();
    BtGuardar = botonMarca(QStringLiteral("Guardar"), this, "BtGuardar", kTamanoBoton);
    connect(BtGuardar, &QPushButton::clicked, this, &TWizardPaginaRecupera::BtGuardarClick);
    botones->addWidget(BtGuardar);
    auto *cancelar = botonMarca(QStringLiteral("Cancelar"), this, "BtCancelar", kTamanoBoton);
    // Cancelar ends the recovery with no check and no message.
    connect(cancelar, &QPushButton::clicked, this, &TWizardPaginaRecupera::terminada);
    botones->addWidget(cancelar);
    v->addLayout(botones);
}

void TWizardPaginaRecupera::ponTextos(const QString &bienvenida)
{
    m_titulo->setText(bienvenida);
}

void TWizardPaginaRecupera::inicia(const QString &correo)
{
    TxRecuperaEmail->setText(correo);
    limpiaContrasenas();
    // Disabled on every new recovery, so a key accepted in an earlier one does not carry over.
    BtGuardar->setEnabled(false);
}

void TWizardPaginaRecupera::limpiaContrasenas()
{
    for (QLineEdit *e : {EdClaveRecuperacion, EdRecuperaPass, EdRecuperaPassRepite})
        e->clear();
}

void TWizardPaginaRecupera::BtEnviaClaveClick()
{
    // The window waits for the relay. A key that did not leave is said, or the
    // user would wait for a mail that never comes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString error = Ingreso::enviaClave(m_loggin.empresaSeleccionada(), TxRecuperaEmail->text().trimmed(),
                                              m_registro);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        muestraMensaje(error, MSG_ERROR);
}

void TWizardPaginaRecupera::BtIngresarRecuperacionClick()
{
    // Only an accepted key enables "Guardar". A refused one shows ERR_CLAVE_RECUPERACION.
    if (!Ingreso::claveValida(m_loggin.empresaSeleccionada(), TxRecuperaEmail->text(), EdClaveRecuperacion->text(),
                              m_registro)) {
        muestraMensaje(ERR_CLAVE_RECUPERACION, MSG_ERROR);
        return;
    }
    BtGuardar->setEnabled(true);
}

void TWizardPaginaRecupera::BtGuardarClick()
{
    QString mensaje;
    // Both passwords and the key go to guardaPassword, which decides the outcome and fills
    // mensaje. That message is shown as information on success and as an error otherwise.
    const bool guardado = Ingreso::guardaPassword(m_loggin.empresaSeleccionada(), TxRecuperaEmail->text().trimmed(),
                                                  EdClaveRecuperacion->text(), EdRecuperaPass->text(),
                                                  EdRecuperaPassRepite->text(), m_registro, mensaje);
    muestraMensaje(mensaje, guardado ? MSG_INFORMATION : MSG_ERROR);
    // Back to the login page only once the password is stored.
    if (guardado)
        emit terminada();
}
