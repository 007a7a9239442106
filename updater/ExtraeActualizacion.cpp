#include "ExtraeActualizacion.h"

#include "Constantes.h"
#include "Errores.h"
#include "Log.h"
#include "ZipSeguro.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <zip.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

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

// Below Update/, followed by the process id: the files an update replaced,
// kept until it is whole, and the same once it is whole, being removed.
const QString kPrefijoRespaldo = QStringLiteral(".respaldo-");
const QString kPrefijoDescarte = QStringLiteral(".descarte-");

bool mueve(const QString &origen, const QString &destino)
{
    return std::rename(QFile::encodeName(origen).constData(), QFile::encodeName(destino).constData()) == 0;
}

// The files replaced so far, kept below Update/ until the last one is in
// place: a failure puts every one of them back. A process killed meanwhile
// leaves them there, and the next extraction (or the Updater's start) puts
// them back first.
class TReemplazo
{
public:
    TReemplazo(const QString &programa, const QString &respaldo) : m_programa(programa), m_respaldo(respaldo) {}
    ~TReemplazo()
    {
        if (!m_hecho)
            deshaz();
    }

    void coloca(const Pendiente &p, const QString &temporal)
    {
        const QString destino = m_programa + QLatin1Char('/') + p.nombre;
        if (!ZipSeguro::creaCarpetas(m_programa, p.carpeta ? p.nombre : carpetaDe(p.nombre)))
            throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
        if (p.carpeta)
            return;
        if (ExtraeActualizacion::antesDeColocar)
            ExtraeActualizacion::antesDeColocar(p.nombre);
        Paso paso{p.nombre, false};
        if (QFileInfo(destino).exists() || QFileInfo(destino).isSymLink()) {
            if ((!QFileInfo(m_respaldo).isDir() && !QDir().mkdir(m_respaldo))
                || !ZipSeguro::creaCarpetas(m_respaldo, carpetaDe(p.nombre))
                || !mueve(destino, m_respaldo + QLatin1Char('/') + p.nombre))
                throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
            paso.habia = true;
        }
        m_pasos.append(paso);
        // rename(2) puts the file (never what a link points to) in one step.
        if (!mueve(temporal + QLatin1Char('/') + p.nombre, destino))
            throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
    }

    void termina()
    {
        m_hecho = true;
        if (!QFileInfo(m_respaldo).isDir())
            return;
        // Renamed away first, in one step: a kill while the old files are
        // being removed must not leave some of them to be put back over the
        // new ones at the next start.
        const QFileInfo respaldo(m_respaldo);
        const QString descarte = respaldo.path() + QLatin1Char('/')
                                 + respaldo.fileName().replace(kPrefijoRespaldo, kPrefijoDescarte);
        QDir(mueve(m_respaldo, descarte) ? descarte : m_respaldo).removeRecursively();
    }

    // Puts back what a replacement cut short left below `respaldo`.
    static void restaura(const QString &programa, const QString &respaldo)
    {
        QDirIterator it(respaldo, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString guardado = it.next();
            const QString relativa = QDir(respaldo).relativeFilePath(guardado);
            if (!ZipSeguro::esRutaSegura(relativa) || !ZipSeguro::creaCarpetas(programa, carpetaDe(relativa))
                || !mueve(guardado, programa + QLatin1Char('/') + relativa))
                Log(QStringLiteral("Actualización: no se pudo restaurar ") + relativa, 3, programa + QLatin1Char('/'));
        }
        QDir(respaldo).removeRecursively();
    }

private:
    struct Paso {
        QString nombre;
        bool habia; // an earlier file was moved aside
    };

    void deshaz()
    {
        for (auto i = m_pasos.size() - 1; i >= 0; --i) {
            const Paso &paso = m_pasos.at(i);
            const QString destino = m_programa + QLatin1Char('/') + paso.nombre;
            if (paso.habia)
                mueve(m_respaldo + QLatin1Char('/') + paso.nombre, destino);
            else
                QFile::remove(destino);
        }
        QDir(m_respaldo).removeRecursively();
    }

    QString m_programa;
    QString m_respaldo;
    QList<Paso> m_pasos;
    bool m_hecho = false;
};

} // namespace

namespace ExtraeActualizacion {

std::function<void(const QString &nombre)> antesDeColocar;

void recupera(const QString &carpetaPrograma)
{
    const QString programa = QDir::cleanPath(QFileInfo(carpetaPrograma).absoluteFilePath());
    const QDir update(programa + QLatin1Char('/') + UPDATE_PATH);
    if (!update.exists())
        return;
    // Only what a process that no longer runs left behind.
    const auto abandonadas = [&](const QString &prefijo) {
        QStringList r;
        for (const QString &nombre :
             update.entryList({prefijo + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            bool numero = false;
            const pid_t pid = pid_t(nombre.mid(prefijo.size()).toInt(&numero));
            if (!numero || pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH))
                r << update.filePath(nombre);
        }
        return r;
    };
    for (const QString &respaldo : abandonadas(kPrefijoRespaldo)) {
        Log(QStringLiteral("Actualización: se restauran los archivos de una actualización interrumpida"), 3,
            programa + QLatin1Char('/'));
        TReemplazo::restaura(programa, respaldo);
    }
    for (const QString &prefijo : {QStringLiteral(".extraccion-"), kPrefijoDescarte})
        for (const QString &sobrante : abandonadas(prefijo))
            QDir(sobrante).removeRecursively();
}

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
    recupera(programa);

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
    try {
        for (const Pendiente &p : lista)
            compruebaLugar(p, programa);
        // All of it or, after a failure, the program as it was.
        TReemplazo reemplazo(programa, update + QLatin1Char('/') + kPrefijoRespaldo
                                           + QString::number(QCoreApplication::applicationPid()));
        for (const Pendiente &p : lista)
            reemplazo.coloca(p, temporal);
        reemplazo.termina();
    } catch (const TError &e) {
        Log(QStringLiteral("Actualización: ") + e.mensaje(), 3, programa + QLatin1Char('/'));
        throw;
    }
}

} // namespace ExtraeActualizacion
