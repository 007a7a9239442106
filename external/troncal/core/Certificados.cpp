#include "Certificados.h"
#include "CertificadosSsl.h"

#include "Constantes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

using X509SigPtr = std::unique_ptr<X509_SIG, Certificados::Libera<X509_SIG_free>>;
using P8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Certificados::Libera<PKCS8_PRIV_KEY_INFO_free>>;
using BioPtr = std::unique_ptr<BIO, Certificados::Libera<BIO_free>>;
using Asn1ObjPtr = std::unique_ptr<ASN1_OBJECT, Certificados::Libera<ASN1_OBJECT_free>>;
using Certificados::EvpPkeyPtr;
using Certificados::Libera;
using Certificados::LimpiaErrores;
using Certificados::Secreto;
using Certificados::X509Ptr;

using Certificados::kIteracionesMaximas;
using Certificados::kTamanoMaximo;

// Regular files only, and never more than the cap: a device or a FIFO would
// block or feed memory without end. O_NONBLOCK keeps opening a FIFO from
// waiting for a writer; it changes nothing for a regular file.
QByteArray leeArchivo(const QString &ruta)
{
    if (ruta.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat st {};
    QFile f;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QByteArray datos = f.read(kTamanoMaximo + 1);
    return datos.size() > kTamanoMaximo ? QByteArray() : datos;
}

bool iteracionesAceptables(const ASN1_INTEGER *iteraciones)
{
    uint64_t n = 0;
    return iteraciones && ASN1_INTEGER_get_uint64(&n, iteraciones) == 1 && n >= 1 && n <= kIteracionesMaximas;
}

// The parameters of an algorithm identifier, when they are a SEQUENCE of type T.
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

int nidDe(const X509_ALGOR *algoritmo)
{
    const ASN1_OBJECT *oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algoritmo);
    return OBJ_obj2nid(oid);
}

// Whether the key derivation the encryption names is one a seal key uses,
// with a count of iterations worth running. Checked before any derivation.
bool derivacionAceptable(const X509_SIG *cifrada)
{
    const X509_ALGOR *algoritmo = nullptr;
    X509_SIG_get0(cifrada, &algoritmo, nullptr);
    if (nidDe(algoritmo) == NID_pbes2) {
        const auto pbe2 = parametros<PBE2PARAM, PBE2PARAM_free>(algoritmo, ASN1_ITEM_rptr(PBE2PARAM));
        // PBKDF2 only: scrypt and whatever else PBES2 may name are not used
        // for seal keys, and their cost would need bounds of their own.
        if (!pbe2 || nidDe(pbe2->keyfunc) != NID_id_pbkdf2)
            return false;
        const auto kdf = parametros<PBKDF2PARAM, PBKDF2PARAM_free>(pbe2->keyfunc, ASN1_ITEM_rptr(PBKDF2PARAM));
        return kdf && iteracionesAceptables(kdf->iter);
    }
    // The PKCS#5 v1.5 and PKCS#12 schemes share one parameter layout.
    const auto pbe = parametros<PBEPARAM, PBEPARAM_free>(algoritmo, ASN1_ITEM_rptr(PBEPARAM));
    return pbe && iteracionesAceptables(pbe->iter);
}

// Never prompts on the terminal for a PEM pass phrase.
int sinPassphrase(char *, int, int, void *)
{
    return 0;
}

BioPtr bioDe(const QByteArray &datos)
{
    return BioPtr(BIO_new_mem_buf(datos.constData(), int(datos.size())));
}

EvpPkeyPtr descifraLlave(const X509_SIG *cifrada, const QByteArray &password)
{
    P8InfoPtr info(PKCS8_decrypt_ex(cifrada, password.constData(), int(password.size()), nullptr, nullptr));
    if (!info)
        return nullptr;
    return EvpPkeyPtr(EVP_PKCS82PKEY_ex(info.get(), nullptr, nullptr));
}

