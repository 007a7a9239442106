/*
 * Logs a user into a company and handles password recovery. ingresa and cambiaEmpresa get the
 * company's connection string from the local registry, open the company database, look up the
 * company, the user and their link, and return a TResultado whose connection is closed unless it
 * succeeded; abreSesion then moves its parts into Sistema. TFrenoIngreso counts failed logins per
 * e-mail and gives the wait before the next try. The recovery functions each open the company
 * database on their own and tie the key to the account's current password digest.
 */
#include "Ingreso.h"

#include "Constantes.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Utilerias.h"

#include <QElapsedTimer>

using namespace Constantes;

namespace Ingreso {

namespace {

// Opens the company database and looks the company up in it. False, with the
// reason among the messages and the connection closed, when the database
// cannot be opened or read; a company it simply does not hold is no reading
// failure.
bool legible(TResultado &r, const QString &rfc)
{
    TConexionSesion &c = *r.conexion;
    if (c.abierta()) {
        r.negocio = TNegocio::getByRFC(rfc, c);
        // A null company with an empty last error means the query ran and found nothing, which
        // still counts as readable.
        if (r.negocio || c.ultimoError().isEmpty())
            return true;
    }
    r.mensajes << ERR_ABRIR_BASE_EMPRESA.arg(c.ultimoError());
    c.cierra();
    return false;
}

} // namespace

TResultado ingresa(const QString &rfc, const QString &email, const QString &password, TFicheralLocalFrm &registro)
{
    TResultado r;
    const QStringList detalle = registro.getEmpresaDetalle(rfc);
    // A connection string that opens no database deactivates the company in the registry, so it
    // stops being listed.
    if (!evaluaConexion(r.conexion, detalle.value(2))) {
        r.mensajes << ERR_BASE_DATOS_USUARIO;
        registro.deshabilitaEstatusEmpresa(rfc);
        r.desactivada = true;
        r.conexion.reset();
        return r;
    }
    TConexionSesion &c = *r.conexion;
    // A database that is there but cannot be read (damaged, not readable) is
    // no missing company: it stays listed, and the user is told why.
    if (!legible(r, detalle.value(0)))
        return r;
    // Passwords are never compared in clear: the query matches the digest made from the e-mail and
    // the password.
    r.usuario = TUsuario::getByCorreoElectronico(email, Signer().digestoPassword(email, password), c);
    if (r.usuario) {
        // A success clears the e-mail's failure count; each failure adds one and restarts the
        // wait.
        TFrenoIngreso::instancia().exito(email);
    } else {
        TFrenoIngreso::instancia().fallo(email);
        Log(LOG_INGRESO_FALLIDO.arg(email, rfc), 3, Sistema::exePath);
    }
    if (r.negocio && r.usuario) {
        r.enlace = TUsuarionegocio::getByUsuarioAndNegocio(*r.usuario, *r.negocio, c);
        if (!r.enlace)
            r.mensajes << ERR_USUARIO_ACCESO_EMPRESA;
    } else {
        // The database opened but does not hold this RFC, so the registry entry is deactivated.
        if (!r.negocio) {
            r.mensajes << ERR_EMPRESA_NO_VALIDA;
            registro.deshabilitaEstatusEmpresa(rfc);
            r.desactivada = true;
        }
        if (!r.usuario)
            r.mensajes << ERR_USUARIO_CONTRASEÑA_INCORRECTA;
    }
    // Any message closes the connection, so only a successful result carries an open one.
    if (!r.exito())
        c.cierra();
    return r;
}

// Takes the digest the session already holds rather than a password, and unlike ingresa it never
// deactivates a company or counts failures.
TResultado cambiaEmpresa(const QString &rfc, const QString &email, const QString &digesto, TFicheralLocalFrm &registro)
{
    TResultado r;
    if (!evaluaConexion(r.conexion, registro.getStringConexionByRfc(rfc))) {
        r.mensajes << ERR_BASE_DATOS_USUARIO;
        r.conexion.reset();
        return r;
    }
    TConexionSesion &c = *r.conexion;
    if (!legible(r, rfc))
        return r;
    r.usuario = TUsuario::getByCorreoElectronico(email, digesto, c);
    // A missing user and a missing link give the same message.
    if (!r.negocio)
        r.mensajes << ERR_EMPRESA_NO_VALIDA;
    else if (!r.usuario || !(r.enlace = TUsuarionegocio::getByUsuarioAndNegocio(*r.usuario, *r.negocio, c)))
        r.mensajes << ERR_USUARIO_ACCESO_EMPRESA;
    if (!r.exito())
        c.cierra();
    return r;
}

void abreSesion(TResultado &&r)
{
    // The result is moved out, so its pointers are empty afterwards.
    Sistema::Conexion = std::move(r.conexion);
    Sistema::Negocio = std::move(r.negocio);
    Sistema::Usuario = std::move(r.usuario);
    Sistema::UsuarioNegocio = std::move(r.enlace);
}

TFrenoIngreso::TFrenoIngreso(Reloj reloj) : m_reloj(std::move(reloj))
{
    if (!m_reloj) {
        // The default clock is one timer started at its first use and shared by every instance; it
        // reads in milliseconds.
        m_reloj = [] {
            static QElapsedTimer reloj = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            return reloj.elapsed();
        };
    }
}

qint64 TFrenoIngreso::retraso(int fallos)
{
    // For example, 3 failures wait 1 s, 4 wait 2 s and 7 wait 16 s; 8 would be 32 s and is capped
    // at 30 s. Capping the shift at 5 keeps larger counts at that cap without overflow.
    if (fallos < 3)
        return 0;
    const int potencia = qMin(fallos - 3, 5); // 2^5 s passes the cap
    return qMin<qint64>(qint64(1000) << potencia, 30000);
}

qint64 TFrenoIngreso::espera(const QString &email) const
{
    const auto e = m_estados.constFind(email.trimmed().toLower());
    if (e == m_estados.cend())
        return 0;
    // The wait is last failure plus delay minus now, never below zero. With 4 failures, the last
    // at 10000 ms and now at 11500 ms: 10000 + 2000 - 11500 = 500.
    return qMax<qint64>(0, e->ultimo + retraso(e->fallos) - m_reloj());
}

void TFrenoIngreso::fallo(const QString &email)
{
    Estado &e = m_estados[email.trimmed().toLower()];
    ++e.fallos;
    e.ultimo = m_reloj();
}

void TFrenoIngreso::exito(const QString &email)
{
    m_estados.remove(email.trimmed().toLower());
}

TFrenoIngreso &TFrenoIngreso::instancia()
{
    static TFrenoIngreso freno;
    return freno;
}

namespace {

// The company database of a registered RFC, or nothing when its file is gone.
std::unique_ptr<TConexionSesion> abreEmpresa(const QString &rfc, TFicheralLocalFrm &registro)
{
    std::unique_ptr<TConexionSesion> conexion;
    if (!evaluaConexion(conexion, registro.getEmpresaDetalle(rfc).value(2)))
        return nullptr;
    return conexion;
}

// The account's password digest, which the recovery key is bound to; empty
// when the company has no such user.
QString digestoActual(const QString &email, TConexionSesion &conexion)
{
    const auto usuario = TUsuario::getInfoByEmail(email, conexion);
    return usuario ? usuario->getPassword() : QString();
}

} // namespace

QString enviaClave(const QString &rfc, const QString &email, TFicheralLocalFrm &registro)
{
    const auto conexion = abreEmpresa(rfc, registro);
    if (!conexion)
        return ERR_BASE_DATOS_USUARIO;
    const auto usuario = TUsuario::getInfoByEmail(email, *conexion);
    conexion->cierra();
    if (!usuario) {
        Log(QStringLiteral("Clave de recuperación no enviada: el correo %1 no es usuario de %2").arg(email, rfc), 3,
            Sistema::exePath);
        return EMAIL_ERR_USUARIO_NO_ENCONTRADO;
    }
    QString cuerpo = obtenMailHTML(Sistema::exePath);
    // Only the first marker is replaced; a body without it goes out without a key.
    const qsizetype marca = cuerpo.indexOf(EMAIL_REPLACE);
    if (marca >= 0) {
        cuerpo.replace(marca, EMAIL_REPLACE.size(),
                       EMAIL_CLAVE_RECUPERACION + Signer().claveRecuperacion(email, usuario->getPassword()));
    }
    const bool enviado = Signer().sendPassMail(
        TSettings::texto(Ajuste::SmtpServidor), email, TSettings::texto(Ajuste::SmtpCuenta),
        TSettings::texto(Ajuste::SmtpCredencial), obtenMarcaMail(Sistema::exePath), cuerpo, false);
    Log(QStringLiteral("Clave de recuperación ") + (enviado ? QStringLiteral("enviada") : QStringLiteral("no enviada")),
        enviado ? 1 : 3, Sistema::exePath);
    // An empty string means the mail was sent.
    return enviado ? QString() : ERR_ENVIO_CLAVE;
}

bool claveValida(const QString &rfc, const QString &email, const QString &clave, TFicheralLocalFrm &registro)
{
    const auto conexion = abreEmpresa(rfc, registro);
    if (!conexion)
        return false;
    // An unknown user gives an empty digest, and the key is refused.
    const QString digesto = digestoActual(email.trimmed(), *conexion);
    conexion->cierra();
    if (digesto.isEmpty())
        return false;
    const QString dueno = Signer().getUsuarioFromClaveRecuperacion(clave.trimmed(), digesto);
    // The key must decode, against the current digest, to this same e-mail, so it stops working
    // once the password changes.
    return !dueno.isEmpty() && dueno == email.trimmed();
}

bool guardaPassword(const QString &rfc, const QString &email, const QString &clave, const QString &password,
                    const QString &repetida, TFicheralLocalFrm &registro, QString &mensaje)
{
    // Both boxes are checked before the database is opened.
    if (password.isEmpty()) {
        mensaje = ERR_CONTRASENA_VACIA;
        return false;
    }
    if (password != repetida) {
        mensaje = ERR_CONTRASENA;
        return false;
    }
    const auto conexion = abreEmpresa(rfc, registro);
    if (!conexion) {
        mensaje = ERR_BASE_DATOS_USUARIO;
        return false;
    }
    const auto usuario = TUsuario::getInfoByEmail(email, *conexion);
    if (!usuario) {
        conexion->cierra();
        mensaje = EMAIL_ERR_USUARIO_NO_ENCONTRADO;
        return false;
    }
    // Checked again here, against the password the account holds now: a key
    // serves one reset only.
    if (Signer().getUsuarioFromClaveRecuperacion(clave.trimmed(), usuario->getPassword()) != email) {
        conexion->cierra();
        mensaje = ERR_CLAVE_RECUPERACION;
        return false;
    }
    TUsuario cambiado = *usuario;
    const QString digesto = Signer().digestoPassword(email, password);
    cambiado.setPassword(digesto);
    // The new digest is also given as the value to compare on update.
    cambiado.setPasswordtocompareupdate(digesto);
    const bool guardado = TUsuario::saveOrUpdate(cambiado, *conexion) != nullptr;
    conexion->cierra();
    mensaje = guardado ? EMAIL_CONTRASENA_ACTUALIZA
                       : QStringLiteral("No se pudo guardar la contraseña: ") + conexion->ultimoError();
    if (guardado)
        TFrenoIngreso::instancia().exito(email);
    return guardado;
}

} // namespace Ingreso
