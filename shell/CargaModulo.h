#pragma once
#include <QString>

// A module that brings the program down while it loads would do it again at
// every login. Before a module is loaded a marker naming its file is left in
// the program folder and taken away once it loaded; a marker found at the
// next start means that loading never finished, and the module is left out
// until its file is replaced.
namespace CargaModulo {

// Whether the loading of module `nombre` (file `ruta`) did not finish last
// time and its file is still the same one.
bool pendiente(const QString &carpetaPrograma, const QString &nombre, const QString &ruta);
// Marks the loading of the module as begun (logged with its name).
void inicia(const QString &carpetaPrograma, const QString &nombre, const QString &ruta);
// Marks it as finished, whatever its outcome.
void termina(const QString &carpetaPrograma, const QString &nombre);

} // namespace CargaModulo
