/*
 * Holds a seal certificate with its encrypted private key, and uses them to check, sign and
 * verify. The constructor calls lee() once. lee() turns the certificate into DER and fills the
 * number, RFC, validity window and key-usage flag. revisa, firma and verifica each parse the
 * certificate or the key again from the stored bytes on every call, so no OpenSSL object outlives
 * a call. The key is opened with the password only inside revisa and firma. The destructor wipes
 * the password's characters when this object holds the only copy of them.
 */
#include "CertificadoSello.h"

#include "CertificadosSsl.h"
#include "Constantes.h"
#include "Formato.h"
#include "Negocio.h"
#include "Revision.h"
#include "Signer.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace Constantes;

namespace {

using Certificados::EvpPkeyPtr;
using Certificados::LimpiaErrores;
using Certificados::X509Ptr;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Certificados::Libera<EVP_MD_CTX_free>>;

// Every refusal from revisa and firma carries this field name, so the caller can point at the
// certificate rather than at a line of the document.
const QString kCampo = QStringLiteral("Certificado");

// An invalid QDateTime comes back for a null pointer or for a time OpenSSL cannot convert, and
// revisa then reports the certificate as unreadable.
QDateTime instante(const ASN1_TIME *t)
{
    // std::tm counts years from 1900 and months from 0, which is why the year gets +1900 and the
    // month +1 below.
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

} // namespace

TCertificadoSello::TCertificadoSello(QByteArray certificado, QByteArray llave, QString password)
    : m_certificado(std::move(certificado)), m_llave(std::move(llave)), m_password(std::move(password))
{
    // Running lee here means every accessor already holds parsed values. If the bytes cannot be
    // parsed, the derived fields stay empty and m_certificado keeps the input as given.
    lee();
}

TCertificadoSello TCertificadoSello::desdeRegistro(const TCertificado &registro)
{
    // An empty stored password stays empty without going through decrypt, so a key stored without
    // a password is opened with an empty one.
    const QString cifrada = registro.getNegpassword();
    return TCertificadoSello(registro.getNegcer(), registro.getNegkey(),
                             cifrada.isEmpty() ? QString() : Signer().decrypt(cifrada));
}

TCertificadoSello::~TCertificadoSello()
{
    // Only a detached string is wiped. Copies of this object share the QString buffer, and calling
    // data() on a shared string would detach first and wipe a fresh copy instead. The size is in
    // bytes, so an 8-character password clears 16 bytes.
    if (!m_password.isEmpty() && m_password.isDetached())
        OPENSSL_cleanse(m_password.data(), size_t(m_password.size()) * sizeof(QChar));
}

void TCertificadoSello::lee()
{
    const LimpiaErrores limpia;
    X509Ptr cert = Certificados::certificado(m_certificado);
    if (!cert)
        return;
    // Kept as DER, whatever form it was stored in: the CFDI carries the DER.
    unsigned char *der = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself and returns its length. A
    // non-positive length leaves every derived field unset, so revisa reports the certificate as
    // unreadable.
    const int n = i2d_X509(cert.get(), &der);
    if (n <= 0)
        return;
    m_certificado = QByteArray(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    // SAT's certificate number is the serial's bytes read as ASCII digits;
    // any other serial is no seal certificate's.
    const QString numero = Certificados::numeroCertificado(cert.get());
    // A number with any non-digit character is dropped. An empty m_noCertificado then both makes
    // revisa refuse the certificate as unreadable and makes certificadoBase64 return nothing.
    m_noCertificado = !numero.isEmpty()
                              && std::all_of(numero.cbegin(), numero.cend(), [](QChar c) { return c.isDigit(); })
                          ? numero
                          : QString();
    m_rfc = Certificados::atributoSujeto(cert.get(), CERT_OID_45).section(QLatin1Char('/'), 0, 0).trimmed();
    m_desde = instante(X509_get0_notBefore(cert.get()));
    m_hasta = instante(X509_get0_notAfter(cert.get()));
    // The intake's rule (CERT_CSD): the first byte of the key usage is
    // digitalSignature + nonRepudiation and nothing else.
    m_esSello = Certificados::usoLlave(cert.get()) == CERT_CSD;
}

QString TCertificadoSello::certificadoBase64() const
{
    // No text is returned for a certificate whose number could not be read, even when its bytes
    // are present.
    return m_noCertificado.isEmpty() ? QString() : QString::fromLatin1(m_certificado.toBase64());
}

// The first two checks return at once because every later check needs a readable certificate.
// After them, each failing check adds its own refusal, so one call can report, say, an e.firma of
// another RFC with a wrong key all together.
QList<TRechazo> TCertificadoSello::revisa(const QString &rfcEmisor, const QDateTime &fecha, const QTimeZone &zona) const
{
    if (m_certificado.isEmpty())
        return {rechazo(kCampo, ERR_CFDI_SIN_CERTIFICADO)};
    if (m_noCertificado.isEmpty() || !m_desde.isValid() || !m_hasta.isValid())
        return {rechazo(kCampo, ERR_CFDI_CERT_ILEGIBLE)};
    QList<TRechazo> r;
    if (!m_esSello)
        r.append(rechazo(kCampo, ERR_CFDI_CERT_FIEL.arg(m_noCertificado)));
    if (m_rfc != rfcEmisor)
        r.append(rechazo(kCampo, ERR_CFDI_CERT_OTRO_RFC.arg(m_noCertificado, m_rfc, rfcEmisor)));
    const auto hora = [&](const QDateTime &t) { return Formato::fechaHora(t.toTimeZone(zona)); };
    // Both ends are inclusive: fecha equal to m_hasta or to m_desde passes. The comparison uses
    // absolute instants, and zona only changes how the times appear in the message.
    if (fecha > m_hasta)
        r.append(rechazo(kCampo, ERR_CFDI_CERT_VENCIDO.arg(m_noCertificado, hora(m_hasta), hora(fecha))));
    else if (fecha < m_desde)
        r.append(rechazo(kCampo, ERR_CFDI_CERT_NO_VIGENTE.arg(m_noCertificado, hora(m_desde), hora(fecha))));
    const LimpiaErrores limpia;
    EvpPkeyPtr llave = Certificados::llave(m_llave, m_password);
    if (!llave) {
        r.append(rechazo(kCampo, ERR_CFDI_LLAVE));
    } else {
        X509Ptr cert = Certificados::certificado(m_certificado);
        const EVP_PKEY *publica = cert ? X509_get0_pubkey(cert.get()) : nullptr;
        // EVP_PKEY_eq returns 1 only for equal keys. Zero and the negative error codes all count
        // as a key that is not the certificate's.
        if (!publica || EVP_PKEY_eq(publica, llave.get()) != 1)
            r.append(rechazo(kCampo, ERR_CFDI_LLAVE_RELACION.arg(m_noCertificado)));
    }
    return r;
}

// The key is opened again on every call, and a failure is raised instead of returning an empty
// seal. Any signing failure carries the text of OpenSSL's first queued error.
QString TCertificadoSello::firma(const QByteArray &cadena) const
{
    const LimpiaErrores limpia;
    EvpPkeyPtr llave = Certificados::llave(m_llave, m_password);
    if (!llave)
        throw ECfdiRechazado({rechazo(kCampo, ERR_CFDI_LLAVE)});
    // This follows the two-call EVP_DigestSign pattern. The first call, with a null buffer, only
    // sets largo to the largest signature length; the second writes the signature and sets largo
    // to its actual length.
    MdCtxPtr ctx(EVP_MD_CTX_new());
    size_t largo = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, llave.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &largo, reinterpret_cast<const unsigned char *>(cadena.constData()),
                          size_t(cadena.size()))
               != 1)
        throw ECfdiRechazado(
            {rechazo(kCampo, ERR_CFDI_SELLO.arg(QString::fromLatin1(ERR_error_string(ERR_get_error(), nullptr))))});
    // The buffer is left uninitialised because the second EVP_DigestSign overwrites it.
    QByteArray sello(qsizetype(largo), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sello.data()), &largo,
                       reinterpret_cast<const unsigned char *>(cadena.constData()), size_t(cadena.size()))
        != 1)
        throw ECfdiRechazado(
            {rechazo(kCampo, ERR_CFDI_SELLO.arg(QString::fromLatin1(ERR_error_string(ERR_get_error(), nullptr))))});
    // Trimmed to the length the second call reported, which can be shorter than the length the
    // first call gave.
    sello.resize(qsizetype(largo));
    return QString::fromLatin1(sello.toBase64());
}

// Never raises. An unparsable certificate, a missing context, a failed initialisation or a wrong
// signature all return false.
bool TCertificadoSello::verifica(const QByteArray &cadena, const QString &sello) const
{
    const LimpiaErrores limpia;
    X509Ptr cert = Certificados::certificado(m_certificado);
    EVP_PKEY *publica = cert ? X509_get0_pubkey(cert.get()) : nullptr;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!publica || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, publica) != 1)
        return false;
    const QByteArray firma = QByteArray::fromBase64(sello.toLatin1());
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(firma.constData()), size_t(firma.size()),
                            reinterpret_cast<const unsigned char *>(cadena.constData()), size_t(cadena.size()))
           == 1;
}
