#include "CertificadoSello.h"

#include "Certificados.h"
#include "Constantes.h"
#include "Formato.h"
#include "Negocio.h"
#include "Revision.h"
#include "Signer.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

using namespace Constantes;

namespace {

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
using X509SigPtr = std::unique_ptr<X509_SIG, Libera<X509_SIG_free>>;
using P8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Libera<PKCS8_PRIV_KEY_INFO_free>>;
using BioPtr = std::unique_ptr<BIO, Libera<BIO_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Libera<EVP_MD_CTX_free>>;
using Asn1ObjPtr = std::unique_ptr<ASN1_OBJECT, Libera<ASN1_OBJECT_free>>;

const QString kCampo = QStringLiteral("Certificado");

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

int sinPassphrase(char *, int, int, void *)
{
    return 0;
}

BioPtr bioDe(const QByteArray &datos)
{
    return BioPtr(BIO_new_mem_buf(datos.constData(), int(datos.size())));
}

X509Ptr leeCertificado(const QByteArray &datos)
{
    if (datos.isEmpty() || datos.size() > Certificados::kTamanoMaximo)
        return nullptr;
    const auto *p = reinterpret_cast<const unsigned char *>(datos.constData());
    X509Ptr cert(d2i_X509(nullptr, &p, long(datos.size())));
    if (!cert) {
        BioPtr bio = bioDe(datos);
        if (bio)
            cert.reset(PEM_read_bio_X509(bio.get(), nullptr, sinPassphrase, nullptr));
    }
    return cert;
}

bool iteracionesAceptables(const ASN1_INTEGER *iteraciones)
{
    uint64_t n = 0;
    return iteraciones && ASN1_INTEGER_get_uint64(&n, iteraciones) == 1 && n >= 1
           && n <= Certificados::kIteracionesMaximas;
}

int nidDe(const X509_ALGOR *algoritmo)
{
    const ASN1_OBJECT *oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algoritmo);
    return OBJ_obj2nid(oid);
}

template <class T, auto Libre>
std::unique_ptr<T, Libera<Libre>> parametros(const X509_ALGOR *algoritmo, const ASN1_ITEM *tipo)
{
    int clase = 0;
    const void *valor = nullptr;
    X509_ALGOR_get0(nullptr, &clase, &valor, algoritmo);
    if (clase != V_ASN1_SEQUENCE || !valor)
        return nullptr;
    return std::unique_ptr<T, Libera<Libre>>(
        static_cast<T *>(ASN1_item_unpack(static_cast<const ASN1_STRING *>(valor), tipo)));
}

// The stored key went through the intake's checks, but a database can be
// altered: the same bound on the derivation's cost as the intake's.
bool derivacionAceptable(const X509_SIG *cifrada)
{
    const X509_ALGOR *algoritmo = nullptr;
    X509_SIG_get0(cifrada, &algoritmo, nullptr);
    if (nidDe(algoritmo) == NID_pbes2) {
        const auto pbe2 = parametros<PBE2PARAM, PBE2PARAM_free>(algoritmo, ASN1_ITEM_rptr(PBE2PARAM));
        if (!pbe2 || nidDe(pbe2->keyfunc) != NID_id_pbkdf2)
            return false;
        const auto kdf = parametros<PBKDF2PARAM, PBKDF2PARAM_free>(pbe2->keyfunc, ASN1_ITEM_rptr(PBKDF2PARAM));
        return kdf && iteracionesAceptables(kdf->iter);
    }
    const auto pbe = parametros<PBEPARAM, PBEPARAM_free>(algoritmo, ASN1_ITEM_rptr(PBEPARAM));
    return pbe && iteracionesAceptables(pbe->iter);
}

EvpPkeyPtr descifra(const X509_SIG *cifrada, const QByteArray &password)
{
    P8InfoPtr info(PKCS8_decrypt_ex(cifrada, password.constData(), int(password.size()), nullptr, nullptr));
    if (!info)
        return nullptr;
    return EvpPkeyPtr(EVP_PKCS82PKEY_ex(info.get(), nullptr, nullptr));
}

EvpPkeyPtr leeLlave(const QByteArray &datos, const QString &password)
{
    if (datos.isEmpty() || datos.size() > Certificados::kTamanoMaximo)
        return nullptr;
    const auto *p = reinterpret_cast<const unsigned char *>(datos.constData());
    X509SigPtr cifrada(d2i_X509_SIG(nullptr, &p, long(datos.size())));
    if (!cifrada) {
        BioPtr bio = bioDe(datos);
        if (bio)
            cifrada.reset(PEM_read_bio_PKCS8(bio.get(), nullptr, sinPassphrase, nullptr));
    }
    if (!cifrada || !derivacionAceptable(cifrada.get()))
        return nullptr;
    // As the intake: the password in UTF-8, then in Latin-1 (keys made with
    // Windows tools).
    const Secreto utf8{password.toUtf8()};
    if (EvpPkeyPtr llave = descifra(cifrada.get(), utf8.bytes))
        return llave;
    const Secreto latin1{password.toLatin1()};
    if (latin1.bytes != utf8.bytes && QString::fromLatin1(latin1.bytes) == password)
        return descifra(cifrada.get(), latin1.bytes);
    return nullptr;
}

QDateTime instante(const ASN1_TIME *t)
{
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

QString atributoSujeto(const X509 *cert, const char *oid)
{
    const X509_NAME *sujeto = X509_get_subject_name(cert);
    Asn1ObjPtr obj(OBJ_txt2obj(oid, 1));
    if (!sujeto || !obj)
        return {};
    const int i = X509_NAME_get_index_by_OBJ(sujeto, obj.get(), -1);
    if (i < 0)
        return {};
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeto, i)));
    if (n < 0)
        return {};
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return texto;
}

