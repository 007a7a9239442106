/*
 * Helpers the headless commands call before touching a company: a password is read from the
 * environment or from standard input, the command line is scanned for password-like options so
 * they can be refused, and the program folder is resolved and then made the session's folder.
 * carpetaPrograma does the checking; usaCarpeta only sets paths, so it should be called with a
 * folder carpetaPrograma accepted.
 */
#include "Consola.h"

#include "Constantes.h"
#include "Settings.h"
#include "Sistema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace Consola {

std::optional<QString> leePassword(const char *variable)
{
    // The variable wins even when it is set to an empty value, and standard input is then never
    // read.
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    const bool terminal = isatty(STDIN_FILENO);
    termios anterior{};
    if (terminal) {
        std::fputs("Contraseña: ", stderr);
        std::fflush(stderr);
        // The terminal's settings are saved before echo goes off, so the same settings are put
        // back after the read, whether or not a line arrived.
        tcgetattr(STDIN_FILENO, &anterior);
        termios sinEco = anterior;
        sinEco.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &sinEco);
    }
    std::string linea;
    const bool leida = bool(std::getline(std::cin, linea));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &anterior);
        std::fputs("\n", stderr);
    }
    if (!leida)
        return std::nullopt;
    // A line ending in CR LF would otherwise keep the CR inside the password.
    if (!linea.empty() && linea.back() == '\r')
        linea.pop_back();
    return QString::fromStdString(linea);
}

bool pareceContrasena(const QString &argumento)
{
    // One or more leading dashes, then a name without "=" containing "pass" or "contras" in any
    // case: "--Password" and "-contrasena=x" match; "--nombre=pass" does not, since the "=" ends
    // the name.
    static const QRegularExpression patron(QStringLiteral("^-+[^=]*(pass|contras)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return patron.match(argumento).hasMatch();
}

bool contrasenaEnLinea(const QStringList &argumentos, const QCommandLineParser &opciones, bool analizada)
{
    if (!analizada) {
        // The raw arguments are checked, skipping the first entry.
        for (const QString &a : argumentos.mid(1))
            if (pareceContrasena(a))
                return true;
        return false;
    }
    // After a parse, the values are checked: the parser may have taken a password option as the
    // value of the option before it.
    for (const QString &nombre : opciones.optionNames())
        for (const QString &valor : opciones.values(nombre))
            if (pareceContrasena(valor))
                return true;
    return false;
}

QString carpetaPrograma(const QCommandLineParser &opciones, const QCommandLineOption &programa, QString &error)
{
    // A relative --programa path is made absolute against the current directory.
    QString carpeta = opciones.isSet(programa) ? QFileInfo(opciones.value(programa)).absoluteFilePath()
                                               : QCoreApplication::applicationDirPath();
    if (!QFileInfo(carpeta).isDir()) {
        error = QStringLiteral("No es una carpeta: ") + carpeta;
        return QString();
    }
    // The trailing slash lets file names be appended directly, as usaCarpeta does with
    // DB_USUARIOS.
    if (!carpeta.endsWith(QLatin1Char('/')))
        carpeta += QLatin1Char('/');
    return carpeta;
}

void usaCarpeta(const QString &carpeta)
{
    Sistema::exePath = carpeta;
    Sistema::dbUsuariosSistema = carpeta + Constantes::DB_USUARIOS;
    TSettings::setCarpeta(carpeta);
}

} // namespace Consola
