/*
 * The second wizard page, which the main window also borrows for adding a company. It is a
 * scrolling form with the company name, the seal certificate panel, read-only RFC and business
 * name fields filled from the chosen certificate, the shared address panel, and a régimen combo
 * whose items depend on the RFC. The event filter manages error marks and keeps the combo
 * mouse-only. `limpia` resets the form and moves the shared address panel back in. `valida`
 * gathers every missing field into one message before checking the certificate, and `llenaDatos`
 * copies the captured values into `TDatosEmpresaNueva`.
 */
#include "WizardPaginaEmpresa.h"

#include "Constantes.h"
#include "Controles.h"
#include "CreaEmpresa.h"
#include "DireccionesFrm.h"
#include "Entidad.h"
#include "FicheralCatalogosFrm.h"
#include "PanelCertificado.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"
#include "WizardComun.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Constantes;
using namespace WizardComun;

TWizardPaginaEmpresa::TWizardPaginaEmpresa(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabEmpresa"));
    // The form can be taller than the window, so it scrolls. `widgetResizable` makes the content
    // follow the viewport's width.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *contenido = new QWidget(scroll);
    contenido->setObjectName(QStringLiteral("RcEmpresa"));
    scroll->setWidget(contenido);
    auto *exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);

    auto *v = new QVBoxLayout(contenido);
    v->setContentsMargins(36, 20, 36, 20);
    v->setSpacing(8);
    m_titulo = titulo(QString(), contenido, 22, RS_TEXTOTITULO);
    m_titulo->setObjectName(QStringLiteral("TxBienvenidaEmpresa"));
    v->addWidget(m_titulo);
    v->addWidget(titulo(QStringLiteral("Paso 2 de 2"), contenido, 14, RS_TEXTOSECCION));
    v->addWidget(
        nota(QStringLiteral("Este sistema de escritorio se conectará con nuestros servidores de timbrado en línea "
                            "para que tus comprobantes fiscales digitales sean válidos ante el SAT (Esquema CFDI "
                            "Versión 3.2)"),
             contenido));
    m_leyendaPac = nota(QString(), contenido);
    m_leyendaPac->setObjectName(QStringLiteral("TxLeyendaPac"));
    v->addWidget(m_leyendaPac);
    v->addWidget(Controles::separador(contenido));

    v->addWidget(titulo(QStringLiteral("1. Nombre del Negocio"), contenido, 15, RS_TEXTOSECCION));
    // The column overload limits the name by the byte length of the schema's name column.
    EdNombreEmpresa = campo(QStringLiteral("Nombre de la Empresa"), Esquema::NEGOCIO_COLUMNAS[Esquema::NEGOCIO_NOMBRE],
                            contenido, "EdNombreEmpresa");
    // The page filters the box's events, so `eventFilter` receives its focus changes.
    EdNombreEmpresa->installEventFilter(this);
    v->addWidget(EdNombreEmpresa);
    v->addWidget(nota(QStringLiteral("Coloca el nombre de la Empresa."), contenido));

    v->addWidget(titulo(QStringLiteral("2. Configura el Certificado de Sello Digital (CSD) del Emisor"), contenido, 15,
                        RS_TEXTOSECCION));
    v->addWidget(
        nota(QStringLiteral("El sistema lo puedes usar para fines fiscales por lo que es necesario configurarlo con "
                            "un CSD (Certificado de Sello Digital)"),
             contenido));
    m_certificado = new TPanelCertificado(contenido);
    // The three certificate boxes are filtered as well, so focusing them clears their error marks.
    for (QLineEdit *e : {m_certificado->edCSD(), m_certificado->edKey(), m_certificado->edCSDPass()})
        e->installEventFilter(this);
    connect(m_certificado, &TPanelCertificado::buscarCertificado, this, &TWizardPaginaEmpresa::SearchEditButton2Click);
    connect(m_certificado, &TPanelCertificado::buscarLlave, this, &TWizardPaginaEmpresa::SearchEditButton1Click);
    // Clearing the certificate clears the whole intake; the key's box only itself.
    connect(m_certificado, &TPanelCertificado::certificadoBorrado, m_certificado, &TPanelCertificado::limpia);
    connect(m_certificado, &TPanelCertificado::limpiarCampos, this, &TWizardPaginaEmpresa::BtLimpiarCamposClick);
    v->addWidget(m_certificado);

    v->addWidget(titulo(QStringLiteral("3. Escribe tus datos fiscales (Matriz)"), contenido, 15, RS_TEXTOSECCION));
    auto *fiscal = new QGridLayout;
    fiscal->setHorizontalSpacing(16);
    // The RFC is limited to 13 characters and is read-only because it comes from the certificate,
    // as does the business name.
    EdRFC = campo(QStringLiteral("RFC"), 13, contenido, "EdRFC");
    EdRFC->setReadOnly(true);
    EdRazon = campo(QStringLiteral("Razón Social"), Esquema::DATOSFISCALES_COLUMNAS[Esquema::DATOSFISCALES_RAZON],
                    contenido, "EdRazon");
    EdRazon->setReadOnly(true);
    fiscal->addWidget(EdRFC, 0, 0);
    fiscal->addWidget(EdRazon, 0, 1);
    v->addLayout(fiscal);
    // This container starts empty. `preparaDireccion` moves the shared address panel into it on
    // each `limpia`.
    m_areaDireccion = new QWidget(contenido);
    m_areaDireccion->setObjectName(QStringLiteral("RcDireccion"));
    auto *areaDireccion = new QVBoxLayout(m_areaDireccion);
    areaDireccion->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_areaDireccion);
    CmbRegimen = new QComboBox(contenido);
    CmbRegimen->setObjectName(QStringLiteral("CmbRegimen"));
    CmbRegimen->setMinimumHeight(28);
    CmbRegimen->setToolTip(QStringLiteral("Régimen Fiscal"));
    CmbRegimen->installEventFilter(this);
    // Click focus, together with the blocked key presses in `eventFilter`, means the régimen can
    // only be chosen with the mouse.
    CmbRegimen->setFocusPolicy(Qt::ClickFocus);
    v->addWidget(CmbRegimen);
    v->addStretch();

    auto *botones = new QHBoxLayout;
    // Anterior is kept as a member so the frame can show or hide it for each flow.
    BtAnterior = botonMarca(QStringLiteral("Anterior"), contenido, "BtAnterior", kTamanoBoton);
    connect(BtAnterior, &QPushButton::clicked, this, &TWizardPaginaEmpresa::anterior);
    auto *finalizar = botonMarca(QStringLiteral("Finalizar"), contenido, "BtFinalizar", kTamanoBoton);
    connect(finalizar, &QPushButton::clicked, this, &TWizardPaginaEmpresa::finalizar);
    botones->addWidget(BtAnterior);
    botones->addStretch();
    botones->addWidget(finalizar);
    v->addLayout(botones);
    exterior->addWidget(scroll);
}

