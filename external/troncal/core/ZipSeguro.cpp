#include "ZipSeguro.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>

#include <zip.h>

namespace ZipSeguro {

bool esRutaSegura(const QString &nombre)
{
    if (nombre.isEmpty() || nombre.startsWith(QLatin1Char('/')) || nombre.contains(QLatin1Char('\\'))
        || nombre.contains(QLatin1Char(':')))
        return false;
    for (const QChar c : nombre)
        if (c.category() == QChar::Other_Control)
            return false;
    const QStringList partes = nombre.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < partes.size(); ++i) {
        const QString &p = partes.at(i);
        if (p == QLatin1String("..") || p == QLatin1String(".") || (p.isEmpty() && i != partes.size() - 1))
            return false;
    }
    return true;
}

namespace {
bool atributosUnix(zip_t *z, zip_uint64_t i, zip_uint32_t &modo)
{
    zip_uint8_t so = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &so, &atributos) != 0 || so != ZIP_OPSYS_UNIX)
        return false;
    modo = atributos >> 16;
    return true;
}
} // namespace

bool esEnlace(zip *z, quint64 indice)
{
    zip_uint32_t modo = 0;
    return atributosUnix(z, indice, modo) && (modo & 0170000) == 0120000;
}

quint32 modoUnix(zip *z, quint64 indice)
{
    zip_uint32_t modo = 0;
    return atributosUnix(z, indice, modo) ? (modo & 07777) : 0;
}

QString nombreEntrada(zip *z, quint64 indice)
{
    const char *bruto = zip_get_name(z, indice, 0);
    return bruto ? QString::fromUtf8(bruto) : QString();
}

bool copiaAcotada(zip_file *entrada, quint64 declarado, QIODevice &salida)
{
    char buffer[1 << 16];
    quint64 copiado = 0;
    for (;;) {
        // One byte more than what is left shows an entry longer than declared.
        const quint64 pide = qMin<quint64>(sizeof buffer, declarado - copiado + 1);
        const zip_int64_t leido = zip_fread(entrada, buffer, pide);
        if (leido < 0 || quint64(leido) > declarado - copiado)
            return false;
        if (leido == 0)
            return copiado == declarado;
        if (salida.write(buffer, leido) != leido)
            return false;
        copiado += quint64(leido);
    }
}

bool creaCarpetas(const QString &base, const QString &relativa, std::optional<QFileDevice::Permissions> permisos)
{
    QString ruta = base;
    for (const QString &parte : relativa.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        ruta += QLatin1Char('/') + parte;
        const QFileInfo info(ruta);
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            return false;
        if (!info.exists() && !(permisos ? QDir().mkdir(ruta, *permisos) : QDir().mkdir(ruta)))
            return false;
    }
    return true;
}

} // namespace ZipSeguro
