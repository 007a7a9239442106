/*
 * Serves the installation's resources: the update location and list name read from the settings, a
 * fixed system code and update key, the brand's colour table, and pictures read from the embedded
 * ":/resourceskmb/" folder.
 */
#include "ResourcesKmb.h"

#include "Settings.h"

#include <QFile>

#include <iterator>

QString getUpdatePath()
{
    QString ruta = TSettings::texto(Ajuste::ActualizacionDireccion).trimmed();
    // An empty setting stays empty rather than becoming a bare "/"; a value such as "upd" becomes
    // "upd/".
    if (!ruta.isEmpty() && !ruta.endsWith(QLatin1Char('/')))
        ruta += QLatin1Char('/');
    return ruta;
}

QString getUpdateName()
{
    return TSettings::texto(Ajuste::ActualizacionLista).trimmed();
}

QString getSistema()
{
    return QStringLiteral("KMB");
}

QByteArray getUpdatePublicKey()
{
    // tools/firma-actualizacion.sh --genera prints it for a new key pair.
    return QByteArray::fromBase64(QByteArrayLiteral("LewPWeh/NVWFfYJAY4c7W7h6/NcQtyMFBhSsNXAHyVg="));
}

QHash<QString, quint32> getColores()
{
    // The brand's colours, as the resource package holds them.
    static constexpr struct {
        const char *clave;
        quint32 argb;
    } tabla[] = {
        {"Banner", 0xFF1C1C1C},          {"BannerGradiente", 0xFFFFFFFF}, {"TextoBlanco", 0xFFFFFFFF},
        {"TextoSubtitulos", 0xFFFBBE00}, {"Fondo", 0xFFEBEBEB},
    };
    QHash<QString, quint32> colores;
    colores.reserve(int(std::size(tabla)));
    for (const auto &[clave, argb] : tabla)
        colores.insert(QString::fromLatin1(clave), argb);
    return colores;
}

std::unique_ptr<QIODevice> getImage(const QString &nombre)
{
    // Only plain names: the name picks one of the pictures, never a path.
    for (const QChar c : nombre)
        if (!c.isLetterOrNumber())
            return nullptr;
    // The name is upper-cased, so "LogoBanner" and "LOGOBANNER" both open
    // ":/resourceskmb/LOGOBANNER.png".
    auto archivo = std::make_unique<QFile>(QStringLiteral(":/resourceskmb/") + nombre.toUpper()
                                           + QStringLiteral(".png"));
    // An empty name passes the character check and is refused here; a name without a matching file
    // fails to open and also gives null.
    if (nombre.isEmpty() || !archivo->open(QIODevice::ReadOnly))
        return nullptr;
    return archivo;
}
