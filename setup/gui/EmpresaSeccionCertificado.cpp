/*
 * Wraps the shared certificate panel as the company view's seal section, routing the panel's four
 * signals to handlers that pick the key, pick and check a certificate, restore the stored one, and
 * save a new pair. The pick and save handlers return at once unless administra() holds. Saving
 * validates certificate, key and password, builds the seal through CreaEmpresa, and stores it for
 * the session company through ConfiguraEmpresa. Any exception is reported as a message and nothing
 * further happens.
 */
#include "EmpresaSeccionCertificado.h"

#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "EmpresaControles.h"
#include "PanelCertificado.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Constantes;
using namespace EmpresaControles;

TEmpresaSeccionCertificado::TEmpresaSeccionCertificado(QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_panel = new TPanelCertificado(this);
    m_panel->usaMedidasDeSeccion();
    m_panel->muestraGuardar(true);
    // The company view keeps the key's password within 150 characters.
    m_panel->edCSDPass()->setMaxLength(150);
    v->addWidget(m_panel);
    connect(m_panel, &TPanelCertificado::buscarCertificado, this, &TEmpresaSeccionCertificado::SearchEditButton2Click);
    connect(m_panel, &TPanelCertificado::buscarLlave, this, &TEmpresaSeccionCertificado::SearchEditButton1Click);
    connect(m_panel, &TPanelCertificado::limpiarCampos, this, &TEmpresaSeccionCertificado::BtLimpiarCamposClick);
    connect(m_panel, &TPanelCertificado::guardar, this, &TEmpresaSeccionCertificado::BtGuardarCSDClick);
}

void TEmpresaSeccionCertificado::aplicaPermisos(bool administra)
{
    m_panel->setEditable(administra);
}

void TEmpresaSeccionCertificado::SearchEditButton1Click()
{
    if (administra())
        m_panel->eligeLlave();
}

void TEmpresaSeccionCertificado::SearchEditButton2Click()
{
    if (!administra())
        return;
    // An empty result leaves the panel as it was, without a message.
    const auto info = m_panel->eligeCertificado();
    if (info.isEmpty())
        return;
    // Only a certificate of the company's own RFC replaces the stored one.
    if (info.value(CERT_RFC) != rfcEmpresa()) {
        // The certificate box is emptied so it does not keep the rejected certificate next to the
        // stored key.
        m_panel->edCSD()->clear();
        muestraMensaje(ERR_CSD_DIFERENTE_RFC, MSG_ERROR);
        return;
    }
    m_panel->muestraCertificado(info);
}

void TEmpresaSeccionCertificado::muestraCertificadoGuardado()
{
    // The boxes are cleared first, so with no session company or connection the section stays
    // empty. The labels are filled only when a stored certificate has a non-empty number.
    m_panel->limpia();
    if (!Sistema::Negocio || !Sistema::Conexion)
        return;
    const auto certificado = TCertificado::getByNegocio(*Sistema::Negocio, *Sistema::Conexion);
    if (certificado && !certificado->getNumcertificado().isEmpty())
        m_panel->muestraGuardado(certificado->getNumcertificado(), certificado->getFechacerexpiracion());
}

void TEmpresaSeccionCertificado::BtLimpiarCamposClick()
{
    emit camposLimpiados();
    muestraCertificadoGuardado();
}

void TEmpresaSeccionCertificado::BtGuardarCSDClick()
{
    if (!Sistema::Negocio || !Sistema::Conexion || !administra())
        return;
    const QString certificado = m_panel->certificado();
    const QString llave = m_panel->llave();
    QLineEdit *edKey = m_panel->edKey();
    QLineEdit *edPass = m_panel->edCSDPass();
    // On a failed check both boxes are unmarked first. Then only the first empty one, key before
    // password, is marked and reported. When both hold text, this branch shows no message of its
    // own.
    if (!validaCertificado(certificado, llave, m_panel->password().trimmed())) {
        TStyleFrm::marcaError(edKey, false);
        TStyleFrm::marcaError(edPass, false);
        if (edKey->text().isEmpty()) {
            muestraMensaje(ERR_LLAVE_PRIVADA_REQUERIDO, MSG_ERROR);
            TStyleFrm::marcaError(edKey, true);
        } else if (edPass->text().isEmpty()) {
            muestraMensaje(ERR_PASS_CERTIFICADO_REQUERIDO, MSG_ERROR);
            TStyleFrm::marcaError(edPass, true);
        }
        return;
    }
    // Building and storing are tried separately so each failure gets its own message. A building
    // error is prefixed with an explanation; a storing error shows the exception text alone.
    // Either way the success message is skipped.
    TCertificado nuevo;
    try {
        nuevo = CreaEmpresa::certificadoSello(certificado, llave, m_panel->password());
    } catch (const std::exception &e) {
        muestraMensaje(QStringLiteral("No se pudo guardar el certificado: ") + QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    try {
        ConfiguraEmpresa::guardaCertificado(nuevo, *Sistema::Negocio, modificador(), *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    muestraMensaje(INFORMACION_GUARDADA_EXITO, MSG_INFORMATION);
}
