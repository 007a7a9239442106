#pragma once
#include <QString>

// Reading of backup archives (*.tolvak33): ZIP files whose entries lie
// below "db/<RFC>/", encrypted with the backup password.
namespace RestauraRespaldo {

// RFC of the archive: the first file entry below "db/" names it. Empty when
// the archive cannot be read or the name is not an RFC.
QString rfcDeRespaldo(const QString &archivo);

// Extracts the entries below "db/<rfc>/" into `carpetaPrograma`, keeping
// their paths. Anything else (other folders, absolute paths, "..", links)
// is skipped. Each file is written under a temporary name and renamed, so
// an interrupted restore leaves no truncated file. False when the archive
// cannot be opened or a file cannot be written.
bool extrae(const QString &archivo, const QString &carpetaPrograma, const QString &rfc, const QString &password);

} // namespace RestauraRespaldo
