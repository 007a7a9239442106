#pragma once
#include "Direccion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TConexionSesion;
class TFicheralLocalFrm;
class TUsuario;
class TUsuarionegocio;

// What the wizard's pages hold when a company is created.
struct TDatosEmpresaNueva {
    struct Telefono {
        QString numero;
        QString extension;
        int tipo = 0; // 0 "Tipo", 1 "Casa", 2 "Trabajo", 3 "Celular"
    };
    // Owner (first company only).
    QString email;
    QString password; // as typed
    QString nombre;
    QString apellidoPaterno;
    QString apellidoMaterno;
    QList<Telefono> telefonos;
    // Company.
    QString nombreEmpresa;
    QByteArray logo;
    QString certificado; // file paths
    QString llave;
    QString passwordLlave;
    QString rfc;
    QString razon;
    QString regimen; // text of the chosen régimen; empty while on the placeholder
    TDatosDireccion direccion;
};

// Connection fields of a new company (engine, user, password, server,
// database, port), as the connection settings window holds them.
struct TParametrosConexion {
    QString motor;
    QString usuario;
    QString password;
    QString servidor;
    QString base;
    QString puerto;
};

// Creating a company: its database from the template, its registry entry
// and its first records.
namespace CreaEmpresa {

// Creates the folder db/<RFC>/ with the company database (unless `email` is
// empty: the file then arrives by other means), registers the company and
// makes its database the session connection. False when the RFC is not of
// the published form or the template cannot be written.
bool saveNuevoLocal(const QString &email, const QString &rfc, const QString &nombre, const TParametrosConexion &parametros,
                    TFicheralLocalFrm &registro);

// Writes the first records of the session company. Without `usuario` the
// owner comes from `datos`; with it (new-company mode) that account is
// copied, password included. Returns the user-company link, or nothing
// when a record could not be written.
std::unique_ptr<TUsuarionegocio> guardaEmpresa(const TDatosEmpresaNueva &datos, const TUsuario *usuario,
                                               TConexionSesion &conexion);

} // namespace CreaEmpresa
