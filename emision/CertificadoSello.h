#pragma once
#include "Factura.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

class TCertificado;

// The company's seal certificate (CSD) and its private key as the company
// stored them (TCertificado: the .cer and .key bytes as chosen, the key's
// password through TSigner's cipher), ready to seal. The key is decrypted
// only while a seal is made, and its password is wiped with the object.
class TCertificadoSello
{
public:
    TCertificadoSello() = default;
    // certificado: DER (or PEM) bytes; llave: encrypted PKCS#8 (DER or PEM).
    TCertificadoSello(QByteArray certificado, QByteArray llave, QString password);
    // The stored record of the company; its password is decrypted with the
    // installation's cipher (TSigner::decrypt). A company without a record
    // has the empty object, which revisa() refuses as "none stored".
    static TCertificadoSello desdeRegistro(const TCertificado &registro);
    ~TCertificadoSello();
    TCertificadoSello(const TCertificadoSello &) = default;
    TCertificadoSello &operator=(const TCertificadoSello &) = default;

    bool vacio() const { return m_certificado.isEmpty(); }
    // Read from the certificate; empty when it cannot be read.
    QString noCertificado() const { return m_noCertificado; }
    QString certificadoBase64() const;    // the DER bytes in base64: the CFDI's Certificado
    QString rfc() const { return m_rfc; } // 2.5.4.45 before any "/", trimmed
    QDateTime vigenteDesde() const { return m_desde; }
    QDateTime vigenteHasta() const { return m_hasta; }
    // A seal certificate: key usage digitalSignature and nonRepudiation only,
    // as SAT issues CSDs; an e.firma (FIEL) has more.
    bool esSello() const { return m_esSello; }

    // Why it cannot seal a document of that issuer at that instant: none
    // stored, unreadable, an e.firma, another RFC, not in force, a key that
    // does not open with its password or is not the certificate's. Each
    // refusal names the field "Certificado"; its times are shown in `zona`
    // (the place of issue's). Empty: it can.
    QList<TRechazo> revisa(const QString &rfcEmisor, const QDateTime &fecha, const QTimeZone &zona) const;

    // SHA-256 with RSA (PKCS#1 v1.5) of the bytes with the private key, in
    // base64: the CFDI's Sello. Raises ECfdiRechazado when the key does not
    // open or the signature fails.
    QString firma(const QByteArray &cadena) const;
    // Whether `sello` (base64) is the signature of `cadena` by this
    // certificate's public key.
    bool verifica(const QByteArray &cadena, const QString &sello) const;

private:
    void lee();
    QByteArray m_certificado; // DER
    QByteArray m_llave;
    QString m_password;
    QString m_noCertificado, m_rfc;
    QDateTime m_desde, m_hasta;
    bool m_esSello = false;
};
