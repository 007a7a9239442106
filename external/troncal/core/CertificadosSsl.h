#pragma once
// The OpenSSL side of Certificados, for code that works with the objects
// themselves (sealing): the same reading of certificates and keys as the
// intake, from bytes, with the same bounds.
#include <QByteArray>
#include <QString>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace Certificados {

template <auto F>
struct Libera {
    template <class T>
    void operator()(T *p) const
    {
        F(p);
    }
};
using X509Ptr = std::unique_ptr<X509, Libera<X509_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, Libera<EVP_PKEY_free>>;

// Failed attempts (DER before PEM, a wrong password) leave entries in
// OpenSSL's per-thread error queue; they must not reach later TLS work.
struct LimpiaErrores {
    ~LimpiaErrores() { ERR_clear_error(); }
};

// A secret's bytes, wiped when they go.
struct Secreto {
    QByteArray bytes;
    ~Secreto() { OPENSSL_cleanse(bytes.data(), size_t(bytes.size())); }
};

// A certificate, DER or PEM, of at most kTamanoMaximo bytes; null otherwise.
X509Ptr certificado(const QByteArray &datos);
// The password-encrypted PKCS#8 key (DER or PEM) opened with `password`
// (UTF-8, then Latin-1); null when it does not open, is not encrypted, or its
// derivation is not one a seal key uses or costs more than
// kIteracionesMaximas rounds.
EvpPkeyPtr llave(const QByteArray &datos, const QString &password);
// A subject attribute ("2.5.4.45") as UTF-8 text; empty when absent.
QString atributoSujeto(const X509 *cert, const QString &oid);
// SAT's certificate number: the serial's bytes as ASCII digits; other serials
// as upper-case hex.
QString numeroCertificado(const X509 *cert);
// The key usage's first byte as decimal text (CERT_CSD for a seal
// certificate); empty without the extension.
QString usoLlave(X509 *cert);

} // namespace Certificados
