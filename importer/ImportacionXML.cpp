#include "ImportacionXML.h"

#include "CatalogoCfd.h"
#include "Cfdi.h"
#include "Cfdv32.h"
#include "Cfdv33.h"
#include "Cfdv40.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "MapeoCfdi32.h"
#include "MapeoNomina.h"
#include "OrdenPorEmisor.h"
#include "Privado.h"
#include "RecorridoXML.h"
#include "SaveComprobante.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Usuario.h"
#include "Utilerias.h"
#include "Validaciones.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QThread>

#include <ibase.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Constantes;

namespace {

// Text from outside shown in the log: short and on one line.
QString paraLog(const QString &valor)
{
    QString r = valor.left(60);
    r.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

// The file's text for the version search: a byte-order mark decides the
// encoding, UTF-8 otherwise (the schema locations are plain ASCII).
QString textoDe(const QByteArray &bytes)
{
    auto codificacion = QStringConverter::encodingForData(bytes);
    QStringDecoder decodificador(codificacion.value_or(QStringConverter::Utf8));
    return decodificador(bytes);
}

// The copy of a document: the file's own bytes, written under a temporary
// name beside its place (".<name>.parcial"), synced before the batch that
// stores the document commits, and moved into its place (replacing an earlier
// copy) only after that commit. Dropped unconfirmed, it is removed and an
// earlier copy stays as it was. A process that ends before the commit leaves
// the temporary file; the next import of the document writes it again.
class TCopiaProvisional
{
public:
    static QString temporal(const QString &ruta)
    {
        return QFileInfo(ruta).path() + QStringLiteral("/.") + QFileInfo(ruta).fileName() + QStringLiteral(".parcial");
    }

    TCopiaProvisional(const QString &ruta, const QByteArray &contenido) : m_ruta(ruta), m_archivo(temporal(ruta))
    {
        if (!m_archivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || !m_archivo.setPermissions(Privado::kArchivo)
            || m_archivo.write(contenido) != contenido.size() || !m_archivo.flush()) {
            const QString error = m_archivo.errorString();
            descarta();
            throw TError(QStringLiteral("No se pudo escribir la copia ") + ruta + QStringLiteral(": ") + error);
        }
#ifdef Q_OS_LINUX
        // Starts writing it out now, so that syncing the batch waits less.
        ::sync_file_range(m_archivo.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    ~TCopiaProvisional()
    {
        descarta();
    }
    TCopiaProvisional(const TCopiaProvisional &) = delete;
    TCopiaProvisional &operator=(const TCopiaProvisional &) = delete;

    // On disk before the commit: a committed document never lacks its copy's bytes.
    void sincroniza()
    {
        if (::fdatasync(m_archivo.handle()) != 0)
            throw TError(QStringLiteral("No se pudo escribir la copia ") + m_ruta + QStringLiteral(": ")
                         + QString::fromLocal8Bit(std::strerror(errno)));
    }

    void confirma()
    {
        m_archivo.close();
        // rename() replaces an earlier copy in one step.
        if (std::rename(QFile::encodeName(m_archivo.fileName()).constData(), QFile::encodeName(m_ruta).constData())
            != 0) {
            const QString error = QString::fromLocal8Bit(std::strerror(errno));
            descarta();
            throw TError(QStringLiteral("El documento quedó guardado, pero no su copia ") + m_ruta
                         + QStringLiteral(": ") + error);
        }
        m_confirmada = true;
    }

    const QString &ruta() const
    {
        return m_ruta;
    }

private:
    void descarta()
    {
        if (m_confirmada)
            return;
        m_archivo.close();
        QFile::remove(m_archivo.fileName());
        m_confirmada = true;
    }

    QString m_ruta;
    QFile m_archivo;
    bool m_confirmada = false;
};

// The folders' entries on disk: a new or renamed file's name survives a power cut.
void sincronizaCarpetas(const QSet<QString> &carpetas)
{
    for (const QString &carpeta : carpetas) {
        const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool hecho = fd >= 0 && ::fsync(fd) == 0;
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (!hecho)
            throw TError(QStringLiteral("No se pudo escribir la carpeta ") + carpeta + QStringLiteral(": ")
                         + QString::fromLocal8Bit(std::strerror(error)));
    }
}

// The file's bytes. A file over the size limit of the settings is refused
// before it is read: parsing takes many times a file's size in memory.
QByteArray leeDentroDelLimite(QFile &archivo, const QString &ruta)
{
    qint64 kib = TSettings::entero(Ajuste::ImportacionTamanoMaximoKiB);
    if (kib <= 0)
        kib = TSettings::porDefecto(Ajuste::ImportacionTamanoMaximoKiB).toLongLong();
    const qint64 limite = kib * 1024;
    const auto excede = [&](qint64 tamano) {
        return TError(ruta
                      + QStringLiteral(": %1 bytes, más que el máximo de %2 KiB (%3)")
                            .arg(tamano)
                            .arg(kib)
                            .arg(TSettings::clave(Ajuste::ImportacionTamanoMaximoKiB)));
    };
    if (archivo.size() > limite)
        throw excede(archivo.size());
    // The file may grow while it is read: never more than the limit.
    const QByteArray bytes = archivo.read(limite + 1);
    if (bytes.size() > limite)
        throw excede(bytes.size());
    return bytes;
}

// An attachment that sizes the engine's page cache of a company database for
// the run: the engine sizes it at the first attachment, and Qt cannot pass the
// size. The default (2048 pages of 16 KiB) grows the process with the database
// up to 32 MiB; the import touches few pages per file.
class TCachePaginas
{
public:
    TCachePaginas(const QString &ruta, const QString &usuario, const QString &password, int paginas)
    {
        QByteArray dpb;
        dpb.append(char(isc_dpb_version1));
        const auto texto = [&dpb](char clave, const QByteArray &valor) {
            dpb.append(clave);
            dpb.append(char(qMin(valor.size(), qsizetype(255))));
            dpb.append(valor.left(255));
        };
        texto(isc_dpb_user_name, usuario.toUtf8());
        texto(isc_dpb_password, password.toUtf8());
        // The engine takes the size from its configuration, not from the
        // number of buffers asked for.
        texto(isc_dpb_config, QByteArrayLiteral("DefaultDbCachePages = ") + QByteArray::number(paginas));
        const QByteArray archivo = ruta.toUtf8();
        ISC_STATUS_ARRAY estado = {};
        // Without it the engine keeps its default size: nothing else changes.
        if (isc_attach_database(estado, short(archivo.size()), archivo.constData(), &m_db, short(dpb.size()),
                                dpb.constData()))
            m_db = 0;
    }
    ~TCachePaginas()
    {
        if (m_db) {
            ISC_STATUS_ARRAY estado = {};
            isc_detach_database(estado, &m_db);
        }
    }
    TCachePaginas(const TCachePaginas &) = delete;
    TCachePaginas &operator=(const TCachePaginas &) = delete;

private:
    isc_db_handle m_db = 0;
};

// Before the first connection to the company's database.
std::shared_ptr<void> tamanoCache(const TConexionSesion &c)
{
    return std::make_shared<TCachePaginas>(
        c.getDatabase(), c.getUsername().isEmpty() ? TSettings::texto(Ajuste::DbUsuarioAdmin) : c.getUsername(),
        c.getPassword().isEmpty() ? TSettings::texto(Ajuste::DbPasswordAdmin) : c.getPassword(), 256);
}

} // namespace

TImportacionXML::TImportacionXML(const QString &email, const QString &password, TFicheralLocalFrm &registro,
                                 QObject *parent)
    : QObject(parent), m_registro(registro)
{
    // Stored and looked up as the wizard stores an owner's e-mail; one it
    // refuses makes no company and is no user's.
    m_ctx.email = correoDelTitular(email, m_errorCorreo);
    m_ctx.password = password;
    if (Sistema::Usuario)
        m_usuarioSesion = std::make_unique<TUsuario>(*Sistema::Usuario);

    // The catalogue connection: the same engine and account as the company
    // databases. Opened here to know it works; each thread then uses its own.
    if (CatalogoCfd::asegura(Sistema::exePath)) {
        m_catalogo = conexionEmbebida(CatalogoCfd::ruta(Sistema::exePath));
        m_catalogoAbierto = m_catalogo->abierta();
        m_catalogo->cierra();
    }
}

// A document stored in its company's open transaction, waiting for the commit.
struct TImportacionXML::Pendiente {
    QString ruta;
    std::unique_ptr<TCopiaProvisional> copia;
};

TImportacionXML::Empresa::Empresa() = default;
TImportacionXML::Empresa::~Empresa() = default;

TImportacionXML::~TImportacionXML()
{
    // Batches not committed by the walk (it was left by an exception) are
    // rolled back with their connections.
    for (const auto &e : std::as_const(m_negocios))
        if (e->abierta && e->conn->enTransaccion())
            e->conn->deshace();
}

TParametrosConexion TImportacionXML::parametrosConexion(const QString &rfc)
{
    TParametrosConexion p;
    p.motor = DB_SQLITE;
    p.base = Sistema::exePath + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
    return p;
}

QString TImportacionXML::carpetaFacturas()
{
    // Relative to the program folder, not to the current folder.
    return Sistema::exePath + FACTURAS_PATH + QLatin1Char('/');
}

QString TImportacionXML::correoDelTitular(const QString &texto, QString &error)
{
    // The wizard's e-mail box drops blanks and control characters and lowers
    // what is typed; the pattern refuses whatever else it would drop.
    const QString correo = texto.trimmed().toLower();
    error.clear();
    if (correo.isEmpty())
        error = ERR_MAIL_REQUERIDO;
    else if (!validaCorreo(correo))
        error = ERR_MAIL_NO_VALIDO;
    return error.isEmpty() ? correo : QString();
}

void TImportacionXML::procesaDirectorio(const QString &carpeta)
{
    // The walk hands its files over in stretches, each imported grouped by
    // issuer: with mixed issuers a company would otherwise be closed and
    // opened again for almost every file.
    QStringList tanda;
    const auto importaTanda = [&] {
        const QStringList orden = OrdenPorEmisor::agrupa(tanda);
        tanda.clear();
        for (const QString &archivo : orden)
            importaArchivo(archivo);
        // Not held open while the walk lists and orders the next stretch.
        confirmaLotes();
    };
    const std::function<void(const QString &)> recorre = [&](const QString &directorio) {
        Log(QStringLiteral("Importación de archivos"), 1, Sistema::exePath);
        for (const QString &archivo : RecorridoXML::archivos(directorio)) {
            tanda.append(archivo);
            if (tanda.size() >= archivosPorTanda)
                importaTanda();
        }
        for (const QString &sub : RecorridoXML::subcarpetas(directorio)) {
            Log(QStringLiteral("Directorio a analizar: ") + sub, 1, Sistema::exePath);
            recorre(sub);
        }
    };
    m_enRecorrido = true;
    try {
        recorre(RecorridoXML::conDelimitador(carpeta));
        importaTanda();
    } catch (...) {
        m_enRecorrido = false;
        throw;
    }
    m_enRecorrido = false;
    confirmaLotes();
}

void TImportacionXML::importaArchivo(const QString &ruta)
{
    try {
        ++m_resumen.tomados;
        m_ctx.nombreArchivoXML = ruta;
        Log(QStringLiteral("Archivo a importar: ") + ruta, 1, Sistema::exePath);
        if (alTomarArchivo)
            alTomarArchivo(m_resumen.tomados);
        switch (procesaArchivoXML(ruta)) {
        case Resultado::Importado: ++m_resumen.importados; break;
        case Resultado::Duplicado: ++m_resumen.duplicados; break;
        case Resultado::Omitido: ++m_resumen.omitidos; break;
        case Resultado::VersionNoSoportada: ++m_resumen.versionNoSoportada; break;
        }
    } catch (const std::exception &e) {
        ++m_resumen.fallidos;
        Log(QStringLiteral("Error en el archivo ") + QString::fromUtf8(e.what()), 3, Sistema::exePath);
    } catch (...) {
        ++m_resumen.fallidos;
        Log(QStringLiteral("Error en el archivo: error desconocido"), 3, Sistema::exePath);
    }
    m_ctx.conn = nullptr;
    m_ctx.guardado = nullptr;
    m_ctx.rutaCopiaXML.clear();
    m_ctx.xmlOriginal.clear();
    if (!m_enRecorrido || m_enLote >= kDocumentosPorLote
        || (m_enLote > 0 && QDateTime::currentMSecsSinceEpoch() - m_inicioLote >= kMsPorLote))
        confirmaLotes();
}

TImportacionXML::Resultado TImportacionXML::procesaArchivoXML(const QString &ruta)
{
    QFile archivo(ruta);
    if (!archivo.exists())
        return Resultado::Omitido;
    m_ctx.conn = nullptr;
    if (!archivo.open(QIODevice::ReadOnly))
        throw TError(QStringLiteral("No se puede leer ") + ruta + QStringLiteral(": ") + archivo.errorString());
    // These bytes, and no other reading or rewriting of them, are what the
    // copy and the record keep: a rewritten document may no longer match its seal.
    const QByteArray bytes = leeDentroDelLimite(archivo, ruta);
    archivo.close();
    m_ctx.xmlOriginal = bytes;
    QDomDocument documento;
    try {
        documento = Xml::cargaTexto(bytes); // raises when not well-formed or nested too deep
    } catch (const Xml::EXmlError &e) {
        throw Xml::EXmlError(ruta + QStringLiteral(": ") + e.mensaje());
    }

    // Version by schema location in the text; a failing binding skips the file.
    const Cfdi::Version version = Cfdi::versionDeTexto(textoDe(bytes));
    if (version == Cfdi::Version::Desconocida) {
        Log(QStringLiteral("Versión no soportada, documento omitido: ") + ruta, 1, Sistema::exePath);
        return Resultado::VersionNoSoportada;
    }
    Cfdv32::Comprobante c32;
    // A 4.0 document is bound as such and stored through the 3.3 saver,
    // which reads what both versions share.
    Cfdv33::Comprobante c33;
    try {
        if (version == Cfdi::Version::V32)
            c32 = Cfdv32::getComprobante(documento);
        else if (version == Cfdi::Version::V33)
            c33 = Cfdv33::getComprobante(documento);
        else
            c33 = Cfdv40::getComprobante(documento);
    } catch (const std::exception &) {
        return Resultado::Omitido;
    }
    const bool es32 = version == Cfdi::Version::V32;

    const auto registraFin = [] { Log(QStringLiteral("procesaArchivoXML"), 1, Sistema::exePath); };

    // The stamp's UUID; unstamped documents are not imported.
    const QString uuidLeido = Cfdi::leeUUID(documento);
    if (uuidLeido.isEmpty()) {
        registraFin();
        return Resultado::Omitido;
    }
    // RFC and UUID name folders and files: only their published forms do.
    // Refused, not trimmed: "&#10;" leaves a line break in the attribute.
    if (!esUuidValido(uuidLeido)) {
        Log(QStringLiteral("UUID no válido, documento omitido: ") + paraLog(uuidLeido), 1, Sistema::exePath);
        return Resultado::Omitido;
    }
    // As the SAT writes it: the same stamp in either case is one document.
    const QString uuid = uuidLeido.toUpper();
    // Blanks typed around an issuer's RFC are dropped (real issuers' documents
    // carry them); any other character around it, a line break that only a
    // character reference leaves among them, is not of the published form and
    // the document is skipped, as one with such a UUID.
    QString rfc = es32 ? c32.getEmisor().getRfc() : c33.getEmisor().getRfc();
    while (rfc.startsWith(QLatin1Char(' ')))
        rfc.remove(0, 1);
    while (rfc.endsWith(QLatin1Char(' ')))
        rfc.chop(1);
    if (!esRfcValido(rfc)) {
        Log(QStringLiteral("RFC del emisor no válido, documento omitido: ") + paraLog(rfc), 1, Sistema::exePath);
        return Resultado::Omitido;
    }
    const QString nombre = es32 ? c32.getEmisor().getNombre() : c33.getEmisor().getNombre();
    const Cfdv32::Ubicacion domicilio = es32 ? c32.getEmisor().getDomicilioFiscal() : Cfdv32::Ubicacion();

    // The copy: FACTURAS_PATH/<RFC>/XML_PATH/<UUID>.xml (3.2), FACTURAS_PATH/XML_PATH/<UUID>.xml (3.3, 4.0).
    const QString facturas = carpetaFacturas();
    const QString carpetaXml = facturas + (es32 ? rfc + QLatin1Char('/') : QString()) + XML_PATH + QLatin1Char('/');
    const QString rutaCopia = carpetaXml + uuid + QStringLiteral(".xml");

    // Stores the document through `conn`, inside the caller's transaction or
    // savepoint; false for a duplicate. The copy is written, not yet in place.
    const auto guardaDocumento = [&](Empresa &empresa, std::unique_ptr<TCopiaProvisional> &copia) {
        TConexionSesion &conn = *empresa.conn;
        m_ctx.conn = &conn;
        m_ctx.guardado = empresa.cache.get();
        TNegocio &negocio = *empresa.negocio;
        if (Guardado::comprobantePorUuid(uuid, negocio.getIdnegocio(), conn, empresa.cache.get()) > 0) {
            recuperaCopia(rutaCopia);
            return false;
        }
        if (!QFileInfo(rutaCopia).absoluteFilePath().startsWith(QDir(facturas).absolutePath() + QLatin1Char('/')))
            throw TError(QStringLiteral("Ruta de copia fuera de la carpeta de facturas"));
        m_ctx.rutaCopiaXML = rutaCopia;
        if (es32) {
            const auto cliente = MapeoCfdi32::procesaReceptor(c32, negocio, m_ctx);
            if (!cliente)
                throw TError(QStringLiteral("No se pudo obtener el cliente del documento"));
            const auto comprobante = MapeoCfdi32::creaComprobante(c32, negocio, uuid, *cliente, m_ctx);
            MapeoNomina::procesaNomina(*comprobante, negocio, c32, m_ctx);
        } else {
            const Nomina12::Nomina nomina = MapeoNomina::obtieneNomina12(c33);
            TSaveComprobante saver(rutaCopia, QString());
            saver.setXml(bytes);
            saver.setCache(empresa.cache.get());
            saver.setNegocio(empresa.negocio);
            saver.setUsuario(m_usuarioSesion.get());
            saver.setConexion(&conn);
            if (m_catalogo)
                saver.setUni(m_catalogo->baseDatos());
            saver.SaveBD(c33, nomina.existe() ? &nomina : nullptr);
        }
        // Written before the commit, so that a failed write stores nothing; in
        // place only after it, so that a failed document leaves an earlier copy.
        if (!Privado::creaCarpeta(carpetaXml))
            throw TError(QStringLiteral("No se pudo crear la carpeta ") + carpetaXml);
        copia = std::make_unique<TCopiaProvisional>(rutaCopia, bytes);
        return true;
    };

    Empresa *existente = obtieneNegocio(rfc);
    if (existente && !existente->rechazo.isEmpty()) {
        for (TResumenImportacion::Rechazo &r : m_resumen.rechazos)
            if (r.rfc == existente->rfc)
                ++r.archivos;
        throw TError(ruta + QStringLiteral(": ") + ERR_IMPORTA_RECHAZO.arg(rfc, existente->rechazo));
    }
    if (!existente) {
        if (!m_errorCorreo.isEmpty())
            throw TError(ruta + QStringLiteral(": ") + ERR_IMPORTA_SIN_CREAR.arg(rfc, m_errorCorreo));
        // A new issuer's company is made together with its first document, in
        // a staged database and one transaction of their own: a document the
        // database refuses leaves no company behind. The batches in progress
        // are committed first, so that nothing else waits on this step.
        confirmaLotes();
        cierraSobrantes(kEmpresasAbiertas - 1);
        Log(QStringLiteral("Creando un nuevo negocio"), 1, Sistema::exePath);
        std::unique_ptr<TEmpresaEnCurso> nueva;
        enHiloPropio([&] { nueva = std::make_unique<TEmpresaEnCurso>(rfc); });
        auto creada = std::make_shared<Empresa>();
        creada->rfc = rfc;
        creada->verificada = true; // the run's e-mail and password are its owner's
        creada->conn = nueva->conexion();
        creada->cache = std::make_unique<TCacheGuardado>();
        const QString baseEnCurso = creada->conn->getDatabase();
        TConexionSesion &conn = *creada->conn;
        // The staged database is left by this thread before it is moved or removed.
        struct TCierraEnCurso {
            TConexionSesion *conexion;
            TContextoImportacion &ctx;
            QString base;
            ~TCierraEnCurso()
            {
                ctx.olvidaBase(base);
                if (conexion)
                    conexion->cierra();
            }
        } cierraEnCurso{&conn, m_ctx, baseEnCurso};
        std::unique_ptr<TCopiaProvisional> copia;
        {
            TTransaccion transaccion(conn);
            if (!transaccion.activa())
                throw TError(QStringLiteral("No se pudo iniciar la transacción: ") + conn.ultimoError());
            try {
                creada->negocio =
                    CreaEmpresa::guardaEmpresa(datosDelEmisor(rfc, nombre, domicilio), nullptr, conn)->getNegocio();
                guardaDocumento(*creada, copia);
                copia->sincroniza();
            } catch (...) {
                m_ctx.descartaCaches();
                throw;
            }
            if (!transaccion.commit())
                throw TError(QStringLiteral("No se pudo confirmar la transacción: ") + conn.ultimoError());
        }
        creada->cache->finLote(true);
        // In place and registered. It stays closed until its next file comes,
        // then opens like any company of the run: an archive's many issuers
        // with a single document never pay for a second attachment.
        conn.cierra();
        cierraEnCurso.conexion = nullptr;
        enHiloPropio([&] {
            creada->conn = nueva->completa(m_ctx.email, nombre.trimmed(), parametrosConexion(rfc), m_registro);
        });
        creada->negocio.reset();
        creada->cache.reset();
        m_negocios.insert(rfc.toUpper(), creada);
        copia->confirma();
        registraFin();
        return Resultado::Importado;
    }

    Empresa &empresa = *existente;
    TConexionSesion &conn = *empresa.conn;
    if (!conn.enTransaccion() && !conn.inicia())
        throw TError(QStringLiteral("No se pudo iniciar la transacción: ") + conn.ultimoError());
    // Every record of the document inside one savepoint: stored whole or not
    // at all. The duplicate lookup runs in it too.
    if (!conn.marca()) {
        const QString error = conn.ultimoError();
        abandonaLote(empresa, error);
        throw TError(QStringLiteral("No se pudo iniciar la transacción: ") + error);
    }
    // Every file counts toward the batch's limits, a duplicate or a failed one
    // too: a transaction that only looked up is not held open either.
    if (m_enLote++ == 0)
        m_inicioLote = QDateTime::currentMSecsSinceEpoch();
    std::unique_ptr<TCopiaProvisional> copia;
    bool guardado = false;
    try {
        guardado = guardaDocumento(empresa, copia);
        if (!conn.liberaMarca())
            throw TError(QStringLiteral("No se pudo confirmar la transacción: ") + conn.ultimoError());
    } catch (...) {
        copia.reset();
        const bool deshecho = conn.vuelveAMarca();
        empresa.cache->finDocumento(false);
        m_ctx.descartaCaches();
        // Without the savepoint the batch's state is unknown: none of it stays.
        if (!deshecho)
            abandonaLote(empresa, QStringLiteral("No se pudo deshacer el documento ") + ruta + QStringLiteral(": ")
                                      + conn.ultimoError());
        throw;
    }
    empresa.cache->finDocumento(true);
    if (guardado) {
        auto pendiente = std::make_unique<Pendiente>();
        pendiente->ruta = ruta;
        pendiente->copia = std::move(copia);
        empresa.lote.push_back(std::move(pendiente));
    }
    registraFin();
    return guardado ? Resultado::Importado : Resultado::Duplicado;
}

void TImportacionXML::recuperaCopia(const QString &rutaCopia)
{
    // A stored document whose batch committed but whose process ended before
    // the copy was moved into place: the temporary file holds its bytes.
    const QString temporal = TCopiaProvisional::temporal(rutaCopia);
    if (QFileInfo::exists(rutaCopia) || !QFileInfo::exists(temporal))
        return;
    for (const auto &e : std::as_const(m_negocios))
        for (const auto &p : e->lote)
            if (p->copia->ruta() == rutaCopia)
                return; // a copy of this run, waiting for its own commit
    if (std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(rutaCopia).constData()) != 0)
        throw TError(QStringLiteral("El documento ya estaba guardado, pero no su copia ") + rutaCopia
                     + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    Log(QStringLiteral("Copia puesta en su lugar: ") + rutaCopia, 1, Sistema::exePath);
}

void TImportacionXML::confirmaLotes()
{
    for (const auto &e : std::as_const(m_negocios))
        if (e->abierta)
            confirmaLote(*e);
    m_enLote = 0;
}

void TImportacionXML::confirmaLote(Empresa &empresa)
{
    TConexionSesion &conn = *empresa.conn;
    if (!conn.enTransaccion()) {
        empresa.lote.clear();
        return;
    }
    if (empresa.lote.empty()) {
        // Only duplicates were looked up: nothing to keep.
        conn.confirma();
        empresa.cache->finLote(true);
        return;
    }
    try {
        if (antesDeConfirmarLote)
            antesDeConfirmarLote();
        QSet<QString> carpetas;
        for (const auto &p : empresa.lote) {
            p->copia->sincroniza();
            carpetas.insert(QFileInfo(p->copia->ruta()).path());
        }
        sincronizaCarpetas(carpetas);
    } catch (const std::exception &e) {
        abandonaLote(empresa, QString::fromUtf8(e.what()));
        return;
    }
    if (!conn.confirma()) {
        abandonaLote(empresa, QStringLiteral("No se pudo confirmar la transacción: ") + conn.ultimoError());
        return;
    }
    empresa.cache->finLote(true);
    // The renames are not synced: one a power cut undoes leaves the copy under
    // its temporary name, synced with its folder above, and the next run puts
    // it in place (recuperaCopia).
    for (const auto &p : empresa.lote) {
        try {
            p->copia->confirma();
        } catch (const std::exception &e) {
            // As before batches: the document is stored, its copy is not.
            --m_resumen.importados;
            ++m_resumen.fallidos;
            Log(QStringLiteral("Error en el archivo ") + QString::fromUtf8(e.what()), 3, Sistema::exePath);
        }
    }
    empresa.lote.clear();
}

void TImportacionXML::abandonaLote(Empresa &empresa, const QString &motivo)
{
    if (empresa.conn->enTransaccion())
        empresa.conn->deshace();
    empresa.cache->finLote(false);
    m_ctx.descartaCaches();
    for (const auto &p : empresa.lote) {
        --m_resumen.importados;
        ++m_resumen.fallidos;
        Log(QStringLiteral("Error en el archivo ") + p->ruta + QStringLiteral(": ") + motivo, 3, Sistema::exePath);
    }
    empresa.lote.clear(); // the temporary copies go with them
}

QStringList TImportacionXML::lineasResumen(const TResumenImportacion &r)
{
    QStringList lineas = {QStringLiteral("Importados: %1").arg(r.importados),
                          QStringLiteral("Omitidos por duplicados: %1").arg(r.duplicados),
                          QStringLiteral("Omitidos sin timbre o desconocidos: %1").arg(r.omitidos),
                          QStringLiteral("Omitidos por versión no soportada: %1").arg(r.versionNoSoportada),
                          QStringLiteral("Con error: %1").arg(r.fallidos)};
    // Among those with error: the files of each company that refused the run.
    for (const TResumenImportacion::Rechazo &rechazo : r.rechazos)
        lineas.append(IMPORTA_RECHAZADOS.arg(rechazo.rfc, QString::number(rechazo.archivos), rechazo.causa));
    return lineas;
}

TImportacionXML::Empresa *TImportacionXML::obtieneNegocio(const QString &rfc)
{
    const QString clave = rfc.toUpper();
    std::shared_ptr<Empresa> empresa = m_negocios.value(clave);
    if (!empresa) {
        auto nueva = std::make_shared<Empresa>();
        nueva->rfc = rfc;
        bool conBase = false;
        nueva->conn = resuelveEmpresa(rfc, conBase);
        if (nueva->conn && conBase) {
            abre(*nueva);
        } else {
            // Not registered, or registered with its database gone (nothing of
            // it left to protect): a new company, made with the run's e-mail
            // and password as its owner. Not over a database of that RFC that
            // the registry does not hold (a lost registry), though.
            const QString base = parametrosConexion(rfc).base;
            if (!QFileInfo::exists(base)) {
                if (nueva->conn) {
                    nueva->conn.reset();
                    // Its old entry stays, deactivated: the new one is the company now.
                    enHiloPropio([&] { m_registro.deshabilitaEstatusEmpresa(rfc); });
                    Log(QStringLiteral("Importación: la base de datos de %1 no existe; se crea la empresa de nuevo")
                            .arg(rfc),
                        1, Sistema::exePath);
                }
                return nullptr;
            }
            nueva->conn.reset();
            rechaza(*nueva, QStringLiteral("ya tiene una base de datos (%1), pero el registro de empresas no la tiene; "
                                           "no se crea otra encima")
                                .arg(base));
        }
        m_negocios.insert(clave, nueva);
        empresa = std::move(nueva);
    } else if (!empresa->abierta && empresa->rechazo.isEmpty()) {
        abre(*empresa);
    }
    empresa->ultimoUso = ++m_usos;
    return empresa.get();
}

void TImportacionXML::abre(Empresa &empresa)
{
    cierraSobrantes(kEmpresasAbiertas - 1);
    // Before the first connection to the company's database.
    empresa.cachePaginas = tamanoCache(*empresa.conn);
    const QString errorAntes = empresa.conn->ultimoError();
    empresa.negocio = TNegocio::getByRFC(empresa.rfc, *empresa.conn);
    if (!empresa.verificada) {
        const QString causa = causaDeRechazo(empresa, errorAntes);
        if (!causa.isEmpty()) {
            m_ctx.olvidaBase(empresa.conn->getDatabase());
            empresa.conn->cierra();
            empresa.cachePaginas.reset();
            empresa.negocio.reset();
            rechaza(empresa, causa);
            return;
        }
        empresa.verificada = true;
    }
    if (!empresa.negocio) {
        const QString error = empresa.conn->ultimoError();
        empresa.conn->cierra();
        empresa.cachePaginas.reset();
        throw TError(QStringLiteral("No se encontró la empresa ") + empresa.rfc
                     + QStringLiteral(" en su base de datos ") + empresa.conn->getDatabase() + QStringLiteral(": ")
                     + error);
    }
    empresa.cache = std::make_unique<TCacheGuardado>();
    empresa.abierta = true;
}

QString TImportacionXML::causaDeRechazo(Empresa &empresa, const QString &errorAntes)
{
    // The login's check, with the entity calls it uses: the company in its own
    // database, the user by e-mail and password digest, the link between them.
    TConexionSesion &conn = *empresa.conn;
    const auto error = [&] { return conn.ultimoError() != errorAntes ? conn.ultimoError() : QString(); };
    if (!empresa.negocio)
        return error().isEmpty() ? ERR_IMPORTA_NO_ESTA_EN_SU_BASE : ERR_IMPORTA_SIN_COMPROBAR.arg(error());
    const auto usuario = TUsuario::getByCorreoElectronico(m_ctx.email, digesto(), conn);
    if (usuario && TUsuarionegocio::getByUsuarioAndNegocio(*usuario, *empresa.negocio, conn))
        return QString();
    // A database error is no verdict on the user, but nothing is stored either.
    return error().isEmpty() ? ERR_IMPORTA_SIN_ACCESO : ERR_IMPORTA_SIN_COMPROBAR.arg(error());
}

void TImportacionXML::rechaza(Empresa &empresa, const QString &causa)
{
    empresa.rechazo = causa;
    empresa.verificada = true;
    m_resumen.rechazos.append({empresa.rfc, causa, 0});
    Log(QStringLiteral("Importación: ") + ERR_IMPORTA_RECHAZO.arg(empresa.rfc, causa), 3, Sistema::exePath);
}

const QString &TImportacionXML::digesto() const
{
    // Every company of the run is checked, or made, with the same one.
    if (m_digesto.isEmpty())
        m_digesto = Signer().digestoPassword(m_ctx.email, m_ctx.password);
    return m_digesto;
}

void TImportacionXML::cierra(Empresa &empresa)
{
    if (!empresa.abierta)
        return;
    confirmaLote(empresa);
    m_ctx.olvidaBase(empresa.conn->getDatabase());
    empresa.conn->cierra();
    empresa.cachePaginas.reset();
    empresa.cache.reset();
    empresa.negocio.reset();
    empresa.abierta = false;
}

void TImportacionXML::cierraSobrantes(int maximo)
{
    for (;;) {
        Empresa *menosUsada = nullptr;
        int abiertas = 0;
        for (const auto &e : std::as_const(m_negocios)) {
            if (!e->abierta)
                continue;
            ++abiertas;
            if (!menosUsada || e->ultimoUso < menosUsada->ultimoUso)
                menosUsada = e.get();
        }
        if (abiertas <= maximo || !menosUsada)
            return;
        cierra(*menosUsada);
    }
}

std::unique_ptr<TConexionSesion> TImportacionXML::resuelveEmpresa(const QString &rfc, bool &conBase)
{
    std::unique_ptr<TConexionSesion> conn;
    conBase = false;
    enHiloPropio([&] {
        // Any status: a deactivated entry is still that company.
        const QStringList detalle = m_registro.getEmpresaDetalle(rfc);
        if (detalle.isEmpty())
            return;
        conBase = evaluaConexion(conn, detalle.value(2));
    });
    return conn;
}

TDatosEmpresaNueva TImportacionXML::datosDelEmisor(const QString &rfc, const QString &nombre,
                                                   const Cfdv32::Ubicacion &domicilio) const
{
    // The owner is the e-mail and password typed for the import; a 3.2 issuer
    // brings its fiscal address, which the head office shares.
    TDatosEmpresaNueva datos;
    datos.email = m_ctx.email;
    datos.password = m_ctx.password;
    datos.digesto = digesto();
    datos.nombreEmpresa = nombre;
    datos.rfc = rfc;
    datos.razon = nombre;
    if (domicilio.existe())
        if (const auto direccion = MapeoCfdi32::direccionDe(domicilio))
            datos.domicilio = *direccion;
    return datos;
}

void TImportacionXML::enHiloPropio(const std::function<void()> &accion)
{
    if (QThread::currentThread() == thread()) {
        accion();
        return;
    }
    std::exception_ptr error;
    const bool llamado = QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                accion();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!llamado)
        throw TError(QStringLiteral("No se pudo llamar al hilo principal"));
    if (error)
        std::rethrow_exception(error);
}
