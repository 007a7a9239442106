// tabulo-import FOLDER: the XML import without a window. The e-mail comes
// from --email or TABULO_IMPORT_EMAIL, the password from
// TABULO_IMPORT_PASSWORD or the first line of standard input, never from the
// command line. They make the owner of each new company, and must be those of
// a user of each registered company that the run stores into.
//
// Exit codes, for scripts: 0 every file imported, duplicate or skipped; 1 the
// import could not start (registry or catalogue); 2 bad usage, no such
// folder, no e-mail, a malformed one or no password; 3 the walk completed but
// files failed (a registered company that refused the e-mail and password
// among them).
#include "BloqueoPrograma.h"
#include "Consola.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "FicheralLocalFrm.h"
#include "Formato.h"
#include "ImportacionXML.h"
#include "ImportarXMLHilo.h"
#include "Log.h"
#include "Privado.h"
#include "ResourceStream.h"
#include "Settings.h"
#include "Sistema.h"
#include "Utilerias.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Constantes;

namespace {

enum Salida {
    Completa = 0,
    SinIniciar = 1, // registry or catalogue
    MalUso = 2,     // also: no such folder, no e-mail, no password
    ConFallidos = 3,
};

// The registry is written from its template when missing, as start-up does.
bool preparaRegistro()
{
    Sistema::dbUsuariosSistema = Sistema::exePath + DB_USUARIOS;
    if (QFileInfo::exists(Sistema::dbUsuariosSistema))
        return true;
    Privado::creaCarpeta(QFileInfo(Sistema::dbUsuariosSistema).path());
    const auto plantilla = obtenRecurso(RS_USRDB, Sistema::exePath);
    return plantilla && guardaStream(plantilla.get(), Sistema::dbUsuariosSistema);
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing here makes a widget or draws: no platform plug-in, no screen.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tabulo-import"));
    // Data files are the account's own, whatever the session's umask.
    umask(077);
    QTextStream err(stderr);
    QTextStream out(stdout);

    QCommandLineParser opciones;
    opciones.setApplicationDescription(
        QStringLiteral("Importa los CFDI (XML) de una carpeta y sus subcarpetas. La contraseña se lee de "
                       "TABULO_IMPORT_PASSWORD o de la primera línea de la entrada estándar. Correo y contraseña son "
                       "los del titular de cada empresa nueva; una empresa ya registrada recibe documentos solo si son "
                       "los de uno de sus usuarios con acceso a ella.\n\n"
                       "Códigos de salida:\n"
                       "  0  cada archivo se importó, era duplicado o se omitió\n"
                       "  1  la importación no pudo iniciar (registro de empresas o catálogo)\n"
                       "  2  uso incorrecto, carpeta inexistente, correo ausente o no válido, o sin contraseña\n"
                       "  3  el recorrido terminó, pero algunos archivos fallaron (entre ellos, los de una empresa "
                       "registrada que rechazó el correo y la contraseña)"));
    const QCommandLineOption ayuda = opciones.addHelpOption();
    const QCommandLineOption email(
        QStringLiteral("email"),
        QStringLiteral("Correo del titular de las empresas nuevas y de un usuario de las registradas (o "
                       "TABULO_IMPORT_EMAIL)."),
        QStringLiteral("correo"));
    const QCommandLineOption programa(QStringLiteral("programa"),
                                      QStringLiteral("Carpeta del programa (por omisión, la de este ejecutable)."),
                                      QStringLiteral("carpeta"));
    opciones.addOption(email);
    opciones.addOption(programa);
    opciones.addPositionalArgument(QStringLiteral("carpeta"), QStringLiteral("Carpeta con los XML."));
    const char *uso = "uso: tabulo-import [--email CORREO] [--programa CARPETA] CARPETA\n";
    // Not process(): it ends a bad command line with 1, which here means that
    // the import could not start.
    if (!opciones.parse(app.arguments())) {
        err << opciones.errorText() << '\n' << uso;
        return MalUso;
    }
    if (opciones.isSet(ayuda) || opciones.isSet(QStringLiteral("help-all")))
        opciones.showHelp(Completa);
    if (opciones.positionalArguments().size() != 1) {
        err << uso;
        return MalUso;
    }
    const QString carpeta = QFileInfo(opciones.positionalArguments().constFirst()).absoluteFilePath();
    if (!QFileInfo(carpeta).isDir()) {
        err << "no es una carpeta: " << carpeta << '\n';
        return MalUso;
    }
    // As the wizard takes it: in lower case, as the login looks it up.
    QString errorCorreo;
    const QString correo = TImportacionXML::correoDelTitular(
        opciones.isSet(email) ? opciones.value(email) : qEnvironmentVariable("TABULO_IMPORT_EMAIL"), errorCorreo);
    if (correo.isEmpty()) {
        err << errorCorreo << '\n';
        return MalUso;
    }

    QString exePath = opciones.isSet(programa) ? QFileInfo(opciones.value(programa)).absoluteFilePath()
                                               : QCoreApplication::applicationDirPath();
    // A mistyped program folder must not become a new, empty registry.
    if (!QFileInfo(exePath).isDir()) {
        err << "no es una carpeta: " << exePath << '\n';
        return MalUso;
    }
    // Asked before anything is written, so that a refused run leaves no trace.
    const std::optional<QString> password = Consola::leePassword("TABULO_IMPORT_PASSWORD");
    if (!password) {
        err << "no se recibió la contraseña por la entrada estándar\n";
        return MalUso;
    }

    if (!exePath.endsWith(QLatin1Char('/')))
        exePath += QLatin1Char('/');
    // One process at a time on a program folder (a running Tabulo included).
    const TBloqueoPrograma bloqueo(exePath);
    if (!bloqueo.tomado()) {
        err << bloqueo.mensaje() << '\n';
        return SinIniciar;
    }
    Sistema::exePath = exePath;
    TSettings::setCarpeta(exePath);
    if (!preparaRegistro()) {
        err << "no se pudo preparar el registro de empresas en " << exePath << '\n';
        return SinIniciar;
    }

    const int total = TConteoArchivos::cuentaArchivosXML(carpeta);
    TFicheralLocalFrm registro;
    // What a crash left is cleaned before any company is used.
    CreaEmpresa::limpiaInconclusas(registro);
    // The engine lives on this thread (session and registry); the walk and
    // each file's import run on the worker's thread.
    TImportarXMLHilo hilo(carpeta, correo, *password, registro);
    if (!hilo.motor().catalogoAbierto()) {
        err << "no se pudo abrir el catálogo " << exePath << DB_PATH << "/CFDCAT.DB\n";
        return SinIniciar;
    }

    QElapsedTimer reloj;
    const bool terminal = isatty(STDOUT_FILENO);
    qint64 ultimaLinea = -1000;
    hilo.motor().alTomarArchivo = [&](int contador) {
        // Files done so far: the one just taken is still to come.
        const qint64 ms = reloj.elapsed();
        if (contador != total && ms - ultimaLinea < 1000)
            return;
        ultimaLinea = ms;
        const int hechos = contador == total ? contador : contador - 1;
        const double porSegundo = ms > 0 ? hechos * 1000.0 / double(ms) : 0.0;
        // "1 de 1 archivo", "1 de 2 archivos": the noun goes with the total.
        const QString linea = QStringLiteral("%1 de %2, %3 documentos/s")
                                  .arg(Formato::entero(hechos),
                                       Formato::cantidad(total, QStringLiteral("archivo"), QStringLiteral("archivos")),
                                       QString::number(porSegundo, 'f', 1));
        std::fprintf(stdout, "%s%s%s", terminal ? "\r" : "", linea.toUtf8().constData(), terminal ? "" : "\n");
        std::fflush(stdout);
    };
    QObject::connect(&hilo, &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    reloj.start();
    hilo.start();
    app.exec();
    hilo.wait();
    const double segundos = double(reloj.elapsed()) / 1000.0;

    const TResumenImportacion &r = hilo.motor().resumen();
    if (terminal)
        out << '\n';
    out << "Archivos: " << r.tomados << " de " << total << " en " << QString::number(segundos, 'f', 2) << " s ("
        << QString::number(segundos > 0 ? r.tomados / segundos : 0.0, 'f', 1) << " documentos/s)\n";
    for (const QString &linea : TImportacionXML::lineasResumen(r))
        out << linea << '\n';
    out.flush();
    Log(QStringLiteral("tabulo-import: %1 importados, %2 duplicados, %3 omitidos, %4 de versión no soportada, %5 con "
                       "error")
            .arg(r.importados)
            .arg(r.duplicados)
            .arg(r.omitidos)
            .arg(r.versionNoSoportada)
            .arg(r.fallidos),
        1, Sistema::exePath);
    // Company creation left its connection in the session: it goes while Qt SQL is still there.
    Sistema::cerrarSesion();
    return r.fallidos > 0 ? ConFallidos : Completa;
}
