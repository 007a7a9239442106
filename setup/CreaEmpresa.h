#pragma once
#include "Direccion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TConexionSesion;
class TFicheralLocalFrm;
class TUsuario;
class TUsuarionegocio;

// What is known of a company to be created: from the wizard's pages, or from
// an imported document's issuer (which knows no certificate, régimen, logo or
// owner's name).
struct TDatosEmpresaNueva {
    struct Telefono {
        QString numero;
        QString extension;
        int tipo = 0; // 0 "Tipo", 1 "Casa", 2 "Trabajo", 3 "Celular"
    };
    // Owner, unless an existing account is copied.
    QString email;
    QString password; // as typed
    QString nombre;
    QString apellidoPaterno;
    QString apellidoMaterno;
    QList<Telefono> telefonos;
    // Company.
    QString nombreEmpresa;
    QByteArray logo;
    QString rfc;
    QString razon;
    // Text of the chosen régimen (empty while on the placeholder); none: no
    // régimen is recorded.
    std::optional<QString> regimen;
    // Seal certificate: file paths and the key's password; no certificate is
    // recorded when the certificate path is empty.
    QString certificado;
    QString llave;
    QString passwordLlave;
    // Fiscal address, not yet stored; its postal code's record, when it has
    // one, is stored unless the database already holds that code. None: the
    // company and its head office get no address.
    std::optional<TDireccion> domicilio;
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

// A company just created: the connection to its database (not opened on the
// caller's thread yet) and the owner's link with it.
struct TEmpresaCreada {
    std::unique_ptr<TConexionSesion> conexion;
    std::unique_ptr<TUsuarionegocio> enlace;
};

// Creating a company: its database from the template, its registry entry and
// its first records. The one path of the wizard, the backup restore and the
// import. Every failure raises TError with a reason a user can read; the
// session's values are never changed here.
namespace CreaEmpresa {

// Creates the folder db/<RFC>/ with the company database (unless `email` is
// empty: the file then arrives by other means, as in a backup restore) and
// registers the company. Returns the connection to the new database.
std::unique_ptr<TConexionSesion> saveNuevoLocal(const QString &email, const QString &rfc, const QString &nombre,
                                                const TParametrosConexion &parametros, TFicheralLocalFrm &registro);

// Writes the first records into `conexion`. Without `usuario` the owner comes
// from `datos`; with it (a further company of a logged-in user) that account
// is copied, password included. Returns the owner's link with the company.
std::unique_ptr<TUsuarionegocio> guardaEmpresa(const TDatosEmpresaNueva &datos, const TUsuario *usuario,
                                               TConexionSesion &conexion);

// saveNuevoLocal and guardaEmpresa: the whole company. The registry entry is
// made with the owner's e-mail (`usuario`'s when one is copied).
TEmpresaCreada creaEmpresa(const TDatosEmpresaNueva &datos, const TUsuario *usuario,
                           const TParametrosConexion &parametros, TFicheralLocalFrm &registro);

// The address entered in the address panel as it is stored: street and
// numbers trimmed, the lists' texts only when chosen, the postal code with a
// record of its own (municipality and the state up to its first blank).
TDireccion direccionCapturada(const TDatosDireccion &capturada);

} // namespace CreaEmpresa