QString finVigencia(const X509 *cert)
{
    std::tm tm{};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm) != 1)
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(tm.tm_year + 1900, 4, 10, QLatin1Char('0'))
        .arg(tm.tm_mon + 1, 2, 10, QLatin1Char('0'))
        .arg(tm.tm_mday, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace Certificados {

X509Ptr certificado(const QByteArray &datos)
{
    if (datos.isEmpty() || datos.size() > kTamanoMaximo)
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

EvpPkeyPtr llave(const QByteArray &datos, const QString &password)
{
    if (datos.isEmpty() || datos.size() > kTamanoMaximo)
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
    // Keys made with Windows tools may carry a non-ASCII password in the
    // ANSI code page rather than UTF-8; both byte forms are tried.
    const Secreto utf8{password.toUtf8()};
    if (EvpPkeyPtr llave = descifraLlave(cifrada.get(), utf8.bytes))
        return llave;
    const Secreto latin1{password.toLatin1()};
    if (latin1.bytes != utf8.bytes && QString::fromLatin1(latin1.bytes) == password)
        return descifraLlave(cifrada.get(), latin1.bytes);
    return nullptr;
}

QString atributoSujeto(const X509 *cert, const QString &oid)
{
    const X509_NAME *sujeto = X509_get_subject_name(cert);
    Asn1ObjPtr obj(OBJ_txt2obj(oid.toLatin1().constData(), 1));
    if (!sujeto || !obj)
        return {};
    const int i = X509_NAME_get_index_by_OBJ(sujeto, obj.get(), -1);
    if (i < 0)
        return {};
    const ASN1_STRING *valor = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeto, i));
    unsigned char *utf8 = nullptr;
    // Converts every string type SAT uses (T61 carries Latin-1 "Ñ").
    const int n = ASN1_STRING_to_UTF8(&utf8, valor);
    if (n < 0)
        return {};
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return texto;
}

QString usoLlave(X509 *cert)
{
    // X509_get_key_usage also fills the extension flags read next.
    const uint32_t uso = X509_get_key_usage(cert);
    if (!(X509_get_extension_flags(cert) & EXFLAG_KUSAGE))
        return {};
    return QString::number(uso & 0xFFu);
}

QString numeroCertificado(const X509 *cert)
{
    const ASN1_INTEGER *serie = X509_get0_serialNumber(cert);
    const QByteArray bytes(reinterpret_cast<const char *>(ASN1_STRING_get0_data(serie)), ASN1_STRING_length(serie));
    bool digitos = !bytes.isEmpty();
    for (const char c : bytes)
        digitos = digitos && c >= '0' && c <= '9';
    return digitos ? QString::fromLatin1(bytes) : QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray lee(const QString &archivo)
{
    return leeArchivo(archivo);
}

QHash<QString, QString> informacion(const QString &archivoCer)
{
    const LimpiaErrores limpia;
    X509Ptr cert = certificado(leeArchivo(archivoCer));
    if (!cert)
        return {};
    return {
        {Constantes::CERT_INTENDEDKEYUSAGE, usoLlave(cert.get())},
        {Constantes::CERT_VALIDTOSTR, finVigencia(cert.get())},
        {Constantes::CERT_SERIALNUMBER, numeroCertificado(cert.get())},
        {Constantes::CERT_OID_45, atributoSujeto(cert.get(), Constantes::CERT_OID_45)},
        {Constantes::CERT_OID_41, atributoSujeto(cert.get(), Constantes::CERT_OID_41)},
    };
}

bool abreLlave(const QString &archivoKey, const QString &password)
{
    const LimpiaErrores limpia;
    return llave(leeArchivo(archivoKey), password) != nullptr;
}

bool correspondeLlave(const QString &archivoCer, const QString &archivoKey, const QString &password)
{
    const LimpiaErrores limpia;
    X509Ptr cert = certificado(leeArchivo(archivoCer));
    if (!cert)
        return false;
    EvpPkeyPtr privada = llave(leeArchivo(archivoKey), password);
    const EVP_PKEY *publica = X509_get0_pubkey(cert.get());
    return privada && publica && EVP_PKEY_eq(publica, privada.get()) == 1;
}

} // namespace Certificados
