#include "Log.h"

#include "Privado.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace {
QMutex &candado()
{
    static QMutex m;
    return m;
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
    QFile f(archivoLog(folder));
    const bool nuevo = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    if (nuevo)
        f.setPermissions(Privado::kArchivo);
    const QString linea = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                          + QStringLiteral(" [") + QString::number(level) + QStringLiteral("] ")
                          + QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n');
    f.write(linea.toUtf8());
}
