#include "ResourceStream.h"

#include "Privado.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

#include <dlfcn.h>

TResourceStream::TResourceStream(const char *datos, qint64 tamano, QObject *parent)
    : QIODevice(parent), m_datos(datos), m_tamano(tamano)
{
    open(QIODevice::ReadOnly);
}

TResourceStream::~TResourceStream()
{
    close();
    if (m_paquete)
        dlclose(m_paquete);
}

void TResourceStream::retienePaquete(const QString &ruta)
{
    // The package is resident (it just served the stream): NOLOAD only adds
    // a reference to it, kept until the stream is freed.
    if (!m_paquete)
        m_paquete = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_NOLOAD);
}

qint64 TResourceStream::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, m_tamano - pos());
    if (n <= 0)
        return 0;
    std::memcpy(data, m_datos + pos(), size_t(n));
    return n;
}

bool guardaStream(QIODevice *stream, const QString &archivo)
{
    if (!stream)
        return false;
    // Written whole under a temporary name and renamed: a kill never leaves a
    // truncated database at its place.
    QSaveFile f(archivo);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(Privado::kArchivo);
    if (auto *rs = qobject_cast<TResourceStream *>(stream)) {
        if (f.write(rs->datos(), rs->size()) != rs->size())
            return false;
    } else {
        stream->seek(0);
        char buffer[1 << 16];
        for (;;) {
            const qint64 n = stream->read(buffer, sizeof buffer);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            if (f.write(buffer, n) != n)
                return false;
        }
    }
    return f.commit() && Privado::protege(archivo);
}
