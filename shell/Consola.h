#pragma once
// What the headless commands (tabulo-import, tabulo-empresa, tabulo-factura)
// share when they ask for a password.
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineOption;
class QCommandLineParser;

namespace Consola {

// The password from the environment variable or, when it is not set, from
// the first line of standard input (not echoed on a terminal). Nothing when
// standard input ends before a line: an empty line is an empty password, as
// the wizard allows, but a closed input is no answer at all.
std::optional<QString> leePassword(const char *variable);

// An option that looks like a password ("--password", "--contrasena=…"):
// the commands refuse it with the reason and never echo it, since the
// command line shows in the process list and the shell's history.
bool pareceContrasena(const QString &argumento);

// Whether the command line carries something that looks like a password:
// an argument (when the line did not parse) or an option's value ("--nombre
// --password x" gives --nombre the value "--password").
bool contrasenaEnLinea(const QStringList &argumentos, const QCommandLineParser &opciones, bool analizada);

// The program folder of --programa (or the command's own folder), absolute
// and ending with "/"; empty, with `error` set, when it is not a folder: a
// mistyped one must not become a new, empty registry.
QString carpetaPrograma(const QCommandLineParser &opciones, const QCommandLineOption &programa, QString &error);

// Makes `carpeta` the session's program folder: registry and settings.
// Call it with the folder's lock held.
void usaCarpeta(const QString &carpeta);

} // namespace Consola
