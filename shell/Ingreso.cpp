#include "Ingreso.h"

#include "Constantes.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "Settings.h"
#include "Signer.h"
#include "Sistema.h"
#include "Utilerias.h"

using namespace Constantes;

namespace Ingreso {

TResultado ingresa(const QString &rfc, const QString &email, const QString &password, TFicheralLocalFrm &registro)
{
    TResultado r;
    const QStringList detalle = registro.getEmpresaDetalle(rfc);
    if (!evaluaConexion(r.conexion, detalle.value(2))) {
        r.mensajes << ERR_BASE_DATOS_USUARIO;
        registro.deshabilitaEstatusEmpresa(rfc);
        r.desactivada = true;
        r.conexion.reset();
        return r;
    }
    TConexionSesion &c = *r.conexion;
    r.negocio = TNegocio::getByRFC(detalle.value(0), c);
    r.usuario = TUsuario::getByCorreoElectronico(email, Signer().digestoPassword(email, password), c);
    if (r.negocio && r.usuario) {
        r.enlace = TUsuarionegocio::getByUsuarioAndNegocio(*r.usuario, *r.negocio, c);
        if (!r.enlace)
            r.mensajes << ERR_USUARIO_ACCESO_EMPRESA;
    } else {
        if (!r.negocio) {
            r.mensajes << ERR_EMPRESA_NO_VALIDA;
            registro.deshabilitaEstatusEmpresa(rfc);
            r.desactivada = true;
        }
        if (!r.usuario)
            r.mensajes << ERR_USUARIO_CONTRASEÑA_INCORRECTA;
    }
    if (!r.exito())
        c.cierra();
    return r;
}

TResultado cambiaEmpresa(const QString &rfc, const QString &email, const QString &digesto, TFicheralLocalFrm &registro)
{
    TResultado r;
    if (!evaluaConexion(r.conexion, registro.getStringConexionByRfc(rfc))) {
        r.mensajes << ERR_BASE_DATOS_USUARIO;
        r.conexion.reset();
        return r;
    }
    TConexionSesion &c = *r.conexion;
    r.negocio = TNegocio::getByRFC(rfc, c);
    r.usuario = TUsuario::getByCorreoElectronico(email, digesto, c);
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
    Sistema::Conexion = std::move(r.conexion);
    Sistema::Negocio = std::move(r.negocio);
    Sistema::Usuario = std::move(r.usuario);
    Sistema::UsuarioNegocio = std::move(r.enlace);
}

bool enviaClave(const QString &email)
{
    QString cuerpo = obtenMailHTML(Sistema::exePath);
    const qsizetype marca = cuerpo.indexOf(EMAIL_REPLACE);
    if (marca >= 0)
        cuerpo.replace(marca, EMAIL_REPLACE.size(), EMAIL_CLAVE_RECUPERACION + Signer().claveRecuperacion(email));
    const bool enviado = Signer().sendPassMail(
        TSettings::texto(Ajuste::SmtpServidor), email, TSettings::texto(Ajuste::SmtpCuenta),
        TSettings::texto(Ajuste::SmtpCredencial), obtenMarcaMail(Sistema::exePath), cuerpo, false);
    Log(QStringLiteral("Clave de recuperación ") + (enviado ? QStringLiteral("enviada") : QStringLiteral("no enviada")),
        enviado ? 1 : 3, Sistema::exePath);
    return enviado;
}

bool claveValida(const QString &clave, const QString &email)
{
    const QString dueno = Signer().getUsuarioFromClaveRecuperacion(clave.trimmed());
    return !dueno.isEmpty() && dueno == email.trimmed();
}

bool guardaPassword(const QString &rfc, const QString &email, const QString &password, TFicheralLocalFrm &registro,
                    QString &mensaje)
{
    std::unique_ptr<TConexionSesion> conexion;
    evaluaConexion(conexion, registro.getEmpresaDetalle(rfc).value(2));
    const auto usuario = TUsuario::getInfoByEmail(email, *conexion);
    if (!usuario) {
        conexion->cierra();
        mensaje = EMAIL_ERR_USUARIO_NO_ENCONTRADO;
        return false;
    }
    TUsuario cambiado = *usuario;
    const QString digesto = Signer().digestoPassword(email, password);
    cambiado.setPassword(digesto);
    cambiado.setPasswordtocompareupdate(digesto);
    const bool guardado = TUsuario::saveOrUpdate(cambiado, *conexion) != nullptr;
    conexion->cierra();
    mensaje = guardado ? EMAIL_CONTRASENA_ACTUALIZA
                       : QStringLiteral("No se pudo guardar la contraseña: ") + conexion->ultimoError();
    return guardado;
}

} // namespace Ingreso