void TWizardPaginaEmpresa::ponTextos(const QString &bienvenida)
{
    m_titulo->setText(bienvenida);
    // Every occurrence of each placeholder is replaced with the brand and the PAC authorisation
    // number.
    m_leyendaPac->setText(QStringLiteral("[marca] No. de certificación PAC [numeroPAC]")
                              .replace(MARCA_SUST, Sistema::marca)
                              .replace(NUMERO_PAC, Sistema::numeroAutorizacionPac));
}

QList<QWidget *> TWizardPaginaEmpresa::ordenDeFoco() const
{
    // The frame appends this list to the profile page's boxes to build one tab chain, read-only
    // fields included.
    return {EdNombreEmpresa, m_certificado->edCSD(), m_certificado->edKey(), m_certificado->edCSDPass(), EdRFC, EdRazon,
            CmbRegimen};
}

bool TWizardPaginaEmpresa::eventFilter(QObject *objeto, QEvent *evento)
{
    if (evento->type() == QEvent::FocusIn) {
        // Entering a marked field removes its mark.
        if (objeto == EdNombreEmpresa || objeto == m_certificado->edCSD() || objeto == m_certificado->edKey()
            || objeto == m_certificado->edCSDPass() || objeto == CmbRegimen)
            TStyleFrm::marcaError(static_cast<QWidget *>(objeto), false);
    }
    // Leaving the name empty marks it at once. Here a name made only of blanks counts as filled,
    // while `valida` trims it first.
    if (evento->type() == QEvent::FocusOut && objeto == EdNombreEmpresa)
        TStyleFrm::marcaError(EdNombreEmpresa, EdNombreEmpresa->text().isEmpty());
    // Returning true consumes the key press, so neither arrow keys nor typing can change the
    // selection. All other events go on to the base filter.
    if (objeto == CmbRegimen && evento->type() == QEvent::KeyPress)
        return true; // chosen with the mouse only
    return QWidget::eventFilter(objeto, evento);
}

