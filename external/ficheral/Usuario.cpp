/*
 * Query helpers for users and their company links, built on `Registro::primero` (first matching
 * object) and `Registro::busca` (raw rows). Each filter is a tuple of `T`, the table, the column
 * and the value. Every condition must match. `enlaces()` declares which foreign-key columns point
 * to which entity type.
 */
#include "Usuario.h"

using namespace Esquema;

// Shared first element of every filter tuple in this file.
static const QString T = QStringLiteral("T");

std::vector<TEntidad::Enlace> TUsuario::enlaces() const
{
    return {enlaceA<TPersona>(USUARIO_IDPERSONAFK)};
}

std::unique_ptr<TUsuario> TUsuario::getByCorreoElectronico(const QString &email, const QString &digesto,
                                                           TConexionSesion &c)
{
    // An empty e-mail or digest returns nothing without querying.
    if (email.isEmpty() || digesto.isEmpty())
        return nullptr;
    // Both columns must match, so a wrong digest gives null just like an unknown e-mail.
    return Registro::primero<TUsuario>(c, {},
                                       {{T, &USUARIO, USUARIO_EMAIL, email}, {T, &USUARIO, USUARIO_PASSWORD, digesto}});
}

std::unique_ptr<TUsuario> TUsuario::getInfoByEmail(const QString &email, TConexionSesion &c)
{
    return Registro::primero<TUsuario>(c, {}, {{T, &USUARIO, USUARIO_EMAIL, email}});
}

bool TUsuario::verificaEMail(const QString &email, TConexionSesion &c)
{
    // Reads at most one row, since only existence matters.
    return !Registro::busca(c, USUARIO, {}, {{T, &USUARIO, USUARIO_EMAIL, email}}, false, 1).empty();
}

bool TUsuario::verificaContraseña(const QString &email, const QString &digesto, TConexionSesion &c)
{
    // An empty digest is rejected before any query.
    return !digesto.isEmpty()
           && !Registro::busca(c, USUARIO, {},
                               {{T, &USUARIO, USUARIO_EMAIL, email}, {T, &USUARIO, USUARIO_PASSWORD, digesto}}, false,
                               1)
                   .empty();
}

QStringList TUsuario::getUsuariosAndPermisos(int idNegocio, TConexionSesion &c)
{
    QStringList r;
    // Two queries per link: the links of the company, then the user of each link.
    for (const auto &fila :
         Registro::busca(c, USUARIONEGOCIO, {}, {{T, &USUARIONEGOCIO, USUARIONEGOCIO_IDNEGOCIOFK, idNegocio}})) {
        const QVariant idUsuario = fila.value(USUARIONEGOCIO_IDUSUARIOFK);
        // Links without a user id are skipped.
        if (idUsuario.isNull())
            continue;
        const auto u = Registro::busca(c, USUARIO, {}, {{T, &USUARIO, USUARIO_IDUSUARIO, idUsuario}}, false, 1);
        if (!u.empty())
            r << u.front().value(USUARIO_EMAIL).toString() + QLatin1Char('|')
                     + fila.value(USUARIONEGOCIO_NIVELPERMISO).toString();
    }
    return r;
}

std::vector<TEntidad::Enlace> TUsuarionegocio::enlaces() const
{
    return {enlaceA<TNegocio>(USUARIONEGOCIO_IDNEGOCIOFK), enlaceA<TUsuario>(USUARIONEGOCIO_IDUSUARIOFK)};
}

std::unique_ptr<TUsuarionegocio> TUsuarionegocio::getDueno(int idNegocio, TConexionSesion &c)
{
    // Only the company id is filtered, so the result is whichever link `Registro::primero` yields
    // first for that company.
    return Registro::primero<TUsuarionegocio>(c, {}, {{T, &USUARIONEGOCIO, USUARIONEGOCIO_IDNEGOCIOFK, idNegocio}});
}

std::unique_ptr<TUsuarionegocio> TUsuarionegocio::getByUsuarioAndNegocio(int idUsuario, int idNegocio,
                                                                         TConexionSesion &c)
{
    // Both ids must match; a user without a link to that company gets null.
    return Registro::primero<TUsuarionegocio>(c, {},
                                              {{T, &USUARIONEGOCIO, USUARIONEGOCIO_IDUSUARIOFK, idUsuario},
                                               {T, &USUARIONEGOCIO, USUARIONEGOCIO_IDNEGOCIOFK, idNegocio}});
}
