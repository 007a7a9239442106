#pragma once
#include "Cfdv33.h"

// CFDI 4.0 (cfdi:Comprobante, Version 4.0, namespace http://www.sat.gob.mx/cfd/4).
// Its elements are those of 3.3 with a few attributes and children more: each
// class here is its 3.3 class plus what 4.0 adds, and a 4.0 Comprobante is a
// 3.3 one to whatever reads only what both versions have (the document saver).
namespace Cfdv40 {

using Cfdv33::CfdiRelacionado;
using Cfdv33::CfdiRelacionados;
using Cfdv33::ConceptoImpuestos;
using Cfdv33::ConceptoRetencion;
using Cfdv33::ConceptoTraslado; // TipoFactor "Exento" carries neither TasaOCuota nor Importe
using Cfdv33::CuentaPredial;
using Cfdv33::InformacionAduanera;
using Cfdv33::Parte;
using Cfdv33::Retencion;

// Only in a document to the general public (Receptor XAXX010101000).
class InformacionGlobal : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getPeriodicidad() const { return atributo(QStringLiteral("Periodicidad")); }
    QString getMeses() const { return atributo(QStringLiteral("Meses")); }
    QString getAnio() const { return atributo(QStringLiteral("Año")); }
};

class Emisor : public Cfdv33::Emisor
{
public:
    using Cfdv33::Emisor::Emisor;
    QString getFacAtrAdquirente() const { return atributo(QStringLiteral("FacAtrAdquirente")); }
};

class Receptor : public Cfdv33::Receptor
{
public:
    using Cfdv33::Receptor::Receptor;
    // The receiver's postal code and fiscal régimen, required from 4.0 on.
    QString getDomicilioFiscalReceptor() const { return atributo(QStringLiteral("DomicilioFiscalReceptor")); }
    QString getRegimenFiscalReceptor() const { return atributo(QStringLiteral("RegimenFiscalReceptor")); }
};

class ACuentaTerceros : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getRfcACuentaTerceros() const { return atributo(QStringLiteral("RfcACuentaTerceros")); }
    QString getNombreACuentaTerceros() const { return atributo(QStringLiteral("NombreACuentaTerceros")); }
    QString getRegimenFiscalACuentaTerceros() const { return atributo(QStringLiteral("RegimenFiscalACuentaTerceros")); }
    QString getDomicilioFiscalACuentaTerceros() const
    {
        return atributo(QStringLiteral("DomicilioFiscalACuentaTerceros"));
    }
};

class Concepto : public Cfdv33::Concepto
{
public:
    using Cfdv33::Concepto::Concepto;
    QString getObjetoImp() const { return atributo(QStringLiteral("ObjetoImp")); }
    ACuentaTerceros getACuentaTerceros() const
    {
        return ACuentaTerceros(hijo(espacio(), QStringLiteral("ACuentaTerceros")));
    }
    // 4.0 allows several property accounts per line.
    QList<CuentaPredial> getCuentaPredial() const
    {
        return lista<CuentaPredial>(espacio(), QStringLiteral("CuentaPredial"));
    }
};

class Traslado : public Cfdv33::Traslado
{
public:
    using Cfdv33::Traslado::Traslado;
    QString getBase() const { return atributo(QStringLiteral("Base")); }
};

class Impuestos : public Cfdv33::Impuestos
{
public:
    using Cfdv33::Impuestos::Impuestos;
    QList<Traslado> getTraslados() const
    {
        return lista<Traslado>(espacio(), QStringLiteral("Traslados"), QStringLiteral("Traslado"));
    }
};

class Comprobante : public Cfdv33::Comprobante
{
public:
    using Cfdv33::Comprobante::Comprobante;
    QString getExportacion() const { return atributo(QStringLiteral("Exportacion")); }
    InformacionGlobal getInformacionGlobal() const
    {
        return InformacionGlobal(hijo(espacio(), QStringLiteral("InformacionGlobal")));
    }
    // 4.0 allows one block per relation type.
    QList<CfdiRelacionados> getCfdiRelacionados() const
    {
        return lista<CfdiRelacionados>(espacio(), QStringLiteral("CfdiRelacionados"));
    }
    Emisor getEmisor() const { return Emisor(hijo(espacio(), QStringLiteral("Emisor"))); }
    Receptor getReceptor() const { return Receptor(hijo(espacio(), QStringLiteral("Receptor"))); }
    QList<Concepto> getConceptos() const
    {
        return lista<Concepto>(espacio(), QStringLiteral("Conceptos"), QStringLiteral("Concepto"));
    }
    Impuestos getImpuestos() const { return Impuestos(hijo(espacio(), QStringLiteral("Impuestos"))); }
};

// Binds the root element of a loaded document. No cfdi:Comprobante of the 4.0
// namespace at the root throws Xml::EXmlError.
Comprobante getComprobante(const QDomDocument &doc);

} // namespace Cfdv40
