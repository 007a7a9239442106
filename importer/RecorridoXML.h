#pragma once
#include <QString>
#include <QStringList>

// The one rule by which the file count and the import walk a folder tree, so
// that the counted total equals the number of files the import takes.
namespace RecorridoXML {

// Files of `carpeta` (ending in "/") that are taken: names matching "*.xml"
// in any case, plain regular files (never a symbolic link), in the order the
// file system lists them. Full paths.
QStringList archivos(const QString &carpeta);

// Subfolders that are entered: real directories, never symbolic links, in
// the order the file system lists them. Full paths ending in "/".
QStringList subcarpetas(const QString &carpeta);

// `carpeta` with a trailing "/".
QString conDelimitador(const QString &carpeta);

} // namespace RecorridoXML
