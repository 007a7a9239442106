#pragma once
#include <QString>
#include <QStringList>

namespace Busqueda {

// The texts a CONTAINING search tries: as typed, and with its letters beyond
// ASCII in lower and in upper case, since the engine folds the case of ASCII
// only on texts of character set NONE. No duplicates.
QStringList variantes(const QString &texto);

} // namespace Busqueda
