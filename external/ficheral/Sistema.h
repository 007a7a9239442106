#pragma once
#include "ConexionSesion.h"

#include <QString>
#include <memory>

// Process-wide values of the session. The shell sets them; every module reads them here.
namespace Sistema {

extern QString exePath;           // program folder, ending with "/"
extern QString claveMarca;        // system code
extern QString marca;             // brand name shown in texts
extern QString numeroAutorizacionPac;
extern QString nameSistema;
extern QString dbSistema;
extern QString dbUsuariosSistema; // path of the company registry file

extern std::unique_ptr<TConexionSesion> Conexion;

} // namespace Sistema
