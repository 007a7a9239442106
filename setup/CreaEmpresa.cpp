#include "CreaEmpresa.h"

#include "Constantes.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "ResourceStream.h"
#include "Signer.h"
#include "Sistema.h"
#include "Usuario.h"
#include "Utilerias.h"
#include "Validaciones.h"

#include <QDir>
#include <QFile>

using namespace Constantes;

namespace {

QByteArray leeArchivo(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A record copied from another company's database gets a new key here.
template <class T>
void sinClave(T &e)
{
    e.asigna(e.tabla().indiceClave, QVariant());
}

template <class T>
std::shared_ptr<T> guarda(const T &e, TConexionSesion &c, const char *que)
{
    std::shared_ptr<T> r = T::saveOrUpdate(e, c);
    if (!r)
        throw TError(QStringLiteral("No se pudo guardar ") + QString::fromUtf8(que) + QStringLiteral(": ")
                     + c.ultimoError());
    return r;
}

} // namespace

namespace CreaEmpresa {

std::unique_ptr<TConexionSesion> saveNuevoLocal(const QString &email, const QString &rfc, const QString &nombre,
                                                const TParametrosConexion &parametros, TFicheralLocalFrm &registro)
{
    // The RFC names a folder: only the published form does.
    if (!esRfcValido(rfc)) {
        Log(QStringLiteral("RFC no válido para crear la empresa: ") + rfc, 3, Sistema::exePath);
        throw TError(QStringLiteral("El RFC \"%1\" no es válido.").arg(rfc));
    }
    const QString carpeta = Sistema::exePath + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/');
    QDir().mkpath(Sistema::exePath + DB_PATH);
    if (!creaDirectorio(carpeta))
        throw TError(QStringLiteral("No se pudo crear la carpeta de la empresa ") + carpeta);
    Sistema::dbSistema = carpeta + DB_SISTEMA_NOMBRE;

    if (!email.isEmpty()) {
        const auto plantilla = obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Sistema::exePath);
        if (!plantilla || !guardaStream(plantilla.get(), Sistema::dbSistema)) {
            Log(QStringLiteral("No se pudo escribir la base de datos de ") + rfc, 3, Sistema::exePath);
            throw TError(QStringLiteral("No se pudo escribir la base de datos de la empresa en ") + Sistema::dbSistema);
        }
    }

