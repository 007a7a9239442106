#include "ExtraeActualizacion.h"

#include "Constantes.h"
#include "Errores.h"
#include "Log.h"
#include "ZipSeguro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <zip.h>

#include <cstdio>
#include <memory>

using namespace Constantes;

namespace {

struct CierraZip {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct CierraEntrada {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

struct Pendiente {
    zip_uint64_t indice;
    QString nombre; // as in the archive, relative to the program folder
    quint64 tamano;
    bool carpeta;
    QFile::Permissions permisos;
};

QFile::Permissions permisosDe(quint32 modo)
{
    // Owner read and write always; execute follows the archive; nobody but
    // the owner writes.
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (modo & 0111)
        p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return p;
}

QString carpetaDe(const QString &relativa)
{
    return relativa.section(QLatin1Char('/'), 0, -2);
}

// Every entry, checked before anything is written.
QList<Pendiente> pendientes(zip_t *z, qint64 maxEntradas)
{
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0 || n > maxEntradas)
        throw TError(ERR_ACTUALIZA_ARCHIVO);
    QList<Pendiente> lista;
    for (zip_int64_t i = 0; i < n; ++i) {
        const zip_uint64_t indice = zip_uint64_t(i);
        const QString nombre = ZipSeguro::nombreEntrada(z, indice);
        if (!ZipSeguro::esRutaSegura(nombre) || ZipSeguro::esEnlace(z, indice))
            throw TError(ERR_ACTUALIZA_ENTRADA.arg(nombre));
        const bool esCarpeta = nombre.endsWith(QLatin1Char('/'));
        zip_stat_t st;
        zip_stat_init(&st);
        if (!esCarpeta && (zip_stat_index(z, indice, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)))
            throw TError(ERR_ACTUALIZA_DANADO.arg(nombre));
        lista.append({indice, esCarpeta ? nombre.chopped(1) : nombre, esCarpeta ? 0 : quint64(st.size), esCarpeta,
                      permisosDe(ZipSeguro::modoUnix(z, indice))});
    }
    return lista;
}

void desempaca(zip_t *z, const Pendiente &p, const QString &temporal)
{
    const QString ruta = temporal + QLatin1Char('/') + p.nombre;
    if (!ZipSeguro::creaCarpetas(temporal, p.carpeta ? p.nombre : carpetaDe(p.nombre)))
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(ruta));
    if (p.carpeta)
        return;
    zip_error_clear(z);
    const std::unique_ptr<zip_file_t, CierraEntrada> entrada(zip_fopen_index(z, p.indice, 0));
    if (!entrada) {
        const int codigo = zip_error_code_zip(zip_get_error(z));
        if (codigo == ZIP_ER_WRONGPASSWD || codigo == ZIP_ER_NOPASSWD)
            throw TError(ERR_ACTUALIZA_CONTRASENA);
        throw TError(ERR_ACTUALIZA_DANADO.arg(p.nombre));
    }
    QFile salida(ruta);
    if (QFileInfo(ruta).isSymLink() || !salida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(ruta));
    if (!ZipSeguro::copiaAcotada(entrada.get(), p.tamano, salida)) {
        if (salida.error() != QFileDevice::NoError)
            throw TError(ERR_ACTUALIZA_ESCRITURA.arg(ruta));
        // A traditional-encryption key that passes its one-byte check shows
        // itself wrong only through the CRC.
        zip_stat_t st;
        zip_stat_init(&st);
        const bool cifrada = zip_stat_index(z, p.indice, 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
                             && st.encryption_method != ZIP_EM_NONE;
        const int codigo = zip_error_code_zip(zip_file_get_error(entrada.get()));
        throw TError(cifrada && codigo == ZIP_ER_CRC ? ERR_ACTUALIZA_CONTRASENA : ERR_ACTUALIZA_DANADO.arg(p.nombre));
    }
    if (!salida.setPermissions(p.permisos) || !salida.flush())
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(ruta));
}

void coloca(const Pendiente &p, const QString &temporal, const QString &programa)
{
    const QString destino = programa + QLatin1Char('/') + p.nombre;
    if (!ZipSeguro::creaCarpetas(programa, p.carpeta ? p.nombre : carpetaDe(p.nombre)))
        throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
    if (p.carpeta)
        return;
    const QFileInfo info(destino);
    if (info.isDir() && !info.isSymLink())
        throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
    // rename(2) replaces the file (or a link, never what it points to) in one step.
    const QString origen = temporal + QLatin1Char('/') + p.nombre;
    if (std::rename(QFile::encodeName(origen).constData(), QFile::encodeName(destino).constData()) != 0)
        throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
}

} // namespace

namespace ExtraeActualizacion {

void extrae(const QString &archivo, const QString &password, const QString &carpetaPrograma, qint64 maxEntradas)
{
    const QString programa = QDir::cleanPath(QFileInfo(carpetaPrograma).absoluteFilePath());
    int error = 0;
    const std::unique_ptr<zip_t, CierraZip> z(
        zip_open(QFile::encodeName(archivo).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!z)
        throw TError(ERR_ACTUALIZA_ARCHIVO);
    const QByteArray clave = password.toUtf8();
    if (zip_set_default_password(z.get(), clave.constData()) != 0)
        throw TError(ERR_ACTUALIZA_ARCHIVO);
    const QList<Pendiente> lista = pendientes(z.get(), maxEntradas);

    // Unpacked and checked out of sight, on the program's file system so
    // that each file moves into place with a rename.
    const QString update = programa + QLatin1Char('/') + UPDATE_PATH;
    if (!ZipSeguro::creaCarpetas(programa, UPDATE_PATH))
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(update));
    const QString temporal = update + QStringLiteral("/.extraccion-%1").arg(QCoreApplication::applicationPid());
    QDir(temporal).removeRecursively();
    if (!QDir().mkdir(temporal))
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(temporal));
    struct Limpia {
        QString ruta;
        ~Limpia() { QDir(ruta).removeRecursively(); }
    } limpia{temporal};

    for (const Pendiente &p : lista)
        desempaca(z.get(), p, temporal);
    for (const Pendiente &p : lista) {
        try {
            coloca(p, temporal, programa);
        } catch (const TError &e) {
            Log(QStringLiteral("Actualización: ") + e.mensaje(), 3, programa + QLatin1Char('/'));
            throw;
        }
    }
}

} // namespace ExtraeActualizacion
