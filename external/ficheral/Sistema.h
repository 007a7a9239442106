#pragma once
#include "ConexionSesion.h"
#include "Usuario.h"

#include <QString>
#include <functional>
#include <memory>

// Process-wide values of the session. The shell sets them; every module reads them here.
namespace Sistema {

extern QString exePath;    // program folder, ending with "/"
extern QString claveMarca; // system code
extern QString marca;      // brand name shown in texts
extern QString numeroAutorizacionPac;
extern QString nameSistema;
extern QString dbSistema;
extern QString dbUsuariosSistema; // path of the company registry file

extern std::unique_ptr<TConexionSesion> Conexion;
extern std::unique_ptr<TNegocio> Negocio;
extern std::unique_ptr<TUsuario> Usuario;
extern std::unique_ptr<TUsuarionegocio> UsuarioNegocio;
// Position in Negocio->getSucursales() of the branch being worked in.
extern int sucursalIndex;

// Opens the company database of a registered RFC: the registry lives in the
// shell, which hands this in. Nothing when the RFC is not registered.
using AbreConexion = std::function<std::unique_ptr<TConexionSesion>(const QString &rfc)>;

// Makes the registered company with that RFC the session company (and its
// connection the session connection). Negocio stays empty when it cannot.
bool initNegocio(const QString &rfc, const AbreConexion &abreConexion);
void initUsuario(const TUsuario &usuario);
// The company of a freshly written user-company link becomes the session company.
bool initNuevoNegocio(const TUsuarionegocio &usuarioNegocio);

// Whether the session user holds permission `codigo` (CODIGO_…, 1 to 8) in the
// session company.
bool getPermiso(quint8 codigo);
// Whether the session user is the session company's owner.
bool esDueno();
// Whether the session user may change the company itself (name, logo,
// certificate, fiscal data, series, branches, users) or delete it: the
// owner, or a user with the permissions right (CODIGO_PERMISOS).
bool administraEmpresa();
// The same reading on a decrypted permission string.
bool permisoEnCadena(const QString &cadena, int codigo);
// Raises TError(ERROR_PERMISOS) unless the session user holds permission
// `codigo` in the session company and `idNegocio` is that company.
void exigePermiso(quint8 codigo, int idNegocio);

// Rereads the company's branches; the index follows the branch marked default.
void actualizaSucursales();
bool sesionValida();
void cerrarSesion();
void freeConexion();
void freeNegocio();
void freeUsuario();

} // namespace Sistema
