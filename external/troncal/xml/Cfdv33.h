/*
 * Read-only bindings over a CFDI 3.3 tree, using the schema's upper-camel attribute names. From
 * Comprobante the getters lead to CfdiRelacionados, Emisor, Receptor, the Concepto items with
 * their own taxes, customs entries and parts, the root's tax totals, and one or more Complemento
 * elements. Taxes are read at two levels: the items of each Concepto's own Impuestos carry Base
 * and TipoFactor, while the root's Impuestos holds totals and items without a Base. Values stay as
 * written text, and nothing here writes to the tree.
 */
#pragma once
#include "Cfdi.h"

// CFDI 3.3 (cfdi:Comprobante, Version 3.3). Getters are named after the
// schema's attributes; an absent optional attribute or element reads as empty.
// Children are looked up in the element's own namespace, so that the 4.0
// binding (Cfdv40.h) builds on these classes.
namespace Cfdv33 {

class CfdiRelacionado : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // UUID of a related document, returned as written; its case and format are not checked.
    QString getUUID() const { return atributo(QStringLiteral("UUID")); }
};

class CfdiRelacionados : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // A block holds one TipoRelacion shared by all of its CfdiRelacionado items.
    QString getTipoRelacion() const { return atributo(QStringLiteral("TipoRelacion")); }
    QList<CfdiRelacionado> getCfdiRelacionado() const
    {
        // espacio() is this block's namespace, so a block inside a 4.0 document finds its 4.0
        // items.
        return lista<CfdiRelacionado>(espacio(), QStringLiteral("CfdiRelacionado"));
    }
};

class Emisor : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getRfc() const { return atributo(QStringLiteral("Rfc")); }
    QString getNombre() const { return atributo(QStringLiteral("Nombre")); }
    // In 3.3 RegimenFiscal is a single attribute of Emisor, not the list of child elements that
    // 3.2 reads.
    QString getRegimenFiscal() const { return atributo(QStringLiteral("RegimenFiscal")); }
};

class Receptor : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getRfc() const { return atributo(QStringLiteral("Rfc")); }
    QString getNombre() const { return atributo(QStringLiteral("Nombre")); }
    QString getResidenciaFiscal() const { return atributo(QStringLiteral("ResidenciaFiscal")); }
    QString getNumRegIdTrib() const { return atributo(QStringLiteral("NumRegIdTrib")); }
    // UsoCFDI keeps the upper-case CFDI spelling used in the schema.
    QString getUsoCFDI() const { return atributo(QStringLiteral("UsoCFDI")); }
};

// Concepto/Impuestos/Traslados/Traslado
class ConceptoTraslado : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Base belongs only to line-level taxes; the root-level Traslado class has no Base getter in
    // 3.3.
    QString getBase() const { return atributo(QStringLiteral("Base")); }
    QString getImpuesto() const { return atributo(QStringLiteral("Impuesto")); }
    QString getTipoFactor() const { return atributo(QStringLiteral("TipoFactor")); }
    QString getTasaOCuota() const { return atributo(QStringLiteral("TasaOCuota")); }
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
};

// Concepto/Impuestos/Retenciones/Retencion: the same attributes as a transfer.
class ConceptoRetencion : public ConceptoTraslado
{
public:
    using ConceptoTraslado::ConceptoTraslado;
};

// Concepto/Impuestos
class ConceptoImpuestos : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Traslados and Retenciones have no attributes: their items directly.
    QList<ConceptoTraslado> getTraslados() const
    {
        // Reads Traslados under this Concepto's own Impuestos, so line taxes never mix with the
        // root's totals block.
        return lista<ConceptoTraslado>(espacio(), QStringLiteral("Traslados"), QStringLiteral("Traslado"));
    }
    QList<ConceptoRetencion> getRetenciones() const
    {
        // Retention items are bound as ConceptoRetencion, which reads Base, TipoFactor, TasaOCuota
        // and Importe the same way a transfer does.
        return lista<ConceptoRetencion>(espacio(), QStringLiteral("Retenciones"), QStringLiteral("Retencion"));
    }
};

