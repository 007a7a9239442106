// tabulo-empresa: a company set up without a window, through the paths of the
// wizard's "Finalizar" and of the series dialog's "Actualizar".
//
//   tabulo-empresa [--programa DIR] --email E alta --certificado CER --llave KEY
//                  --razon-social TEXTO --regimen CLAVE --codigo-postal CP [--nombre NOMBRE]
//   tabulo-empresa [--programa DIR] --email E series --empresa RFC
//   tabulo-empresa [--programa DIR] --email E serie --empresa RFC --serie TEXTO --folio-inicial N
//                  [--sucursal NOMBRE] [--tipo I|E|T|N|P]
//
// The user's password comes from TABULO_PASSWORD or the first line of
// standard input, the key's from TABULO_LLAVE_PASSWORD; never from the
// command line, where any user of the machine would read them.
//
// Exit codes, as tabulo-import's: 0 done; 1 could not start (the program
// folder in use, the registry, the catalogue, the stamping client); 2 bad
// usage or bad input (nothing is written then); 3 refused by the data or the
// service (nothing is left half made).
#include "AltaEmpresa.h"
#include "BloqueoPrograma.h"
#include "CatalogosSat.h"
#include "Consola.h"
#include "Constantes.h"
#include "CreaEmpresa.h"
#include "CreaRespaldo.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Ingreso.h"
#include "Log.h"
#include "Negocio.h"
#include "Privado.h"
#include "ResourceStream.h"
#include "SeriesServicio.h"
#include "Settings.h"
#include "Sistema.h"
#include "Traducciones.h"
#include "Utilerias.h"
#include "Validaciones.h"
#include "Ws.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <optional>
#include <sys/stat.h>

using namespace Constantes;

