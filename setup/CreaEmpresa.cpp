/*
 * Creates the embedded database of a new company. TEmpresaEnCurso copies the database template
 * into a hidden staging folder named from the RFC and the process id. creaEmpresa fills it in one
 * transaction through guardaEmpresa. completa then moves or hard-links the file into the RFC's
 * folder and adds the registry row, undoing the placement if registration fails. The destructor
 * removes the staging folder unless completa finished. Each stored step is reported through the
 * optional alTerminarPaso callback. limpiaInconclusas removes leftover staging folders and
 * disables or removes registered databases that are unusable or were never finished.
 */
#include "CreaEmpresa.h"

#include "Certificados.h"
#include "Constantes.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "GuardaRegistro.h"
#include "Log.h"
#include "Privado.h"
#include "ResourceStream.h"
#include "Signer.h"
#include "Sistema.h"
#include "Usuario.h"
#include "Utilerias.h"
#include "Validaciones.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <unistd.h>

using namespace Constantes;

namespace {

// Regular files of a bounded size only, as they were checked.
QByteArray leeArchivo(const QString &ruta)
{
    // An empty result, whatever its cause, is refused, so an empty file cannot be stored as a
    // certificate or key.
    const QByteArray datos = Certificados::lee(ruta);
    if (datos.isEmpty())
        throw TError(QStringLiteral("No se pudo leer ") + ruta);
    return datos;
}

// A record copied from another company's database gets a new key here.
template <class T>
void sinClave(T &e)
{
    e.asigna(e.tabla().indiceClave, QVariant());
}

void pasoHecho(const QString &paso)
{
    // The callback is optional. Whatever it throws reaches the caller, which is why the
    // constructor and completa wrap their calls to it and undo their files.
    if (CreaEmpresa::alTerminarPaso)
        CreaEmpresa::alTerminarPaso(paso);
}

template <class T>
std::shared_ptr<T> guarda(const T &e, TConexionSesion &c, const char *que)
{
    // The step is reported only after the save returned, and the que text doubles as the step's
    // name.
    std::shared_ptr<T> r = guardaRegistro(e, c, que);
    pasoHecho(QString::fromUtf8(que));
    return r;
}

QString carpetaDb()
{
    return Sistema::exePath + DB_PATH + QLatin1Char('/');
}

// The RFC names a folder: only the published form does.
void compruebaRfc(const QString &rfc)
{
    if (!esRfcValido(rfc)) {
        Log(QStringLiteral("RFC no válido para crear la empresa: ") + rfc, 3, Sistema::exePath);
        throw TError(QStringLiteral("El RFC \"%1\" no es válido.").arg(rfc));
    }
}

bool quitaCarpeta(const QString &ruta)
{
    // Returns true when there is nothing to remove, meaning an empty or missing path. Otherwise it
    // returns the result of the recursive removal.
    return ruta.isEmpty() || !QFileInfo::exists(ruta) || QDir(ruta).removeRecursively();
}

// The registry row: e-mail, name, RFC and the connection fields (the
// registry keeps all but the e-mail). Raises when it was not stored.
void registra(const QString &email, const QString &nombre, const QString &rfc, const TParametrosConexion &p,
              TFicheralLocalFrm &registro)
{
    // The row holds the e-mail, name and RFC followed by six connection fields in this order. A
    // false return becomes TError.
    if (!registro.usuarioLogginInsert(
            {email, nombre, rfc, p.motor, p.usuario, p.password, p.servidor, p.base, p.puerto}))
        throw TError(QStringLiteral("No se pudo registrar la empresa ") + rfc
                     + QStringLiteral(" en el registro de empresas de este equipo."));
}

} // namespace

// The leading "." makes staging folders hidden on Unix, which is why limpiaInconclusas lists them
// with QDir::Hidden.
const QString TEmpresaEnCurso::PREFIJO = QStringLiteral(".nueva-");

