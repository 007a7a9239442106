#include "Consola.h"

#include <QRegularExpression>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace Consola {

std::optional<QString> leePassword(const char *variable)
{
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    const bool terminal = isatty(STDIN_FILENO);
    termios anterior{};
    if (terminal) {
        std::fputs("Contraseña: ", stderr);
        std::fflush(stderr);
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
    if (!linea.empty() && linea.back() == '\r')
        linea.pop_back();
    return QString::fromStdString(linea);
}

bool pareceContrasena(const QString &argumento)
{
    static const QRegularExpression patron(QStringLiteral("^-+[^=]*(pass|contras)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return patron.match(argumento).hasMatch();
}

} // namespace Consola
