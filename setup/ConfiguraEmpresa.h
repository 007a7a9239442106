#pragma once
#include "Negocio.h"

#include <QString>
#include <memory>
#include <vector>

class TConexionSesion;

// What the company view stores once the company exists. Each operation runs
// in one transaction of its own and raises TError with the reason when
// something cannot be written; nothing of it stays then. Each one that
// changes the company itself needs the session user to administer it (its
// owner, or a user with the permissions right): otherwise it raises
// ERROR_PERMISOS and writes nothing. The users' accounts and rights need the
// permissions right itself (CODIGO_PERMISOS), whoever owns the company.
namespace ConfiguraEmpresa {

// Raises ERROR_PERMISOS unless the session user administers the company.
void exigeAdministrador();

// The company's name (trimmed, not empty) or logo (a picture's bytes). The
// company as stored.
std::unique_ptr<TNegocio> guardaNombre(const TNegocio &negocio, const QString &nombre, int modificador,
                                       TConexionSesion &conexion);
std::unique_ptr<TNegocio> guardaLogo(const TNegocio &negocio, const QByteArray &logo, int modificador,
                                     TConexionSesion &conexion);
// A seal certificate record of the company (built from checked files).
void guardaCertificado(TCertificado certificado, const TNegocio &negocio, int modificador, TConexionSesion &conexion);
// A new series of a branch.
void guardaSerie(TSerie serie, int modificador, TConexionSesion &conexion);

// A further user with access to the company.
struct TUsuarioNuevo {
    QString email;
    QString password;
    QString nombre;
    QString apellidoPaterno;
    QString apellidoMaterno;
};
// Contact, person, account (password as its digest) and link with
// `nivelPermiso` (already encrypted). An e-mail already registered is refused.
void agregaUsuario(const TUsuarioNuevo &datos, const TNegocio &negocio, const QString &nivelPermiso, int modificador,
                   TConexionSesion &conexion);
// The rights (`nivelPermiso`, already encrypted) of the user `email` in the
// company; names and password stay. Nobody changes his own rights
// (ERR_EDICION_PERMISOS), and an e-mail without access to the company is
// refused.
void actualizaPermisos(const QString &email, const TNegocio &negocio, const QString &nivelPermiso, int modificador,
                       TConexionSesion &conexion);

// Links the régimen described `texto` to the company, storing it as a
// natural person's when the catalogue lacks it. Nothing is written when the
// company has it already (or `texto` is the list's placeholder and the
// company has one): then nullptr, else the régimen now linked.
std::shared_ptr<TRegimen> guardaRegimen(const TNegocio &negocio, const QString &texto, int modificador,
                                        TConexionSesion &conexion);

// `sucursal` (new without key, or stored) at `direccion`, stored as a new
// address with its postal code. The branch as stored.
std::unique_ptr<TSucursal> guardaSucursal(TSucursal sucursal, TDireccion direccion, int modificador,
                                          TConexionSesion &conexion);

// Makes the branch at `nueva` of `sucursales` the one worked in (the one
// marked default) in place of the one at `actual`: both marks change in one
// transaction, or neither. It chooses where the user works and changes
// nothing else of the company, so it needs no right. On success both places
// of the list hold the branches as stored; on failure the list is as it was.
void cambiaSucursal(std::vector<std::shared_ptr<TSucursal>> &sucursales, int actual, int nueva,
                    TConexionSesion &conexion);

} // namespace ConfiguraEmpresa
