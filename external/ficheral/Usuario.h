#pragma once
#include "Negocio.h"

#include <QStringList>

// User accounts and their link with a company (which carries the permissions).

class TUsuario : public TEntidad
{
    FICHERAL_ENTIDAD(TUsuario, USUARIO)
    static constexpr int ESTATUS_ACTIVO = 0;
    static constexpr int ESTATUS_INACTIVO = 1;

    // The user's person as an object (the column is IDPERSONAFK).
    FICHERAL_ENLACE(TPersona, Idpersona, Esquema::USUARIO_IDPERSONAFK)
    std::shared_ptr<TPersona> getPersona() const { return getIdpersona(); }
    std::vector<Enlace> enlaces() const override;

    // Exact e-mail and stored password digest.
    static std::unique_ptr<TUsuario> getByCorreoElectronico(const QString &email, const QString &digesto,
                                                            TConexionSesion &c);
    // Exact e-mail alone.
    static std::unique_ptr<TUsuario> getInfoByEmail(const QString &email, TConexionSesion &c);
    static bool verificaEMail(const QString &email, TConexionSesion &c);
    static bool verificaContraseña(const QString &email, const QString &digesto, TConexionSesion &c);
    static std::unique_ptr<TUsuario> actualizaContraseña(const TUsuario &usuario, TConexionSesion &c)
    {
        return saveOrUpdate(usuario, c);
    }
    // One text per user linked to the company: e-mail, "|", the encrypted permission string.
    static QStringList getUsuariosAndPermisos(int idNegocio, TConexionSesion &c);
};

class TUsuarionegocio : public TEntidad
{
    FICHERAL_ENTIDAD(TUsuarionegocio, USUARIONEGOCIO)
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::USUARIONEGOCIO_IDNEGOCIOFK)
    FICHERAL_ENLACE(TUsuario, Usuario, Esquema::USUARIONEGOCIO_IDUSUARIOFK)
    std::vector<Enlace> enlaces() const override;

    static std::unique_ptr<TUsuarionegocio> getByUsuarioAndNegocio(int idUsuario, int idNegocio, TConexionSesion &c);
    static std::unique_ptr<TUsuarionegocio> getByUsuarioAndNegocio(const TUsuario &u, const TNegocio &n,
                                                                   TConexionSesion &c)
    {
        return getByUsuarioAndNegocio(u.getIdusuario(), n.getIdnegocio(), c);
    }
    // The company's owner's link: the first one written for the company, as
    // company creation links its owner before anybody else.
    static std::unique_ptr<TUsuarionegocio> getDueno(int idNegocio, TConexionSesion &c);
};
