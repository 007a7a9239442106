#pragma once
#include "ContextoImportacion.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TConexionSesion;
struct TCacheGuardado;
class TFicheralLocalFrm;
class TNegocio;
class TUsuario;
struct TParametrosConexion;
struct TDatosEmpresaNueva;
namespace Cfdv32 {
class Ubicacion;
}

// What one run did, for the closing summary.
struct TResumenImportacion {
    int tomados = 0;            // files taken by the walk
    int importados = 0;         // documents stored
    int duplicados = 0;         // already stored for the issuer's company
    int omitidos = 0;           // unstamped, unreadable, vanished, RFC or UUID not of the published form
    int versionNoSoportada = 0; // a version the import does not take (e.g. 3.0, or no known schema location)
    int fallidos = 0;           // raised an error: nothing of them stays in the database
    // Registered companies that refused the run's e-mail and password, in the
    // order met; their files are among `fallidos`.
    struct Rechazo {
        QString rfc;
        QString causa;
        int archivos = 0;
    };
    QList<Rechazo> rechazos;
};

// The import of a folder tree of CFDI files, without any window: the walk,
// the import of each file, the run map of issuer companies, the creation of
// new companies and the copies below the invoices folder. The dialog and
// tabulo-import both drive it from a worker thread.
//
// Documents are committed in batches: each company connection keeps one
// transaction open for up to kDocumentosPorLote files or kMsPorLote
// milliseconds, each document inside its own savepoint, so that a document
// that fails is undone alone and reported as before. The copies of a batch
// take their places only after its commit. A batch whose commit fails (or a
// process that ends before it) leaves none of its documents stored; they are
// imported by the next run. Only the kEmpresasAbiertas companies used last
// keep their connection and caches open.
//
// A registered company (any registry status) takes documents only when the
// e-mail and password are those of one of its users with a link to it, the
// check of the login, made once per company per run at its first opening; a
// company that refuses them, or that cannot be checked (its database is
// missing, or does not hold it), gets nothing of the run and each of its
// files fails. Nothing here deactivates or replaces a registry entry. A new
// issuer's company is made with them as its owner, never over a database at
// db/<RFC>/ that the registry does not hold (that issuer is refused too).
//
// Threads: the walk and the import of each file run on the calling thread,
// with that thread's own connections to the company databases (one file at a
// time). Resolving an issuer that is not yet in the
// run map (registry lookup, company creation) touches the session values and
// the registry, so it is handed to the thread this object lives on (the UI
// thread, or the main thread of tabulo-import) and waited for; called from
// that thread itself it runs directly.
class TImportacionXML : public QObject
{
    Q_OBJECT
public:
    // Built on the thread that owns the session and the registry. Makes sure
    // the tax catalogue exists and can be opened (see catalogoAbierto). The
    // e-mail is taken as correoDelTitular gives it; callers refuse one that it
    // refuses before the run (no company is made with it).
    TImportacionXML(const QString &email, const QString &password, TFicheralLocalFrm &registro,
                    QObject *parent = nullptr);
    ~TImportacionXML() override;

    // False when the tax catalogue could not be created or opened: the
    // import must not start then.
    bool catalogoAbierto() const { return m_catalogoAbierto; }

    // Walks `carpeta` (procesaDirectorio): its files first, then each
    // subfolder, depth-first, with the rule of RecorridoXML. Up to
    // archivosPorTanda files at a time are imported grouped by issuer
    // (OrdenPorEmisor). Every batch is committed when the walk ends.
    void procesaDirectorio(const QString &carpeta);
    // One file with the per-file guard: an error is logged and counted.
    // Outside a walk its batch is committed at once.
    void importaArchivo(const QString &ruta);
    // Commits the batches in progress (their copies then take their places).
    void confirmaLotes();

    // Called on the walking thread for each file taken, with the number taken
    // so far, before that file is imported.
    std::function<void(int contador)> alTomarArchivo;
    // Called when a batch's documents are in their savepoints and before its
    // commit; an exception from it fails the batch as a failed commit would.
    std::function<void()> antesDeConfirmarLote;
    // Files of the walk imported together, grouped by issuer.
    int archivosPorTanda = kArchivosPorTanda;

    static constexpr int kDocumentosPorLote = 100;
    static constexpr int kMsPorLote = 250;
    static constexpr int kEmpresasAbiertas = 8;
    static constexpr int kArchivosPorTanda = 10000;

