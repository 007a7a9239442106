#pragma once
// "Enviar por correo" of an issued invoice: its XML copy and its printout go
// attached to the customer's e-mails, from the relay of the settings
// (correo/*), with the company's name as the sender's.
#include <QString>
#include <QStringList>

class TConexionSesion;

struct TEnvioFactura {
    QString empresa;           // the sender's name the recipients see
    QStringList destinatarios; // e-mails; blanks and repeats (in any case) are dropped
    QString serieFolio;        // "A-17": subject and body
    QString uuid;              // the stamp's folio fiscal: body and attachment names
    QString rutaXml;           // the stored copy, attached as <UUID>.xml
    QString rutaPdf;           // the printout, attached as <UUID>.pdf
};

namespace EnvioFactura {

// Everything is checked before the relay is reached: at least one e-mail,
// each of the published form; the UUID; both files read whole. A refusal, or
// the relay's, raises TError with the reason. Reads the two files and writes
// nothing: no database row, no file.
void envia(const TEnvioFactura &e);

// The e-mails of the company's client of that RFC; none when it has none or
// is not a client. Needs the Clientes right (TError, as Clientes raises).
QStringList correosDelCliente(TConexionSesion &c, int idNegocio, const QString &rfc);

} // namespace EnvioFactura
