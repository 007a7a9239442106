/*
 * Read-only bindings over a CFDI 3.2 tree. Each class wraps one element; its getters return raw
 * attribute text or wrap a child element in that child's class, so a caller reaches Emisor,
 * Conceptos, Impuestos and Complemento by chaining getters from Comprobante. Every child is looked
 * up in the fixed 3.x cfdi namespace, not in the wrapped element's own namespace. Amounts, dates
 * and rates stay as text, and parsing them is left to the caller. loadComprobante or
 * getComprobante is the entry point, and nothing here writes to the tree.
 */
#pragma once
#include "Cfdi.h"

// CFDI 3.2 (cfdi:Comprobante, version 3.2). Getters are named after the
// schema's attributes with the first letter in upper case (subTotal reads as
// getSubTotal); an absent optional attribute or element reads as empty.
namespace Cfdv32 {

// DomicilioFiscal, ExpedidoEn and the receptor's Domicilio share these attributes.
class Ubicacion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // One wrapper serves three elements, so the caller knows from the getter it used whether this
    // is DomicilioFiscal, ExpedidoEn or Domicilio; the element's name is not checked here.
    QString getCalle() const { return atributo(QStringLiteral("calle")); }
    QString getNoExterior() const { return atributo(QStringLiteral("noExterior")); }
    QString getNoInterior() const { return atributo(QStringLiteral("noInterior")); }
    QString getColonia() const { return atributo(QStringLiteral("colonia")); }
    QString getLocalidad() const { return atributo(QStringLiteral("localidad")); }
    QString getReferencia() const { return atributo(QStringLiteral("referencia")); }
    QString getMunicipio() const { return atributo(QStringLiteral("municipio")); }
    QString getEstado() const { return atributo(QStringLiteral("estado")); }
    QString getPais() const { return atributo(QStringLiteral("pais")); }
    QString getCodigoPostal() const { return atributo(QStringLiteral("codigoPostal")); }
};

class RegimenFiscal : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Regimen starts with a capital letter, unlike most 3.2 attribute names.
    QString getRegimen() const { return atributo(QStringLiteral("Regimen")); }
};

class Emisor : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // rfc and nombre are lower case in 3.2, whereas the 3.3 classes read Rfc and Nombre.
    QString getRfc() const { return atributo(QStringLiteral("rfc")); }
    QString getNombre() const { return atributo(QStringLiteral("nombre")); }
    // A missing DomicilioFiscal gives a wrapper whose getters all read empty, so an absent address
    // and an address with empty fields look alike.
    Ubicacion getDomicilioFiscal() const { return Ubicacion(hijo(Xml::nsCfdi(), QStringLiteral("DomicilioFiscal"))); }
    Ubicacion getExpedidoEn() const { return Ubicacion(hijo(Xml::nsCfdi(), QStringLiteral("ExpedidoEn"))); }
    // Several regímenes can appear, so this returns every matching child instead of a single one.
    QList<RegimenFiscal> getRegimenFiscal() const
    {
        return lista<RegimenFiscal>(Xml::nsCfdi(), QStringLiteral("RegimenFiscal"));
    }
};

class Receptor : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getRfc() const { return atributo(QStringLiteral("rfc")); }
    QString getNombre() const { return atributo(QStringLiteral("nombre")); }
    // The receptor's address uses the same Ubicacion wrapper as the issuer's two addresses.
    Ubicacion getDomicilio() const { return Ubicacion(hijo(Xml::nsCfdi(), QStringLiteral("Domicilio"))); }
};

class InformacionAduanera : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getNumero() const { return atributo(QStringLiteral("numero")); }
    QString getFecha() const { return atributo(QStringLiteral("fecha")); }
    QString getAduana() const { return atributo(QStringLiteral("aduana")); }
};

class CuentaPredial : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getNumero() const { return atributo(QStringLiteral("numero")); }
};

// A Parte carries the same six attributes as its Concepto plus its own InformacionAduanera
// children, all read from the Parte element itself.
class Parte : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getCantidad() const { return atributo(QStringLiteral("cantidad")); }
    QString getUnidad() const { return atributo(QStringLiteral("unidad")); }
    QString getNoIdentificacion() const { return atributo(QStringLiteral("noIdentificacion")); }
    QString getDescripcion() const { return atributo(QStringLiteral("descripcion")); }
    // valorUnitario and importe come back as the decimal text of the file; nothing here converts
    // or checks them.
    QString getValorUnitario() const { return atributo(QStringLiteral("valorUnitario")); }
    QString getImporte() const { return atributo(QStringLiteral("importe")); }
    // These are the customs entries of this Parte only; those of its Concepto are read from the
    // Concepto.
    QList<InformacionAduanera> getInformacionAduanera() const
    {
        return lista<InformacionAduanera>(Xml::nsCfdi(), QStringLiteral("InformacionAduanera"));
    }
};

class Concepto : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getCantidad() const { return atributo(QStringLiteral("cantidad")); }
    QString getUnidad() const { return atributo(QStringLiteral("unidad")); }
    QString getNoIdentificacion() const { return atributo(QStringLiteral("noIdentificacion")); }
    QString getDescripcion() const { return atributo(QStringLiteral("descripcion")); }
    QString getValorUnitario() const { return atributo(QStringLiteral("valorUnitario")); }
    QString getImporte() const { return atributo(QStringLiteral("importe")); }
    QList<InformacionAduanera> getInformacionAduanera() const
    {
        return lista<InformacionAduanera>(Xml::nsCfdi(), QStringLiteral("InformacionAduanera"));
    }
    // Returns one wrapper, not a list: a 3.2 line has a single property account here.
    CuentaPredial getCuentaPredial() const
    {
        return CuentaPredial(hijo(Xml::nsCfdi(), QStringLiteral("CuentaPredial")));
    }
    // Its child elements are the concept complements.
    Xml::Elemento getComplementoConcepto() const
    {
        return Xml::Elemento(hijo(Xml::nsCfdi(), QStringLiteral("ComplementoConcepto")));
    }
    // Parte children sit directly under the Concepto with no container, so the one-name form of
    // lista is used.
    QList<Parte> getParte() const { return lista<Parte>(Xml::nsCfdi(), QStringLiteral("Parte")); }
};

