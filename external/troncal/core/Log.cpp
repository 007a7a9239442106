#include "Log.h"

#include "Privado.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <sys/stat.h>

namespace {

QMutex &candado()
{
    static QMutex m;
    return m;
}

// The log file last written, kept open between lines: an import writes
// several lines per document. It is opened again when the folder changes or
// the file was removed or replaced since.
struct TArchivoAbierto {
    QString ruta;
    QFile archivo;
    dev_t dispositivo = 0;
    ino_t nodo = 0;

    bool vigente(const QString &otra) const
    {
        if (!archivo.isOpen() || otra != ruta)
            return false;
        struct stat st {};
        return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 && st.st_dev == dispositivo && st.st_ino == nodo;
    }

    bool abre(const QString &otra)
    {
        archivo.close();
        ruta = otra;
        archivo.setFileName(ruta);
        const bool nuevo = !archivo.exists();
        if (!archivo.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return false;
        if (nuevo)
            archivo.setPermissions(Privado::kArchivo);
        struct stat st {};
        if (::fstat(archivo.handle(), &st) != 0) {
            archivo.close();
            return false;
        }
        dispositivo = st.st_dev;
        nodo = st.st_ino;
        return true;
    }
};

TArchivoAbierto &abierto()
{
    static TArchivoAbierto a;
    return a;
}

} // namespace

QString archivoLog(const QString &folder)
{
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(QStringLiteral("Tabulo.log"));
}

void Log(const QString &message, int level, const QString &folder)
{
    // Workers log too: one writer at a time keeps lines whole.
    const QMutexLocker lock(&candado());
    TArchivoAbierto &a = abierto();
    const QString ruta = archivoLog(folder);
    if (!a.vigente(ruta) && !a.abre(ruta))
        return;
    const QString linea = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                          + QStringLiteral(" [") + QString::number(level) + QStringLiteral("] ")
                          + QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n');
    // Whole lines reach the file at once: a reader (or a crash) never sees half of one.
    a.archivo.write(linea.toUtf8());
    a.archivo.flush();
}
