#include "CandadoPrograma.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file that no process holds. Its holder takes the flock before it
// writes the file's contents, so a file with contents and a free flock was
// left by a process that has ended. An empty one may be a lock being made
// this instant, not yet under its flock: it is not even tried (a flock of
// ours then would keep its maker from taking its own), unless it is old.
bool abandonado(const QString &ruta)
{
    const QByteArray nativa = QFile::encodeName(ruta);
    const int fd = ::open(nativa.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool dejado = false;
    struct stat abierto {};
    struct stat enRuta {};
    if (::fstat(fd, &abierto) == 0
        && (abierto.st_size > 0 || qAbs(QDateTime::currentSecsSinceEpoch() - qint64(abierto.st_mtime)) > 10)
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(nativa.constData(), &enRuta) == 0
        && abierto.st_dev == enRuta.st_dev && abierto.st_ino == enRuta.st_ino)
        // Still under our flock: nobody else removes or takes it meanwhile.
        dejado = ::unlink(nativa.constData()) == 0;
    ::close(fd);
    return dejado;
}

} // namespace

TCandadoPrograma::TCandadoPrograma(const QString &carpeta)
    : m_carpeta(QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath())),
      m_candado(m_carpeta + QLatin1Char('/') + nombreArchivo())
{
    // No age makes a lock stale: a long import holds it for hours.
    m_candado.setStaleLockTime(0);
    m_tomado = m_candado.tryLock(0);
    if (!m_tomado && m_candado.error() == QLockFile::LockFailedError
        && abandonado(m_carpeta + QLatin1Char('/') + nombreArchivo()))
        m_tomado = m_candado.tryLock(0);
}
