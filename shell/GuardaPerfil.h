#pragma once
#include "Usuario.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class TConexionSesion;

// The user's own profile, stored in one transaction: names, phones, e-mails,
// picture and, when asked for, a new password. Either all of it is stored or
// nothing, and one message tells which.
namespace GuardaPerfil {

struct TCambio {
    QString nombre;
    QString apellidoPaterno;
    QString apellidoMaterno;
    QStringList telefonos;
    QStringList correos;
    // The picture's bytes; empty: the stored one stays.
    QByteArray imagen;
    // The three password boxes as typed. All three empty: the password stays.
    QString contrasenaAnterior;
    QString contrasenaNueva;
    QString contrasenaRepetida;
};

// Whether the boxes ask for a new password.
bool cambiaContrasena(const TCambio &cambio);

// Stores `cambio` for `usuario` and gives the user as stored. Raises TError
// with the message to show, and writes nothing, when the new password equals
// the current one (ERR_CONTRASENA_NUEVA), differs from its repetition
// (ERR_CONTRASENA), the current one is not the user's
// (ERR_CONTRASEÑA_INCORRECTA), or a record cannot be written. Passwords are
// taken exactly as typed.
std::unique_ptr<TUsuario> guarda(const TUsuario &usuario, const TCambio &cambio, TConexionSesion &conexion);

} // namespace GuardaPerfil
