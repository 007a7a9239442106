#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class TConexionSesion;
class TFicheralLocalFrm;
struct TParametrosConexion;

// Writing backup archives (*.tolvak33), the ones the restore reads: a ZIP
// whose entries lie below "db/<RFC>/", every file encrypted (WinZip AES-256)
// with the backup password (archivos/respaldo). Also the backup module's
// restore and the automatic backup at logout. No windows: the module's window
// and the main window show what these report.
namespace CreaRespaldo {

inline const QString EXTENSION = QStringLiteral(".tolvak33");

// How far the work got, 0 to 100, and what it is doing (Spanish).
using Avance = std::function<void(int porcentaje, const QString &fase)>;

// The archive of `rfc` made at `momento`: <RFC>_<yyyyMMdd-HHmmss>.tolvak33.
// Names of this form sort by their moment.
QString nombreArchivo(const QString &rfc, const QDateTime &momento);

// Writes a backup of the company `rfc` into the existing folder `carpeta`
// and returns the archive's path. `base` is the company database; its folder
// is the company folder. The database is copied by the engine while it is in
// use (the Services API's backup, restored into a temporary database that is
// checked to open and hold its documents); that copy goes into the archive
// as db/<RFC>/CFDIDB.FDB, first, and the other files of the company folder as
// they are (links skipped). The archive is written without a name in
// `carpeta`, synced, and named only when whole, owner-only; never over
// another file. Raises TError with a reason a user can read and leaves
// nothing behind, neither in `carpeta` nor in the program folder. Any thread;
// `avance` is called on it.
QString crea(const QString &rfc, const QString &base, const QString &carpeta, const QString &password,
             const Avance &avance = {});

// Whether the engine opens the database `base` and reads its documents. On
// the calling thread, with a connection of its own that it closes again.
bool abreBase(const QString &base, QString *error = nullptr);

// Runs `trabajo` on a thread of its own while the calling thread goes on
// painting and delivering queued calls; the user's input waits until it
// ends. What `trabajo` reports to its Avance reaches `mostrar` on the calling
// thread. What it raises is raised here.
void enSegundoPlano(const std::function<void(const Avance &avance)> &trabajo, const Avance &mostrar = {});

// ── Restoring from the backup module ──

enum class Destino {
    Nueva,      // not registered here: restored and registered as the wizard does
    Abierta,    // the session's company: replaced after a confirmation
    Registrada, // another company of the registry (active or not): refused
};

// The RFC of the archive and what restoring it would do while `rfcAbierta`
// is the session's company. Raises TError(ERR_RESPALDO_NO_VALIDO) when the
// archive names no company.
Destino destinoDe(const QString &archivo, const QString &rfcAbierta, TFicheralLocalFrm &registro, QString &rfc);

// The connection fields of a company restored by the module: the program's
// own embedded database at db/<RFC>/, as the connection settings give them
// by default.
TParametrosConexion parametrosLocales(const QString &rfc);

// Replacing the open company by a backup of it. Prepared first (extracted
// beside the company folder and checked to open; any thread), then put in
// place on the session's thread. The company folder is kept aside, never
// removed.
class TSustitucion
{
public:
    // `base` is the company database, <program folder>db/<RFC>/CFDIDB.FDB.
    // Raises TError with the reason; nothing is left then.
    TSustitucion(const QString &archivo, const QString &rfc, const QString &password, const QString &base);
    ~TSustitucion();
    TSustitucion(const TSustitucion &) = delete;
    TSustitucion &operator=(const TSustitucion &) = delete;

    // Closes `sesion`'s connection of this thread (refused while another
    // connection uses the database), renames the company folder to
    // <RFC>-anterior-<yyyyMMdd-HHmmss> beside it, moves the prepared folder
    // into its place and checks that the engine opens it there. Returns the
    // folder kept aside. Raises TError; then the company folder is as it was.
    QString ponEnLugar(TConexionSesion &sesion);

private:
    QString m_rfc;
    QString m_carpeta;  // the company folder
    QString m_temporal; // the prepared one, beside it
};

// ── Automatic backup ──

enum class Automatico { Nunca, Salida, Diario };

// respaldos/automatico: "nunca", "salida" or "diario"; another text is logged
// and taken as the default, "salida".
Automatico modoAutomatico();
// respaldos/carpeta, absolute; a relative one lies below the program folder.
QString carpetaAutomatica();

// The archives named by nombreArchivo of `rfc` in `carpeta`, oldest first.
QStringList respaldosDe(const QString &carpeta, const QString &rfc);

// The automatic backup of the company `rfc` (database `base`) as the settings
// ask for it at a logout at `momento`: none with "nunca", nor with "diario"
// when the folder holds one of that day already; otherwise one archive in the
// folder (made owner-only when missing), and of that company's archives
// there only the newest respaldos/conservar stay. Returns the archive written
// (empty: none was due). Raises TError with the reason.
QString automatico(const QString &rfc, const QString &base, const QDateTime &momento, const Avance &avance = {});

// At "Cerrar Sesión", before the session closes: the automatic backup of the
// session's company, while this thread keeps painting; its progress is
// shown in the `text` property of `indicador` (a label; its text is put back
// at the end). Returns the failure to show the user (already logged), empty
// when it was made or was not due. The logout goes on either way.
QString alCerrarSesion(QObject *indicador);

} // namespace CreaRespaldo