class InformacionAduanera : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // This binding reads only NumeroPedimento; the numero, fecha and aduana read by the 3.2
    // binding have no getters here.
    QString getNumeroPedimento() const { return atributo(QStringLiteral("NumeroPedimento")); }
};

class CuentaPredial : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getNumero() const { return atributo(QStringLiteral("Numero")); }
};

class Parte : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // A Parte has ClaveProdServ but no ClaveUnidad or Descuento getter, unlike its Concepto.
    QString getClaveProdServ() const { return atributo(QStringLiteral("ClaveProdServ")); }
    QString getNoIdentificacion() const { return atributo(QStringLiteral("NoIdentificacion")); }
    QString getCantidad() const { return atributo(QStringLiteral("Cantidad")); }
    QString getUnidad() const { return atributo(QStringLiteral("Unidad")); }
    QString getDescripcion() const { return atributo(QStringLiteral("Descripcion")); }
    QString getValorUnitario() const { return atributo(QStringLiteral("ValorUnitario")); }
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
    QList<InformacionAduanera> getInformacionAduanera() const
    {
        return lista<InformacionAduanera>(espacio(), QStringLiteral("InformacionAduanera"));
    }
};

class Concepto : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getClaveProdServ() const { return atributo(QStringLiteral("ClaveProdServ")); }
    QString getNoIdentificacion() const { return atributo(QStringLiteral("NoIdentificacion")); }
    QString getCantidad() const { return atributo(QStringLiteral("Cantidad")); }
    QString getClaveUnidad() const { return atributo(QStringLiteral("ClaveUnidad")); }
    QString getUnidad() const { return atributo(QStringLiteral("Unidad")); }
    QString getDescripcion() const { return atributo(QStringLiteral("Descripcion")); }
    QString getValorUnitario() const { return atributo(QStringLiteral("ValorUnitario")); }
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
    QString getDescuento() const { return atributo(QStringLiteral("Descuento")); }
    // The line's own Impuestos, bound to ConceptoImpuestos so that its items carry Base and
    // TipoFactor instead of the root's shapes.
    ConceptoImpuestos getImpuestos() const { return ConceptoImpuestos(hijo(espacio(), QStringLiteral("Impuestos"))); }
    QList<InformacionAduanera> getInformacionAduanera() const
    {
        return lista<InformacionAduanera>(espacio(), QStringLiteral("InformacionAduanera"));
    }
    // Not virtual: Cfdv40::Concepto hides it with a list getter, and a 4.0 line seen as a
    // Cfdv33::Concepto still gets this one-element form.
    CuentaPredial getCuentaPredial() const { return CuentaPredial(hijo(espacio(), QStringLiteral("CuentaPredial"))); }
    // Its child elements are the concept complements.
    Xml::Elemento getComplementoConcepto() const
    {
        return Xml::Elemento(hijo(espacio(), QStringLiteral("ComplementoConcepto")));
    }
    QList<Parte> getParte() const { return lista<Parte>(espacio(), QStringLiteral("Parte")); }
};

class Retencion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Root-level retention items carry no TipoFactor or rate here, only Impuesto and Importe.
    QString getImpuesto() const { return atributo(QStringLiteral("Impuesto")); }
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
};

class Traslado : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getImpuesto() const { return atributo(QStringLiteral("Impuesto")); }
    QString getTipoFactor() const { return atributo(QStringLiteral("TipoFactor")); }
    QString getTasaOCuota() const { return atributo(QStringLiteral("TasaOCuota")); }
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
};

