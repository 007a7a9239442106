/*
 * Shared widget helpers for the GUI. They create buttons in the brand style and dialog titles, and
 * load pictures from resources into labels. They check a stored connection and pass messages and
 * file choices to the current TDialogos. Certificate selection and checking go through Signer. The
 * rest attach behaviour to existing controls: an e-mail character filter with forced lower case, a
 * show-password toggle, and click handling for any widget. Each filter, validator and action is
 * created as a child of its control, so it is deleted with that control.
 */
#include "UtileriasGui.h"

#include "Constantes.h"
#include "Dialogos.h"
#include "Log.h"
#include "Signer.h"
#include "Sistema.h"
#include "StyleFrm.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QValidator>

using namespace Constantes;

QPushButton *botonMarca(const QString &texto, QWidget *padre, const char *nombre, QSize minimo)
{
    auto *b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromUtf8(nombre));
    // An invalid size, such as a default-constructed QSize, leaves the button with no minimum
    // size.
    if (minimo.isValid())
        b->setMinimumSize(minimo);
    b->setStyleSheet(TStyleFrm::instancia().getButtonStyle(Sistema::claveMarca));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel *tituloDialogo(const QString &texto, QWidget *padre)
{
    auto *titulo = new QLabel(texto, padre);
    // Plain text keeps any markup in the title from being rendered.
    titulo->setTextFormat(Qt::PlainText);
    titulo->setObjectName(QStringLiteral("TxTitulo"));
    QFont f = titulo->font();
    f.setPixelSize(16);
    f.setBold(true);
    titulo->setFont(f);
    return titulo;
}

void cargaImagen(const QString &nombre, QLabel *imagen, const QString &folder)
{
    if (!imagen)
        return;
    std::unique_ptr<QIODevice> stream;
    try {
        stream = obtenRecurso(nombre, folder);
    } catch (const std::exception &e) {
        // A missing picture must not take the window down: it keeps its own.
        Log(QStringLiteral("cargaImagen ") + nombre + QStringLiteral(": ") + QString::fromUtf8(e.what()), 3, folder);
    }
    // A failed lookup, a null stream or data that does not decode as a picture all leave the
    // label's current pixmap unchanged.
    if (!stream)
        return;
    QPixmap pixmap;
    if (pixmap.loadFromData(stream->readAll()))
        imagen->setPixmap(pixmap);
}

bool pruebaConexion(const QString &almacenado)
{
    const QStringList campos = decodificaConexion(almacenado);
    const QString motor = campoConexion(campos, 1);
    if (motor == DB_SQLITE) {
        // For SQLite, field 5 names the company database; it passes only when it resolves to an
        // existing file.
        const QString base = rutaBaseEmpresa(campoConexion(campos, 5));
        if (!base.isEmpty() && QFileInfo(base).isFile())
            return true;
        muestraMensaje(ERR_EXISTE_NEGOCIO, MSG_ERROR);
        return false;
    }
    // A server engine is only taken down here; no server is probed.
    return motor == DB_MySQL;
}

// The type is ignored: every message is shown through the same dialog call.
void muestraMensaje(const QString &texto, quint8 /*tipo*/)
{
    TDialogos::actual().mensaje(texto);
}

bool confirma(const QString &texto)
{
    return TDialogos::actual().confirma(texto);
}

QHash<QString, QString> eligeCertificadoCSD(QLineEdit *campo, QWidget *padre)
{
    const QString ruta = TDialogos::actual().abreArchivo(QStringLiteral("Certificado"),
                                                         QStringLiteral("Certificado (*.cer)"), padre);
    // An empty path means the user cancelled; the field is left as it was.
    if (ruta.isEmpty())
        return {};
    campo->setText(ruta);
    auto info = Signer().getInformacionCertificado(ruta);
    // A certificate whose intended key usage is not CSD is rejected, and the field is cleared
    // again.
    if (info.value(Constantes::CERT_INTENDEDKEYUSAGE) != Constantes::CERT_CSD) {
        campo->clear();
        muestraMensaje(Constantes::ERR_CERT_NO_CSD, Constantes::MSG_WARNING);
        return {};
    }
    // The subject's unique identifier holds "RFC / CURP" for a person.
    const QString rfc = info.value(Constantes::CERT_OID_45);
    // Keeps the part before the first '/', trimmed: "AAA / BBB" gives "AAA", and a value with no
    // '/' is kept whole.
    info.insert(CERT_RFC, rfc.section(QLatin1Char('/'), 0, 0).trimmed());
    return info;
}

