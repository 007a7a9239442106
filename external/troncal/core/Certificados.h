#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

// SAT certificates (.cer) and their private keys (.key), read with OpenSSL.
// Certificates are DER as SAT issues them (PEM is accepted too); keys are
// password-encrypted PKCS#8 (DER or PEM).
//
// Only regular files of at most kTamanoMaximo bytes are read, and a key whose
// encryption asks for more than kIteracionesMaximas derivation rounds (or
// for a derivation other than PBKDF2 or the PKCS#5/PKCS#12 schemes) is
// refused before any derivation; both read as "not a certificate" or "does
// not open".
namespace Certificados {

// Certificates and keys are a few kilobytes; anything far larger is not one.
inline constexpr qint64 kTamanoMaximo = 1 << 20;
// SAT encrypts its keys with 2,048 iterations; a forged count in the billions
// would hold the reader for hours.
inline constexpr quint64 kIteracionesMaximas = 100000;

// The bytes of a certificate or key file: a regular file of at most
// kTamanoMaximo bytes; empty otherwise.
QByteArray lee(const QString &archivo);

// Details keyed by the CERT_… names; empty when the file is not a certificate.
//   CERT_INTENDEDKEYUSAGE  decimal text of the key-usage bits' first byte
//                          (digitalSignature 128 + nonRepudiation 64 = CERT_CSD);
//                          empty when the certificate has no key-usage extension
//   CERT_VALIDTOSTR        end of validity, UTC date, "yyyy-MM-dd"
//   CERT_SERIALNUMBER      SAT's certificate number (the serial's bytes read as
//                          ASCII digits); other serials as upper-case hex
//   CERT_OID_45, CERT_OID_41  subject attributes 2.5.4.45 and 2.5.4.41
QHash<QString, QString> informacion(const QString &archivoCer);

// True when the password decrypts the encrypted private key. A key stored
// without encryption is refused: a seal key must be password-protected.
bool abreLlave(const QString &archivoKey, const QString &password);

// True when the certificate's public key is the public half of the key.
bool correspondeLlave(const QString &archivoCer, const QString &archivoKey, const QString &password);

} // namespace Certificados
