/*
 * Builds postal codes, addresses, fiscal data, contacts, phones, e-mails, persons and pictures on
 * the generic Registro functions. Each enlaces() lists which foreign-key column leads to which
 * entity type, and Registro::cargaEnlaces follows that list. Lookups filter the main table through
 * the alias T. Phone and e-mail lists are replaced by deleting every row of the contact and
 * inserting the new list.
 */
#include "Direccion.h"

#include <QStringList>

using namespace Esquema;
using Registro::Condicion;

// The alias that Registro::busca and Registro::borra give the main table. Every condition here
// must use it.
static const QString T = QStringLiteral("T");

std::unique_ptr<TCodigopostal> TCodigopostal::getByCP(const QString &cp, TConexionSesion &c)
{
    return Registro::primero<TCodigopostal>(c, {}, {{T, &CODIGOPOSTAL, CODIGOPOSTAL_CP, cp}});
}

std::vector<TEntidad::Enlace> TDireccion::enlaces() const
{
    return {enlaceA<TCodigopostal>(DIRECCION_IDCODIGOPOSTALFK)};
}

// Works on a copy, so `d` is left unchanged. Reusing the stored code avoids a duplicate row per
// address. guarda then takes the foreign key from the linked record's key.
std::unique_ptr<TDireccion> TDireccion::guardaConCodigoPostal(const TDireccion &d, TConexionSesion &c)
{
    TDireccion direccion = d;
    if (const auto cp = d.getCodigopostal()) {
        std::shared_ptr<TCodigopostal> registrado = TCodigopostal::getByCP(cp->getCp(), c);
        if (!registrado)
            registrado = TCodigopostal::saveOrUpdate(*cp, c);
        if (!registrado)
            return nullptr;
        direccion.setCodigopostal(std::move(registrado));
    }
    return saveOrUpdate(direccion, c);
}

std::vector<TEntidad::Enlace> TDatosfiscales::enlaces() const
{
    return {enlaceA<TDireccion>(DATOSFISCALES_IDDIRECCIONFK)};
}

void TTelefono::setContacto(const TContacto &c)
{
    setIdcontactofk(c.getIdcontacto());
}

// An empty list just deletes every phone of the contact. A contact without a key returns false
// before anything is deleted. Inside a TTransaccion, a later insert failure can be undone together
// with the delete.
bool TTelefono::actualizaListaTelefonos(const TContacto &contacto, const QStringList &numeros, TConexionSesion &c)
{
    if (!contacto.tieneClave())
        return false;
    if (!Registro::borra(c, TELEFONO, {{T, &TELEFONO, TELEFONO_IDCONTACTOFK, contacto.getIdcontacto()}}))
        return false;
    for (const QString &n : numeros) {
        TTelefono t;
        t.setNumero(n);
        t.setContacto(contacto);
        t.setUltimamodificacionpor(contacto.getUltimamodificacionpor());
        if (!saveOrUpdate(t, c))
            return false;
    }
    return true;
}

void TEmail::setContacto(const TContacto &c)
{
    setIdcontactofk(c.getIdcontacto());
}

bool TEmail::actualizaListaEmail(const TContacto &contacto, const QStringList &direcciones, TConexionSesion &c)
{
    if (!contacto.tieneClave())
        return false;
    if (!Registro::borra(c, EMAIL, {{T, &EMAIL, EMAIL_IDCONTACTOFK, contacto.getIdcontacto()}}))
        return false;
    for (const QString &d : direcciones) {
        TEmail e;
        e.setEmail(d);
        e.setContacto(contacto);
        e.setUltimamodificacionpor(contacto.getUltimamodificacionpor());
        if (!saveOrUpdate(e, c))
            return false;
    }
    return true;
}

// Lists are cleared first, so a contact without a key ends with both empty. Rows come in ascending
// key order, because busca orders by key.
void TContacto::cargaColecciones(TConexionSesion &c)
{
    m_telefonos.clear();
    m_emails.clear();
    if (!tieneClave())
        return;
    for (auto &t : Registro::todos<TTelefono>(c, {}, {{T, &TELEFONO, TELEFONO_IDCONTACTOFK, getIdcontacto()}}))
        m_telefonos.push_back(std::move(t));
    for (auto &e : Registro::todos<TEmail>(c, {}, {{T, &EMAIL, EMAIL_IDCONTACTOFK, getIdcontacto()}}))
        m_emails.push_back(std::move(e));
}

std::vector<TEntidad::Enlace> TPersona::enlaces() const
{
    return {enlaceA<TContacto>(PERSONA_IDCONTACTOFK), enlaceA<TDireccion>(PERSONA_IDDIRECCIONFK)};
}

std::vector<TEntidad::Enlace> TImagen::enlaces() const
{
    return {enlaceA<TPersona>(IMAGEN_IDPERSONAFK)};
}

// `true` asks for descending key order, so the first row is the one with the highest key.
std::unique_ptr<TImagen> TImagen::getByPersona(int idPersona, TConexionSesion &c)
{
    return Registro::primero<TImagen>(c, {}, {{T, &IMAGEN, IMAGEN_IDPERSONAFK, idPersona}}, true);
}
