#pragma once
#include <QString>
#include <QtGlobal>

class TFicheralLocalFrm;
struct TParametrosConexion;

// Reading and restoring backup archives (*.tolvak33): ZIP files whose entries
// lie below "db/<RFC>/", encrypted with the backup password.
namespace RestauraRespaldo {

// What an archive may make a restore write.
struct Limites {
    // Bytes free for the company; negative: the free space of the db folder.
    qint64 espacioLibre = -1;
    qint64 maxEntradas = 10000;
};

// Kept free beyond the entries' sizes: the engine needs room to work.
inline constexpr qint64 kMargenEspacio = 16 << 20;

// RFC of the archive: the first file entry below "db/" names it. Empty when
// the archive cannot be read or the name is not an RFC.
QString rfcDeRespaldo(const QString &archivo);

// Extracts the entries below "db/<rfc>/" into the existing folder `carpeta`,
// without that prefix. Anything else (other folders, absolute paths, "..",
// links, control characters) is skipped. Files are owner-only (0600), as are
// the folders made (0700); each file is written under a temporary name and
// renamed. No entry gets more bytes than the archive declares for it.
// Raises TError with a reason a user can read; what was already written
// stays for the caller to remove.
void extrae(const QString &archivo, const QString &rfc, const QString &password, const QString &carpeta,
            const Limites &limites = {});

// Restores the company `rfc` of the archive as db/<rfc>/ below the program
// folder and registers it: extracted into a private temporary folder inside
// db/, checked (the company database is there and the engine opens it),
// moved into place and registered. Raises TError with a reason a user can
// read and leaves nothing behind: no registry row, no folder.
void restaura(const QString &archivo, const QString &rfc, const QString &password,
              const TParametrosConexion &parametros, TFicheralLocalFrm &registro, const Limites &limites = {});

} // namespace RestauraRespaldo
