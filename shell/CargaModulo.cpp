#include "CargaModulo.h"

#include "Constantes.h"
#include "Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace CargaModulo {

namespace {

QString marca(const QString &carpetaPrograma, const QString &nombre)
{
    return carpetaPrograma + QStringLiteral(".cargando-") + nombre;
}

// What tells one file of a module from the next: a copied or rebuilt file
// differs in size or time.
QByteArray identidad(const QString &ruta)
{
    const QFileInfo info(ruta);
    return QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

bool pendiente(const QString &carpetaPrograma, const QString &nombre, const QString &ruta)
{
    QFile f(marca(carpetaPrograma, nombre));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    if (f.readAll() == identidad(ruta))
        return true;
    // Replaced since: it gets its chance again.
    f.close();
    f.remove();
    return false;
}

void inicia(const QString &carpetaPrograma, const QString &nombre, const QString &ruta)
{
    Log(Constantes::LOG_CARGANDO_MODULO.arg(nombre), 1, carpetaPrograma);
    QSaveFile f(marca(carpetaPrograma, nombre));
    if (!f.open(QIODevice::WriteOnly) || f.write(identidad(ruta)) < 0 || !f.commit())
        Log(QStringLiteral("No se pudo marcar la carga del módulo %1: %2").arg(nombre, f.errorString()), 3,
            carpetaPrograma);
}

void termina(const QString &carpetaPrograma, const QString &nombre)
{
    QFile::remove(marca(carpetaPrograma, nombre));
}

} // namespace CargaModulo
