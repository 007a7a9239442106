#pragma once
// Logging in to a registered company and recovering a forgotten password,
// without a window: the wizard's login and recovery pages call these and show
// what they answer.
#include "ConexionSesion.h"
#include "Usuario.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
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

// Failed logins per e-mail (without regard to case) during the run. From
// the third failure on, each further attempt of that e-mail waits 1, 2, 4 …
// up to 30 seconds after the last failure; a success forgets them.
class TFrenoIngreso
{
public:
    // Monotonic milliseconds; the steady clock by default.
    using Reloj = std::function<qint64()>;
    explicit TFrenoIngreso(Reloj reloj = {});

    // Milliseconds the next attempt of `email` must still wait.
    qint64 espera(const QString &email) const;
    void fallo(const QString &email);
    void exito(const QString &email);
    // The wait after `fallos` consecutive failures, in milliseconds.
    static qint64 retraso(int fallos);

    // The one the login uses.
    static TFrenoIngreso &instancia();

private:
    struct Estado {
        int fallos = 0;
        qint64 ultimo = 0;
    };
    QHash<QString, Estado> m_estados;
    Reloj m_reloj;
};

// Mails the recovery key of the user `email` of the company `rfc`; the key is
// bound to the account's current password, so it ends once the password is
// reset. Empty on success, else the message to show (also logged).
QString enviaClave(const QString &rfc, const QString &email, TFicheralLocalFrm &registro);
// Whether `clave` (blanks around it ignored) is a valid, unexpired key of
// `email` in the company `rfc`, for the password the account holds now.
bool claveValida(const QString &rfc, const QString &email, const QString &clave, TFicheralLocalFrm &registro);
// Stores the new password (as typed) of `email` in the company's database
// when it is not empty, its repetition is exactly the same and `clave` is
// still valid for the account. The message to show (EMAIL_CONTRASENA_ACTUALIZA
// on success), and whether it was stored.
bool guardaPassword(const QString &rfc, const QString &email, const QString &clave, const QString &password,
                    const QString &repetida, TFicheralLocalFrm &registro, QString &mensaje);

} // namespace Ingreso
