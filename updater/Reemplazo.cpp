#include "Reemplazo.h"

#include "Constantes.h"
#include "Errores.h"
#include "Log.h"
#include "Privado.h"
#include "ZipSeguro.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Constantes;

namespace Reemplazo {

std::function<void(Paso, const QString &nombre)> alAvanzar;

} // namespace Reemplazo

namespace {

using Reemplazo::Paso;

const QByteArray kCabecera = QByteArrayLiteral("TabuloDiario 1");
// Far above any real journal (a line per file of an archive).
constexpr qint64 kDiarioMaximo = 64 << 20;

// One line of the journal, in the order of the moves.
struct Movimiento {
    char tipo; // 'D' folder made, 'A' file added, 'R' file replaced
    QString nombre;
};

struct Rutas {
    QString programa;
    QString update;
    QString diario;
    QString respaldo;

    explicit Rutas(const TCandadoPrograma &candado)
        : programa(candado.carpeta()), update(programa + QLatin1Char('/') + UPDATE_PATH),
          diario(update + QStringLiteral("/.diario")), respaldo(update + QStringLiteral("/.respaldo"))
    {}
    QString enPrograma(const QString &nombre) const { return programa + QLatin1Char('/') + nombre; }
    QString enRespaldo(const QString &nombre) const { return respaldo + QLatin1Char('/') + nombre; }
};

void avanza(Paso paso, const QString &nombre = QString())
{
    if (Reemplazo::alAvanzar)
        Reemplazo::alAvanzar(paso, nombre);
}

QString carpetaDe(const QString &relativa)
{
    return relativa.section(QLatin1Char('/'), 0, -2);
}

// The path names something, a dangling link included.
bool hay(const QString &ruta)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0;
}

bool esCarpetaReal(const QString &ruta)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// rename(2): the file itself (never what a link points to), in one step.
bool mueve(const QString &origen, const QString &destino)
{
    return std::rename(QFile::encodeName(origen).constData(), QFile::encodeName(destino).constData()) == 0;
}

bool sincronizaCarpeta(const QString &ruta)
{
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool bien = ::fsync(fd) == 0;
    ::close(fd);
    return bien;
}

// The folders whose entries the moves changed, for the sync before a journal goes.
void sincronizaCarpetas(const Rutas &r, const QList<Movimiento> &movimientos)
{
    QSet<QString> carpetas{r.programa};
    for (const Movimiento &m : movimientos)
        carpetas.insert(QFileInfo(r.enPrograma(m.nombre)).path());
    for (const QString &c : std::as_const(carpetas))
        sincronizaCarpeta(c);
}

// Written under another name, synced, and put in place in one step: a
// journal is whole or absent.
bool escribeDiario(const Rutas &r, const QList<Movimiento> &movimientos)
{
    QByteArray texto = kCabecera + '\n';
    for (const Movimiento &m : movimientos)
        texto += m.tipo + QByteArrayLiteral(" ") + m.nombre.toUtf8() + '\n';
    const QString nuevo = r.diario + QStringLiteral(".nuevo");
    QFile archivo(nuevo);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate, Privado::kArchivo)
        || archivo.write(texto) != texto.size() || !archivo.flush() || ::fsync(archivo.handle()) != 0) {
        archivo.close();
        QFile::remove(nuevo);
        return false;
    }
    archivo.close();
    return mueve(nuevo, r.diario) && sincronizaCarpeta(r.update);
}

// The journal's moves; false when it is not one this code wrote whole.
bool leeDiario(const QString &ruta, QList<Movimiento> &movimientos)
{
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly) || archivo.size() > kDiarioMaximo)
        return false;
    const QByteArray texto = archivo.readAll();
    if (!texto.endsWith('\n'))
        return false;
    const QList<QByteArray> lineas = texto.chopped(1).split('\n');
    if (lineas.value(0) != kCabecera)
        return false;
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        const QByteArray &linea = lineas.at(i);
        const QString nombre = QString::fromUtf8(linea.mid(2));
        if (linea.size() < 3 || linea.at(1) != ' ' || (linea.at(0) != 'D' && linea.at(0) != 'A' && linea.at(0) != 'R')
            || !ZipSeguro::esRutaSegura(nombre) || nombre.endsWith(QLatin1Char('/')))
            return false;
        movimientos.append({linea.at(0), nombre});
    }
    return true;
}

// Undoes the moves, last first: what was replaced goes back, what was added
// goes. Each step looks at what is there, so a move the kill came before is
// simply skipped, and running it again after it was cut short is harmless.
// Empty when the folder is as it was; then the journal is removed.
QString deshaz(const Rutas &r, const QList<Movimiento> &movimientos)
{
    QString fallo;
    const auto falla = [&](const QString &ruta) {
        Log(QStringLiteral("Actualización: no se pudo restaurar ") + ruta, 3, r.programa + QLatin1Char('/'));
        if (fallo.isEmpty())
            fallo = ERR_RESTAURA_ARCHIVO.arg(ruta);
    };
    for (auto i = movimientos.size() - 1; i >= 0; --i) {
        const Movimiento &m = movimientos.at(i);
        const QString destino = r.enPrograma(m.nombre);
        if (m.tipo == 'D') {
            // A folder that still holds something (a file that could not go)
            // is already a failure of its own.
            if (esCarpetaReal(destino) && !QDir().rmdir(destino))
                falla(destino);
        } else if (m.tipo == 'A') {
            if (hay(destino) && (esCarpetaReal(destino) || ::unlink(QFile::encodeName(destino).constData()) != 0))
                falla(destino);
        } else if (hay(r.enRespaldo(m.nombre))) {
            if (esCarpetaReal(destino) || !mueve(r.enRespaldo(m.nombre), destino))
                falla(destino);
        }
    }
    sincronizaCarpetas(r, movimientos);
    if (fallo.isEmpty() && (::unlink(QFile::encodeName(r.diario).constData()) != 0 || !sincronizaCarpeta(r.update)))
        fallo = ERR_RESTAURA_REGISTRO.arg(r.diario);
    return fallo;
}

