#pragma once
#include "Entidad.h"

// Addresses, fiscal data, contacts and persons.

// An address as a user enters it: texts trimmed, a list left on its
// placeholder (or a postal code not entered) as the empty text.
struct TDatosDireccion {
    QString calle;
    QString noExterior;
    QString noInterior;
    QString referencia;
    QString colonia;
    QString codigoPostal;
    QString localidad;
    QString municipio;
    QString estado;
    QString pais;
    bool operator==(const TDatosDireccion &) const = default;
};

class TCodigopostal : public TEntidad
{
    FICHERAL_ENTIDAD(TCodigopostal, CODIGOPOSTAL)
    // Exact postal code; the first record stored for it.
    static std::unique_ptr<TCodigopostal> getByCP(const QString &cp, TConexionSesion &c);
};

class TDireccion : public TEntidad
{
    FICHERAL_ENTIDAD(TDireccion, DIRECCION)
    FICHERAL_ENLACE(TCodigopostal, Codigopostal, Esquema::DIRECCION_IDCODIGOPOSTALFK)
    std::vector<Enlace> enlaces() const override;
    // Stores `d` with its postal code: the record stored for that code when
    // there is one, else the record `d` carries, stored first. Nothing, and
    // the reason in the connection's last error, when a write fails.
    static std::unique_ptr<TDireccion> guardaConCodigoPostal(const TDireccion &d, TConexionSesion &c);
};

class TDatosfiscales : public TEntidad
{
    FICHERAL_ENTIDAD(TDatosfiscales, DATOSFISCALES)
    FICHERAL_ENLACE(TDireccion, Direccion, Esquema::DATOSFISCALES_IDDIRECCIONFK)
    std::vector<Enlace> enlaces() const override;
};

class TContacto;

class TTelefono : public TEntidad
{
    FICHERAL_ENTIDAD(TTelefono, TELEFONO)
    void setContacto(const TContacto &c);
    // Replaces the stored phones of the contact by `numeros` (in that order).
    static bool actualizaListaTelefonos(const TContacto &contacto, const QStringList &numeros, TConexionSesion &c);
};

class TEmail : public TEntidad
{
    FICHERAL_ENTIDAD(TEmail, EMAIL)
    void setContacto(const TContacto &c);
    // Replaces the stored e-mails of the contact by `direcciones` (in that order).
    static bool actualizaListaEmail(const TContacto &contacto, const QStringList &direcciones, TConexionSesion &c);
};

class TContacto : public TEntidad
{
    FICHERAL_ENTIDAD(TContacto, CONTACTO)
    const std::vector<std::shared_ptr<TTelefono>> &getTelefonos() const { return m_telefonos; }
    const std::vector<std::shared_ptr<TEmail>> &getEmails() const { return m_emails; }
    void cargaColecciones(TConexionSesion &c) override;

private:
    std::vector<std::shared_ptr<TTelefono>> m_telefonos;
    std::vector<std::shared_ptr<TEmail>> m_emails;
};

class TPersona : public TEntidad
{
    FICHERAL_ENTIDAD(TPersona, PERSONA)
    FICHERAL_ENLACE(TContacto, Contacto, Esquema::PERSONA_IDCONTACTOFK)
    FICHERAL_ENLACE(TDireccion, Direccion, Esquema::PERSONA_IDDIRECCIONFK)
    std::vector<Enlace> enlaces() const override;
};

class TImagen : public TEntidad
{
    FICHERAL_ENTIDAD(TImagen, IMAGEN)
    FICHERAL_ENLACE(TPersona, Persona, Esquema::IMAGEN_IDPERSONAFK)
    void setIdpersona(int id) { setIdpersonafk(id); }
    int getIdpersona() const { return getIdpersonafk(); }
    std::vector<Enlace> enlaces() const override;
    // The person's latest picture.
    static std::unique_ptr<TImagen> getByPersona(int idPersona, TConexionSesion &c);
    static std::unique_ptr<TImagen> getByPersona(const TPersona &p, TConexionSesion &c)
    {
        return getByPersona(p.getIdpersona(), c);
    }
};
