/*
 * One level of the walk: the files and subfolders directly inside a folder, never following
 * symbolic links. Recursion is left to the callers.
 */
#include "RecorridoXML.h"

#include <QDir>
#include <QFileInfo>

namespace RecorridoXML {

QString conDelimitador(const QString &carpeta)
{
    return carpeta.endsWith(QLatin1Char('/')) ? carpeta : carpeta + QLatin1Char('/');
}

QStringList archivos(const QString &carpeta)
{
    const QString base = conDelimitador(carpeta);
    QStringList r;
    // Name filters of QDir are case-insensitive unless asked otherwise; hidden
    // files count, as "any attributes" does.
    const QDir dir(base);
    const auto entradas = dir.entryInfoList(
        {QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &e : entradas)
        if (e.isFile() && !e.isSymLink())
            r.append(base + e.fileName());
    return r;
}

QStringList subcarpetas(const QString &carpeta)
{
    const QString base = conDelimitador(carpeta);
    QStringList r;
    const QDir dir(base);
    const auto entradas = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                            QDir::Unsorted);
    for (const QFileInfo &e : entradas)
        if (e.isDir() && !e.isSymLink())
            r.append(base + e.fileName() + QLatin1Char('/'));
    return r;
}

} // namespace RecorridoXML