void TWizardPaginaEmpresa::setAnteriorVisible(bool visible)
{
    BtAnterior->setVisible(visible);
}

void TWizardPaginaEmpresa::limpia()
{
    // The order matters: the combo is emptied, the address panel is moved back in, and the régimen
    // list is then rebuilt for the RFC that was just cleared.
    for (QLineEdit *e : {EdNombreEmpresa, EdRFC, EdRazon})
        e->clear();
    m_certificado->limpia();
    CmbRegimen->clear();
    preparaDireccion();
    llenaRegimen();
}

// ── Validation ──

bool TWizardPaginaEmpresa::valida()
{
    QLineEdit *const EdCSD = m_certificado->edCSD();
    QLineEdit *const EdKey = m_certificado->edKey();
    QLineEdit *const EdCSDPass = m_certificado->edCSDPass();
    QStringList mensajes;
    // The lambda marks the field and adds the template with `CAMPO` replaced by the field's name.
    // All missing fields are collected first, so a single message joined with `SALTO` lists every
    // one of them.
    const auto requerido = [&](QWidget *campo, const QString &prompt, const QString &plantilla) {
        TStyleFrm::marcaError(campo, true);
        mensajes << QString(plantilla).replace(CAMPO, prompt);
    };
    // Blanks alone are no name: it is stored trimmed.
    if (EdNombreEmpresa->text().trimmed().isEmpty())
        requerido(EdNombreEmpresa, EdNombreEmpresa->placeholderText(), CAMPO_REQUERIDO);
    if (EdCSD->text().isEmpty())
        requerido(EdCSD, EdCSD->placeholderText(), CAMPO_REQUERIDO);
    if (EdKey->text().isEmpty())
        requerido(EdKey, EdKey->placeholderText(), CAMPO_REQUERIDO);
    if (EdCSDPass->text().isEmpty())
        requerido(EdCSDPass, EdCSDPass->placeholderText(), CAMPO_REQUERIDO);
    validaCodigoPostal(mensajes);
    // Item 0 is the placeholder, and its text names the field, so an index below 1 means nothing
    // was chosen. An empty combo gives -1.
    if (CmbRegimen->currentIndex() < 1)
        requerido(CmbRegimen, CmbRegimen->itemText(0), CAMPO_REQUERIDO);
    if (!mensajes.isEmpty()) {
        muestraMensaje(MENSAJE_ERROR + mensajes.join(SALTO), MSG_ERROR);
        return false;
    }
    // The certificate is checked only after every required box has a value, with the password
    // trimmed. A failed check returns false.
    if (!validaCertificado(m_certificado->certificado(), m_certificado->llave(), m_certificado->password().trimmed())) {
        if (EdKey->text().isEmpty()) {
            TStyleFrm::marcaError(EdKey, true);
            muestraMensaje(ERR_LLAVE_PRIVADA_REQUERIDO, MSG_ERROR);
        } else if (EdCSDPass->text().isEmpty()) {
            TStyleFrm::marcaError(EdCSDPass, true);
            muestraMensaje(ERR_PASS_CERTIFICADO_REQUERIDO, MSG_ERROR);
        }
        return false;
    }
    return true;
}

