// tabulo-factura: CFDI 4.0 invoices issued from JSON files, one invoice a
// file, without a window, through the issuing path the invoice window uses.
//
//   tabulo-factura [--programa DIR] --email E --empresa RFC [ARCHIVO.json...]
//
// The password comes from TABULO_PASSWORD or the first line of standard
// input, never from the command line. Documents a previous run left "por
// timbrar" are finished first.
//
// Exit codes, as tabulo-import's: 0 every file issued and stamped; 1 could
// not start (the program folder in use, the registry, the SAT's files, the
// stamping client); 2 bad usage or no password (nothing is written); 3 the
// run completed but some files were refused or left "por timbrar", or the
// e-mail and password did not enter the company.
#include "BloqueoPrograma.h"
#include "Consola.h"
#include "Constantes.h"
#include "EmisionCfdi40.h"
#include "Errores.h"
#include "FacturaJson.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "Log.h"
#include "MotorCfdi40.h"
#include "ServicioEscritorio.h"
#include "Settings.h"
#include "Sistema.h"
#include "Traducciones.h"
#include "Utilerias.h"
#include "Validaciones.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <sys/stat.h>

using namespace Constantes;

namespace {

enum Salida {
    Completa = 0,
    SinIniciar = 1,
    MalUso = 2,
    ConFallidos = 3,
};

// An invoice file is a few kilobytes; anything far larger is not one.
constexpr qint64 kTamanoMaximo = 4 * 1024 * 1024;

const char *const kUso = "uso: tabulo-factura [--programa CARPETA] --email CORREO --empresa RFC [ARCHIVO.json...]\n";

const char *const kAyuda =
    "Emite y timbra facturas CFDI 4.0 de la empresa RFC, una por archivo JSON, sin ventanas.\n"
    "\n"
    "  tabulo-factura [--programa CARPETA] --email CORREO --empresa RFC [ARCHIVO.json...]\n"
    "\n"
    "Entra a la empresa como CORREO (un usuario con el permiso \"Facturación\"). Antes de emitir,\n"
    "termina los comprobantes que una corrida anterior dejó por timbrar. Por cada archivo escribe\n"
    "una línea: \"ARCHIVO: UUID\" si quedó timbrado, o \"ARCHIVO: motivo\" si no; al final, un resumen.\n"
    "Sin archivos, solo termina los que quedaron por timbrar.\n"
    "El formato de los archivos está en el README (sección \"Invoices as JSON files\").\n"
    "\n"
    "Contraseña (nunca en la línea de órdenes):\n"
    "  TABULO_PASSWORD        la del usuario; sin ella, la primera línea de la entrada estándar\n"
    "\n"
    "Opciones:\n"
    "  --programa CARPETA     carpeta del programa (por omisión, la de este ejecutable)\n"
    "  --email CORREO         correo del usuario\n"
    "  --empresa RFC          RFC de la empresa emisora\n"
    "  -h, --help             muestra esta ayuda\n"
    "\n"
    "Códigos de salida:\n"
    "  0  cada archivo se emitió y se timbró\n"
    "  1  no pudo iniciar: la carpeta del programa está en uso, o falta el registro de empresas, los\n"
    "     archivos del SAT o el servicio de timbrado\n"
    "  2  uso incorrecto o sin contraseña; no se escribió nada\n"
    "  3  la corrida terminó, pero algún archivo se rechazó o quedó por timbrar, o el correo y la\n"
    "     contraseña no entran a la empresa\n";

QString motivo(const std::exception &e)
{
    if (const auto *rechazo = dynamic_cast<const ECfdiRechazado *>(&e)) {
        QStringList mensajes;
        for (const TRechazo &r : rechazo->rechazos())
            mensajes << r.mensaje;
        return mensajes.join(QStringLiteral(" | "));
    }
    return QString::fromUtf8(e.what()).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString linea(const TResultadoEmision &r)
{
    const QString documento = r.serie + QLatin1Char('-') + r.folio;
    switch (r.estado) {
    case TResultadoEmision::Estado::Timbrado:
        return r.uuid + (r.mensaje.isEmpty() ? QString() : QStringLiteral(" (") + r.mensaje + QLatin1Char(')'));
    case TResultadoEmision::Estado::Descartado: return r.mensaje;
    default: return r.mensaje.isEmpty() ? documento : r.mensaje;
    }
}

int corre(QGuiApplication &app)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    const QCommandLineOption programa(QStringLiteral("programa"), QString(), QStringLiteral("carpeta"));
    const QCommandLineOption email(QStringLiteral("email"), QString(), QStringLiteral("correo"));
    const QCommandLineOption empresa(QStringLiteral("empresa"), QString(), QStringLiteral("rfc"));
    const QCommandLineOption ayuda({QStringLiteral("h"), QStringLiteral("help")}, QString());
    QCommandLineParser p;
    for (const QCommandLineOption &o : {programa, email, empresa, ayuda})
        p.addOption(o);
    const QStringList argumentos = app.arguments();
    // Not process(): it ends a bad command line with 1, which here means
    // that the run could not start.
    const bool analizada = p.parse(argumentos);
    if (Consola::contrasenaEnLinea(argumentos, p, analizada)) {
        err << ERR_PASSWORD_EN_LINEA << '\n';
        return MalUso;
    }
    if (!analizada) {
        err << p.errorText() << '\n' << kUso;
        return MalUso;
    }
    if (p.isSet(ayuda)) {
        out << kAyuda;
        return Completa;
    }
    const QStringList archivos = p.positionalArguments();
    if (!p.isSet(email) || !p.isSet(empresa)) {
        err << kUso;
        return MalUso;
    }
    const QString correo = p.value(email).trimmed().toLower();
    if (!validaCorreo(correo)) {
        err << ERR_MAIL_NO_VALIDO << '\n';
        return MalUso;
    }
    const QString rfc = p.value(empresa).trimmed().toUpper();
    if (!esRfcValido(rfc)) {
        err << "El RFC \"" << p.value(empresa) << "\" no es válido.\n";
        return MalUso;
    }
    QString errorCarpeta;
    const QString exePath = Consola::carpetaPrograma(p, programa, errorCarpeta);
    if (exePath.isEmpty()) {
        err << errorCarpeta << '\n';
        return MalUso;
    }
    const std::optional<QString> password = Consola::leePassword("TABULO_PASSWORD");
    if (!password) {
        err << "No se recibió la contraseña por la entrada estándar.\n";
        return MalUso;
    }

    const TBloqueoPrograma bloqueo(exePath);
    if (!bloqueo.tomado()) {
        err << bloqueo.mensaje() << '\n';
        return SinIniciar;
    }
    Consola::usaCarpeta(exePath);
    if (!QFileInfo::exists(Sistema::dbUsuariosSistema)) {
        err << ERR_EMPRESA_NO_REGISTRADA.arg(rfc) << '\n';
        return ConFallidos;
    }

    // The SAT's schema, stylesheet and catalogues, compiled once for the run.
    std::unique_ptr<TMotorCfdi40> motor;
    try {
        motor = std::make_unique<TMotorCfdi40>(exePath);
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << '\n';
        return SinIniciar;
    }

    TFicheralLocalFrm registro;
    Ingreso::TResultado ingreso = Ingreso::ingresa(rfc, correo, *password, registro);
    if (!ingreso.exito()) {
        err << ingreso.mensajes.join(QLatin1Char('\n')) << '\n';
        Log(QStringLiteral("tabulo-factura (%1, %2): %3").arg(rfc, correo, ingreso.mensajes.join(QLatin1Char(' '))), 3,
            exePath);
        return ConFallidos;
    }
    Ingreso::abreSesion(std::move(ingreso));
    if (!Sistema::getPermiso(CODIGO_FACTURACION)) {
        err << ERROR_PERMISOS << '\n';
        return ConFallidos;
    }
    const std::unique_ptr<IServicioEscritorio> servicio = GetIServicioEscritorio();
    TEmisionCfdi40 emision(*motor, *servicio);

    int timbrados = 0;
    int fallidos = 0;
    // What a run before left behind, first: its folios are older.
    try {
        for (const TResultadoEmision &r : emision.recupera()) {
            out << "(" << (r.serie.isEmpty() ? r.uuid : r.serie + QLatin1Char('-') + r.folio) << "): " << linea(r)
                << '\n';
            if (r.estado != TResultadoEmision::Estado::Timbrado)
                ++fallidos;
        }
    } catch (const std::exception &e) {
        err << motivo(e) << '\n';
        ++fallidos;
    }
    out.flush();

    for (const QString &archivo : archivos) {
        QString resultado;
        bool timbrado = false;
        try {
            QFile f(archivo);
            if (!f.open(QIODevice::ReadOnly))
                throw TError(QStringLiteral("no se puede leer: ") + f.errorString());
            if (f.size() > kTamanoMaximo)
                throw TError(QStringLiteral("el archivo es demasiado grande para ser una factura"));
            const TFacturaJson leida = FacturaJson::lee(f.readAll());
            const TResultadoEmision r = emision.emite(leida.factura, leida.sucursal);
            timbrado = r.estado == TResultadoEmision::Estado::Timbrado;
            resultado = linea(r);
        } catch (const std::exception &e) {
            resultado = motivo(e);
        }
        timbrado ? ++timbrados : ++fallidos;
        out << archivo << ": " << resultado << '\n';
        out.flush();
    }
    out << "Timbradas: " << timbrados << "; sin timbrar: " << fallidos << '\n';
    Log(QStringLiteral("tabulo-factura %1: %2 timbradas, %3 sin timbrar").arg(rfc).arg(timbrados).arg(fallidos), 1,
        exePath);
    return fallidos > 0 ? ConFallidos : Completa;
}

} // namespace

int main(int argc, char *argv[])
{
    // The printout lays its text out with Qt's fonts, which need the
    // graphical application object; it never needs a screen, so without a
    // platform chosen the offscreen one is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tabulo-factura"));
    instalaTraducciones(app);
    // Data files are the account's own, whatever the session's umask.
    umask(077);
    const int codigo = corre(app);
    // The session's connection closes while Qt SQL is still there.
    Sistema::cerrarSesion();
    return codigo;
}
