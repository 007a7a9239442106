#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

// Unpacking an update archive over the program folder.
namespace ExtraeActualizacion {

// Extracts every entry of the password-protected ZIP `archivo` below
// `carpetaPrograma`, with its folders, replacing existing files; executable
// bits stored in the archive are kept (never set-id bits or write access for
// others).
// Nothing in the program folder changes unless the whole archive is sound:
// an entry that would leave the folder (absolute path, "..", a symbolic
// link) refuses the archive, and every entry is first unpacked and checked
// (password, CRC or MAC) in a private folder below Update/ before files are
// moved into place. The moves are all or nothing too: a failure puts back
// every file replaced so far. Raises TError with a reason a user can read.
void extrae(const QString &archivo, const QString &password, const QString &carpetaPrograma,
            qint64 maxEntradas = 100000);

// Puts back the files of a replacement that a killed process left below
// Update/, and removes unpacked leftovers. extrae does it first; the Updater
// does it when it starts.
void recupera(const QString &carpetaPrograma);

// Tests only: called with each file's name before it is moved into place;
// what it raises fails the extraction there.
extern std::function<void(const QString &nombre)> antesDeColocar;

} // namespace ExtraeActualizacion
