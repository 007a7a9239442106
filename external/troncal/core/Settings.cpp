#include "Settings.h"

#include "Privado.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QSettings>

#include <openssl/rand.h>

namespace {

struct Definicion {
    Ajuste ajuste;
    const char *clave;
    QVariant porDefecto;
    bool secreto;
};

// The one table of settings.
const Definicion &definicion(Ajuste a)
{
    static const Definicion tabla[] = {
        {Ajuste::DbUsuarioAdmin, "basedatos/usuario", QStringLiteral("sysdba"), false},
        {Ajuste::DbPasswordAdmin, "basedatos/password", QStringLiteral("brindolux"), true},
        {Ajuste::SmtpServidor, "correo/servidor", QStringLiteral("smtp.ocelote.mx"), false},
        {Ajuste::SmtpPuerto, "correo/puerto", 587, false},
        {Ajuste::SmtpCuenta, "correo/cuenta", QStringLiteral("notificaciones@ocelote.mx"), false},
        {Ajuste::SmtpCredencial, "correo/credencial", QStringLiteral("LKW5521907Q4#"), true},
        {Ajuste::RespaldoPassword, "archivos/respaldo", QStringLiteral("tolvak"), true},
        {Ajuste::EmpresaBorradaPassword, "archivos/empresaBorrada", QStringLiteral("pxNaul"), true},
        {Ajuste::UpdatePassword, "archivos/actualizacion", QStringLiteral("Kolibri#Tango"), true},
        {Ajuste::WsUsuario, "timbrado/usuario", QStringLiteral("OCE150101AB1"), false},
        {Ajuste::WsPassword, "timbrado/password", QStringLiteral("pomerante"), true},
        {Ajuste::WsDireccion, "timbrado/direccion",
         QStringLiteral("https://timbrado.ocelote.mx/WSDesk33/ServicioEscritorio.svc"), false},
        {Ajuste::CifradoClave, "seguridad/claveCifrado", QStringLiteral("KMB|Ocelote|69135|Tabulo"), true},
        {Ajuste::DigestoIteraciones, "seguridad/iteracionesDigesto", 600000, false},
        {Ajuste::RecuperacionVigenciaMinutos, "seguridad/vigenciaClaveRecuperacion", 120, false},
        {Ajuste::SecretoRecuperacion, "seguridad/secretoRecuperacion", QString(), true},
        // Parsing takes many times a file's size in memory; real CFDI are a few KiB.
        {Ajuste::ImportacionTamanoMaximoKiB, "importacion/tamanoMaximoKiB", 25 * 1024, false},
        {Ajuste::WsTiempoLimiteSegundos, "timbrado/tiempoLimiteSegundos", 30, false},
        // Certificates are verified on HTTPS; plain HTTP only for a local stand-in.
        {Ajuste::WsPermiteHttp, "timbrado/permiteHttp", false, false},
        // The archives replace the program: fetched over verified TLS only.
        {Ajuste::ActualizacionDireccion, "actualizacion/direccion",
         QStringLiteral("https://actualizaciones.ocelote.mx/tabulo/"), false},
        {Ajuste::ActualizacionLista, "actualizacion/lista", QStringLiteral("Versiones.txt"), false},
        {Ajuste::ActualizacionPermiteHttp, "actualizacion/permiteHttp", false, false},
        // A stamped document is a few KiB; the pending-documents list may hold many.
        {Ajuste::WsTamanoMaximoMiB, "timbrado/tamanoMaximoMiB", 32, false},
        // "COMPRAR" opens it; without one the link is not shown.
        {Ajuste::WsCompraDireccion, "timbrado/compra", QString(), false},
        {Ajuste::ActualizacionTamanoMaximoMiB, "actualizacion/tamanoMaximoMiB", 512, false},
        // Empty: the key built into Lib/ResourcesKmb.so checks the archives' signatures.
        {Ajuste::ActualizacionLlavePublica, "actualizacion/llavePublica", QString(), false},
        // A backup of the open company at each logout, in Respaldos/ of the program folder; the newest 7 stay.
        {Ajuste::RespaldoAutomatico, "respaldos/automatico", QStringLiteral("salida"), false},
        {Ajuste::RespaldoCarpeta, "respaldos/carpeta", QStringLiteral("Respaldos"), false},
        {Ajuste::RespaldoConservar, "respaldos/conservar", 7, false},
        // Plain HTTP only to this machine, as for the stamping service.
        {Ajuste::SatConsultaDireccion, "sat/consulta",
         QStringLiteral("https://consultaqr.facturaelectronica.sat.gob.mx/ConsultaCFDIService.svc"), false},
        {Ajuste::SatConsultaPausaMs, "sat/consultaPausaMs", 400, false},
        {Ajuste::SatConsultaTiempoLimiteSegundos, "sat/consultaTiempoLimiteSegundos", 15, false},
    };
    for (const auto &d : tabla)
        if (d.ajuste == a)
            return d;
    Q_UNREACHABLE();
}

QMutex &candado()
{
    static QMutex m;
    return m;
}

QString &carpetaActual()
{
    static QString c;
    return c;
}

} // namespace

void TSettings::setCarpeta(const QString &carpeta)
{
    const QMutexLocker lock(&candado());
    carpetaActual() = carpeta;
}

QString TSettings::carpeta()
{
    const QMutexLocker lock(&candado());
    if (!carpetaActual().isEmpty())
        return carpetaActual();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QString TSettings::archivo()
{
    return QDir(carpeta()).filePath(QStringLiteral("Tabulo.ini"));
}

QString TSettings::clave(Ajuste a)
{
    return QString::fromLatin1(definicion(a).clave);
}
QVariant TSettings::porDefecto(Ajuste a)
{
    return definicion(a).porDefecto;
}
bool TSettings::esSecreto(Ajuste a)
{
    return definicion(a).secreto;
}

QVariant TSettings::valor(Ajuste a)
{
    const QSettings s(archivo(), QSettings::IniFormat);
    return s.value(clave(a), porDefecto(a));
}

void TSettings::guarda(Ajuste a, const QVariant &v)
{
    {
        QSettings s(archivo(), QSettings::IniFormat);
        s.setValue(clave(a), v);
        s.sync();
    }
    // It holds the recovery secret.
    Privado::protege(archivo());
}

QByteArray TSettings::secretoRecuperacion()
{
    static QMutex m;
    const QMutexLocker lock(&m);
    QByteArray secreto = QByteArray::fromBase64(texto(Ajuste::SecretoRecuperacion).toLatin1());
    if (secreto.size() >= 32)
        return secreto;
    secreto.resize(32);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(secreto.data()), int(secreto.size())) != 1)
        return {};
    guarda(Ajuste::SecretoRecuperacion, QString::fromLatin1(secreto.toBase64()));
    return secreto;
}
