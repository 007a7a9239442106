#pragma once
// What the headless commands (tabulo-import, tabulo-empresa, tabulo-factura)
// share when they ask for a password.
#include <QString>

#include <optional>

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

} // namespace Consola
