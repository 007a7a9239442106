#include "ExtraeActualizacion.h"

#include "Constantes.h"
#include "FirmaActualizacion.h"
#include "Log.h"
#include "Privado.h"
#include "Settings.h"
#include "ZipSeguro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStorageInfo>

#include <zip.h>

#include <memory>
#include <unistd.h>

using namespace Constantes;

namespace {

using ExtraeActualizacion::ERechazada;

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

constexpr quint64 kMiB = 1 << 20;

QString enMiB(quint64 bytes, bool haciaArriba = false)
{
    return QString::number((bytes + (haciaArriba ? kMiB - 1 : 0)) / kMiB);
}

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

// Every entry, checked from the archive's directory before anything is written.
QList<Pendiente> pendientes(zip_t *z, const ExtraeActualizacion::Opciones &o)
{
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0 || n > o.maxEntradas)
        throw ERechazada(ERR_ACTUALIZA_ARCHIVO);
    QList<Pendiente> lista;
    QSet<QString> nombres;
    QSet<QString> archivos;
    quint64 total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const zip_uint64_t indice = zip_uint64_t(i);
        const QString nombre = ZipSeguro::nombreEntrada(z, indice);
        if (!ZipSeguro::esRutaSegura(nombre) || ZipSeguro::esEnlace(z, indice))
            throw ERechazada(ERR_ACTUALIZA_ENTRADA.arg(nombre));
        const bool esCarpeta = nombre.endsWith(QLatin1Char('/'));
        const QString relativa = esCarpeta ? nombre.chopped(1) : nombre;
        if (nombres.contains(relativa))
            throw ERechazada(ERR_ACTUALIZA_REPETIDA.arg(relativa));
        nombres.insert(relativa);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, indice, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw ERechazada(ERR_ACTUALIZA_DANADO.arg(nombre));
        if (esCarpeta) {
            // A folder carries no bytes: there is nothing of it to encrypt.
            if (st.size != 0 || ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size != 0))
                throw ERechazada(ERR_ACTUALIZA_DANADO.arg(nombre));
        } else {
            // Every file was encrypted with the update password by whoever
            // made the archive; one that was not did not come from there.
            if (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE)
                throw ERechazada(ERR_ACTUALIZA_SIN_CIFRAR.arg(nombre));
            if (st.size > o.tamanoMaximo)
                throw ERechazada(ERR_ACTUALIZA_TAMANO.arg(nombre, enMiB(o.tamanoMaximo)));
            total += st.size;
            if (total > o.tamanoMaximo)
                throw ERechazada(ERR_ACTUALIZA_TAMANO_TOTAL.arg(enMiB(o.tamanoMaximo)));
            archivos.insert(relativa);
        }
        lista.append({indice, relativa, esCarpeta ? 0 : quint64(st.size), esCarpeta,
                      permisosDe(ZipSeguro::modoUnix(z, indice))});
    }
    // A file of the archive where another entry needs a folder.
    for (const Pendiente &p : std::as_const(lista))
        for (QString c = carpetaDe(p.nombre); !c.isEmpty(); c = carpetaDe(c))
            if (archivos.contains(c))
                throw ERechazada(ERR_ACTUALIZA_DANADO.arg(p.nombre));
    return lista;
}

// Unpacks one entry below `temporal`. The bytes read are held to the size
// the directory declared (already checked against the maximum), whatever the
// compressed stream would give: the directory alone is never trusted.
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
            throw ERechazada(ERR_ACTUALIZA_CONTRASENA);
        throw ERechazada(ERR_ACTUALIZA_DANADO.arg(p.nombre));
    }
    QFile salida(ruta);
    if (QFileInfo(ruta).isSymLink() || !salida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(ruta));
    if (!ZipSeguro::copiaAcotada(entrada.get(), p.tamano, salida)) {
        if (salida.error() != QFileDevice::NoError)
            throw TError(ERR_ACTUALIZA_ESCRITURA.arg(ruta));
        // A traditional-encryption key that passes its one-byte check shows
        // itself wrong only through the CRC.
        const int codigo = zip_error_code_zip(zip_file_get_error(entrada.get()));
        throw ERechazada(codigo == ZIP_ER_CRC ? ERR_ACTUALIZA_CONTRASENA : ERR_ACTUALIZA_DANADO.arg(p.nombre));
    }
    // On disk before it replaces anything: a power cut never leaves an empty program file.
    if (!salida.setPermissions(p.permisos) || !salida.flush() || ::fdatasync(salida.handle()) != 0)
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(ruta));
}

// What would stop an entry's move: a file or a link where a folder of its
// path goes, or a real folder where the file goes. Checked for every entry
// before any file is moved.
void compruebaLugar(const Pendiente &p, const QString &programa)
{
    const QString carpeta = p.carpeta ? p.nombre : carpetaDe(p.nombre);
    QString ruta = programa;
    for (const QString &parte : carpeta.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        ruta += QLatin1Char('/') + parte;
        const QFileInfo info(ruta);
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(ruta));
    }
    const QFileInfo destino(programa + QLatin1Char('/') + p.nombre);
    if (!p.carpeta && destino.isDir() && !destino.isSymLink())
        throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino.filePath()));
}

