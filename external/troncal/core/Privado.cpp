/*
 * Makes folders and files owner-only. creaCarpeta recurses up to the first existing ancestor, then
 * creates each missing level with kCarpeta on the way back down.
 */
#include "Privado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Privado {

bool creaCarpeta(const QString &ruta)
{
    const QString absoluta = QDir::cleanPath(QFileInfo(ruta).absoluteFilePath());
    if (QFileInfo(absoluta).isDir())
        return true;
    const QString padre = QFileInfo(absoluta).path();
    if (padre != absoluta && !creaCarpeta(padre))
        return false;
    // Another process may create it meanwhile.
    return QDir().mkdir(absoluta, kCarpeta) || QFileInfo(absoluta).isDir();
}

bool protege(const QString &archivo)
{
    return QFile::setPermissions(archivo, kArchivo);
}

} // namespace Privado
