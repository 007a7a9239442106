#pragma once
// Shared helpers that show something: pictures in labels, messages and
// questions through the dialog service, the certificate check with its
// warnings, the connection test and the e-mail key filter.
#include "Utilerias.h"

#include <QHash>
#include <QSize>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Puts the named picture into `imagen`; it keeps its picture when there is none.
void cargaImagen(const QString &nombre, QLabel *imagen, const QString &folder);

// ── Dialog parts ──
// A button in the brand's style with a pointing cursor, at least `minimo`
// big (an invalid size: as small as its text).
QPushButton *botonMarca(const QString &texto, QWidget *padre, const char *nombre, QSize minimo = QSize(100, 30));
// The bold 16-pixel heading "TxTitulo" of the configuration dialogs.
QLabel *tituloDialogo(const QString &texto, QWidget *padre);

// ── Messages ──
void muestraMensaje(const QString &texto, quint8 tipo);
bool confirma(const QString &texto);

// "Probar Conexión".
bool pruebaConexion(const QString &almacenado);

// ── Seal certificate ──
// True when the password opens the private key and the certificate belongs to
// that key. Empty key path or password: false without a message; otherwise
// a failed check shows its warning.
bool validaCertificado(const QString &certificado, const QString &llave, const QString &password);
// Asks for a certificate file and puts its path into `campo`. Its details,
// with CERT_RFC holding the subject's RFC; empty when the user cancels or
// when it is not a seal certificate (ERR_CERT_NO_CSD shown, `campo` emptied).
QHash<QString, QString> eligeCertificadoCSD(QLineEdit *campo, QWidget *padre);
inline const QString CERT_RFC = QStringLiteral("rfc");

// Applies filtraCaracterCorreo to every key typed into `campo`, and keeps its
// text in lower case as it is typed (cursor and selection kept), the form in
// which accounts are stored and looked up.
void instalaFiltroCorreo(QLineEdit *campo);

// A trailing "VerPassword" action on a password box that shows and hides
// what was typed.
void agregaVerPassword(QLineEdit *campo);

// Runs `accion` when a left click is released over `control` while it is
// enabled; the click goes no further. A second call replaces the action. The
// action may delete the control (deleteLater).
void alClic(QWidget *control, std::function<void()> accion);