// The kept files of a whole update, one by one.
void borraRespaldo(const Rutas &r)
{
    QDirIterator it(r.respaldo, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        if (QFile::remove(ruta))
            avanza(Paso::Limpiando, QDir(r.respaldo).relativeFilePath(ruta));
    }
    QDir(r.respaldo).removeRecursively();
}

} // namespace

namespace Reemplazo {

QString carpetaExtraccion(const TCandadoPrograma &candado)
{
    return Rutas(candado).update + QStringLiteral("/.extraccion");
}

void coloca(const TCandadoPrograma &candado, const QString &temporal, const QList<Entrada> &entradas)
{
    const Rutas r(candado);
    if (!candado.tomado() || hay(r.diario))
        throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(r.programa));

    // What each entry will do, decided before anything moves.
    QList<Movimiento> movimientos;
    QSet<QString> carpetasNuevas;
    for (const Entrada &e : entradas) {
        QString carpeta;
        for (const QString &parte :
             (e.carpeta ? e.nombre : carpetaDe(e.nombre)).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            carpeta += (carpeta.isEmpty() ? QString() : QStringLiteral("/")) + parte;
            if (!hay(r.enPrograma(carpeta)) && !carpetasNuevas.contains(carpeta)) {
                carpetasNuevas.insert(carpeta);
                movimientos.append({'D', carpeta});
            }
        }
        if (!e.carpeta)
            movimientos.append({hay(r.enPrograma(e.nombre)) ? 'R' : 'A', e.nombre});
    }

    QDir(r.respaldo).removeRecursively();
    if (!Privado::creaCarpeta(r.respaldo) || !escribeDiario(r, movimientos)) {
        QDir(r.respaldo).removeRecursively();
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(r.diario));
    }
    try {
        avanza(Paso::Diario);
        for (const Movimiento &m : std::as_const(movimientos)) {
            const QString destino = r.enPrograma(m.nombre);
            if (m.tipo == 'D') {
                if (!QDir().mkdir(destino))
                    throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
                continue;
            }
            avanza(Paso::AntesDeColocar, m.nombre);
            if (m.tipo == 'R') {
                if (!ZipSeguro::creaCarpetas(r.respaldo, carpetaDe(m.nombre), Privado::kCarpeta)
                    || !mueve(destino, r.enRespaldo(m.nombre)))
                    throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
                avanza(Paso::Apartado, m.nombre);
            }
            if (!mueve(temporal + QLatin1Char('/') + m.nombre, destino))
                throw TError(ERR_ACTUALIZA_INCOMPLETA.arg(destino));
            avanza(Paso::Colocado, m.nombre);
        }
    } catch (const TError &e) {
        const QString fallo = deshaz(r, movimientos);
        if (!fallo.isEmpty())
            throw TError(ERR_ACTUALIZA_A_MEDIAS.arg(fallo));
        QDir(r.respaldo).removeRecursively();
        throw;
    }

    // The new entries on disk before the journal that could undo them goes.
    sincronizaCarpetas(r, movimientos);
    if (::unlink(QFile::encodeName(r.diario).constData()) != 0)
        throw TError(ERR_ACTUALIZA_ESCRITURA.arg(r.diario));
    sincronizaCarpeta(r.update);
    avanza(Paso::Confirmado);
    borraRespaldo(r);
}

Resultado recupera(const TCandadoPrograma &candado)
{
    const Rutas r(candado);
    Resultado resultado;
    if (!candado.tomado() || !esCarpetaReal(r.update))
        return resultado;
    if (hay(r.diario)) {
        QList<Movimiento> movimientos;
        QString fallo;
        if (!leeDiario(r.diario, movimientos))
            fallo = ERR_RESTAURA_REGISTRO.arg(r.diario);
        else
            fallo = deshaz(r, movimientos);
        if (fallo.isEmpty()) {
            Log(QStringLiteral("Actualización: se deshizo una actualización interrumpida; la carpeta del programa "
                               "quedó como antes de ella"),
                1, r.programa + QLatin1Char('/'));
        } else {
            resultado = {false, ERR_ACTUALIZA_A_MEDIAS.arg(fallo)};
            Log(resultado.mensaje, 3, r.programa + QLatin1Char('/'));
        }
    }
    // Leftovers of a cut pass; the kept files only once nothing needs them.
    QFile::remove(r.diario + QStringLiteral(".nuevo"));
    QDir(carpetaExtraccion(candado)).removeRecursively();
    if (resultado.completo)
        QDir(r.respaldo).removeRecursively();
    for (const QString &parcial : QDir(r.update).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
        QFile::remove(r.update + QLatin1Char('/') + parcial);
    return resultado;
}

} // namespace Reemplazo
