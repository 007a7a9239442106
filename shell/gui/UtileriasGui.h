#pragma once
// Shared helpers that show something: pictures in labels, messages and
// questions through the dialog service, the certificate check with its
// warnings, the connection test and the e-mail key filter.
#include "Utilerias.h"

class QLabel;
class QLineEdit;

// Puts the named picture into `imagen`; it keeps its picture when there is none.
void cargaImagen(const QString &nombre, QLabel *imagen, const QString &folder);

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

// Applies filtraCaracterCorreo to every key typed into `campo`.
void instalaFiltroCorreo(QLineEdit *campo);
