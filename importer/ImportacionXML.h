#pragma once
#include "ContextoImportacion.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TConexionSesion;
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
};

// A company's stamp UUIDs, compared without regard to case: earlier imports
// kept each one as its document wrote it.
class TUuidsEmpresa
{
public:
    void insert(const QString &uuid) { m_uuids.insert(uuid.toUpper()); }
    bool contains(const QString &uuid) const { return m_uuids.contains(uuid.toUpper()); }

private:
    QSet<QString> m_uuids;
};

// The import of a folder tree of CFDI files, without any window: the walk,
// the import of each file, the run map of issuer companies, the creation of
// new companies and the copies below the invoices folder. The dialog and
// tabulo-import both drive it from a worker thread.
//
// Threads: the walk and the import of each file run on the calling thread,
// with that thread's own connections to the company databases (one file at a
// time, each in one transaction). Resolving an issuer that is not yet in the
// run map (registry lookup, company creation) touches the session values and
// the registry, so it is handed to the thread this object lives on (the UI
// thread, or the main thread of tabulo-import) and waited for; called from
// that thread itself it runs directly.
class TImportacionXML : public QObject
{
    Q_OBJECT
public:
    // Built on the thread that owns the session and the registry. Makes sure
    // the tax catalogue exists and can be opened (see catalogoAbierto).
    TImportacionXML(const QString &email, const QString &password, TFicheralLocalFrm &registro,
                    QObject *parent = nullptr);
    ~TImportacionXML() override;

    // False when the tax catalogue could not be created or opened: the
    // import must not start then.
    bool catalogoAbierto() const { return m_catalogoAbierto; }

    // Walks `carpeta` (procesaDirectorio): its files first, then each
    // subfolder, depth-first, with the rule of RecorridoXML.
    void procesaDirectorio(const QString &carpeta);
    // One file with the per-file guard: an error is logged and counted.
    void importaArchivo(const QString &ruta);

    // Called on the walking thread for each file taken, with the number taken
    // so far, before that file is imported.
    std::function<void(int contador)> alTomarArchivo;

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

private:
    enum class Resultado { Importado, Duplicado, Omitido, VersionNoSoportada };
    struct Empresa {
        std::unique_ptr<TConexionSesion> conn;
        std::shared_ptr<TNegocio> negocio;
        // The company's stamp UUIDs, read once: a lookup per file would scan
        // every document (the column has no index). Holds because the import
        // is the only writer of the company's documents while it runs.
        TUuidsEmpresa uuids;
        std::shared_ptr<void> cachePaginas; // see TCachePaginas
    };

    Resultado procesaArchivoXML(const QString &ruta);
    // The issuer's company from the run map or the registry; nullptr for an
    // issuer with no company yet.
    Empresa *obtieneNegocio(const QString &rfc);
    std::unique_ptr<TConexionSesion> resuelveEmpresa(const QString &rfc, std::shared_ptr<void> &cachePaginas);
    TDatosEmpresaNueva datosDelEmisor(const QString &rfc, const QString &nombre,
                                      const Cfdv32::Ubicacion &domicilio) const;
    // Runs `accion` on this object's thread and waits; rethrows its exception.
    void enHiloPropio(const std::function<void()> &accion);

    TFicheralLocalFrm &m_registro;
    TContextoImportacion m_ctx;
    QHash<QString, std::shared_ptr<Empresa>> m_negocios; // run map, RFC in upper case
    std::unique_ptr<TConexionSesion> m_catalogo;         // UConn
    std::unique_ptr<TUsuario> m_usuarioSesion;
    bool m_catalogoAbierto = false;
    TResumenImportacion m_resumen;
};