QString numeroCertificado(const X509 *cert)
{
    // SAT's certificate number is the serial's bytes read as ASCII digits.
    const ASN1_INTEGER *serie = X509_get0_serialNumber(cert);
    const QByteArray bytes(reinterpret_cast<const char *>(ASN1_STRING_get0_data(serie)), ASN1_STRING_length(serie));
    for (const char c : bytes)
        if (c < '0' || c > '9')
            return {};
    return QString::fromLatin1(bytes);
}

} // namespace

TCertificadoSello::TCertificadoSello(QByteArray certificado, QByteArray llave, QString password)
    : m_certificado(std::move(certificado)), m_llave(std::move(llave)), m_password(std::move(password))
{
    lee();
}

TCertificadoSello TCertificadoSello::desdeRegistro(const TCertificado &registro)
{
    const QString cifrada = registro.getNegpassword();
    return TCertificadoSello(registro.getNegcer(), registro.getNegkey(),
                             cifrada.isEmpty() ? QString() : Signer().decrypt(cifrada));
}

TCertificadoSello::~TCertificadoSello()
{
    if (!m_password.isEmpty() && m_password.isDetached())
        OPENSSL_cleanse(m_password.data(), size_t(m_password.size()) * sizeof(QChar));
}

void TCertificadoSello::lee()
{
    const LimpiaErrores limpia;
    X509Ptr cert = leeCertificado(m_certificado);
    if (!cert)
        return;
    // Kept as DER, whatever form it was stored in: the CFDI carries the DER.
    unsigned char *der = nullptr;
    const int n = i2d_X509(cert.get(), &der);
    if (n <= 0)
        return;
    m_certificado = QByteArray(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    m_noCertificado = numeroCertificado(cert.get());
    m_rfc = atributoSujeto(cert.get(), "2.5.4.45").section(QLatin1Char('/'), 0, 0).trimmed();
    m_desde = instante(X509_get0_notBefore(cert.get()));
    m_hasta = instante(X509_get0_notAfter(cert.get()));
    // The intake's rule (CERT_CSD): the first byte of the key usage is
    // digitalSignature + nonRepudiation and nothing else.
    const uint32_t uso = X509_get_key_usage(cert.get());
    m_esSello = (X509_get_extension_flags(cert.get()) & EXFLAG_KUSAGE) && QString::number(uso & 0xFFu) == CERT_CSD;
}

QString TCertificadoSello::certificadoBase64() const
{
    return m_noCertificado.isEmpty() ? QString() : QString::fromLatin1(m_certificado.toBase64());
}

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
    if (fecha > m_hasta)
        r.append(rechazo(kCampo, ERR_CFDI_CERT_VENCIDO.arg(m_noCertificado, hora(m_hasta), hora(fecha))));
    else if (fecha < m_desde)
        r.append(rechazo(kCampo, ERR_CFDI_CERT_NO_VIGENTE.arg(m_noCertificado, hora(m_desde), hora(fecha))));
    const LimpiaErrores limpia;
    EvpPkeyPtr llave = leeLlave(m_llave, m_password);
    if (!llave) {
        r.append(rechazo(kCampo, ERR_CFDI_LLAVE));
    } else {
        X509Ptr cert = leeCertificado(m_certificado);
        const EVP_PKEY *publica = cert ? X509_get0_pubkey(cert.get()) : nullptr;
        if (!publica || EVP_PKEY_eq(publica, llave.get()) != 1)
            r.append(rechazo(kCampo, ERR_CFDI_LLAVE_RELACION.arg(m_noCertificado)));
    }
    return r;
}

QString TCertificadoSello::firma(const QByteArray &cadena) const
{
    const LimpiaErrores limpia;
    EvpPkeyPtr llave = leeLlave(m_llave, m_password);
    if (!llave)
        throw ECfdiRechazado({rechazo(kCampo, ERR_CFDI_LLAVE)});
    MdCtxPtr ctx(EVP_MD_CTX_new());
    size_t largo = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, llave.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &largo, reinterpret_cast<const unsigned char *>(cadena.constData()),
                          size_t(cadena.size()))
               != 1)
        throw ECfdiRechazado(
            {rechazo(kCampo, ERR_CFDI_SELLO.arg(QString::fromLatin1(ERR_error_string(ERR_get_error(), nullptr))))});
    QByteArray sello(qsizetype(largo), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sello.data()), &largo,
                       reinterpret_cast<const unsigned char *>(cadena.constData()), size_t(cadena.size()))
        != 1)
        throw ECfdiRechazado(
            {rechazo(kCampo, ERR_CFDI_SELLO.arg(QString::fromLatin1(ERR_error_string(ERR_get_error(), nullptr))))});
    sello.resize(qsizetype(largo));
    return QString::fromLatin1(sello.toBase64());
}

bool TCertificadoSello::verifica(const QByteArray &cadena, const QString &sello) const
{
    const LimpiaErrores limpia;
    X509Ptr cert = leeCertificado(m_certificado);
    EVP_PKEY *publica = cert ? X509_get0_pubkey(cert.get()) : nullptr;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!publica || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, publica) != 1)
        return false;
    const QByteArray firma = QByteArray::fromBase64(sello.toLatin1());
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(firma.constData()), size_t(firma.size()),
                            reinterpret_cast<const unsigned char *>(cadena.constData()), size_t(cadena.size()))
           == 1;
}