class Retencion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getImpuesto() const { return atributo(QStringLiteral("impuesto")); }
    QString getImporte() const { return atributo(QStringLiteral("importe")); }
};

class Traslado : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getImpuesto() const { return atributo(QStringLiteral("impuesto")); }
    QString getTasa() const { return atributo(QStringLiteral("tasa")); }
    QString getImporte() const { return atributo(QStringLiteral("importe")); }
};

class Impuestos : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Both totals are optional, so an empty text means the attribute is absent, not zero.
    QString getTotalImpuestosRetenidos() const { return atributo(QStringLiteral("totalImpuestosRetenidos")); }
    QString getTotalImpuestosTrasladados() const { return atributo(QStringLiteral("totalImpuestosTrasladados")); }
    // Retenciones and Traslados have no attributes: their items directly.
    QList<Retencion> getRetenciones() const
    {
        // The first name is the container looked up under Impuestos; the second names the items
        // taken from inside it.
        return lista<Retencion>(Xml::nsCfdi(), QStringLiteral("Retenciones"), QStringLiteral("Retencion"));
    }
    QList<Traslado> getTraslados() const
    {
        return lista<Traslado>(Xml::nsCfdi(), QStringLiteral("Traslados"), QStringLiteral("Traslado"));
    }
};

class Comprobante : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Lower-case version, unlike the 3.3 Version, so a 3.3 document bound through this class reads
    // it as empty.
    QString getVersion() const { return atributo(QStringLiteral("version")); }
    QString getSerie() const { return atributo(QStringLiteral("serie")); }
    QString getFolio() const { return atributo(QStringLiteral("folio")); }
    QString getFecha() const { return atributo(QStringLiteral("fecha")); }
    QString getSello() const { return atributo(QStringLiteral("sello")); }
    QString getFormaDePago() const { return atributo(QStringLiteral("formaDePago")); }
    QString getNoCertificado() const { return atributo(QStringLiteral("noCertificado")); }
    QString getCertificado() const { return atributo(QStringLiteral("certificado")); }
    QString getCondicionesDePago() const { return atributo(QStringLiteral("condicionesDePago")); }
    QString getSubTotal() const { return atributo(QStringLiteral("subTotal")); }
    QString getDescuento() const { return atributo(QStringLiteral("descuento")); }
    QString getMotivoDescuento() const { return atributo(QStringLiteral("motivoDescuento")); }
    // TipoCambio, Moneda, LugarExpedicion, NumCtaPago and the four FolioFiscalOrig attributes
    // start with a capital letter, unlike the rest of this element's attributes, and are read that
    // way.
    QString getTipoCambio() const { return atributo(QStringLiteral("TipoCambio")); }
    QString getMoneda() const { return atributo(QStringLiteral("Moneda")); }
    QString getTotal() const { return atributo(QStringLiteral("total")); }
    QString getTipoDeComprobante() const { return atributo(QStringLiteral("tipoDeComprobante")); }
    QString getMetodoDePago() const { return atributo(QStringLiteral("metodoDePago")); }
    QString getLugarExpedicion() const { return atributo(QStringLiteral("LugarExpedicion")); }
    QString getNumCtaPago() const { return atributo(QStringLiteral("NumCtaPago")); }
    QString getFolioFiscalOrig() const { return atributo(QStringLiteral("FolioFiscalOrig")); }
    QString getSerieFolioFiscalOrig() const { return atributo(QStringLiteral("SerieFolioFiscalOrig")); }
    QString getFechaFolioFiscalOrig() const { return atributo(QStringLiteral("FechaFolioFiscalOrig")); }
    QString getMontoFolioFiscalOrig() const { return atributo(QStringLiteral("MontoFolioFiscalOrig")); }
    Emisor getEmisor() const { return Emisor(hijo(Xml::nsCfdi(), QStringLiteral("Emisor"))); }
    Receptor getReceptor() const { return Receptor(hijo(Xml::nsCfdi(), QStringLiteral("Receptor"))); }
    QList<Concepto> getConceptos() const
    {
        // Concepto items are taken from inside the Conceptos container, not from the root.
        return lista<Concepto>(Xml::nsCfdi(), QStringLiteral("Conceptos"), QStringLiteral("Concepto"));
    }
    Impuestos getImpuestos() const { return Impuestos(hijo(Xml::nsCfdi(), QStringLiteral("Impuestos"))); }
    Cfdi::Complemento getComplemento() const
    {
        // 3.2 has a single Complemento here; its stamp and other complements are read through
        // Cfdi::Complemento.
        return Cfdi::Complemento(hijo(Xml::nsCfdi(), QStringLiteral("Complemento")));
    }
    // The Addenda's children have no binding here, so the caller walks the plain element.
    Xml::Elemento getAddenda() const { return Xml::Elemento(hijo(Xml::nsCfdi(), QStringLiteral("Addenda"))); }
};

// Loads the file and binds its root element. A file that cannot be read, is
// not well-formed or has no cfdi:Comprobante root throws Xml::EXmlError.
Comprobante loadComprobante(const QString &ruta);
// Binds the root element of a loaded document; same errors.
Comprobante getComprobante(const QDomDocument &doc);

} // namespace Cfdv32
