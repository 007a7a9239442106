#pragma once
#include "CandadoPrograma.h"

#include <QList>
#include <QString>

#include <functional>

// Puts an update's files into the program folder all or nothing, also when
// the process is killed halfway. Only under the program folder's lock:
// nobody else replaces, recovers or runs the program meanwhile, so a journal
// found by the lock's holder was left by a process that has ended.
//
// Work names below Update/: ".diario" (the journal: what the replacement
// adds and replaces, written and synced before the first move),
// ".respaldo/" (each replaced file, kept until the update is whole) and
// ".extraccion/" (the checked files waiting to be moved).
namespace Reemplazo {

struct Entrada {
    QString nombre; // relative to the program folder, a checked path
    bool carpeta = false;
};

// Makes the folder of every entry and moves each file from `temporal` to its
// place. Removing the journal, one step, makes the update whole; the kept
// files are removed after it. Every place must already be checked (no file
// where a folder goes, no folder where a file goes) and no name repeated.
// A failure undoes every move from the journal and raises TError: the
// failure's own reason when the folder is back as it was, otherwise
// ERR_ACTUALIZA_A_MEDIAS (the journal then stays for the next start).
void coloca(const TCandadoPrograma &candado, const QString &temporal, const QList<Entrada> &entradas);

struct Resultado {
    bool completo = true; // the folder is whole: as before an update or as after it
    QString mensaje;      // why not: ERR_ACTUALIZA_A_MEDIAS with the reason
};

// Undoes a replacement that a killed process left: every replaced file is
// put back and every file and folder it added is removed, so the folder is
// as before it. Then removes what a cut pass left below Update/ (the work
// folders, partial downloads). A journal that cannot be undone whole stays
// for the next try.
Resultado recupera(const TCandadoPrograma &candado);

// Where the files of an archive are unpacked and checked before they move.
QString carpetaExtraccion(const TCandadoPrograma &candado);

// Tests only: called at each step with the file's name; what it raises
// fails the replacement there.
enum class Paso {
    Diario,         // the journal is on disk, nothing moved yet
    AntesDeColocar, // before a file is moved
    Apartado,       // the file it replaces was moved aside
    Colocado,       // the file is in its place
    Confirmado,     // the journal is gone: the update is whole
    Limpiando,      // a kept file was removed
};
extern std::function<void(Paso, const QString &nombre)> alAvanzar;

} // namespace Reemplazo
