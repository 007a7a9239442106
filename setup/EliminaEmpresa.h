#pragma once
#include <QString>

class TConexionSesion;
class TFicheralLocalFrm;
class TNegocio;
class TUsuario;
class TUsuarionegocio;

// Deleting a company: its folder is kept, an encrypted archive of it is
// written beside its database, and then the company, the user and the link
// are marked inactive and its registry entry deactivated.
namespace EliminaEmpresa {

// <program folder>db/<RFC>/<RFC>.zip
QString rutaArchivo(const QString &carpetaPrograma, const QString &rfc);

// Writes the archive of <program folder>db/<RFC>/: every regular file below
// it (real folders entered, links skipped, the archive itself left out) as
// "db/<RFC>/<relative path>", encrypted with WinZip AES-128. Raises TError
// with the reason; an RFC that is not one never names a folder.
void escribeArchivo(const QString &carpetaPrograma, const QString &rfc, const QString &password);

// Whether the session user may delete the company, with `password` as his
// own password typed again. Raises TError: ERROR_PERMISOS without the
// administrator's right, ERR_ELIMINAR_CONTRASENA for another password.
void autoriza(const TUsuario &usuario, const QString &password, TConexionSesion &conexion);

// The company inactive, the user and the link with status 1, in one
// transaction, and the registry entry of the RFC deactivated, once autoriza
// lets it. Raises TError when something cannot be written or it is not
// authorised; nothing is changed then. The objects take the written values
// only when all is written.
void desactiva(TNegocio &negocio, TUsuario &usuario, TUsuarionegocio &enlace, const QString &password,
               TConexionSesion &conexion, TFicheralLocalFrm &registro);

} // namespace EliminaEmpresa
