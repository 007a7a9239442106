#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Update archives are signed: beside each archive the site publishes
// "<archive>.sig", the 64 raw bytes of an Ed25519 signature of the whole
// archive (`openssl pkeyutl -sign -rawin`, see tools/firma-actualizacion.sh).
namespace FirmaActualizacion {

inline constexpr qsizetype kTamanoFirma = 64;
inline constexpr qsizetype kTamanoLlave = 32;

// The public key that checks the signatures: actualizacion/llavePublica
// (base64 of the 32 raw bytes) when set, otherwise the resource library's.
// Nothing when the setting does not hold a key.
std::optional<QByteArray> llaveInstalada();

// Whether `firma` is the Ed25519 signature of `datos` by the raw public key `llave`.
bool verifica(const uchar *datos, qint64 tamano, const QByteArray &firma, const QByteArray &llave);

} // namespace FirmaActualizacion