void TWizardPaginaEmpresa::validaCodigoPostal(QStringList &mensajes)
{
    // The postal code combo belongs to the shared address panel, and item 0 is its placeholder. If
    // nothing is chosen and the combo shows the no-postal-code text, the field is required.
    // Otherwise text shorter than five characters is not valid: "123" is rejected and "01000"
    // passes.
    QComboBox *cp = TDireccionesFrm::compartido()->cmbCodigoPostal();
    const QString placeholder = cp->itemText(0);
    if (cp->currentIndex() < 1 && cp->currentText() == TDireccionesFrm::textoSinCodigoPostal()) {
        TStyleFrm::marcaError(cp, true);
        mensajes << QString(CAMPO_REQUERIDO).replace(CAMPO, placeholder);
    } else if (cp->currentText().size() < 5) {
        TStyleFrm::marcaError(cp, true);
        mensajes << QString(CAMPO_NO_VALIDO).replace(CAMPO, placeholder);
    }
}

void TWizardPaginaEmpresa::llenaDatos(TDatosEmpresaNueva &datos) const
{
    datos.nombreEmpresa = EdNombreEmpresa->text();
    datos.certificado = m_certificado->certificado();
    datos.llave = m_certificado->llave();
    datos.passwordLlave = m_certificado->password();
    datos.rfc = EdRFC->text();
    datos.razon = EdRazon->text();
    // The placeholder item is stored as an empty régimen, not as its text.
    datos.regimen = CmbRegimen->currentIndex() > 0 ? CmbRegimen->currentText() : QString();
    // The address is taken from whatever the shared panel holds right now.
    datos.domicilio = CreaEmpresa::direccionCapturada(TDireccionesFrm::compartido()->direccion());
}

// ── Seal certificate intake ──

void TWizardPaginaEmpresa::SearchEditButton1Click()
{
    // Choosing a file clears the box's mark first.
    TStyleFrm::marcaError(m_certificado->edKey(), false);
    m_certificado->eligeLlave();
}

void TWizardPaginaEmpresa::SearchEditButton2Click()
{
    TStyleFrm::marcaError(m_certificado->edCSD(), false);
    // An empty result leaves the certificate, RFC and business name untouched.
    const auto info = m_certificado->eligeCertificado();
    if (info.isEmpty())
        return;
    m_certificado->muestraCertificado(info);
    // The RFC and the trimmed business name come from the certificate's fields. The régimen list
    // is then rebuilt because its items depend on the RFC.
    EdRFC->setText(info.value(CERT_RFC));
    EdRazon->setText(info.value(CERT_OID_41).trimmed());
    llenaRegimen();
}

void TWizardPaginaEmpresa::BtLimpiarCamposClick()
{
    // RFC and business name come only from the certificate, so they are emptied with it, and the
    // régimen list follows the now-empty RFC.
    m_certificado->limpia();
    EdRFC->clear();
    EdRazon->clear();
    llenaRegimen();
}

// ── Address panel and régimen ──

void TWizardPaginaEmpresa::preparaDireccion()
{
    TDireccionesFrm *direccion = TDireccionesFrm::compartido();
    // The shared panel is reset for a new address and then moved into this page's container.
    // Another form can take it away, so this runs on every `limpia`.
    direccion->inicializaDireccion(true);
    direccion->insertaEn(m_areaDireccion);
}

void TWizardPaginaEmpresa::llenaRegimen()
{
    // The list is rebuilt from the trimmed RFC after every change to that field.
    TFicheralCatalogosFrm::inicializaRegimenFiscal(CmbRegimen, EdRFC->text().trimmed());
}
