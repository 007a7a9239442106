/*
 * Restores a company from an encrypted backup ZIP and tells which RFC an archive holds. restaura
 * checks the RFC and the registry, then extracts into a temporary folder inside db/ through
 * extrae. extrae has pendientes list the entries below db/<RFC>/, checking the count, sizes and
 * free space first, and has extraeEntrada write each one. compruebaBase then opens the database,
 * mueveSinReemplazar renames the folder into place, and the company is registered. Any failure
 * removes what was written.
 */
#include "RestauraRespaldo.h"

#include "ConexionSesion.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "Sistema.h"
#include "Utilerias.h"
#include "Validaciones.h"
#include "ZipSeguro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <zip.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

using namespace Constantes;

namespace {

// Deleters for unique_ptr: zip_discard closes the read-only archive without writing back,
// zip_fclose closes one opened entry.
struct CierraZip {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, CierraZip>;

struct CierraEntrada {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using Entrada = std::unique_ptr<zip_file_t, CierraEntrada>;

Zip abre(const QString &archivo)
{
    int error = 0;
    // The libzip error code is not kept; a null Zip is the only sign of failure, which callers
    // turn into their own message.
    return Zip(zip_open(QFile::encodeName(archivo).constData(), ZIP_RDONLY, &error));
}

const QString kPrefijo = QStringLiteral("db/");
constexpr QFile::Permissions kSoloDueno = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kArchivoDueno = QFile::ReadOwner | QFile::WriteOwner;

using ZipSeguro::copiaAcotada;
using ZipSeguro::esEnlace;
using ZipSeguro::esRutaSegura;

QString nombreDe(zip_t *z, zip_uint64_t i)
{
    return ZipSeguro::nombreEntrada(z, i);
}

qint64 megas(quint64 bytes)
{
    // Bytes to mebibytes rounded up: 1 byte gives 1, 1048576 gives 1, 1048577 gives 2.
    return qint64((bytes + (1u << 20) - 1) >> 20);
}

// Removes a file, a link or a folder with its contents, never what a link
// points to.
void borra(const QString &ruta)
{
    // QFileInfo follows links for isFile and isDir, so isSymLink is tested first; a link to a
    // folder is removed itself, not recursed into.
    const QFileInfo info(ruta);
    if (info.isSymLink() || info.isFile())
        QFile::remove(ruta);
    else if (info.isDir())
        QDir(ruta).removeRecursively();
}

struct Pendiente {
    zip_uint64_t indice;
    QString nombre;   // as in the archive
    QString relativa; // below the company folder
    quint64 tamano;
    bool carpeta;
};

// The company's entries to write, checked against the limits before any
// byte is written.
QList<Pendiente> pendientes(zip_t *z, const QString &rfc, const QString &carpeta,
                            const RestauraRespaldo::Limites &limites)
{
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // The entry count is checked before any name is read, so an archive with too many entries is
    // refused at once.
    if (n > limites.maxEntradas)
        throw TError(ERR_RESPALDO_ENTRADAS.arg(n).arg(limites.maxEntradas));
    const QString raiz = kPrefijo + rfc + QLatin1Char('/');
    QList<Pendiente> lista;
    quint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const zip_uint64_t indice = zip_uint64_t(i);
        const QString nombre = nombreDe(z, indice);
        if (!nombre.startsWith(raiz))
            continue; // not part of this company
        if (!esRutaSegura(nombre) || esEnlace(z, indice)) {
            Log(QStringLiteral("Respaldo: entrada omitida ") + nombre, 3, Sistema::exePath);
            continue;
        }
        const QString relativa = nombre.mid(raiz.size());
        if (relativa.isEmpty())
            continue; // the company folder itself
        const bool esCarpeta = nombre.endsWith(QLatin1Char('/'));
        zip_stat_t st;
        zip_stat_init(&st);
        // A file without a declared size is refused: that size bounds what copiaAcotada writes and
        // what the space check adds up.
        if (!esCarpeta && (zip_stat_index(z, indice, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)))
            throw TError(ERR_RESPALDO_DANADO.arg(nombre));
        const quint64 tamano = esCarpeta ? 0 : quint64(st.size);
        // Saturating sum: an overflow pins the total at the largest quint64, which then fails the
        // space check instead of wrapping to a small number.
        total = tamano > std::numeric_limits<quint64>::max() - total ? std::numeric_limits<quint64>::max()
                                                                     : total + tamano;
        lista.append({indice, nombre, relativa, tamano, esCarpeta});
    }
    // A non-negative Limites::espacioLibre replaces the measured free space of the destination
    // folder.
    const qint64 libre = limites.espacioLibre >= 0 ? limites.espacioLibre : QStorageInfo(carpeta).bytesAvailable();
    // Example: 100 MiB of entries need 116 MiB with the 16 MiB margin, and the message shows 116
    // against the free mebibytes rounded down.
    const quint64 necesario = total > std::numeric_limits<quint64>::max() - quint64(RestauraRespaldo::kMargenEspacio)
                                  ? std::numeric_limits<quint64>::max()
                                  : total + quint64(RestauraRespaldo::kMargenEspacio);
    // An unknown free space (negative) does not stop the restore.
    if (libre >= 0 && necesario > quint64(libre))
        throw TError(ERR_RESPALDO_ESPACIO.arg(megas(necesario)).arg(libre >> 20));
    return lista;
}

void extraeEntrada(zip_t *z, const Pendiente &p, const QByteArray &clave, const QString &carpeta)
{
    const QString ruta = carpeta + QLatin1Char('/') + p.relativa;
    if (p.carpeta) {
        if (!ZipSeguro::creaCarpetas(carpeta, p.relativa, kSoloDueno))
            throw TError(ERR_RESPALDO_ESCRITURA.arg(ruta));
        return;
    }
    // Parent folders come first: section(0, -2) drops the last component, so "data/a/b.db" gives
    // "data/a" and "b.db" gives an empty path.
    if (!ZipSeguro::creaCarpetas(carpeta, p.relativa.section(QLatin1Char('/'), 0, -2), kSoloDueno))
        throw TError(ERR_RESPALDO_ESCRITURA.arg(ruta));
    zip_error_clear(z);
    const Entrada entrada(zip_fopen_index_encrypted(z, p.indice, 0, clave.constData()));
    if (!entrada) {
        const int codigo = zip_error_code_zip(zip_get_error(z));
        Log(QStringLiteral("Respaldo: no se pudo abrir ") + p.nombre + QStringLiteral(": ")
                + QString::fromUtf8(zip_error_strerror(zip_get_error(z))),
            3, Sistema::exePath);
        // A wrong or missing password gets its own message; any other open failure counts as a
        // damaged archive.
        if (codigo == ZIP_ER_WRONGPASSWD || codigo == ZIP_ER_NOPASSWD)
            throw TError(ERR_RESPALDO_CONTRASENA);
        throw TError(ERR_RESPALDO_DANADO.arg(p.nombre));
    }
    QSaveFile salida(ruta);
    if (!salida.open(QIODevice::WriteOnly) || !salida.setPermissions(kArchivoDueno))
        throw TError(ERR_RESPALDO_ESCRITURA.arg(ruta));
    // Without commit the temporary file is discarded.
    if (!copiaAcotada(entrada.get(), p.tamano, salida)) {
        Log(QStringLiteral("Respaldo: no se pudo extraer ") + p.nombre, 3, Sistema::exePath);
        // With no device error the copy failed on the archive side, so the entry is reported as
        // damaged; otherwise the write is.
        throw TError(salida.error() == QFileDevice::NoError ? ERR_RESPALDO_DANADO.arg(p.nombre)
                                                            : ERR_RESPALDO_ESCRITURA.arg(ruta));
    }
    if (!salida.commit())
        throw TError(ERR_RESPALDO_ESCRITURA.arg(ruta));
}

// The company database is there and the embedded engine opens it (an older
// on-disk format, or no database at all, is found out here, not at login).
void compruebaBase(const QString &carpeta)
{
    const QString base = carpeta + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
    const QFileInfo info(base);
    if (!info.isFile() || info.isSymLink())
        throw TError(ERR_RESPALDO_SIN_BASE.arg(DB_SISTEMA_NOMBRE));
    // The connection is opened only to test the file; its state and error are read before closing,
    // and it is closed either way.
    const auto conexion = conexionEmbebida(base);
    const bool abre = conexion->abierta();
    const QString detalle = conexion->ultimoError();
    conexion->cierra();
    if (!abre) {
        Log(QStringLiteral("Respaldo: el motor no abre la base de datos: ") + detalle, 3, Sistema::exePath);
        throw TError(ERR_RESPALDO_FORMATO);
    }
}

// Renames the folder, never over an existing one (rename(2) would replace an
// empty folder).
bool mueveSinReemplazar(const QString &origen, const QString &destino)
{
    const QByteArray de = QFile::encodeName(origen);
    const QByteArray a = QFile::encodeName(destino);
    // RENAME_NOREPLACE makes the kernel fail with EEXIST instead of replacing an existing
    // destination, in one atomic step.
    if (::renameat2(AT_FDCWD, de.constData(), AT_FDCWD, a.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: the existence check before the rename.
    if (errno == EINVAL && !QFileInfo::exists(destino) && !QFileInfo(destino).isSymLink())
        return ::rename(de.constData(), a.constData()) == 0;
    return false;
}

} // namespace

namespace RestauraRespaldo {

QString rfcDeRespaldo(const QString &archivo)
{
    const Zip z = abre(archivo);
    if (!z)
        return {};
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString nombre = nombreDe(z.get(), zip_uint64_t(i));
        // Folder entries and names outside db/ are passed over; the first file entry below db/
        // decides.
        if (nombre.endsWith(QLatin1Char('/')) || !nombre.startsWith(kPrefijo))
            continue;
        const qsizetype fin = nombre.indexOf(QLatin1Char('/'), kPrefijo.size());
        // Example: "db/ABC123/base.db" gives "ABC123"; with no second slash the rest of the name
        // is taken, which esRfcValido then judges.
        const QString rfc = nombre.mid(kPrefijo.size(), fin < 0 ? -1 : fin - kPrefijo.size());
        return esRutaSegura(rfc) && esRfcValido(rfc) ? rfc : QString();
    }
    return {};
}

void extrae(const QString &archivo, const QString &rfc, const QString &password, const QString &carpeta,
            const Limites &limites)
{
    if (!esRfcValido(rfc) || !esRutaSegura(rfc))
        throw TError(ERR_RESPALDO_NO_VALIDO);
    const Zip z = abre(archivo);
    if (!z)
        throw TError(ERR_RESPALDO_ABRIR);
    const QByteArray clave = password.toUtf8();
    // pendientes runs all its checks before the first entry is extracted; a later extraction
    // failure leaves earlier entries written.
    for (const Pendiente &p : pendientes(z.get(), rfc, carpeta, limites))
        extraeEntrada(z.get(), p, clave, carpeta);
}

void restaura(const QString &archivo, const QString &rfc, const QString &password,
              const TParametrosConexion &parametros, TFicheralLocalFrm &registro, const Limites &limites)
{
    // The RFC names folders below: only the published form, nothing around it.
    if (!esRfcValido(rfc) || !esRutaSegura(rfc))
        throw TError(ERR_RESPALDO_NO_VALIDO);
    // Any registry row for the RFC, in any state, refuses the restore.
    if (!registro.getEmpresaDetalle(rfc).isEmpty())
        throw TError(ERR_RESPALDO_EXISTE);
    const QString db = Sistema::exePath + DB_PATH;
    const QString destino = db + QLatin1Char('/') + rfc;
    // exists() follows links, so a dangling link at destino is checked separately.
    if (QFileInfo::exists(destino) || QFileInfo(destino).isSymLink())
        throw TError(ERR_RESPALDO_CARPETA.arg(destino));
    if (!QFileInfo(db).isDir() && !QDir().mkdir(db, kSoloDueno))
        throw TError(ERR_RESPALDO_ESCRITURA.arg(db));

    // Everything is extracted and checked out of sight, inside db/ so that
    // the move into place is a rename on the same file system.
    const QString temporal = db + QStringLiteral("/.respaldo-%1-%2").arg(rfc).arg(QCoreApplication::applicationPid());
    borra(temporal); // left by an interrupted restore of a process with the same id
    if (!QDir().mkdir(temporal, kSoloDueno))
        throw TError(ERR_RESPALDO_ESCRITURA.arg(temporal));
    // Removes the temporary folder when restaura leaves by an exception before the move; an empty
    // ruta disarms it.
    struct Limpia {
        QString ruta;
        ~Limpia()
        {
            if (!ruta.isEmpty())
                borra(ruta);
        }
    } limpiaTemporal{temporal};

    // Extraction, then the database check, then the move: a company folder appears only once its
    // database has been opened.
    extrae(archivo, rfc, password, temporal, limites);
    compruebaBase(temporal);
    if (!mueveSinReemplazar(temporal, destino)) {
        Log(QStringLiteral("Respaldo: no se pudo mover ") + temporal + QStringLiteral(" a ") + destino, 3,
            Sistema::exePath);
        throw TError(QFileInfo::exists(destino) ? ERR_RESPALDO_CARPETA.arg(destino)
                                                : ERR_RESPALDO_ESCRITURA.arg(destino));
    }
    limpiaTemporal.ruta.clear();

    try {
        CreaEmpresa::saveNuevoLocal(QString(), rfc, rfc, parametros, registro);
    } catch (...) {
        // A failed registration takes the moved folder away again, so neither folder nor registry
        // row remains.
        borra(destino);
        throw;
    }
}

} // namespace RestauraRespaldo
