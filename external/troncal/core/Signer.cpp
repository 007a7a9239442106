#include "Signer.h"

#include "Certificados.h"
#include "Constantes.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int kTag = 16;
// First byte of every plain text: a format mark, which also gives SIV at
// least one byte to process for an empty text.
constexpr char kFormato = '\x01';

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
    void operator()(EVP_CIPHER *c) const { EVP_CIPHER_free(c); }
};

std::unique_ptr<EVP_CIPHER, CipherFree> siv()
{
    return std::unique_ptr<EVP_CIPHER, CipherFree>(EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr));
}

const auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

TSigner &Signer()
{
    static TSigner instancia;
    return instancia;
}

QByteArray TSigner::llave() const
{
    // AES-256-SIV takes a 512-bit key; the setting holds a pass phrase.
    return QCryptographicHash::hash(TSettings::texto(Ajuste::CifradoClave).toUtf8(), QCryptographicHash::Sha512);
}

QString TSigner::crypt(const QString &texto) const
{
    const QByteArray claro = kFormato + texto.toUtf8();
    const QByteArray k = llave();
    auto cipher = siv();
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        return {};
    QByteArray salida(kTag + claro.size(), Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(salida.data());
    int n = 0;
    if (EVP_EncryptInit_ex2(ctx.get(), cipher.get(), reinterpret_cast<const unsigned char *>(k.constData()), nullptr,
                            nullptr)
            != 1
        || EVP_EncryptUpdate(ctx.get(), dst + kTag, &n, reinterpret_cast<const unsigned char *>(claro.constData()),
                             int(claro.size()))
               != 1
        || EVP_EncryptFinal_ex(ctx.get(), dst + kTag + n, &n) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTag, dst) != 1)
        return {};
    return QString::fromLatin1(salida.toBase64());
}

QString TSigner::decrypt(const QString &cifrado) const
{
    const auto decoded = QByteArray::fromBase64Encoding(cifrado.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() <= kTag)
        return {};
    const QByteArray &datos = decoded.decoded;
    const QByteArray k = llave();
    auto cipher = siv();
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        return {};
    QByteArray claro(datos.size() - kTag, Qt::Uninitialized);
    QByteArray tag = datos.left(kTag);
    int n = 0;
    if (EVP_DecryptInit_ex2(ctx.get(), cipher.get(), reinterpret_cast<const unsigned char *>(k.constData()), nullptr,
                            nullptr)
            != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTag, tag.data()) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(claro.data()), &n,
                             reinterpret_cast<const unsigned char *>(datos.constData()) + kTag,
                             int(datos.size() - kTag))
               != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(claro.data()) + n, &n) != 1
        || !claro.startsWith(kFormato))
        return {};
    return QString::fromUtf8(claro.mid(1));
}

QString TSigner::hash(const QString &texto) const
{
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString TSigner::digestoPassword(const QString &email, const QString &password) const
{
    const QByteArray pass = password.toUtf8();
    const QByteArray sal = (email + Constantes::USR_PASS).toUtf8();
    const int iteraciones = qMax(1, TSettings::entero(Ajuste::DigestoIteraciones));
    unsigned char salida[32];
    if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char *>(sal.constData()),
                          int(sal.size()), iteraciones, EVP_sha256(), int(sizeof salida), salida)
        != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(salida), sizeof salida).toBase64());
}

namespace {
QByteArray firmaClave(const QByteArray &carga, const QString &vinculo, const QByteArray &secreto)
{
    return QMessageAuthenticationCode::hash(carga + '\n' + vinculo.toUtf8(), secreto, QCryptographicHash::Sha256);
}
} // namespace

QString TSigner::claveRecuperacion(const QString &email, const QString &vinculo, const QDateTime &ahora) const
{
    const QByteArray secreto = TSettings::secretoRecuperacion();
    if (secreto.isEmpty())
        return {};
    const qint64 vence = ahora.toSecsSinceEpoch() + qint64(TSettings::entero(Ajuste::RecuperacionVigenciaMinutos)) * 60;
    const QByteArray carga = email.toUtf8() + '\n' + QByteArray::number(vence);
    const QByteArray firma = firmaClave(carga, vinculo, secreto);
    return QString::fromLatin1(carga.toBase64(kBase64Url) + '.' + firma.toBase64(kBase64Url));
}

QString TSigner::getUsuarioFromClaveRecuperacion(const QString &clave, const QString &vinculo,
                                                 const QDateTime &ahora) const
{
    const QByteArray texto = clave.trimmed().toLatin1();
    const qsizetype punto = texto.indexOf('.');
    if (punto <= 0)
        return {};
    const auto carga = QByteArray::fromBase64Encoding(texto.left(punto),
                                                      kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    const auto firma = QByteArray::fromBase64Encoding(texto.mid(punto + 1),
                                                      kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray secreto = TSettings::secretoRecuperacion();
    if (!carga || !firma || secreto.isEmpty())
        return {};
    const QByteArray esperada = firmaClave(carga.decoded, vinculo, secreto);
    if (firma.decoded.size() != esperada.size()
        || CRYPTO_memcmp(firma.decoded.constData(), esperada.constData(), size_t(esperada.size())) != 0)
        return {};
    const qsizetype salto = carga.decoded.lastIndexOf('\n');
    if (salto < 0)
        return {};
    bool ok = false;
    const qint64 vence = carga.decoded.mid(salto + 1).toLongLong(&ok);
    if (!ok || ahora.toSecsSinceEpoch() > vence)
        return {};
    return QString::fromUtf8(carga.decoded.left(salto));
}

QHash<QString, QString> TSigner::getInformacionCertificado(const QString &cerFile) const
{
    return Certificados::informacion(cerFile);
}

bool TSigner::verificaClave(const QString &keyFile, const QString &password) const
{
    return Certificados::abreLlave(keyFile, password);
}

bool TSigner::getRelacion(const QString &cerFile, const QString &keyFile, const QString &password) const
{
    return Certificados::correspondeLlave(cerFile, keyFile, password);
}