TEmpresaEnCurso::TEmpresaEnCurso(const QString &rfc) : m_rfc(rfc)
{
    // The RFC is validated before it is used in any path.
    compruebaRfc(rfc);
    if (!Privado::creaCarpeta(carpetaDb()))
        throw TError(QStringLiteral("No se pudo crear la carpeta ") + carpetaDb());
    // For RFC "AAA010101AAA" and process id 4321, this gives <carpetaDb>.nueva-AAA010101AAA-4321.
    m_carpeta = carpetaDb() + PREFIJO + rfc + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
    // mkdir fails on an existing folder, so a leftover of an earlier run with the same process id
    // is removed first.
    quitaCarpeta(m_carpeta); // a leftover of this process id
    if (!QDir().mkdir(m_carpeta, Privado::kCarpeta))
        throw TError(QStringLiteral("No se pudo crear la carpeta ") + m_carpeta);
    m_base = m_carpeta + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
    const auto plantilla = obtenRecurso(DB_SISTEMA_NOMBRE_RESOURCE, Sistema::exePath);
    // A missing template or a failed write removes the new folder before raising, since no
    // destructor will run.
    if (!plantilla || !guardaStream(plantilla.get(), m_base)) {
        Log(QStringLiteral("No se pudo escribir la base de datos de ") + rfc, 3, Sistema::exePath);
        quitaCarpeta(m_carpeta);
        throw TError(QStringLiteral("No se pudo escribir la base de datos de la empresa en ") + m_carpeta);
    }
    try {
        pasoHecho(QStringLiteral("la plantilla"));
    } catch (...) {
        quitaCarpeta(m_carpeta); // no destructor after a constructor that throws
        throw;
    }
}

TEmpresaEnCurso::~TEmpresaEnCurso()
{
    // Cleanup is skipped once completa succeeded. A failed removal is only logged, so the
    // destructor never throws.
    if (!m_completa && !quitaCarpeta(m_carpeta))
        Log(QStringLiteral("No se pudo quitar la carpeta ") + m_carpeta, 3, Sistema::exePath);
}

std::unique_ptr<TConexionSesion> TEmpresaEnCurso::conexion() const
{
    // This connects to the staging file, and the caller must close it before completa moves the
    // file, as creaEmpresa does with Cierra.
    return conexionEmbebida(m_base);
}

std::unique_ptr<TConexionSesion> TEmpresaEnCurso::completa(const QString &email, const QString &nombre,
                                                           const TParametrosConexion &parametros,
                                                           TFicheralLocalFrm &registro)
{
    const QString destino = carpetaDb() + m_rfc;
    const QString final = destino + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
    bool carpetaMovida = false;
    // There are two paths. If the RFC's folder does not exist, the whole staging folder is renamed
    // to it. If it does, only the database file is hard-linked into it.
    if (!QFileInfo::exists(destino)) {
        carpetaMovida = QDir().rename(m_carpeta, destino);
        if (!carpetaMovida)
            throw TError(QStringLiteral("No se pudo poner la base de datos en ") + destino);
    } else {
        // A folder of that RFC is there already (a company deleted earlier, or
        // one whose registry was lost): the new database joins it only where
        // none is. A database there holds that company's history and is never
        // replaced: link() refuses an existing name, in one step.
        if (QFileInfo::exists(final) || QFileInfo(final).isSymLink())
            throw TError(QStringLiteral("Ya hay una base de datos de la empresa %1 en %2; no se reemplaza. "
                                        "Regístrela de nuevo o muévala antes de crear la empresa.")
                             .arg(m_rfc, final));
        // The link fails if destino is not a folder or final already exists. After a successful
        // link, the staging name is removed, so the database remains only at final.
        if (!QFileInfo(destino).isDir()
            || ::link(QFile::encodeName(m_base).constData(), QFile::encodeName(final).constData()) != 0)
            throw TError(QStringLiteral("No se pudo crear la carpeta de la empresa ") + destino);
        QFile::remove(m_base);
    }
    // The undo matches the path taken: it removes the whole moved folder, or only the linked file,
    // leaving the folder that was already there.
    const auto deshaz = [&] {
        if (carpetaMovida)
            quitaCarpeta(destino);
        else
            QFile::remove(final);
    };
    try {
        pasoHecho(QStringLiteral("la carpeta"));
    } catch (...) {
        deshaz();
        throw;
    }
    try {
        // On a registry failure the placement is undone. After a rename, the staging path no
        // longer exists and the destructor finds nothing to remove; after a link, the destructor
        // removes the emptied staging folder.
        registra(email, nombre, m_rfc, parametros, registro);
    } catch (...) {
        deshaz();
        throw;
    }
    // After a link the staging folder no longer holds the database, so it is removed here.
    if (!carpetaMovida)
        quitaCarpeta(m_carpeta);
    m_completa = true;
    // From here on the new database's path is the system database, and a fresh connection to it is
    // returned.
    Sistema::dbSistema = final;
    return conexionEmbebida(final);
}