namespace {

enum Salida {
    Hecho = 0,
    SinIniciar = 1, // the folder in use, the registry, the catalogue, the stamping client
    MalUso = 2,     // also: bad input, nothing written
    Rechazado = 3,  // by the data or the service
};

// A run that ends before it is done: the exit code and why.
struct Fin {
    int codigo;
    QString mensaje;
};

const char *const kUso = "uso: tabulo-empresa [--programa CARPETA] --email CORREO alta --certificado CER --llave KEY "
                         "--razon-social TEXTO --regimen CLAVE --codigo-postal CP [--nombre NOMBRE]\n"
                         "     tabulo-empresa [--programa CARPETA] --email CORREO series --empresa RFC\n"
                         "     tabulo-empresa [--programa CARPETA] --email CORREO serie --empresa RFC --serie TEXTO "
                         "--folio-inicial N [--sucursal NOMBRE] [--tipo TIPO]\n"
                         "     tabulo-empresa --help\n";

const char *const kAyuda =
    "Da de alta una empresa, o trae sus series del servicio de timbrado, sin ventanas.\n"
    "\n"
    "  tabulo-empresa [--programa CARPETA] --email CORREO alta --certificado CER --llave KEY\n"
    "                 --razon-social TEXTO --regimen CLAVE --codigo-postal CP [--nombre NOMBRE]\n"
    "      Crea la empresa como \"Finalizar\" del asistente: el RFC sale del certificado de sello\n"
    "      digital (CSD), que debe estar vigente, no ser una e.firma y corresponder a la llave, la\n"
    "      cual debe abrir con su contraseña; CORREO y la contraseña son los del titular; CLAVE es la\n"
    "      clave del régimen fiscal en el catálogo del SAT (por ejemplo 601) y CP el código postal\n"
    "      de la matriz. NOMBRE es el nombre comercial (por omisión, la razón social). Se rechaza\n"
    "      un RFC ya registrado en este equipo.\n"
    "\n"
    "  tabulo-empresa [--programa CARPETA] --email CORREO series --empresa RFC\n"
    "      Entra a la empresa como CORREO (su titular o un usuario con el permiso \"Permisos\"),\n"
    "      trae sus series del servicio de timbrado como \"Actualizar\", las guarda y las escribe,\n"
    "      una por línea.\n"
    "\n"
    "  tabulo-empresa [--programa CARPETA] --email CORREO serie --empresa RFC --serie TEXTO\n"
    "                 --folio-inicial N [--sucursal NOMBRE] [--tipo TIPO]\n"
    "      Da de alta en la sucursal (por omisión, la matriz) la serie TEXTO que dio el servicio\n"
    "      de timbrado, para comprobantes del TIPO (I ingreso, por omisión; E egreso; T traslado;\n"
    "      N nómina; P pago), con N como su primer folio, como \"Guardar\" de Series y folios.\n"
    "\n"
    "Contraseñas (nunca en la línea de órdenes):\n"
    "  TABULO_PASSWORD        la del usuario; sin ella, la primera línea de la entrada estándar\n"
    "  TABULO_LLAVE_PASSWORD  la de la llave privada (alta)\n"
    "\n"
    "Opciones:\n"
    "  --programa CARPETA     carpeta del programa (por omisión, la de este ejecutable)\n"
    "  --email CORREO         correo del usuario\n"
    "  -h, --help             muestra esta ayuda\n"
    "\n"
    "Códigos de salida:\n"
    "  0  hecho\n"
    "  1  no pudo iniciar: la carpeta del programa está en uso, o falta el registro de empresas, el\n"
    "     catálogo del SAT o el cliente del servicio de timbrado\n"
    "  2  uso incorrecto o datos no válidos (correo, contraseña ausente, certificado, régimen,\n"
    "     código postal); no se escribió nada\n"
    "  3  rechazado por los datos o por el servicio: la empresa ya existe o no está registrada,\n"
    "     el correo y la contraseña no entran, falta el permiso, el servicio no dio las series;\n"
    "     no quedó nada a medias\n";

// The registry is written from its template when missing, as start-up does.
bool preparaRegistro()
{
    if (QFileInfo::exists(Sistema::dbUsuariosSistema))
        return true;
    Privado::creaCarpeta(QFileInfo(Sistema::dbUsuariosSistema).path());
    const auto plantilla = obtenRecurso(RS_USRDB, Sistema::exePath);
    return plantilla && guardaStream(plantilla.get(), Sistema::dbUsuariosSistema);
}

struct Opciones {
    QCommandLineOption programa{QStringLiteral("programa"), QString(), QStringLiteral("carpeta")};
    QCommandLineOption email{QStringLiteral("email"), QString(), QStringLiteral("correo")};
    QCommandLineOption ayuda{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    // alta
    QCommandLineOption certificado{QStringLiteral("certificado"), QString(), QStringLiteral("cer")};
    QCommandLineOption llave{QStringLiteral("llave"), QString(), QStringLiteral("key")};
    QCommandLineOption razon{QStringLiteral("razon-social"), QString(), QStringLiteral("texto")};
    QCommandLineOption regimen{QStringLiteral("regimen"), QString(), QStringLiteral("clave")};
    QCommandLineOption codigoPostal{QStringLiteral("codigo-postal"), QString(), QStringLiteral("cp")};
    QCommandLineOption nombre{QStringLiteral("nombre"), QString(), QStringLiteral("nombre")};
    // series, serie
    QCommandLineOption empresa{QStringLiteral("empresa"), QString(), QStringLiteral("rfc")};
    // serie
    QCommandLineOption serie{QStringLiteral("serie"), QString(), QStringLiteral("texto")};
    QCommandLineOption folioInicial{QStringLiteral("folio-inicial"), QString(), QStringLiteral("n")};
    QCommandLineOption sucursal{QStringLiteral("sucursal"), QString(), QStringLiteral("nombre")};
    QCommandLineOption tipo{QStringLiteral("tipo"), QString(), QStringLiteral("tipo")};

    QList<const QCommandLineOption *> deAlta() const
    {
        return {&certificado, &llave, &razon, &regimen, &codigoPostal, &nombre};
    }
    QList<const QCommandLineOption *> deSerie() const { return {&serie, &folioInicial, &sucursal, &tipo}; }
};

Fin alta(const QCommandLineParser &p, const Opciones &o, const QString &correo, const QString &password)
{
    if (!TCatalogosSat::disponible())
        return {SinIniciar, ERR_CATALOGO_SAT.arg(TCatalogosSat::rutaCatalogo())};
    AltaEmpresa::TSolicitud s;
    s.email = correo;
    s.password = password;
    s.certificado = p.value(o.certificado);
    s.llave = p.value(o.llave);
    s.passwordLlave = qEnvironmentVariable("TABULO_LLAVE_PASSWORD");
    s.razonSocial = p.value(o.razon);
    s.regimen = p.value(o.regimen);
    s.codigoPostal = p.value(o.codigoPostal);
    s.nombre = p.value(o.nombre);
    TDatosEmpresaNueva datos;
    try {
        datos = AltaEmpresa::datos(s);
    } catch (const std::exception &e) {
        return {MalUso, QString::fromUtf8(e.what())};
    }

    if (!preparaRegistro())
        return {SinIniciar, QStringLiteral("No se pudo preparar el registro de empresas en ") + Sistema::exePath};
    TFicheralLocalFrm registro;
    // What a crash left is cleaned before any company is used.
    CreaEmpresa::limpiaInconclusas(registro);
    // In any state: a company deleted earlier keeps its RFC.
    if (!registro.getEmpresaDetalle(datos.rfc).isEmpty())
        return {Rechazado, ERR_EMPRESA_REGISTRADA.arg(datos.rfc)};
    try {
        // All or nothing: staged, then moved into place and registered.
        CreaEmpresa::creaEmpresa(datos, nullptr, CreaRespaldo::parametrosLocales(datos.rfc), registro);
    } catch (const std::exception &e) {
        return {Rechazado, ERR_CREAR_EMPRESA + QString::fromUtf8(e.what())};
    }
    Log(QStringLiteral("tabulo-empresa: empresa %1 creada con el titular %2").arg(datos.rfc, datos.email), 1,
        Sistema::exePath);
    QTextStream out(stdout);
    out << EMPRESA_EXITO << '\n'
        << "RFC: " << datos.rfc << '\n'
        << "Razón social: " << datos.razon << '\n'
        << "Nombre: " << datos.nombreEmpresa << '\n'
        << "Titular: " << datos.email << '\n'
        << "Régimen fiscal: " << datos.regimen.value_or(QString()) << '\n'
        << "Código postal: " << s.codigoPostal.trimmed() << '\n';
    return {Hecho, QString()};
}

// Logs in to the company as the login page does; a Fin with Hecho when in.
Fin entra(const QCommandLineParser &p, const Opciones &o, const QString &correo, const QString &password)
{
    const QString rfc = p.value(o.empresa).trimmed().toUpper();
    if (!esRfcValido(rfc))
        return {MalUso, QStringLiteral("El RFC \"%1\" no es válido.").arg(p.value(o.empresa))};
    // The login offers the active companies only; none without a registry.
    if (!QFileInfo::exists(Sistema::dbUsuariosSistema))
        return {Rechazado, ERR_EMPRESA_NO_REGISTRADA.arg(rfc)};
    TFicheralLocalFrm registro;
    CreaEmpresa::limpiaInconclusas(registro);
    bool activa = false;
    for (const QString &fila : registro.getEmpresas())
        activa = activa || fila.section(QLatin1Char('|'), 0, 0) == rfc;
    if (!activa)
        return {Rechazado, ERR_EMPRESA_NO_REGISTRADA.arg(rfc)};

    Ingreso::TResultado r = Ingreso::ingresa(rfc, correo, password, registro);
    if (!r.exito())
        return {Rechazado, r.mensajes.join(QLatin1Char('\n'))};
    Ingreso::abreSesion(std::move(r));
    return {Hecho, QString()};
}

Fin series(const QCommandLineParser &p, const Opciones &o, const QString &correo, const QString &password)
{
    if (const Fin fin = entra(p, o, correo, password); fin.codigo != Hecho)
        return fin;
    const QString rfc = p.value(o.empresa).trimmed().toUpper();
    if (!TWs::instancia().prepara())
        return {SinIniciar, QStringLiteral("No se pudo cargar el cliente del servicio de timbrado (WsKMB.so); el "
                                           "detalle está en ")
                                + archivoLog(Sistema::exePath)};
    QStringList lista;
    try {
        lista = SeriesServicio::actualiza(*Sistema::Negocio, Sistema::Usuario->getIdusuario(), *Sistema::Conexion);
    } catch (const std::exception &e) {
        return {Rechazado, QString::fromUtf8(e.what())};
    }
    Log(QStringLiteral("tabulo-empresa: %1 serie(s) de %2 del servicio de timbrado").arg(lista.size()).arg(rfc), 1,
        Sistema::exePath);
    QTextStream out(stdout);
    for (const QString &serie : std::as_const(lista))
        out << serie << '\n';
    return {Hecho, QString()};
}

Fin serie(const QCommandLineParser &p, const Opciones &o, const QString &correo, const QString &password)
{
    if (const Fin fin = entra(p, o, correo, password); fin.codigo != Hecho)
        return fin;
    Sistema::actualizaSucursales();
    QString sucursal = p.value(o.sucursal);
    const auto &sucursales = Sistema::Negocio->getSucursales();
    if (!p.isSet(o.sucursal) && Sistema::sucursalIndex >= 0 && Sistema::sucursalIndex < int(sucursales.size()))
        sucursal = sucursales[Sistema::sucursalIndex]->getNombre();
    const QString tipo = p.isSet(o.tipo) ? p.value(o.tipo).trimmed().toUpper() : QStringLiteral("I");
    std::unique_ptr<TSerie> guardada;
    try {
        guardada = SeriesServicio::agrega({sucursal, p.value(o.serie), tipo, p.value(o.folioInicial)},
                                          *Sistema::Negocio, Sistema::Usuario->getIdusuario(), *Sistema::Conexion);
    } catch (const std::exception &e) {
        return {Rechazado, QString::fromUtf8(e.what())};
    }
    if (!guardada)
        return {Rechazado, QStringLiteral("No se pudo leer la serie guardada.")};
    Log(QStringLiteral("tabulo-empresa: serie %1 en %2").arg(guardada->getSerie(), sucursal), 1, Sistema::exePath);
    QTextStream(stdout) << guardada->getSerie() << ' ' << sucursal << ' ' << guardada->getTipodecomprobante() << ' '
                        << guardada->getNofolioactual() << '\n';
    return {Hecho, QString()};
}

int corre(QCoreApplication &app)
{
    QTextStream err(stderr);
    const Opciones o;
    QCommandLineParser p;
    for (const QCommandLineOption *op :
         {&o.programa, &o.email, &o.ayuda, &o.certificado, &o.llave, &o.razon, &o.regimen, &o.codigoPostal, &o.nombre,
          &o.empresa, &o.serie, &o.folioInicial, &o.sucursal, &o.tipo})
        p.addOption(*op);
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
    if (p.isSet(o.ayuda)) {
        QTextStream(stdout) << kAyuda;
        return Hecho;
    }
    // Whatever is left over is not echoed: it may be a password.
    const QStringList posicionales = p.positionalArguments();
    const QString comando = posicionales.value(0);
    const bool esAlta = comando == QLatin1String("alta");
    const bool esSerie = comando == QLatin1String("serie");
    if (posicionales.size() != 1 || (!esAlta && !esSerie && comando != QLatin1String("series"))) {
        err << kUso;
        return MalUso;
    }
    // Each command's options: required ones, optional ones; any other is out of place.
    QList<const QCommandLineOption *> requeridas{&o.email};
    QList<const QCommandLineOption *> opcionales{&o.programa};
    if (esAlta) {
        requeridas << o.deAlta();
        requeridas.removeAll(&o.nombre);
        opcionales << &o.nombre;
    } else {
        requeridas << &o.empresa;
        if (esSerie) {
            requeridas << &o.serie << &o.folioInicial;
            opcionales << &o.sucursal << &o.tipo;
        }
    }
    QStringList faltan;
    QStringList sobran;
    for (const QCommandLineOption *op : requeridas)
        if (!p.isSet(*op))
            faltan << QStringLiteral("--") + op->names().constFirst();
    QList<const QCommandLineOption *> todas = o.deAlta() + o.deSerie();
    todas << &o.empresa;
    for (const QCommandLineOption *op : std::as_const(todas))
        if (p.isSet(*op) && !requeridas.contains(op) && !opcionales.contains(op))
            sobran << QStringLiteral("--") + op->names().constFirst();
    if (!faltan.isEmpty()) {
        err << "Falta " << faltan.join(QStringLiteral(", ")) << " para «" << comando << "».\n" << kUso;
        return MalUso;
    }
    if (!sobran.isEmpty()) {
        err << sobran.join(QStringLiteral(", ")) << " no va con «" << comando << "».\n" << kUso;
        return MalUso;
    }
    // As the wizard takes it: in lower case, as the login looks it up.
    QString errorCorreo;
    const QString correo = AltaEmpresa::correoTitular(p.value(o.email), errorCorreo);
    if (correo.isEmpty()) {
        err << errorCorreo << '\n';
        return MalUso;
    }
    QString errorCarpeta;
    const QString exePath = Consola::carpetaPrograma(p, o.programa, errorCarpeta);
    if (exePath.isEmpty()) {
        err << errorCarpeta << '\n';
        return MalUso;
    }
    if (esAlta && !qEnvironmentVariableIsSet("TABULO_LLAVE_PASSWORD")) {
        err << "Falta la contraseña de la llave privada en TABULO_LLAVE_PASSWORD.\n";
        return MalUso;
    }
    // Asked before anything is taken or written.
    const std::optional<QString> password = Consola::leePassword("TABULO_PASSWORD");
    if (!password) {
        err << "No se recibió la contraseña por la entrada estándar.\n";
        return MalUso;
    }

    // One process at a time on a program folder (a running Tabulo included).
    const TBloqueoPrograma bloqueo(exePath);
    if (!bloqueo.tomado()) {
        err << bloqueo.mensaje() << '\n';
        return SinIniciar;
    }
    Consola::usaCarpeta(exePath);

    const Fin fin = esAlta    ? alta(p, o, correo, *password)
                    : esSerie ? serie(p, o, correo, *password)
                              : series(p, o, correo, *password);
    if (fin.codigo != Hecho)
        err << fin.mensaje << '\n';
    // Bad input leaves no trace; what the data or the service refused does.
    if (fin.codigo == Rechazado || fin.codigo == SinIniciar)
        Log(QStringLiteral("tabulo-empresa %1 (%2): %3").arg(comando, correo, fin.mensaje), 3, Sistema::exePath);
    return fin.codigo;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing here makes a widget or draws (the default logo is only
    // re-encoded): no platform plug-in, no screen.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tabulo-empresa"));
    instalaTraducciones(app);
    // Data files are the account's own, whatever the session's umask.
    umask(077);
    const int codigo = corre(app);
    // The session's connections close while Qt SQL is still there. The
    // stamping client stays loaded to the end, as in Tabulo: its library
    // left objects of Qt Network that are freed with the application.
    Sistema::cerrarSesion();
    return codigo;
}
