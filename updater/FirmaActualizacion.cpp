/*
 * Supplies the Ed25519 public key that checks update signatures, and the check itself.
 * llaveInstalada prefers a base64 setting and otherwise falls back to getUpdatePublicKey. verifica
 * hands the raw key, the signature and all of the data to OpenSSL in one verification.
 */
#include "FirmaActualizacion.h"

#include "ResourcesKmb.h"
#include "Settings.h"

#include <openssl/evp.h>

#include <memory>

namespace FirmaActualizacion {

std::optional<QByteArray> llaveInstalada()
{
    const QString texto = TSettings::texto(Ajuste::ActualizacionLlavePublica).trimmed();
    if (texto.isEmpty())
        return getUpdatePublicKey();
    // Any character outside base64 aborts the decoding, so a mistyped setting yields no key rather
    // than a shorter one.
    const auto llave = QByteArray::fromBase64Encoding(texto.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A decoded key of any length but 32 bytes is refused as well.
    if (!llave || llave.decoded.size() != kTamanoLlave)
        return std::nullopt;
    return llave.decoded;
}

bool verifica(const uchar *datos, qint64 tamano, const QByteArray &firma, const QByteArray &llave)
{
    if (!datos || tamano < 0 || firma.size() != kTamanoFirma || llave.size() != kTamanoLlave)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> clave(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(llave.constData()), size_t(llave.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the message itself (no digest of ours): one call over all of it.
    return clave && contexto && EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, clave.get()) == 1
           && EVP_DigestVerify(contexto.get(), reinterpret_cast<const unsigned char *>(firma.constData()),
                               size_t(firma.size()), datos, size_t(tamano))
                  == 1;
}

} // namespace FirmaActualizacion
