#include "CartaManifiesto.h"

#include "Constantes.h"
#include "Signer.h"

#include <QUrl>

using namespace Constantes;

namespace CartaManifiesto {

TEnlace arma(const QString &plantillaToken, const QString &plantillaUrl, const QString &rfc, const QString &razon)
{
    TEnlace e;
    e.token = plantillaToken;
    e.token.replace(SG_HASHTOKEN_RFC, rfc, Qt::CaseInsensitive);
    e.token.replace(SG_HASHTOKEN_CLIENTE, razon, Qt::CaseInsensitive);
    const QString hash = Signer().hash(e.token);

    // The values go into the query encoded, so that a blank, an "&" or an "Ñ"
    // of the razón social reaches the page as it is written.
    const auto valor = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    e.url = plantillaUrl;
    e.url.replace(SG_HASHTOKEN_RFC, valor(rfc), Qt::CaseInsensitive);
    e.url.replace(SG_HASHTOKEN_CLIENTE, valor(razon), Qt::CaseInsensitive);
    e.url.replace(SG_HASHTOKEN_HASH, valor(hash), Qt::CaseInsensitive);
    // Whatever the template itself holds that an address may not is encoded
    // for showing too.
    e.etiqueta = QString::fromLatin1(QUrl(e.url, QUrl::TolerantMode).toEncoded());
    return e;
}

} // namespace CartaManifiesto
