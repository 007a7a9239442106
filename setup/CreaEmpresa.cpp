#include "CreaEmpresa.h"

#include "Constantes.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Log.h"
#include "ResourceStream.h"
#include "Settings.h"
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
        throw TError(QStringLiteral("No se pudo guardar ") + QLatin1String(que));
    return r;
}

} // namespace

namespace CreaEmpresa {

bool saveNuevoLocal(const QString &email, const QString &rfc, const QString &nombre, const TParametrosConexion &parametros,
                    TFicheralLocalFrm &registro)
{
    // The RFC names a folder: only the published form does.
    if (!esRfcValido(rfc)) {
        Log(QStringLiteral("RFC no válido para crear la empresa: ") + rfc, 3, Sistema::exePath);
        return false;
    }
    const QString carpeta = Sistema::exePath + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/');
    QDir().mkpath(Sistema::exePath + DB_PATH);
    creaDirectorio(carpeta);
    Sistema::dbSistema = carpeta + DB_SISTEMA_NOMBRE;

    if (!email.isEmpty()) {
        const auto plantilla = obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Sistema::exePath);
        if (!plantilla || !guardaStream(plantilla.get(), Sistema::dbSistema)) {
            Log(QStringLiteral("No se pudo escribir la base de datos de ") + rfc, 3, Sistema::exePath);
            return false;
        }
    }

    const QStringList datos = {email,           nombre,          rfc,
                               parametros.motor, parametros.usuario, parametros.password,
                               parametros.servidor, parametros.base, parametros.puerto};

    auto conexion = std::make_unique<TConexionSesion>();
    conexion->setProvider(DB_INTERBASE);
    conexion->setUsername(TSettings::texto(Ajuste::DbUsuarioAdmin));
    conexion->setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
    conexion->setServer(Sistema::exePath + DB_SPECIFI_COPTIONS);
    conexion->setDatabase(Sistema::dbSistema);
    Sistema::Conexion = std::move(conexion);

    registro.usuarioLogginInsert(datos);
    return true;
}

std::unique_ptr<TUsuarionegocio> guardaEmpresa(const TDatosEmpresaNueva &d, const TUsuario *usuarioDado, TConexionSesion &c)
{
    try {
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
        negocio.setLogonegocio(d.logo);
        auto empresa = guarda(negocio, c, "la empresa");

        // 3. Régimen.
        std::shared_ptr<TRegimen> regimen = TRegimen::getByDescripcion(d.regimen, c);
        if (!regimen) {
            TRegimen nuevo;
            if (d.regimen != REGIMEN_FISCAL)
                nuevo.setDescripcion(d.regimen);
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

        // 4. Seal certificate.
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

        // 5, 6. Fiscal data and address.
        TDatosfiscales fiscales;
        fiscales.setRfc(d.rfc.trimmed());
        fiscales.setRazon(d.razon.trimmed());
        TDireccion direccion;
        direccion.setUltimamodificacionpor(modificador);
        direccion.setCalle(d.direccion.calle.trimmed());
        direccion.setNoexterior(d.direccion.noExterior.trimmed());
        direccion.setNointerior(d.direccion.noInterior.trimmed());
        direccion.setReferencia(d.direccion.referencia.trimmed());
        for (const auto &[valor, asigna] : std::initializer_list<std::pair<QString, void (TDireccion::*)(const QString &)>>{
                 {d.direccion.colonia, &TDireccion::setColonia},
                 {d.direccion.localidad, &TDireccion::setLocalidad},
                 {d.direccion.municipio, &TDireccion::setMunicipio},
                 {d.direccion.estado, &TDireccion::setEstado},
                 {d.direccion.pais, &TDireccion::setPais}})
            if (!valor.isEmpty())
                (direccion.*asigna)(valor);
        if (!d.direccion.codigoPostal.isEmpty()) {
            std::shared_ptr<TCodigopostal> cp = TCodigopostal::getByCP(d.direccion.codigoPostal, c);
            if (!cp) {
                TCodigopostal nuevo;
                nuevo.setCp(d.direccion.codigoPostal);
                nuevo.setMunicipio(direccion.getMunicipio());
                nuevo.setEstado(direccion.getEstado().section(QLatin1Char(' '), 0, 0));
                cp = guarda(nuevo, c, "el código postal");
            }
            direccion.setCodigopostal(cp);
        }
        const auto domicilio = guarda(direccion, c, "la dirección");
        fiscales.setDireccion(domicilio);
        fiscales.setUltimamodificacionpor(modificador);
        empresa->setDatosfiscales(guarda(fiscales, c, "los datos fiscales"));
        empresa = guarda(*empresa, c, "la empresa");

        // 7. Main office.
        TSucursal matriz;
        matriz.setUltimamodificacionpor(modificador);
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
        return TUsuarionegocio::saveOrUpdate(enlace, c);
    } catch (const std::exception &e) {
        Log(QStringLiteral("guardaEmpresa: ") + QString::fromUtf8(e.what()), 3, Sistema::exePath);
        return nullptr;
    }
}

} // namespace CreaEmpresa
