#pragma once
#include "Direccion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TConexionSesion;
class TFicheralLocalFrm;
class TCertificado;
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
    // The stored digest of e-mail and password when the caller has it
    // already (it is slow to compute on purpose); empty: computed here.
    QString digesto;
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

// A company's database while it is being made: in a folder of its own below
// db/ ("db/.nueva-<RFC>-<pid>/") until it is complete, so that nothing
// half-made ever sits at db/<RFC>/ or in the registry. The folder goes with
// this object unless completa() moved it into place; a kill leaves only that
// folder, which the next start removes (CreaEmpresa::limpiaInconclusas).
class TEmpresaEnCurso
{
public:
    // Writes the template (owner-only). Needs the resource package, so it runs
    // on the thread that owns the windows. Raises TError.
    explicit TEmpresaEnCurso(const QString &rfc);
    ~TEmpresaEnCurso();
    TEmpresaEnCurso(const TEmpresaEnCurso &) = delete;
    TEmpresaEnCurso &operator=(const TEmpresaEnCurso &) = delete;

    QString rfc() const { return m_rfc; }
    // The staged database file.
    QString base() const { return m_base; }
    // A connection to the staged database (any thread may open it).
    std::unique_ptr<TConexionSesion> conexion() const;

    // Moves the database into db/<RFC>/ (replacing an older file of that
    // name there) and registers the company. Every connection to base() must
    // be closed. Raises TError; on failure neither the folder nor a registry
    // row stays. Returns a connection to the database in its place.
    std::unique_ptr<TConexionSesion> completa(const QString &email, const QString &nombre,
                                              const TParametrosConexion &parametros, TFicheralLocalFrm &registro);

    // Name prefix of staging folders below db/.
    static const QString PREFIJO;

private:
    QString m_rfc;
    QString m_carpeta;
    QString m_base;
    bool m_completa = false;
};

// Creating a company: its database from the template, its registry entry and
// its first records. The one path of the wizard, the backup restore and the
// import. Every failure raises TError with a reason a user can read and
// leaves nothing behind; the session's values are never changed here.
namespace CreaEmpresa {

// Registers a company whose database is at db/<RFC>/. With an empty `email`
// the database is already there (a backup restore brought it); otherwise the
// template is put there first (through TEmpresaEnCurso). Returns the
// connection to the database.
std::unique_ptr<TConexionSesion> saveNuevoLocal(const QString &email, const QString &rfc, const QString &nombre,
                                                const TParametrosConexion &parametros, TFicheralLocalFrm &registro);

// Writes the first records into `conexion` (the caller's transaction, if
// any, holds them). Without `usuario` the owner comes from `datos`; with it
// (a further company of a logged-in user) that account is copied, password
// included. Returns the owner's link with the company.
std::unique_ptr<TUsuarionegocio> guardaEmpresa(const TDatosEmpresaNueva &datos, const TUsuario *usuario,
                                               TConexionSesion &conexion);

// The whole company, all or nothing: the template in a staging folder, the
// records in one transaction, then the folder moved into place and the
// registry row written. The registry entry is made with the owner's e-mail
// (`usuario`'s when one is copied).
TEmpresaCreada creaEmpresa(const TDatosEmpresaNueva &datos, const TUsuario *usuario,
                           const TParametrosConexion &parametros, TFicheralLocalFrm &registro);

// The seal certificate record from its files (read as checked: regular
// files of a bounded size), its serial number, expiry and the encrypted
// password. Raises TError when a file cannot be read.
TCertificado certificadoSello(const QString &certificado, const QString &llave, const QString &password);

// What a crash may have left, cleaned before the companies are used: staging
// folders are removed; an active company whose database is missing is
// deactivated (as the login does); a registered database with no owner and no
// document (a creation cut short before this program made them atomic) is
// removed with its registry rows. Only while no other process works on the
// program folder. Returns the RFCs cleaned.
QStringList limpiaInconclusas(TFicheralLocalFrm &registro);

// Tests only: called with the name of each step of a creation when it is done
// (the template, every record, the commit, the move, the registry row); what
// it raises fails the creation there.
extern std::function<void(const QString &paso)> alTerminarPaso;

// The address entered in the address panel as it is stored: street and
// numbers trimmed, the lists' texts only when chosen, the postal code with a
// record of its own (municipality and the state up to its first blank).
TDireccion direccionCapturada(const TDatosDireccion &capturada);

} // namespace CreaEmpresa
