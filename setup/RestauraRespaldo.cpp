#include "RestauraRespaldo.h"

#include "Log.h"
#include "Validaciones.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <memory>

namespace {

struct CierraZip {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, CierraZip>;

Zip abre(const QString &archivo)
{
    int error = 0;
    return Zip(zip_open(QFile::encodeName(archivo).constData(), ZIP_RDONLY, &error));
}

const QString kPrefijo = QStringLiteral("db/");

// A relative path made of plain names only.
bool esRutaSegura(const QString &nombre)
{
    if (nombre.isEmpty() || nombre.startsWith(QLatin1Char('/')) || nombre.contains(QLatin1Char('\\'))
        || nombre.contains(QLatin1Char(':')))
        return false;
    const QStringList partes = nombre.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < partes.size(); ++i) {
        const QString &p = partes.at(i);
        if (p == QLatin1String("..") || p == QLatin1String(".") || (p.isEmpty() && i != partes.size() - 1))
            return false;
    }
    return true;
}

bool esEnlace(zip_t *z, zip_uint64_t i)
{
    zip_uint8_t so = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &so, &atributos) != 0 || so != ZIP_OPSYS_UNIX)
        return false;
    return ((atributos >> 16) & 0170000) == 0120000;
}

} // namespace

namespace RestauraRespaldo {

QString rfcDeRespaldo(const QString &archivo)
{
    const Zip z = abre(archivo);
    if (!z)
        return {};
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *bruto = zip_get_name(z.get(), zip_uint64_t(i), 0);
        if (!bruto)
            continue;
        const QString nombre = QString::fromUtf8(bruto);
        if (nombre.endsWith(QLatin1Char('/')) || !nombre.startsWith(kPrefijo))
            continue;
        const qsizetype fin = nombre.indexOf(QLatin1Char('/'), kPrefijo.size());
        const QString rfc = nombre.mid(kPrefijo.size(), fin < 0 ? -1 : fin - kPrefijo.size());
        return esRfcValido(rfc) ? rfc : QString();
    }
    return {};
}

bool extrae(const QString &archivo, const QString &carpetaPrograma, const QString &rfc, const QString &password)
{
    if (!esRfcValido(rfc))
        return false;
    const Zip z = abre(archivo);
    if (!z)
        return false;
    const QDir destino(carpetaPrograma);
    const QString raiz = kPrefijo + rfc + QLatin1Char('/');
    const QByteArray clave = password.toUtf8();
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const zip_uint64_t indice = zip_uint64_t(i);
        const char *bruto = zip_get_name(z.get(), indice, 0);
        const QString nombre = bruto ? QString::fromUtf8(bruto) : QString();
        if (!nombre.startsWith(raiz))
            continue; // not part of this company
        if (!esRutaSegura(nombre) || esEnlace(z.get(), indice)) {
            Log(QStringLiteral("Respaldo: entrada omitida ") + nombre, 3, carpetaPrograma);
            continue;
        }
        const QString ruta = destino.filePath(nombre);
        if (nombre.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(ruta);
            continue;
        }
        QDir().mkpath(QFileInfo(ruta).path());
        zip_file_t *f = zip_fopen_index_encrypted(z.get(), indice, 0, clave.constData());
        if (!f) {
            Log(QStringLiteral("Respaldo: no se pudo abrir ") + nombre, 3, carpetaPrograma);
            return false;
        }
        QSaveFile salida(ruta);
        bool ok = salida.open(QIODevice::WriteOnly);
        char buffer[1 << 16];
        for (zip_int64_t leido; ok && (leido = zip_fread(f, buffer, sizeof buffer)) != 0;)
            ok = leido > 0 && salida.write(buffer, leido) == leido;
        zip_fclose(f);
        if (!ok || !salida.commit()) {
            Log(QStringLiteral("Respaldo: no se pudo extraer ") + nombre, 3, carpetaPrograma);
            return false;
        }
    }
    return true;
}

} // namespace RestauraRespaldo
