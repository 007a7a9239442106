/*
 * Writes changes to a company that already exists through a TConexionSesion. Each write function
 * except cambiaSucursal first checks the session user's rights, either with exigeAdministrador or
 * with Sistema::exigePermiso on CODIGO_PERMISOS. Writes stamp the modifier id and the current
 * time. Single-record writes call saveOrUpdate and turn a null result into TError carrying the
 * connection's last error. Multi-record writes open a TTransaccion, check with compruebaInicio
 * that it started, save each record with guardaRegistro and finish with confirma. Records passed
 * by reference are copied before being changed, and the stored versions are returned.
 */
#include "ConfiguraEmpresa.h"

#include "ConexionSesion.h"
#include "Constantes.h"
#include "Errores.h"
#include "GuardaRegistro.h"
#include "Signer.h"
#include "Sistema.h"
#include "Usuario.h"

#include <QDateTime>

using namespace Constantes;

namespace ConfiguraEmpresa {

namespace {

// A transaction that must start; the caller commits it with confirma.
void compruebaInicio(const TTransaccion &transaccion, TConexionSesion &c)
{
    // Checked right after the transaction is built, before any record is touched.
    if (!transaccion.activa())
        throw TError(QStringLiteral("No se pudo iniciar la transacción: ") + c.ultimoError());
}

void confirma(TTransaccion &transaccion, TConexionSesion &c)
{
    // A failed commit raises TError with the connection's last error appended.
    if (!transaccion.commit())
        throw TError(QStringLiteral("No se pudo confirmar la transacción: ") + c.ultimoError());
}

} // namespace

void exigeAdministrador()
{
    if (!Sistema::administraEmpresa())
        throw TError(ERROR_PERMISOS);
}

std::unique_ptr<TNegocio> guardaNombre(const TNegocio &negocio, const QString &nombre, int modificador,
                                       TConexionSesion &c)
{
    exigeAdministrador();
    // A blank name is refused before anything is copied. The name is stored trimmed.
    if (nombre.trimmed().isEmpty())
        throw TError(ERR_NOMBRE_NEGOCIO_VACIO);
    // The change is made on a copy, so the caller's company stays as it was if the save fails.
    TNegocio cambiado = negocio;
    cambiado.setNombre(nombre.trimmed());
    cambiado.setUltimamodificacionpor(modificador);
    cambiado.setFechamodificacion(QDateTime::currentDateTime());
    // saveOrUpdate returns the stored record, or null on failure, which becomes TError.
    auto r = TNegocio::saveOrUpdate(cambiado, c);
    if (!r)
        throw TError(QStringLiteral("No se pudo guardar la empresa: ") + c.ultimoError());
    return r;
}

std::unique_ptr<TNegocio> guardaLogo(const TNegocio &negocio, const QByteArray &logo, int modificador,
                                     TConexionSesion &c)
{
    exigeAdministrador();
    TNegocio cambiado = negocio;
    cambiado.setLogonegocio(logo);
    cambiado.setUltimamodificacionpor(modificador);
    cambiado.setFechamodificacion(QDateTime::currentDateTime());
    auto r = TNegocio::saveOrUpdate(cambiado, c);
    if (!r)
        throw TError(QStringLiteral("No se pudo guardar la imagen: ") + c.ultimoError());
    return r;
}

void guardaCertificado(TCertificado certificado, const TNegocio &negocio, int modificador, TConexionSesion &c)
{
    exigeAdministrador();
    // The certificate is taken by value, so linking it to the company leaves the caller's object
    // untouched.
    certificado.setNegocio(negocio);
    certificado.setUltimamodificacionpor(modificador);
    certificado.setFechamodificacion(QDateTime::currentDateTime());
    if (!TCertificado::saveOrUpdate(certificado, c))
        throw TError(QStringLiteral("No se pudo guardar el certificado: ") + c.ultimoError());
}

void guardaSerie(TSerie serie, int modificador, TConexionSesion &c)
{
    exigeAdministrador();
    serie.setUltimamodificacionpor(modificador);
    serie.setFechamodificacion(QDateTime::currentDateTime());
    if (!TSerie::saveOrUpdate(serie, c))
        throw TError(QStringLiteral("No se pudo guardar la serie: ") + c.ultimoError());
}

void agregaUsuario(const TUsuarioNuevo &d, const TNegocio &negocio, const QString &nivelPermiso, int modificador,
                   TConexionSesion &c)
{
    // This needs the permissions right on this particular company, not only the administrator
    // check.
    Sistema::exigePermiso(CODIGO_PERMISOS, negocio.getIdnegocio());
    // The form the login looks accounts up in.
    const QString email = d.email.trimmed().toLower();
    TTransaccion transaccion(c);
    compruebaInicio(transaccion, c);
    // The duplicate check runs inside the transaction, before anything is written. The message
    // ends with the normalized e-mail.
    if (TUsuario::verificaEMail(email, c))
        throw TError(ERR_USUARIO_EXISTENTE + email);
    const QDateTime ahora = QDateTime::currentDateTime();
    // The order is contact, person, user, then link, because each record is linked to the one
    // stored before it.
    TContacto contacto;
    contacto.setUltimamodificacionpor(modificador);
    contacto.setFechamodificacion(ahora);
    const auto contactoGuardado = guardaRegistro(contacto, c, "el contacto");
    TPersona persona;
    persona.setNombre(d.nombre.trimmed());
    persona.setApellidopaterno(d.apellidoPaterno.trimmed());
    persona.setApellidomaterno(d.apellidoMaterno.trimmed());
    persona.setUltimamodificacionpor(modificador);
    // The birth date is set to the creation day.
    persona.setFechanacimiento(ahora.date());
    persona.setContacto(*contactoGuardado);
    const auto personaGuardada = guardaRegistro(persona, c, "la persona");
    TUsuario usuario;
    usuario.setEmail(email);
    // The digest is taken from the lower-cased, trimmed e-mail, the same form the duplicate check
    // used.
    usuario.setPassword(Signer().digestoPassword(email, d.password));
    usuario.setStatus(TUsuario::ESTATUS_ACTIVO);
    usuario.setUltimamodificacionpor(modificador);
    usuario.setFechamodificacion(ahora);
    usuario.setIdpersona(*personaGuardada);
    const auto usuarioGuardado = guardaRegistro(usuario, c, "el usuario");
    TUsuarionegocio enlace;
    enlace.setUsuario(*usuarioGuardado);
    enlace.setNegocio(negocio);
    enlace.setStatus(0);
    enlace.setUltimamodificacionpor(modificador);
    enlace.setFechamodificacion(ahora);
    enlace.setNivelpermiso(nivelPermiso);
    guardaRegistro(enlace, c, "el acceso del usuario");
    confirma(transaccion, c);
}

void actualizaPermisos(const QString &email, const TNegocio &negocio, const QString &nivelPermiso, int modificador,
                       TConexionSesion &c)
{
    Sistema::exigePermiso(CODIGO_PERMISOS, negocio.getIdnegocio());
    // The e-mail is compared with the session user's ignoring case. With no session user, this
    // check is skipped.
    if (Sistema::Usuario && email.compare(Sistema::Usuario->getEmail(), Qt::CaseInsensitive) == 0)
        throw TError(ERR_EDICION_PERMISOS);
    const auto usuario = TUsuario::getInfoByEmail(email, c);
    // A missing user and a missing link both end in the same "not found" error.
    auto enlace = usuario ? TUsuarionegocio::getByUsuarioAndNegocio(*usuario, negocio, c) : nullptr;
    if (!enlace)
        throw TError(QStringLiteral("No se encontró el acceso de ") + email + QStringLiteral(" a la empresa."));
    enlace->setNivelpermiso(nivelPermiso);
    enlace->setUltimamodificacionpor(modificador);
    enlace->setFechamodificacion(QDateTime::currentDateTime());
    if (!TUsuarionegocio::saveOrUpdate(*enlace, c))
        throw TError(QStringLiteral("No se pudieron guardar los permisos: ") + c.ultimoError());
}

std::shared_ptr<TRegimen> guardaRegimen(const TNegocio &negocio, const QString &texto, int modificador,
                                        TConexionSesion &c)
{
    exigeAdministrador();
    TTransaccion transaccion(c);
    compruebaInicio(transaccion, c);
    auto enlace = TRegimennegocio::getByNegocio(negocio, c);
    if (enlace) {
        const auto actual = enlace->getRegimen();
        // Nothing is written, and nullptr is returned without confirma, when a link exists and
        // texto is either the placeholder REGIMEN_FISCAL or the current régimen's description.
        // With no link at all, even the placeholder goes on to the lookup.
        if (texto == REGIMEN_FISCAL || (actual && texto == actual->getDescripcion()))
            return nullptr;
    } else {
        enlace = std::make_unique<TRegimennegocio>();
    }
    const QDateTime ahora = QDateTime::currentDateTime();
    // The lookup uses the trimmed text, while a new régimen stores texto as given and is marked as
    // a natural person's.
    std::shared_ptr<TRegimen> regimen = TRegimen::getByDescripcion(texto.trimmed(), c);
    if (!regimen) {
        TRegimen nuevo;
        nuevo.setDescripcion(texto);
        nuevo.setPersonafiscal(TRegimen::PERSONA_FISICA);
        nuevo.setUltimamodificacionpor(modificador);
        nuevo.setFechamodificacion(ahora);
        regimen = guardaRegistro(nuevo, c, "el régimen");
    }
    enlace->setNegocio(negocio);
    enlace->setRegimen(regimen);
    enlace->setUltimamodificacionpor(modificador);
    enlace->setFechamodificacion(ahora);
    // An existing link is updated and a new one inserted, both through the same guardaRegistro
    // call.
    guardaRegistro(*enlace, c, "el régimen");
    confirma(transaccion, c);
    return regimen;
}

std::unique_ptr<TSucursal> guardaSucursal(TSucursal sucursal, TDireccion direccion, int modificador, TConexionSesion &c)
{
    exigeAdministrador();
    TTransaccion transaccion(c);
    compruebaInicio(transaccion, c);
    const QDateTime ahora = QDateTime::currentDateTime();
    direccion.setUltimamodificacionpor(modificador);
    direccion.setFechamodificacion(ahora);
    // The address is stored first, because the branch holds the stored address.
    const std::shared_ptr<TDireccion> guardada = TDireccion::guardaConCodigoPostal(direccion, c);
    if (!guardada)
        throw TError(QStringLiteral("No se pudo guardar la dirección: ") + c.ultimoError());
    sucursal.setDireccion(guardada);
    sucursal.setUltimamodificacionpor(modificador);
    sucursal.setFechamodificacion(ahora);
    auto r = TSucursal::saveOrUpdate(sucursal, c);
    if (!r)
        throw TError(QStringLiteral("No se pudo guardar la sucursal: ") + c.ultimoError());
    confirma(transaccion, c);
    return r;
}

void cambiaSucursal(std::vector<std::shared_ptr<TSucursal>> &lista, int actual, int nueva, TConexionSesion &c)
{
    const int total = int(lista.size());
    // Both indexes must lie in 0..size-1. With two branches, for example, nueva = 2 is refused
    // before any transaction opens.
    if (actual < 0 || actual >= total || nueva < 0 || nueva >= total)
        throw TError(QStringLiteral("No se pudo cambiar de sucursal: la sucursal no existe."));
    TTransaccion transaccion(c);
    compruebaInicio(transaccion, c);
    // Copies are changed and saved, so the list is untouched until everything has succeeded.
    TSucursal anterior = *lista[actual];
    anterior.setNumerosucursal(TSucursal::SUCURSAL_NO_DEFAULT);
    auto guardadaAnterior = TSucursal::saveOrUpdate(anterior, c);
    std::unique_ptr<TSucursal> guardadaNueva;
    if (guardadaAnterior) {
        // When nueva equals actual, the second save starts from the copy just stored. That single
        // branch therefore ends marked default, and that is what both assignments leave in the
        // slot.
        TSucursal siguiente = nueva == actual ? *guardadaAnterior : *lista[nueva];
        siguiente.setNumerosucursal(TSucursal::SUCURSAL_DEFAULT);
        guardadaNueva = TSucursal::saveOrUpdate(siguiente, c);
    }
    // The commit is only tried when both saves succeeded. Any failure throws before the list is
    // touched.
    if (!guardadaAnterior || !guardadaNueva || !transaccion.commit())
        throw TError(QStringLiteral("No se pudo cambiar de sucursal: ") + c.ultimoError());
    // The stored unique_ptr results replace the list's shared_ptr entries only after the commit.
    lista[actual] = std::move(guardadaAnterior);
    lista[nueva] = std::move(guardadaNueva);
}

} // namespace ConfiguraEmpresa
