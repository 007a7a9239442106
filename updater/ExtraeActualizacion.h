#pragma once
#include "CandadoPrograma.h"
#include "Errores.h"
#include "Reemplazo.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Unpacking an update archive over the program folder.
namespace ExtraeActualizacion {

// The archive itself is refused (signature, encryption, sizes, entries, a
// wrong password or damage): it is not worth keeping.
class ERechazada : public TError
{
public:
    using TError::TError;
};

struct Opciones {
    QByteArray llave; // raw Ed25519 public key that checks the signature
    QString password;
    quint64 tamanoMaximo = 0; // bytes: the archive, each entry, all entries together
    qint64 maxEntradas = 100000;
};

// The installation's: actualizacion/llavePublica or the resource library's
// key, archivos/actualizacion, actualizacion/tamanoMaximoMiB. Raises TError
// (ERR_ACTUALIZA_LLAVE) when the key setting holds no key.
Opciones instaladas();

// Extracts every entry of `archivo` below the locked program folder, with
// its folders, replacing existing files; executable bits stored in the
// archive are kept (never set-id bits or write access for others).
// Before anything is unpacked, the archive must carry a good signature in
// "<archivo>.sig" (FirmaActualizacion) and then, from its directory, hold
// only encrypted files, no more than `maxEntradas` entries, none larger than
// `tamanoMaximo` nor all together, no name twice and none that would leave
// the folder (absolute path, "..", a symbolic link); otherwise ERechazada.
// Every entry is then unpacked, held to its declared size and checked
// (password, CRC or MAC) in Update/.extraccion/, every place checked, and
// the files moved in by Reemplazo::coloca: all of them, or none.
// A replacement cut short earlier is undone first. Raises TError with a
// reason a user can read.
void extrae(const TCandadoPrograma &candado, const QString &archivo, const Opciones &opciones);

// The Updater's start: takes the program folder's lock and undoes a
// replacement that a killed process left. When the lock is held (Tabulo or
// an import runs, or another Updater replaces), nothing is judged: the
// holder, the next start or the next pass does it.
Reemplazo::Resultado recupera(const QString &carpetaPrograma);

} // namespace ExtraeActualizacion