namespace CreaEmpresa {

std::function<void(const QString &paso)> alTerminarPaso;

std::unique_ptr<TConexionSesion> saveNuevoLocal(const QString &email, const QString &rfc, const QString &nombre,
                                                const TParametrosConexion &parametros, TFicheralLocalFrm &registro)
{
    // A non-empty e-mail creates a new company. An empty one re-registers a database that already
    // sits in the RFC's folder, with an empty e-mail in the registry row.
    if (!email.isEmpty())
        return TEmpresaEnCurso(rfc).completa(email, nombre, parametros, registro);
    compruebaRfc(rfc);
    const QString base = carpetaDb() + rfc + QLatin1Char('/') + DB_SISTEMA_NOMBRE;
    if (!QFileInfo(base).isFile())
        throw TError(QStringLiteral("No existe la base de datos de la empresa en ") + base);
    registra(email, nombre, rfc, parametros, registro);
    Sistema::dbSistema = base;
    return conexionEmbebida(base);
}

TDireccion direccionCapturada(const TDatosDireccion &d)
{
    TDireccion direccion;
    direccion.setCalle(d.calle.trimmed());
    direccion.setNoexterior(d.noExterior.trimmed());
    direccion.setNointerior(d.noInterior.trimmed());
    direccion.setReferencia(d.referencia.trimmed());
    // Each non-empty value calls its setter. Empty ones leave that field as a new TDireccion has
    // it.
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
        // Only the text before the first space of the state is kept: "CMX - Ciudad de México"
        // gives "CMX". The municipality is taken from the address as already set.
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
    // An existing user, from another company's database, is copied with keys cleared: contact,
    // then person, then user, each saved before the record that refers to it.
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
        // A ready digest in d.digesto takes precedence. Otherwise the digest is taken from the
        // trimmed e-mail and the password.
        nuevo.setPassword(d.digesto.isEmpty() ? Signer().digestoPassword(d.email.trimmed(), d.password) : d.digesto);
        // The user is saved first to get its id, which becomes the modifier of the contact and the
        // person. It is saved again at the end, once it is linked to its person.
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
            // The emptiness test is on the untrimmed number, while a stored number is trimmed.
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
    // The company is saved before the régimen, certificate, fiscal data and branch, since each of
    // those refers to it.
    auto empresa = guarda(negocio, c, "la empresa");

    // 3. Régimen.
    if (d.regimen) {
        std::shared_ptr<TRegimen> regimen = TRegimen::getByDescripcion(*d.regimen, c);
        if (!regimen) {
            TRegimen nuevo;
            // The placeholder REGIMEN_FISCAL is not stored as a description, so that régimen is
            // created with none.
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
        // The in-memory company gets the régimen too, keeping it in step with what was stored.
        empresa->getRegimenes().push_back(regimen);
    }

    // 4. Seal certificate.
    if (!d.certificado.isEmpty()) {
        // The files are read and the password encrypted here. No Signer check of the certificate
        // is made at this point.
        TCertificado certificado = certificadoSello(d.certificado, d.llave, d.passwordLlave);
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
        domicilio = TDireccion::guardaConCodigoPostal(direccion, c);
        if (!domicilio)
            throw TError(QStringLiteral("No se pudo guardar la dirección: ") + c.ultimoError());
        pasoHecho(QStringLiteral("la dirección"));
        fiscales.setDireccion(domicilio);
    }
    fiscales.setUltimamodificacionpor(modificador);
    // Fiscal data are saved after the address they point to. The company is then saved again so
    // that it stores the link to them.
    empresa->setDatosfiscales(guarda(fiscales, c, "los datos fiscales"));
    empresa = guarda(*empresa, c, "la empresa");

    // 7. Main office.
    TSucursal matriz;
    matriz.setUltimamodificacionpor(modificador);
    if (domicilio)
        matriz.setDireccion(domicilio);
    matriz.setTipo(TSucursal::TIPO_MATRIZ);
    matriz.setNegocio(empresa);
    // The main office is named after the trimmed razón social, or MATRIZ_STRING when that is
    // blank, and is marked as the default branch.
    matriz.setNombre(d.razon.trimmed().isEmpty() ? TSucursal::MATRIZ_STRING : d.razon.trimmed());
    matriz.setNumerosucursal(TSucursal::SUCURSAL_DEFAULT);
    empresa->getSucursales().push_back(guarda(matriz, c, "la matriz"));

    // 8. The owner's link with the company and its permissions.
    TUsuarionegocio enlace;
    enlace.setUltimamodificacionpor(modificador);
    enlace.setUsuario(usuario);
    enlace.setNegocio(empresa);
    // The permission level is the encrypted text of the RFC, USR_PASS and PERMISOS_INICIALES
    // concatenated, so it is tied to this RFC.
    enlace.setNivelpermiso(Signer().crypt(d.rfc + USR_PASS + PERMISOS_INICIALES));
    // This is saved directly rather than through guarda, so the unique_ptr can be returned. The
    // step is reported only on success.
    auto guardado = TUsuarionegocio::saveOrUpdate(enlace, c);
    if (!guardado)
        throw TError(QStringLiteral("No se pudo guardar el acceso del usuario a la empresa: ") + c.ultimoError());
    pasoHecho(QStringLiteral("el acceso del usuario"));
    return guardado;
}

TCertificado certificadoSello(const QString &archivoCertificado, const QString &llave, const QString &password)
{
    const auto info = Signer().getInformacionCertificado(archivoCertificado);
    TCertificado certificado;
    certificado.setNegcer(leeArchivo(archivoCertificado));
    certificado.setNegkey(leeArchivo(llave));
    certificado.setNumcertificado(info.value(CERT_SERIALNUMBER));
    // The expiry string from the certificate is converted by convierteFecha. The serial number is
    // stored as read.
    certificado.setFechacerexpiracion(convierteFecha(info.value(CERT_VALIDTOSTR)));
    certificado.setNegpassword(Signer().crypt(password));
    return certificado;
}

TEmpresaCreada creaEmpresa(const TDatosEmpresaNueva &datos, const TUsuario *usuario,
                           const TParametrosConexion &parametros, TFicheralLocalFrm &registro)
{
    const QString rfc = datos.rfc.trimmed();
    const QString email = usuario ? usuario->getEmail() : datos.email.trimmed();
    // Staging starts before any data is written. If anything below throws, nueva's destructor
    // removes the staging folder.
    TEmpresaEnCurso nueva(rfc);
    TEmpresaCreada r;
    {
        const auto conexion = nueva.conexion();
        // The connection of this thread goes before the file is moved.
        struct Cierra {
            TConexionSesion &c;
            ~Cierra() { c.cierra(); }
        } cierra{*conexion};
        try {
            // The transaction is declared inside try, so it is destroyed before the error is
            // logged and rethrown.
            TTransaccion transaccion(*conexion);
            if (!transaccion.activa())
                throw TError(QStringLiteral("No se pudo abrir la base de datos nueva: ") + conexion->ultimoError());
            r.enlace = guardaEmpresa(datos, usuario, *conexion);
            if (!transaccion.commit())
                throw TError(QStringLiteral("No se pudieron confirmar los datos de la empresa: ")
                             + conexion->ultimoError());
            pasoHecho(QStringLiteral("la confirmación"));
        } catch (const std::exception &e) {
            // Only std::exception is logged here, and it is always rethrown unchanged.
            Log(QStringLiteral("guardaEmpresa ") + rfc + QStringLiteral(": ") + QString::fromUtf8(e.what()), 3,
                Sistema::exePath);
            throw;
        }
    }
    // The trimmed razón social becomes the company's name in the registry.
    r.conexion = nueva.completa(email, datos.razon.trimmed(), parametros, registro);
    return r;
}

QStringList limpiaInconclusas(TFicheralLocalFrm &registro)
{
    QStringList limpias;
    // Staging folders: a creation cut short by a kill.
    const QDir db(carpetaDb());
    // Every hidden staging folder matching the prefix is removed, whatever process id it carries.
    // Symbolic links are not followed.
    for (const QFileInfo &f : db.entryInfoList({TEmpresaEnCurso::PREFIJO + QLatin1Char('*')},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (quitaCarpeta(f.absoluteFilePath()))
            Log(QStringLiteral("Se quitó la empresa sin terminar ") + f.fileName(), 1, Sistema::exePath);
    }
    for (const QString &fila : registro.getEmpresasDetalle()) {
        // "RFC|nombre|connection": the name may hold "|", the cipher text never.
        const QString rfc = fila.section(QLatin1Char('|'), 0, 0);
        std::unique_ptr<TConexionSesion> conexion;
        // A row whose connection cannot be evaluated is disabled and reported, but its files are
        // left alone.
        if (!evaluaConexion(conexion, fila.section(QLatin1Char('|'), -1))) {
            registro.deshabilitaEstatusEmpresa(rfc);
            Log(QStringLiteral("Empresa sin base de datos, desactivada: ") + rfc, 3, Sistema::exePath);
            limpias.append(rfc);
            continue;
        }
        // A registered database without the owner's link and without any
        // document never was a company.
        bool inconclusa = false;
        {
            QSqlDatabase base = conexion->baseDatos();
            QSqlQuery q(base);
            // The row counts as unfinished only if the database is open, the query succeeds and
            // both counts are zero. Any failure leaves it counted as finished.
            inconclusa = base.isOpen()
                         && q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM USUARIONEGOCIO), "
                                                  "(SELECT COUNT(*) FROM COMPROBANTE) FROM RDB$DATABASE"))
                         && q.next() && q.value(0).toInt() == 0 && q.value(1).toInt() == 0;
        }
        // The connection is closed before any folder is removed.
        conexion->cierra();
        // An empty or malformed RFC is skipped, so it never forms a path to remove.
        if (!inconclusa || rfc.isEmpty() || !esRfcValido(rfc))
            continue;
        const QString carpeta = QFileInfo(conexion->getDatabase()).absolutePath();
        if (registro.eliminaEmpresa(rfc)) {
            // The folder is removed only when the database lies directly in <carpetaDb>/<RFC>. A
            // database registered elsewhere only loses its registry row.
            if (carpeta == QDir::cleanPath(carpetaDb() + rfc))
                quitaCarpeta(carpeta);
            Log(QStringLiteral("Empresa sin terminar quitada: ") + rfc, 3, Sistema::exePath);
            limpias.append(rfc);
        }
    }
    return limpias;
}

} // namespace CreaEmpresa
