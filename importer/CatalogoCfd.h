#pragma once
#include <QString>

// The tax catalogue database of the import, program folder + "db/CFDCAT.DB":
// a Firebird file with the SAT catalogues a stored document refers to
// (payment forms and methods, tax régimes, taxes, voucher types, uses).
namespace CatalogoCfd {

QString ruta(const QString &programa);

// Writes the file from the resource package's template (built with the
// program from the SAT catalogues) when it is missing. False (and logged)
// when it cannot be written.
bool asegura(const QString &programa);

} // namespace CatalogoCfd
