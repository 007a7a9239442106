#pragma once
// Mail through an SMTP relay with libcurl: the password-recovery mail
// (TSigner::sendPassMail) and every other message go through the one
// composer and the one sender in Correo.cpp.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TAdjuntoCorreo {
    QString nombre;   // the file name the recipient sees; any character
    QString tipo;     // MIME type; empty: application/octet-stream
    QByteArray datos; // sent byte for byte (base64)
};

struct TMensajeCorreo {
    QString remitente;         // the sender's address (From and MAIL FROM)
    QString nombreRemitente;   // shown as the sender's name; empty: the address alone
    QStringList destinatarios; // addresses, each a RCPT and in To
    QString asunto;
    QString cuerpo;                                    // UTF-8 on the wire
    QString tipoCuerpo = QStringLiteral("text/plain"); // or "text/html"
    QList<TAdjuntoCorreo> adjuntos;                    // none: a single-part message
};

namespace Correo {

// The message as it goes after DATA, lines ended by CRLF. Without
// attachments it is one part of `tipoCuerpo`; with them, multipart/mixed with
// the body as the first part. Header texts (sender's name, subject) go as
// UTF-8 encoded words (RFC 2047); an attachment name that is not short,
// visible ASCII goes as RFC 2231 (name*, filename*), without its control
// characters.
QByteArray compone(const TMensajeCorreo &mensaje);

// Sends it through the relay `servidor` (port correo/puerto of the settings)
// with the relay account, when one is given. STARTTLS is used when the relay
// offers it, and required when `exigeTls`. Raises TError with libcurl's
// reason and the relay's last answer when it is a refusal; the credential is
// never in it.
void envia(const TMensajeCorreo &mensaje, const QString &servidor, const QString &cuenta, const QString &credencial,
           bool exigeTls);

} // namespace Correo