// The signature file beside the archive: exactly a signature's bytes.
QByteArray leeFirma(const QString &archivo)
{
    QFile firma(archivo + QStringLiteral(".sig"));
    if (!firma.open(QIODevice::ReadOnly))
        throw ERechazada(ERR_ACTUALIZA_SIN_FIRMA.arg(QFileInfo(firma).fileName()));
    return firma.read(FirmaActualizacion::kTamanoFirma + 1);
}

} // namespace

namespace ExtraeActualizacion {

Opciones instaladas()
{
    const auto llave = FirmaActualizacion::llaveInstalada();
    if (!llave)
        throw TError(ERR_ACTUALIZA_LLAVE);
    Opciones o;
    o.llave = *llave;
    o.password = TSettings::texto(Ajuste::UpdatePassword);
    o.tamanoMaximo = quint64(qMax(1, TSettings::entero(Ajuste::ActualizacionTamanoMaximoMiB))) * kMiB;
    return o;
}

Reemplazo::Resultado recupera(const QString &carpetaPrograma)
{
    const TCandadoPrograma candado(carpetaPrograma);
    return Reemplazo::recupera(candado);
}

void extrae(const TCandadoPrograma &candado, const QString &archivo, const Opciones &o)
{
    if (!candado.tomado())
        throw TError(ERR_ACTUALIZA_EN_USO);
    const QString programa = candado.carpeta();
    try {
        const QByteArray firma = leeFirma(archivo);
        QFile datos(archivo);
        if (!datos.open(QIODevice::ReadOnly))
            throw TError(ERR_ACTUALIZA_ARCHIVO);
        const qint64 tamano = datos.size();
        if (quint64(tamano) > o.tamanoMaximo)
            throw ERechazada(ERR_ACTUALIZA_TAMANO_TOTAL.arg(enMiB(o.tamanoMaximo)));
        // Mapped, not read: the signature covers the whole archive in one
        // call, and libzip then reads the very bytes that were checked.
        uchar *mapa = tamano > 0 ? datos.map(0, tamano) : nullptr;
        if (!FirmaActualizacion::verifica(mapa, tamano, firma, o.llave))
            throw ERechazada(ERR_ACTUALIZA_FIRMA);

        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *fuente = zip_source_buffer_create(mapa, zip_uint64_t(tamano), 0, &error);
        zip_t *abierto = fuente ? zip_open_from_source(fuente, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
        zip_error_fini(&error);
        if (!abierto) {
            zip_source_free(fuente);
            throw ERechazada(ERR_ACTUALIZA_ARCHIVO);
        }
        const std::unique_ptr<zip_t, CierraZip> z(abierto);
        const QByteArray clave = o.password.toUtf8();
        if (zip_set_default_password(z.get(), clave.constData()) != 0)
            throw ERechazada(ERR_ACTUALIZA_ARCHIVO);
        const QList<Pendiente> lista = pendientes(z.get(), o);

        const Reemplazo::Resultado previo = Reemplazo::recupera(candado);
        if (!previo.completo)
            throw TError(previo.mensaje);

        // Unpacked and checked out of sight, on the program's file system so
        // that each file moves into place with a rename.
        const QString update = programa + QLatin1Char('/') + UPDATE_PATH;
        const QString temporal = Reemplazo::carpetaExtraccion(candado);
        if (!Privado::creaCarpeta(update) || !Privado::creaCarpeta(temporal))
            throw TError(ERR_ACTUALIZA_ESCRITURA.arg(temporal));
        struct Limpia {
            QString ruta;
            ~Limpia() { QDir(ruta).removeRecursively(); }
        } limpia{temporal};
        quint64 total = 0;
        for (const Pendiente &p : lista)
            total += p.tamano;
        const QStorageInfo disco(temporal);
        if (disco.isValid() && quint64(qMax<qint64>(0, disco.bytesAvailable())) < total)
            throw TError(ERR_ACTUALIZA_ESPACIO.arg(update, enMiB(total, true), enMiB(quint64(disco.bytesAvailable()))));

        for (const Pendiente &p : lista)
            desempaca(z.get(), p, temporal);
        for (const Pendiente &p : lista)
            compruebaLugar(p, programa);
        QList<Reemplazo::Entrada> entradas;
        for (const Pendiente &p : lista)
            entradas.append({p.nombre, p.carpeta});
        Reemplazo::coloca(candado, temporal, entradas);
    } catch (const TError &e) {
        Log(QStringLiteral("Actualización: ") + e.mensaje(), 3, programa + QLatin1Char('/'));
        throw;
    }
}

} // namespace ExtraeActualizacion
