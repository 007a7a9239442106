#pragma once
#include "CreaEmpresa.h"
#include "Direccion.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

// What the wizard's "Finalizar" checks and collects, without its pages: the
// owner's e-mail, the seal certificate as the intake takes it, the régimen
// by its SAT key, the fiscal address from its postal code, the default logo.
// tabulo-empresa builds a company from these; the wizard shares the e-mail
// rule and the logo. Nothing here writes anything.
namespace AltaEmpresa {

// The owner's e-mail as the wizard takes it: in lower case (as its box
// turns what is typed) and trimmed. Empty, with the message in `error`
// (ERR_MAIL_REQUERIDO, ERR_MAIL_NO_VALIDO), when the wizard refuses it.
QString correoTitular(const QString &texto, QString &error);

// A seal certificate that passed every check, and what it says.
struct TCertificadoSello {
    QString rfc;    // 2.5.4.45 up to its first "/", trimmed
    QString razon;  // 2.5.4.41, trimmed
    QString numero; // the certificate number, trimmed
    QDate vence;    // last day of validity (UTC)
};

// The checks of the certificate intake, in its order: a certificate that
// can be read, of seal usage (an e.firma is refused), whose RFC is of the
// published form; a key and its password given; the key opens with the
// password and is the certificate's own. Then its validity: one whose last
// day is before `hoy` (UTC) is refused, since SAT takes nothing sealed with
// it. Raises TError with the message the intake shows (ERR_CERT_…).
TCertificadoSello compruebaCertificado(const QString &certificado, const QString &llave, const QString &password,
                                       const QDate &hoy = QDate());

// The régimen list's text ("601 - General de Ley Personas Morales") of the
// régimen with that SAT key among those in force for the RFC (a legal
// person's or a natural person's, by its length), as the wizard's list
// offers them; empty when there is none.
QString regimenPorClave(const QString &clave, const QString &rfc);

// The address the wizard's address panel fills when that postal code is
// typed: country, state, municipality and locality of the SAT catalogue,
// the code, and the colonia when the code has only one. Nothing for a code
// the catalogue does not hold.
std::optional<TDatosDireccion> direccionDeCodigoPostal(const QString &codigoPostal);

// The company's default logo as the wizard stores it: the resource
// package's picture written as PNG. Empty when it cannot be read.
QByteArray logoPorDefecto();

// A company to set up as "Finalizar" does, as given on a command line.
struct TSolicitud {
    QString email;
    QString password; // as typed
    QString certificado;
    QString llave;
    QString passwordLlave;
    QString razonSocial;
    QString regimen;      // SAT key
    QString codigoPostal; // five digits
    QString nombre;       // trade name; empty: the razón social
};

// Every check of "Finalizar" made on `s`: the e-mail, the names (not empty,
// within their columns), the certificate, the régimen and the postal code.
// The data for CreaEmpresa::creaEmpresa; raises TError with the first
// reason otherwise. Reads the SAT catalogue of the program folder.
TDatosEmpresaNueva datos(const TSolicitud &s);

} // namespace AltaEmpresa
