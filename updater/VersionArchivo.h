#pragma once
#include <QString>

// The four-part version embedded in an executable (an ELF note with owner
// "Tabulo" and type 1 holding four 16-bit numbers), as "1.0.0.6". Empty when
// the file cannot be read, is not ELF or has no such note.
QString versionDeArchivo(const QString &ruta);
