/*
 * Finds the catalogue database under the program folder and, when it is missing, writes it from a
 * bundled resource into a temporary file named with the process id, then renames that file into
 * place, logging and returning false on failure.
 */
#include "CatalogoCfd.h"

#include "Constantes.h"
#include "Log.h"
#include "Privado.h"
#include "ResourceStream.h"
#include "Utilerias.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Constantes;

namespace CatalogoCfd {

QString ruta(const QString &programa)
{
    return programa + DB_PATH + QStringLiteral("/CFDCAT.DB");
}

bool asegura(const QString &programa)
{
    const QString destino = ruta(programa);
    if (QFileInfo(destino).isFile())
        return true;
    Privado::creaCarpeta(programa + DB_PATH);
    // Written under a temporary name and renamed: a half-written file is never
    // left at its place.
    const QString temporal = destino + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    // Clears a leftover temporary file with the same process id before writing.
    QFile::remove(temporal);
    QString error;
    const auto plantilla = obtenRecurso(RS_CFDCAT, programa);
    bool ok = plantilla && guardaStream(plantilla.get(), temporal);
    if (!ok) {
        error = QStringLiteral("no se pudo escribir ") + temporal;
    } else if (!QFile::rename(temporal, destino)) {
        // Another process may have written it meanwhile.
        ok = QFileInfo(destino).isFile();
        error = QStringLiteral("no se pudo renombrar ") + temporal;
    }
    // Runs in every case; after a successful rename the temporary name no longer exists.
    QFile::remove(temporal);
    if (!ok)
        Log(QStringLiteral("No se pudo crear el catálogo CFDCAT.DB: ") + error, 3, programa);
    return ok;
}

} // namespace CatalogoCfd
