#pragma once
#include <QString>

// The personal link to the stamping provider's manifest-signing page.
namespace CartaManifiesto {

struct TEnlace {
    QString token;    // what the hash is taken of
    QString url;      // the address opened
    QString etiqueta; // the address as shown
};

// Fills the templates of the resource package with the company's RFC, its
// razón social and the hash of the token. Placeholders are replaced wherever
// they appear, ignoring case.
TEnlace arma(const QString &plantillaToken, const QString &plantillaUrl, const QString &rfc, const QString &razon);

} // namespace CartaManifiesto
