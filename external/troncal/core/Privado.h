#pragma once
// The program's data (company databases, the registry, the log, the settings
// with the recovery secret, copies of documents) is for the account that runs
// it: files 0600, folders 0700, whatever the process's umask.
#include <QFileDevice>
#include <QString>

namespace Privado {

inline constexpr QFileDevice::Permissions kArchivo = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kCarpeta = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ExeOwner;

// Creates the folder and its missing parents, each created one owner-only.
// True when the folder exists afterwards.
bool creaCarpeta(const QString &ruta);
// Makes an existing file owner-only.
bool protege(const QString &archivo);

} // namespace Privado