class Impuestos : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Totals are text, and an empty value means the attribute is absent.
    QString getTotalImpuestosRetenidos() const { return atributo(QStringLiteral("TotalImpuestosRetenidos")); }
    QString getTotalImpuestosTrasladados() const { return atributo(QStringLiteral("TotalImpuestosTrasladados")); }
    // Retenciones and Traslados have no attributes: their items directly.
    QList<Retencion> getRetenciones() const
    {
        return lista<Retencion>(espacio(), QStringLiteral("Retenciones"), QStringLiteral("Retencion"));
    }
    QList<Traslado> getTraslados() const
    {
        return lista<Traslado>(espacio(), QStringLiteral("Traslados"), QStringLiteral("Traslado"));
    }
};

class Comprobante : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Version starts with a capital V, so a 3.2 document bound here reads it as empty.
    QString getVersion() const { return atributo(QStringLiteral("Version")); }
    QString getSerie() const { return atributo(QStringLiteral("Serie")); }
    QString getFolio() const { return atributo(QStringLiteral("Folio")); }
    QString getFecha() const { return atributo(QStringLiteral("Fecha")); }
    QString getSello() const { return atributo(QStringLiteral("Sello")); }
    // FormaPago and MetodoPago take the place of the 3.2 formaDePago and metodoDePago, and the
    // getter names follow them.
    QString getFormaPago() const { return atributo(QStringLiteral("FormaPago")); }
    QString getNoCertificado() const { return atributo(QStringLiteral("NoCertificado")); }
    QString getCertificado() const { return atributo(QStringLiteral("Certificado")); }
    QString getCondicionesDePago() const { return atributo(QStringLiteral("CondicionesDePago")); }
    QString getSubTotal() const { return atributo(QStringLiteral("SubTotal")); }
    QString getDescuento() const { return atributo(QStringLiteral("Descuento")); }
    QString getMoneda() const { return atributo(QStringLiteral("Moneda")); }
    QString getTipoCambio() const { return atributo(QStringLiteral("TipoCambio")); }
    QString getTotal() const { return atributo(QStringLiteral("Total")); }
    QString getTipoDeComprobante() const { return atributo(QStringLiteral("TipoDeComprobante")); }
    QString getMetodoPago() const { return atributo(QStringLiteral("MetodoPago")); }
    QString getLugarExpedicion() const { return atributo(QStringLiteral("LugarExpedicion")); }
    QString getConfirmacion() const { return atributo(QStringLiteral("Confirmacion")); }
    // Returns one block; Cfdv40::Comprobante hides this with a list getter, so a 4.0 Comprobante
    // read as a Cfdv33::Comprobante sees only one block.
    CfdiRelacionados getCfdiRelacionados() const
    {
        return CfdiRelacionados(hijo(espacio(), QStringLiteral("CfdiRelacionados")));
    }
    Emisor getEmisor() const { return Emisor(hijo(espacio(), QStringLiteral("Emisor"))); }
    Receptor getReceptor() const { return Receptor(hijo(espacio(), QStringLiteral("Receptor"))); }
    QList<Concepto> getConceptos() const
    {
        // Concepto items come from inside Conceptos and are bound as 3.3 lines;
        // Cfdv40::Comprobante hides this getter to bind 4.0 lines.
        return lista<Concepto>(espacio(), QStringLiteral("Conceptos"), QStringLiteral("Concepto"));
    }
    Impuestos getImpuestos() const { return Impuestos(hijo(espacio(), QStringLiteral("Impuestos"))); }
    // 3.3 allows several Complemento elements.
    QList<Cfdi::Complemento> getComplemento() const
    {
        // Each Complemento child is its own Cfdi::Complemento; Cfdi::timbreFiscalDigital scans
        // every one of them to find the stamp.
        return lista<Cfdi::Complemento>(espacio(), QStringLiteral("Complemento"));
    }
    // The Addenda stays a plain element, and its content has no binding here.
    Xml::Elemento getAddenda() const { return Xml::Elemento(hijo(espacio(), QStringLiteral("Addenda"))); }
};

// Binds the root element of a loaded document (parse it with
// Xml::cargaArchivo). No cfdi:Comprobante root throws Xml::EXmlError.
Comprobante getComprobante(const QDomDocument &doc);

} // namespace Cfdv33
