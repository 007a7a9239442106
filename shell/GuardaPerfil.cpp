/*
 * Stores a user's profile edit as one unit. guarda checks any password change first, then opens a
 * transaction and writes the contact if needed, the person, the user, the picture, the phones and
 * the e-mails, in that order. Each write's result goes through exige, which turns a failure into a
 * TError carrying ERR_GUARDAR_PERFIL, the step's name and the connection's last error. The throw
 * leaves the transaction uncommitted.
 */
#include "GuardaPerfil.h"

#include "ConexionSesion.h"
#include "Constantes.h"
#include "Direccion.h"
#include "Errores.h"
#include "Signer.h"

using namespace Constantes;

namespace GuardaPerfil {

namespace {

// Takes bools and pointers alike: anything that tests false when the step failed.
template <class T>
void exige(const T &resultado, TConexionSesion &c, const char *que)
{
    if (!resultado)
        throw TError(ERR_GUARDAR_PERFIL + QStringLiteral(" (") + QString::fromUtf8(que) + QStringLiteral(": ")
                     + c.ultimoError() + QLatin1Char(')'));
}

} // namespace

bool cambiaContrasena(const TCambio &cambio)
{
    // Filling in any one box counts as a change, so a half-filled form reaches the checks in
    // guarda and fails there instead of being ignored.
    return !cambio.contrasenaAnterior.isEmpty() || !cambio.contrasenaNueva.isEmpty()
           || !cambio.contrasenaRepetida.isEmpty();
}

std::unique_ptr<TUsuario> guarda(const TUsuario &original, const TCambio &cambio, TConexionSesion &c)
{
    const QString email = original.getEmail();
    const bool contrasena = cambiaContrasena(cambio);
    if (contrasena) {
        // These checks run before any database write, in this order: new equals old, new differs
        // from its repetition, then the current password's digest is checked against the stored
        // one.
        if (cambio.contrasenaNueva == cambio.contrasenaAnterior)
            throw TError(ERR_CONTRASENA_NUEVA);
        if (cambio.contrasenaNueva != cambio.contrasenaRepetida)
            throw TError(ERR_CONTRASENA);
        if (!TUsuario::verificaContraseña(email, Signer().digestoPassword(email, cambio.contrasenaAnterior), c))
            throw TError(ERR_CONTRASEÑA_INCORRECTA);
    }

    const int idUsuario = original.getIdusuario();
    TTransaccion transaccion(c);
    exige(transaccion.activa(), c, "transacción");

    std::shared_ptr<TPersona> persona;
    if (!original.esNulo(Esquema::USUARIO_IDPERSONAFK))
        persona = TPersona::getById(original.getIdpersonafk(), c);
    // A user with no linked person, or whose person is not found, gets a new one.
    if (!persona)
        persona = std::make_shared<TPersona>();
    persona->setNombre(cambio.nombre.trimmed());
    persona->setApellidopaterno(cambio.apellidoPaterno.trimmed());
    persona->setApellidomaterno(cambio.apellidoMaterno.trimmed());
    persona->setUltimamodificacionpor(idUsuario);
    // The phones and e-mails hang from the person's contact: one is made for
    // a person that has none.
    std::shared_ptr<TContacto> contacto = persona->getContacto();
    if (!contacto) {
        TContacto nuevo;
        nuevo.setUltimamodificacionpor(idUsuario);
        // The contact is saved before the person, so the person is saved with a contact that
        // already exists.
        contacto = TContacto::saveOrUpdate(nuevo, c);
        exige(contacto, c, "contacto");
        persona->setContacto(contacto);
    }
    contacto->setUltimamodificacionpor(idUsuario);
    const std::shared_ptr<TPersona> guardada = TPersona::saveOrUpdate(*persona, c);
    exige(guardada, c, "persona");

    TUsuario usuario = original;
    usuario.setIdpersona(guardada);
    if (contrasena) {
        // The stored digest goes with the new one to saveOrUpdate as the value to compare on
        // update.
        usuario.setPasswordtocompareupdate(original.getPassword());
        usuario.setPassword(Signer().digestoPassword(email, cambio.contrasenaNueva));
    }
    std::unique_ptr<TUsuario> usuarioGuardado = TUsuario::saveOrUpdate(usuario, c);
    exige(usuarioGuardado, c, "usuario");

    // An empty picture leaves the stored one untouched.
    if (!cambio.imagen.isEmpty()) {
        std::unique_ptr<TImagen> imagen = TImagen::getByPersona(*guardada, c);
        if (!imagen) {
            imagen = std::make_unique<TImagen>();
            imagen->setIdpersona(guardada->getIdpersona());
        }
        imagen->setImagenperfil(cambio.imagen);
        imagen->setUltimamodificacionpor(idUsuario);
        exige(TImagen::saveOrUpdate(*imagen, c), c, "imagen");
    }
    // Both lists are written against the contact that was loaded or created above.
    exige(TTelefono::actualizaListaTelefonos(*contacto, cambio.telefonos, c), c, "teléfonos");
    exige(TEmail::actualizaListaEmail(*contacto, cambio.correos, c), c, "correos");
    exige(transaccion.commit(), c, "confirmación");
    // The caller gets the user as saveOrUpdate returned it, not the local copy.
    return usuarioGuardado;
}

} // namespace GuardaPerfil