bool validaCertificado(const QString &certificado, const QString &llave, const QString &password)
{
    // Returns false without a message when the key or the password is empty.
    if (llave.isEmpty() || password.isEmpty())
        return false;
    if (!Signer().verificaClave(llave, password)) {
        muestraMensaje(ERR_CERT_LLAVE_PRIVADA, MSG_WARNING);
        return false;
    }
    // The key–certificate pairing is checked only after the password has opened the key.
    if (!Signer().getRelacion(certificado, llave, password)) {
        muestraMensaje(ERR_CERT_RELACION, MSG_WARNING);
        return false;
    }
    return true;
}

namespace {
class TFiltroCorreo : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        // Only typed characters are filtered; editing keys (backspace,
        // arrows, enter) carry control characters or nothing and pass.
        if (evento->type() == QEvent::KeyPress) {
            const QString texto = static_cast<QKeyEvent *>(evento)->text();
            // A key event can carry several characters; if filtraCaracterCorreo returns true for
            // any non-control one, the whole key press is consumed.
            for (const QChar c : texto)
                if (c.category() != QChar::Other_Control && filtraCaracterCorreo(c))
                    return true;
        }
        return QObject::eventFilter(objeto, evento);
    }
};

// Lower case as it is typed. The box applies what validate leaves in the
// text, keeping the cursor where it was and replacing a selection as usual:
// nothing is set over the user's editing after the key.
class TMinusculas : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &texto, int &) const override
    {
        // Always Acceptable, so the validator never blocks input; it only lowers the case.
        texto = texto.toLower();
        return Acceptable;
    }
};
} // namespace

void instalaFiltroCorreo(QLineEdit *campo)
{
    if (!campo)
        return;
    campo->installEventFilter(new TFiltroCorreo(campo));
    campo->setValidator(new TMinusculas(campo));
}

void agregaVerPassword(QLineEdit *campo)
{
    if (!campo)
        return;
    // The trailing eye action is checkable: when checked, the password shows as plain text, and
    // when unchecked, it is masked again.
    QAction *ver = campo->addAction(campo->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                    QLineEdit::TrailingPosition);
    ver->setObjectName(QStringLiteral("VerPassword"));
    ver->setCheckable(true);
    QObject::connect(ver, &QAction::toggled, campo,
                     [campo](bool visible) { campo->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password); });
}

namespace {
class TFiltroClic : public QObject
{
public:
    TFiltroClic(QWidget *control, std::function<void()> accion) : QObject(control), m_accion(std::move(accion)) {}
    void cambia(std::function<void()> accion) { m_accion = std::move(accion); }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        // Acts only on a left-button release over an enabled control; returning true consumes the
        // release, so the control itself never sees it.
        if (evento->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(evento)->button() == Qt::LeftButton
            && static_cast<QWidget *>(objeto)->isEnabled()) {
            const auto accion = m_accion; // a copy: the action may rebind or remove the control
            accion();
            return true;
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    std::function<void()> m_accion;
};
} // namespace

void alClic(QWidget *control, std::function<void()> accion)
{
    if (!control)
        return;
    // An existing click filter is reused, so calling alClic again replaces the action instead of
    // stacking filters that would each run on one click.
    for (QObject *hijo : control->children())
        if (auto *filtro = dynamic_cast<TFiltroClic *>(hijo)) {
            filtro->cambia(std::move(accion));
            return;
        }
    control->installEventFilter(new TFiltroClic(control, std::move(accion)));
}
