#pragma once
#include <QFileDevice>
#include <QString>
#include <QtGlobal>
#include <optional>

class QIODevice;
struct zip;
struct zip_file;

// Checks shared by everything that extracts ZIP archives from outside: an
// entry's name never decides a path by itself.
namespace ZipSeguro {

// A relative path made of plain names only: no absolute path, no "..", no
// ".", no backslash or drive colon, no control characters (a trailing line
// break must not reach a file name).
bool esRutaSegura(const QString &nombre);

// The entry is a symbolic link (Unix attributes).
bool esEnlace(zip *z, quint64 indice);

// The entry's Unix permission bits; 0 when the archive does not hold them.
quint32 modoUnix(zip *z, quint64 indice);

// The entry's name as stored (UTF-8); empty when it cannot be read.
QString nombreEntrada(zip *z, quint64 indice);

// Makes the folders of `relativa` below `base`, each new one with `permisos`
// (the process's default when none), never through a link or over a file.
bool creaCarpetas(const QString &base, const QString &relativa,
                  std::optional<QFileDevice::Permissions> permisos = std::nullopt);

// Copies the entry's bytes, no more than it declares. Reading goes on to the
// end of the stream so that libzip checks the entry's CRC or MAC.
bool copiaAcotada(zip_file *entrada, quint64 declarado, QIODevice &salida);

} // namespace ZipSeguro
