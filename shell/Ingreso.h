#pragma once
// Logging in to a registered company and recovering a forgotten password,
// without a window: the wizard's login and recovery pages call these and show
// what they answer.
#include "ConexionSesion.h"
#include "Usuario.h"

#include <QString>
#include <QStringList>
#include <memory>

class TFicheralLocalFrm;

namespace Ingreso {

struct TResultado {
    // Messages to show, in this order.
    QStringList mensajes;
    // The registry entry was deactivated: the company list must be rebuilt.
    bool desactivada = false;
    std::unique_ptr<TConexionSesion> conexion;
    std::unique_ptr<TNegocio> negocio;
    std::unique_ptr<TUsuario> usuario;
    std::unique_ptr<TUsuarionegocio> enlace;
    bool exito() const { return enlace != nullptr; }
};

// The login with the password as typed (a trailing blank matters). A
// company whose database file is missing, or which its own database does not
// hold, is deactivated in the registry.
TResultado ingresa(const QString &rfc, const QString &email, const QString &password, TFicheralLocalFrm &registro);
// The session user's way into another registered company: the same e-mail
// and stored digest must have an account there with access to the company.
// Nothing is deactivated; the session is not touched.
TResultado cambiaEmpresa(const QString &rfc, const QString &email, const QString &digesto, TFicheralLocalFrm &registro);
// A successful login becomes the session (connection, company, user, link).
void abreSesion(TResultado &&resultado);

// Mails the recovery key to `email` with the template of the resource
// package; nobody is told the outcome, which is logged.
bool enviaClave(const QString &email);
// Whether `clave` (blanks around it ignored) is a valid, unexpired key of `email`.
bool claveValida(const QString &clave, const QString &email);
// Stores the new password (as typed) of `email` in the company's database;
// the message to show (EMAIL_CONTRASENA_ACTUALIZA on success), and whether it
// was stored.
bool guardaPassword(const QString &rfc, const QString &email, const QString &password, TFicheralLocalFrm &registro,
                    QString &mensaje);

} // namespace Ingreso
