#include "Sistema.h"

namespace Sistema {

QString exePath;
QString claveMarca;
QString marca;
QString numeroAutorizacionPac;
QString nameSistema;
QString dbSistema;
QString dbUsuariosSistema;

std::unique_ptr<TConexionSesion> Conexion;

} // namespace Sistema
