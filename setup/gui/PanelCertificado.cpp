/*
 * Builds the seal certificate panel from its designer form and turns its controls into signals for
 * the window that hosts it. The constructor gives each file box a clear action and a search
 * action, and the password box a reveal action. Clear actions empty their box before emitting,
 * while search actions and the two buttons only emit. The other methods expose the controls and
 * the typed text, fill the expiry and serial labels from file details or a stored record, and
 * adapt the panel's editability and measures. Apart from running the file dialogs, it reads,
 * checks and stores nothing itself.
 */
#include "PanelCertificado.h"
#include "ui_PanelCertificado.h"

#include "Constantes.h"
#include "Dialogos.h"
#include "Formato.h"
#include "Sistema.h"
#include "StyleFrm.h"
#include "UtileriasGui.h"

#include <QAction>
#include <QDate>
#include <QStyle>

using namespace Constantes;

namespace {

// A file box's trailing buttons: clear, then search (shown rightmost).
std::pair<QAction *, QAction *> botonesArchivo(QLineEdit *caja, const char *buscar, const char *limpiar)
{
    QAction *borra = caja->addAction(caja->style()->standardIcon(QStyle::SP_LineEditClearButton),
                                     QLineEdit::TrailingPosition);
    // These object names are how the actions are found later, so renaming them breaks any lookup
    // by name.
    borra->setObjectName(QString::fromUtf8(limpiar));
    borra->setToolTip(QStringLiteral("Limpiar"));
    QAction *busca = caja->addAction(caja->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    busca->setObjectName(QString::fromUtf8(buscar));
    busca->setToolTip(QStringLiteral("Buscar archivo"));
    // Search comes first in the pair, which is why the constructor's structured bindings name the
    // search action before the clear one.
    return {busca, borra};
}

} // namespace

TPanelCertificado::TPanelCertificado(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::TPanelCertificado>())
{
    m_ui->setupUi(this);
    for (QPushButton *b : {m_ui->BtLimpiarCampos, m_ui->BtGuardarCSD})
        b->setStyleSheet(TStyleFrm::instancia().getButtonStyle(Sistema::claveMarca));
    // Stays hidden until a host calls muestraGuardar(true).
    m_ui->BtGuardarCSD->hide();

    const auto [buscaCsd, borraCsd] = botonesArchivo(m_ui->EdCSD, "SearchEditButton2", "ClearEditButton2");
    const auto [buscaKey, borraKey] = botonesArchivo(m_ui->EdKey, "SearchEditButton1", "ClearEditButton1");
    agregaVerPassword(m_ui->EdCSDPass);

    connect(buscaCsd, &QAction::triggered, this, &TPanelCertificado::buscarCertificado);
    connect(buscaKey, &QAction::triggered, this, &TPanelCertificado::buscarLlave);
    // The box is cleared before the signal goes out, so a listener already sees it empty.
    connect(borraCsd, &QAction::triggered, this, [this] {
        m_ui->EdCSD->clear();
        emit certificadoBorrado();
    });
    connect(borraKey, &QAction::triggered, this, [this] {
        m_ui->EdKey->clear();
        emit llaveBorrada();
    });
    connect(m_ui->BtLimpiarCampos, &QPushButton::clicked, this, &TPanelCertificado::limpiarCampos);
    connect(m_ui->BtGuardarCSD, &QPushButton::clicked, this, &TPanelCertificado::guardar);
}

TPanelCertificado::~TPanelCertificado() = default;

QLineEdit *TPanelCertificado::edCSD() const
{
    return m_ui->EdCSD;
}

QLineEdit *TPanelCertificado::edKey() const
{
    return m_ui->EdKey;
}

QLineEdit *TPanelCertificado::edCSDPass() const
{
    return m_ui->EdCSDPass;
}

QLabel *TPanelCertificado::txCaducidadCSD() const
{
    return m_ui->TxCaducidadCSD;
}

QLabel *TPanelCertificado::txNoSerieCSDLeyenda() const
{
    return m_ui->TxNoSerieCSDLeyenda;
}

QLabel *TPanelCertificado::txNoSerieCSD() const
{
    return m_ui->TxNoSerieCSD;
}

QPushButton *TPanelCertificado::btLimpiarCampos() const
{
    return m_ui->BtLimpiarCampos;
}

QPushButton *TPanelCertificado::btGuardarCSD() const
{
    return m_ui->BtGuardarCSD;
}

QString TPanelCertificado::certificado() const
{
    return m_ui->EdCSD->text().trimmed();
}

QString TPanelCertificado::llave() const
{
    return m_ui->EdKey->text().trimmed();
}

QString TPanelCertificado::password() const
{
    return m_ui->EdCSDPass->text();
}

bool TPanelCertificado::eligeLlave()
{
    const QString ruta = TDialogos::actual().abreArchivo(QStringLiteral("Llave Privada"),
                                                         QStringLiteral("Llave privada (*.key)"), this);
    // An empty path means the dialog was cancelled, and EdKey keeps whatever it held.
    if (ruta.isEmpty())
        return false;
    m_ui->EdKey->setText(ruta);
    return true;
}

QHash<QString, QString> TPanelCertificado::eligeCertificado()
{
    return eligeCertificadoCSD(m_ui->EdCSD, this);
}

void TPanelCertificado::muestraCertificado(const QHash<QString, QString> &info)
{
    // The expiry arrives as text and is parsed as an ISO date before formatting. The serial number
    // is trimmed, but the expiry text is not.
    m_ui->TxCaducidadCSD->setText(CN_CADUCIDAD
                                  + Formato::fecha(QDate::fromString(info.value(CERT_VALIDTOSTR), Qt::ISODate)));
    m_ui->TxNoSerieCSDLeyenda->setText(CN_NO_SERIE);
    m_ui->TxNoSerieCSD->setText(info.value(CERT_SERIALNUMBER).trimmed());
}

void TPanelCertificado::muestraGuardado(const QString &numero, const QDate &caducidad)
{
    m_ui->TxNoSerieCSDLeyenda->setText(CN_NO_SERIE);
    m_ui->TxNoSerieCSD->setText(numero);
    m_ui->TxCaducidadCSD->setText(CN_CADUCIDAD + Formato::fecha(caducidad));
}

void TPanelCertificado::limpia()
{
    for (QLineEdit *e : {m_ui->EdCSD, m_ui->EdKey, m_ui->EdCSDPass})
        e->clear();
    for (QLabel *l : {m_ui->TxCaducidadCSD, m_ui->TxNoSerieCSDLeyenda, m_ui->TxNoSerieCSD})
        l->clear();
}

void TPanelCertificado::setEditable(bool editable)
{
    // The password box becomes read-only rather than disabled. Its reveal action is not in the
    // loop below, so it stays usable.
    m_ui->EdCSDPass->setReadOnly(!editable);
    // Only the trailing actions of the two file boxes are switched, so neither clear nor search
    // can run.
    for (QLineEdit *e : {m_ui->EdCSD, m_ui->EdKey})
        for (QAction *a : e->actions())
            a->setEnabled(editable);
}

void TPanelCertificado::muestraGuardar(bool visible)
{
    m_ui->BtGuardarCSD->setVisible(visible);
}

void TPanelCertificado::usaMedidasDeSeccion()
{
    m_ui->CapaCertificado->setContentsMargins(0, 4, 0, 8);
    // A spacing of -1 makes the layouts take their spacing from the style instead of the form.
    m_ui->CapaCertificado->setVerticalSpacing(-1);
    m_ui->CapaNoSerie->setSpacing(-1);
    for (QLineEdit *e : {m_ui->EdCSD, m_ui->EdKey, m_ui->EdCSDPass}) {
        // The placeholder doubles as a tooltip, so the prompt stays readable once text hides it in
        // the shorter box.
        e->setToolTip(e->placeholderText());
        e->setMinimumHeight(0);
        e->setFixedHeight(24);
    }
    for (QLabel *l : {m_ui->TxCaducidadCSD, m_ui->TxNoSerieCSD})
        l->setWordWrap(false);
    for (QPushButton *b : {m_ui->BtLimpiarCampos, m_ui->BtGuardarCSD}) {
        b->setMinimumSize(100, 26);
        b->setFixedHeight(26);
    }
}