    const TResumenImportacion &resumen() const { return m_resumen; }
    // The closing summary, one "label: count" line each, as tabulo-import
    // prints it and the dialog shows it.
    static QStringList lineasResumen(const TResumenImportacion &r);
    int contador() const { return m_resumen.tomados; }

    // Connection fields of a company the import registers, as the connection
    // settings window gives them by default.
    static TParametrosConexion parametrosConexion(const QString &rfc);
    // Program folder + FACTURAS_PATH: every copy is written below it.
    static QString carpetaFacturas();
    // The e-mail given for an import as the wizard takes an owner's: trimmed
    // and in lower case (the login lowers what is typed). Empty, with the
    // message to show in `error` (ERR_MAIL_REQUERIDO, ERR_MAIL_NO_VALIDO),
    // when the wizard would refuse it.
    static QString correoDelTitular(const QString &texto, QString &error);

private:
    enum class Resultado { Importado, Duplicado, Omitido, VersionNoSoportada };
    struct Pendiente;
    struct Empresa {
        QString rfc;
        // Kept while the company is closed: what is needed to open it again.
        std::unique_ptr<TConexionSesion> conn;
        // The run's e-mail and password were checked against the company
        // (or made its owner); the verdict holds for the whole run.
        bool verificada = false;
        // Set when the company refused them: why (it never opens again).
        QString rechazo;
        // The rest only while it is open.
        bool abierta = false;
        quint64 ultimoUso = 0;
        std::shared_ptr<TNegocio> negocio;
        std::shared_ptr<void> cachePaginas; // see TCachePaginas
        // Lookups and key indexes of the company (the duplicate check among them).
        std::unique_ptr<TCacheGuardado> cache;
        // Documents stored in the open transaction, not committed yet.
        std::vector<std::unique_ptr<Pendiente>> lote;
        Empresa();
        ~Empresa();
    };

    Resultado procesaArchivoXML(const QString &ruta);
    // The issuer's company from the run map or the registry, open unless it
    // refused the run (see Empresa::rechazo); nullptr for an issuer with no
    // company yet.
    Empresa *obtieneNegocio(const QString &rfc);
    // The registered company's connection; nullptr when the RFC has no
    // registry entry in any status. `conBase`: its database file exists.
    std::unique_ptr<TConexionSesion> resuelveEmpresa(const QString &rfc, bool &conBase);
    // Opens the company; at its first opening, checks the run's e-mail and
    // password against it and, when it refuses them, leaves it closed and
    // refused.
    void abre(Empresa &empresa);
    // Why the company refuses the run's e-mail and password; empty when one
    // of its users with a link to it has them. `errorAntes`: the connection's
    // last error before the company was read.
    QString causaDeRechazo(Empresa &empresa, const QString &errorAntes);
    void rechaza(Empresa &empresa, const QString &causa);
    // The stored digest of the run's e-mail and password (slow on purpose:
    // computed once).
    const QString &digesto() const;
    void cierra(Empresa &empresa);
    // Closes the companies used least recently until at most `maximo` stay open.
    void cierraSobrantes(int maximo);
    void confirmaLote(Empresa &empresa);
    // Puts in place the copy of a stored document left under its temporary name.
    void recuperaCopia(const QString &rutaCopia);
    // Rolls the batch back: its documents are counted and logged as failed.
    void abandonaLote(Empresa &empresa, const QString &motivo);
    TDatosEmpresaNueva datosDelEmisor(const QString &rfc, const QString &nombre,
                                      const Cfdv32::Ubicacion &domicilio) const;
    // Runs `accion` on this object's thread and waits; rethrows its exception.
    void enHiloPropio(const std::function<void()> &accion);

    TFicheralLocalFrm &m_registro;
    TContextoImportacion m_ctx;
    QHash<QString, std::shared_ptr<Empresa>> m_negocios; // run map, RFC in upper case
    quint64 m_usos = 0;
    int m_enLote = 0;                            // files taken into open transactions since the last commit
    qint64 m_inicioLote = 0;                     // when the first of them was taken (ms)
    bool m_enRecorrido = false;                  // inside procesaDirectorio
    std::unique_ptr<TConexionSesion> m_catalogo; // UConn
    std::unique_ptr<TUsuario> m_usuarioSesion;
    mutable QString m_digesto; // see digesto()
    QString m_errorCorreo;     // why correoDelTitular refused the e-mail given
    bool m_catalogoAbierto = false;
    TResumenImportacion m_resumen;
};