    const QStringList datos = {email,
                               nombre,
                               rfc,
                               parametros.motor,
                               parametros.usuario,
                               parametros.password,
                               parametros.servidor,
                               parametros.base,
                               parametros.puerto};
    if (!registro.usuarioLogginInsert(datos))
        throw TError(QStringLiteral("No se pudo registrar la empresa ") + rfc
                     + QStringLiteral(" en el registro de empresas de este equipo."));
    return conexionEmbebida(Sistema::dbSistema);
}

TDireccion direccionCapturada(const TDatosDireccion &d)
{
    TDireccion direccion;
    direccion.setCalle(d.calle.trimmed());
    direccion.setNoexterior(d.noExterior.trimmed());
    direccion.setNointerior(d.noInterior.trimmed());
    direccion.setReferencia(d.referencia.trimmed());
    for (const auto &[valor, asigna] : std::initializer_list<std::pair<QString, void (TDireccion::*)(const QString &)>>{
             {d.colonia, &TDireccion::setColonia},
             {d.localidad, &TDireccion::setLocalidad},
             {d.municipio, &TDireccion::setMunicipio},
             {d.estado, &TDireccion::setEstado},
             {d.pais, &TDireccion::setPais}})
        if (!valor.isEmpty())
            (direccion.*asigna)(valor);
    if (!d.codigoPostal.isEmpty()) {
        TCodigopostal cp;
        cp.setCp(d.codigoPostal);
        cp.setMunicipio(direccion.getMunicipio());
        cp.setEstado(direccion.getEstado().section(QLatin1Char(' '), 0, 0));
        direccion.setCodigopostal(cp);
    }
    return direccion;
}

std::unique_ptr<TUsuarionegocio> guardaEmpresa(const TDatosEmpresaNueva &d, const TUsuario *usuarioDado,
                                               TConexionSesion &c)
{
    // 1. Owner account.
    std::shared_ptr<TUsuario> usuario;
    if (usuarioDado) {
        TContacto contacto;
        if (const auto persona = usuarioDado->getPersona(); persona && persona->getContacto())
            contacto = *persona->getContacto();
        sinClave(contacto);
        contacto.setUltimamodificacionpor(-1);
        const auto contactoNuevo = guarda(contacto, c, "el contacto");
        TPersona persona = usuarioDado->getPersona() ? *usuarioDado->getPersona() : TPersona();
        sinClave(persona);
        persona.setContacto(contactoNuevo);
        persona.setUltimamodificacionpor(-1);
        const auto personaNueva = guarda(persona, c, "la persona");
        TUsuario copia = *usuarioDado;
        sinClave(copia);
        copia.setIdpersona(personaNueva);
        usuario = guarda(copia, c, "el usuario");
    } else {
        TUsuario nuevo;
        nuevo.setEmail(d.email.trimmed());
        nuevo.setPassword(Signer().digestoPassword(d.email.trimmed(), d.password));
        usuario = guarda(nuevo, c, "el usuario");
        const int id = usuario->getIdusuario();

        TPersona persona;
        persona.setNombre(d.nombre.trimmed());
        persona.setApellidopaterno(d.apellidoPaterno.trimmed());
        persona.setApellidomaterno(d.apellidoMaterno.trimmed());
        TContacto contacto;
        contacto.setUltimamodificacionpor(id);
        const auto contactoNuevo = guarda(contacto, c, "el contacto");
        for (const auto &t : d.telefonos) {
            if (t.numero.isEmpty())
                continue;
            TTelefono telefono;
            telefono.setNumero(t.numero.trimmed());
            telefono.setExtencion(t.extension.trimmed());
            telefono.setTipotelefono(t.tipo);
            telefono.setContacto(*contactoNuevo);
            guarda(telefono, c, "el teléfono");
        }
        persona.setContacto(contactoNuevo);
        persona.setUltimamodificacionpor(id);
        const auto personaNueva = guarda(persona, c, "la persona");
        usuario->setIdpersona(personaNueva);
        usuario = guarda(*usuario, c, "el usuario");
    }
    const int modificador = usuario->getIdusuario();

    // 2. Company.
    TNegocio negocio;
    negocio.setUltimamodificacionpor(modificador);
    negocio.setNombre(d.nombreEmpresa.trimmed());
    if (!d.logo.isEmpty())
        negocio.setLogonegocio(d.logo);
    auto empresa = guarda(negocio, c, "la empresa");

    // 3. Régimen.
    if (d.regimen) {
        std::shared_ptr<TRegimen> regimen = TRegimen::getByDescripcion(*d.regimen, c);
        if (!regimen) {
            TRegimen nuevo;
            if (*d.regimen != REGIMEN_FISCAL)
                nuevo.setDescripcion(*d.regimen);
            nuevo.setPersonafiscal(QString());
            nuevo.setUltimamodificacionpor(modificador);
            regimen = guarda(nuevo, c, "el régimen");
        }
        TRegimennegocio regimenNegocio;
        regimenNegocio.setUltimamodificacionpor(modificador);
        regimenNegocio.setNegocio(empresa);
        regimenNegocio.setRegimen(regimen);
        guarda(regimenNegocio, c, "el régimen de la empresa");
        empresa->getRegimenes().push_back(regimen);
    }

    // 4. Seal certificate.
    if (!d.certificado.isEmpty()) {
        const auto info = Signer().getInformacionCertificado(d.certificado);
        TCertificado certificado;
        certificado.setNegcer(leeArchivo(d.certificado));
        certificado.setNegkey(leeArchivo(d.llave));
        certificado.setNumcertificado(info.value(CERT_SERIALNUMBER));
        certificado.setFechacerexpiracion(convierteFecha(info.value(CERT_VALIDTOSTR)));
        certificado.setNegpassword(Signer().crypt(d.passwordLlave));
        certificado.setNegocio(empresa);
        certificado.setUltimamodificacionpor(modificador);
        guarda(certificado, c, "el certificado");
    }

    // 5, 6. Fiscal data and address.
    TDatosfiscales fiscales;
    fiscales.setRfc(d.rfc.trimmed());
    fiscales.setRazon(d.razon.trimmed());
    std::shared_ptr<TDireccion> domicilio;
    if (d.domicilio) {
        TDireccion direccion = *d.domicilio;
        direccion.setUltimamodificacionpor(modificador);
        if (const auto cp = direccion.getCodigopostal()) {
            std::shared_ptr<TCodigopostal> registrado = TCodigopostal::getByCP(cp->getCp(), c);
            if (!registrado)
                registrado = guarda(*cp, c, "el código postal");
            direccion.setCodigopostal(registrado);
        }
        domicilio = guarda(direccion, c, "la dirección");
        fiscales.setDireccion(domicilio);
    }
    fiscales.setUltimamodificacionpor(modificador);
    empresa->setDatosfiscales(guarda(fiscales, c, "los datos fiscales"));
    empresa = guarda(*empresa, c, "la empresa");

    // 7. Main office.
    TSucursal matriz;
    matriz.setUltimamodificacionpor(modificador);
    if (domicilio)
        matriz.setDireccion(domicilio);
    matriz.setTipo(TSucursal::TIPO_MATRIZ);
    matriz.setNegocio(empresa);
    matriz.setNombre(d.razon.trimmed().isEmpty() ? TSucursal::MATRIZ_STRING : d.razon.trimmed());
    matriz.setNumerosucursal(TSucursal::SUCURSAL_DEFAULT);
    empresa->getSucursales().push_back(guarda(matriz, c, "la matriz"));

    // 8. The owner's link with the company and its permissions.
    TUsuarionegocio enlace;
    enlace.setUltimamodificacionpor(modificador);
    enlace.setUsuario(usuario);
    enlace.setNegocio(empresa);
    enlace.setNivelpermiso(Signer().crypt(d.rfc + USR_PASS + PERMISOS_INICIALES));
    auto guardado = TUsuarionegocio::saveOrUpdate(enlace, c);
    if (!guardado)
        throw TError(QStringLiteral("No se pudo guardar el acceso del usuario a la empresa: ") + c.ultimoError());
    return guardado;
}

TEmpresaCreada creaEmpresa(const TDatosEmpresaNueva &datos, const TUsuario *usuario,
                           const TParametrosConexion &parametros, TFicheralLocalFrm &registro)
{
    const QString rfc = datos.rfc.trimmed();
    const QString email = usuario ? usuario->getEmail() : datos.email.trimmed();
    TEmpresaCreada r;
    r.conexion = saveNuevoLocal(email, rfc, datos.razon.trimmed(), parametros, registro);
    // The records go through a connection of this thread, closed when done:
    // the caller's thread opens its own.
    struct Cierra {
        TConexionSesion &c;
        ~Cierra() { c.cierra(); }
    } cierra{*r.conexion};
    try {
        r.enlace = guardaEmpresa(datos, usuario, *r.conexion);
    } catch (const std::exception &e) {
        Log(QStringLiteral("guardaEmpresa ") + rfc + QStringLiteral(": ") + QString::fromUtf8(e.what()), 3,
            Sistema::exePath);
        throw;
    }
    return r;
}

} // namespace CreaEmpresa
