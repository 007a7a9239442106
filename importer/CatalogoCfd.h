#pragma once
#include <QString>

// The tax catalogue database of the import, program folder + "db/CFDCAT.DB":
// a Firebird file with the SAT catalogues a stored document refers to
// (payment forms and methods, tax régimes, taxes, voucher types, uses).
namespace CatalogoCfd {

QString ruta(const QString &programa);

// Creates the file when it is missing, from the SAT catalogues shipped in
// Catalogos.db and the fixed SAT codes. It is built under a temporary name
// and renamed, so a half-built file is never left at its place. False (and
// logged) when it cannot be created.
bool asegura(const QString &programa);

} // namespace CatalogoCfd
