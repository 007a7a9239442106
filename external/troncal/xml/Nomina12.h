/*
 * Typed read-only views over a payroll complement tree. Nomina is the entry handle, and each
 * getter either reads one attribute as raw text or wraps a child element in the next handle type,
 * so callers walk from Nomina to Emisor, Receptor, Percepciones, Deducciones, OtrosPagos and
 * Incapacidades and on down. Single children come from hijo, which takes the first match, and
 * repeated ones come from lista, in document order. Every lookup uses the nomina12 namespace. An
 * absent element gives a null handle whose getters return empty text or empty lists, so chained
 * calls need no null checks.
 */
#pragma once
#include "XmlElemento.h"

// Complemento de nómina 1.2 (nomina12:Nomina). Getters are named after the
// schema's attributes; Antigüedad, NumAñosServicio and Año read as
// getAntiguedad, getNumAniosServicio and getAnio.
namespace Nomina12 {

// Optional child of Emisor; when Emisor has none, the handle is null and both getters return empty
// text.
class EntidadSNCF : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getOrigenRecurso() const { return atributo(QStringLiteral("OrigenRecurso")); }
    QString getMontoRecursoPropio() const { return atributo(QStringLiteral("MontoRecursoPropio")); }
};

class Emisor : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getCurp() const { return atributo(QStringLiteral("Curp")); }
    QString getRegistroPatronal() const { return atributo(QStringLiteral("RegistroPatronal")); }
    QString getRfcPatronOrigen() const { return atributo(QStringLiteral("RfcPatronOrigen")); }
    // Takes only the first nomina12 EntidadSNCF child; further ones are ignored, and one in
    // another namespace reads as absent.
    EntidadSNCF getEntidadSNCF() const { return EntidadSNCF(hijo(Xml::nsNomina12(), QStringLiteral("EntidadSNCF"))); }
};

// Repeated directly under Receptor with no wrapper element, so Receptor::getSubContratacion
// collects them itself.
class SubContratacion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getRfcLabora() const { return atributo(QStringLiteral("RfcLabora")); }
    // Returned as written, e.g. "50.000"; no numeric conversion or range check happens here.
    QString getPorcentajeTiempo() const { return atributo(QStringLiteral("PorcentajeTiempo")); }
};

// Every getter returns the attribute text verbatim, catalog keys such as TipoContrato or Banco
// included; nothing here checks them against a catalog.
class Receptor : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getCurp() const { return atributo(QStringLiteral("Curp")); }
    QString getNumSeguridadSocial() const { return atributo(QStringLiteral("NumSeguridadSocial")); }
    QString getFechaInicioRelLaboral() const { return atributo(QStringLiteral("FechaInicioRelLaboral")); }
    // The schema name carries a non-ASCII letter and the lookup is an exact match, so an attribute
    // spelled Antiguedad reads as empty.
    QString getAntiguedad() const { return atributo(QStringLiteral("Antigüedad")); }
    QString getTipoContrato() const { return atributo(QStringLiteral("TipoContrato")); }
    QString getSindicalizado() const { return atributo(QStringLiteral("Sindicalizado")); }
    QString getTipoJornada() const { return atributo(QStringLiteral("TipoJornada")); }
    QString getTipoRegimen() const { return atributo(QStringLiteral("TipoRegimen")); }
    QString getNumEmpleado() const { return atributo(QStringLiteral("NumEmpleado")); }
    QString getDepartamento() const { return atributo(QStringLiteral("Departamento")); }
    QString getPuesto() const { return atributo(QStringLiteral("Puesto")); }
    QString getRiesgoPuesto() const { return atributo(QStringLiteral("RiesgoPuesto")); }
    QString getPeriodicidadPago() const { return atributo(QStringLiteral("PeriodicidadPago")); }
    QString getBanco() const { return atributo(QStringLiteral("Banco")); }
    QString getCuentaBancaria() const { return atributo(QStringLiteral("CuentaBancaria")); }
    // Amounts stay text, so "0.00" and an absent attribute differ: the first reads back as "0.00",
    // the second as the empty string.
    QString getSalarioBaseCotApor() const { return atributo(QStringLiteral("SalarioBaseCotApor")); }
    QString getSalarioDiarioIntegrado() const { return atributo(QStringLiteral("SalarioDiarioIntegrado")); }
    QString getClaveEntFed() const { return atributo(QStringLiteral("ClaveEntFed")); }
    QList<SubContratacion> getSubContratacion() const
    {
        // Every SubContratacion that is a direct nomina12 child of Receptor; a Receptor without
        // them, or a null Receptor, gives an empty list.
        return lista<SubContratacion>(Xml::nsNomina12(), QStringLiteral("SubContratacion"));
    }
};

class AccionesOTitulos : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getValorMercado() const { return atributo(QStringLiteral("ValorMercado")); }
    QString getPrecioAlOtorgarse() const { return atributo(QStringLiteral("PrecioAlOtorgarse")); }
};

// The class name matches one of its own attributes: getHorasExtra here reads the HorasExtra
// attribute, while Percepcion::getHorasExtra returns these elements.
class HorasExtra : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getDias() const { return atributo(QStringLiteral("Dias")); }
    QString getTipoHoras() const { return atributo(QStringLiteral("TipoHoras")); }
    // Attribute text such as "3"; atributoEntero from the base class converts it and throws on bad
    // text.
    QString getHorasExtra() const { return atributo(QStringLiteral("HorasExtra")); }
    QString getImportePagado() const { return atributo(QStringLiteral("ImportePagado")); }
};

class Percepcion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTipoPercepcion() const { return atributo(QStringLiteral("TipoPercepcion")); }
    QString getClave() const { return atributo(QStringLiteral("Clave")); }
    QString getConcepto() const { return atributo(QStringLiteral("Concepto")); }
    QString getImporteGravado() const { return atributo(QStringLiteral("ImporteGravado")); }
    QString getImporteExento() const { return atributo(QStringLiteral("ImporteExento")); }
    AccionesOTitulos getAccionesOTitulos() const
    {
        // Only the first AccionesOTitulos child; when absent the handle is null, so existe() tells
        // the two cases apart without inspecting attributes.
        return AccionesOTitulos(hijo(Xml::nsNomina12(), QStringLiteral("AccionesOTitulos")));
    }
    QList<HorasExtra> getHorasExtra() const
    {
        // Each HorasExtra child becomes one handle, e.g. two such children give a list of two, in
        // the order they appear.
        return lista<HorasExtra>(Xml::nsNomina12(), QStringLiteral("HorasExtra"));
    }
};

// Optional single child of Percepciones, reached through Percepciones::getJubilacionPensionRetiro.
class JubilacionPensionRetiro : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTotalUnaExhibicion() const { return atributo(QStringLiteral("TotalUnaExhibicion")); }
    QString getTotalParcialidad() const { return atributo(QStringLiteral("TotalParcialidad")); }
    QString getMontoDiario() const { return atributo(QStringLiteral("MontoDiario")); }
    QString getIngresoAcumulable() const { return atributo(QStringLiteral("IngresoAcumulable")); }
    QString getIngresoNoAcumulable() const { return atributo(QStringLiteral("IngresoNoAcumulable")); }
};

class SeparacionIndemnizacion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTotalPagado() const { return atributo(QStringLiteral("TotalPagado")); }
    // The schema name contains ñ and must match exactly, so an attribute written NumAniosServicio
    // reads as empty.
    QString getNumAniosServicio() const { return atributo(QStringLiteral("NumAñosServicio")); }
    QString getUltimoSueldoMensOrd() const { return atributo(QStringLiteral("UltimoSueldoMensOrd")); }
    QString getIngresoAcumulable() const { return atributo(QStringLiteral("IngresoAcumulable")); }
    QString getIngresoNoAcumulable() const { return atributo(QStringLiteral("IngresoNoAcumulable")); }
};

class Percepciones : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTotalSueldos() const { return atributo(QStringLiteral("TotalSueldos")); }
    QString getTotalSeparacionIndemnizacion() const { return atributo(QStringLiteral("TotalSeparacionIndemnizacion")); }
    QString getTotalJubilacionPensionRetiro() const { return atributo(QStringLiteral("TotalJubilacionPensionRetiro")); }
    QString getTotalGravado() const { return atributo(QStringLiteral("TotalGravado")); }
    QString getTotalExento() const { return atributo(QStringLiteral("TotalExento")); }
    QList<Percepcion> getPercepcion() const
    {
        // Percepcion elements sit directly under Percepciones with no wrapper, unlike OtrosPagos
        // and Incapacidades under Nomina.
        return lista<Percepcion>(Xml::nsNomina12(), QStringLiteral("Percepcion"));
    }
    JubilacionPensionRetiro getJubilacionPensionRetiro() const
    {
        return JubilacionPensionRetiro(hijo(Xml::nsNomina12(), QStringLiteral("JubilacionPensionRetiro")));
    }
    SeparacionIndemnizacion getSeparacionIndemnizacion() const
    {
        return SeparacionIndemnizacion(hijo(Xml::nsNomina12(), QStringLiteral("SeparacionIndemnizacion")));
    }
};

class Deduccion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTipoDeduccion() const { return atributo(QStringLiteral("TipoDeduccion")); }
    QString getClave() const { return atributo(QStringLiteral("Clave")); }
    QString getConcepto() const { return atributo(QStringLiteral("Concepto")); }
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
};

class Deducciones : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTotalOtrasDeducciones() const { return atributo(QStringLiteral("TotalOtrasDeducciones")); }
    QString getTotalImpuestosRetenidos() const { return atributo(QStringLiteral("TotalImpuestosRetenidos")); }
    // Direct Deduccion children of Deducciones; the totals read above are not compared with them.
    QList<Deduccion> getDeduccion() const { return lista<Deduccion>(Xml::nsNomina12(), QStringLiteral("Deduccion")); }
};

class SubsidioAlEmpleo : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getSubsidioCausado() const { return atributo(QStringLiteral("SubsidioCausado")); }
};

class CompensacionSaldosAFavor : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getSaldoAFavor() const { return atributo(QStringLiteral("SaldoAFavor")); }
    // Año carries ñ and matches only that exact spelling.
    QString getAnio() const { return atributo(QStringLiteral("Año")); }
    QString getRemanenteSalFav() const { return atributo(QStringLiteral("RemanenteSalFav")); }
};

class OtroPago : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTipoOtroPago() const { return atributo(QStringLiteral("TipoOtroPago")); }
    QString getClave() const { return atributo(QStringLiteral("Clave")); }
    QString getConcepto() const { return atributo(QStringLiteral("Concepto")); }
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
    SubsidioAlEmpleo getSubsidioAlEmpleo() const
    {
        // First SubsidioAlEmpleo child only; when the OtroPago has none the handle is null and
        // getSubsidioCausado returns empty text.
        return SubsidioAlEmpleo(hijo(Xml::nsNomina12(), QStringLiteral("SubsidioAlEmpleo")));
    }
    CompensacionSaldosAFavor getCompensacionSaldosAFavor() const
    {
        return CompensacionSaldosAFavor(hijo(Xml::nsNomina12(), QStringLiteral("CompensacionSaldosAFavor")));
    }
};

class Incapacidad : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getDiasIncapacidad() const { return atributo(QStringLiteral("DiasIncapacidad")); }
    QString getTipoIncapacidad() const { return atributo(QStringLiteral("TipoIncapacidad")); }
    QString getImporteMonetario() const { return atributo(QStringLiteral("ImporteMonetario")); }
};

class Nomina : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Capital V: attribute names are case-sensitive, so this reads a different attribute than the
    // lowercase version read by the donat and implocal bindings.
    QString getVersion() const { return atributo(QStringLiteral("Version")); }
    QString getTipoNomina() const { return atributo(QStringLiteral("TipoNomina")); }
    QString getFechaPago() const { return atributo(QStringLiteral("FechaPago")); }
    QString getFechaInicialPago() const { return atributo(QStringLiteral("FechaInicialPago")); }
    QString getFechaFinalPago() const { return atributo(QStringLiteral("FechaFinalPago")); }
    QString getNumDiasPagados() const { return atributo(QStringLiteral("NumDiasPagados")); }
    QString getTotalPercepciones() const { return atributo(QStringLiteral("TotalPercepciones")); }
    QString getTotalDeducciones() const { return atributo(QStringLiteral("TotalDeducciones")); }
    QString getTotalOtrosPagos() const { return atributo(QStringLiteral("TotalOtrosPagos")); }
    // A Nomina without Emisor gives a null handle, whose getters, including getEntidadSNCF, answer
    // with empty values.
    Emisor getEmisor() const { return Emisor(hijo(Xml::nsNomina12(), QStringLiteral("Emisor"))); }
    Receptor getReceptor() const { return Receptor(hijo(Xml::nsNomina12(), QStringLiteral("Receptor"))); }
    Percepciones getPercepciones() const
    {
        return Percepciones(hijo(Xml::nsNomina12(), QStringLiteral("Percepciones")));
    }
    Deducciones getDeducciones() const { return Deducciones(hijo(Xml::nsNomina12(), QStringLiteral("Deducciones"))); }
    // OtrosPagos and Incapacidades have no attributes: their items directly.
    QList<OtroPago> getOtrosPagos() const
    {
        // Finds the first OtrosPagos child, then its OtroPago children. With no OtrosPagos the
        // wrapper handle is null and the list is empty; OtroPago items under a second OtrosPagos
        // are not read.
        return lista<OtroPago>(Xml::nsNomina12(), QStringLiteral("OtrosPagos"), QStringLiteral("OtroPago"));
    }
    QList<Incapacidad> getIncapacidades() const
    {
        // Same two-step lookup: Incapacidades holding two Incapacidad elements yields two handles,
        // and an Incapacidad placed directly under Nomina is not found.
        return lista<Incapacidad>(Xml::nsNomina12(), QStringLiteral("Incapacidades"), QStringLiteral("Incapacidad"));
    }
};

// The root element (or `e`) bound; null when it is not nomina12:Nomina. The
// element is bound where it is: no copy into a document of its own is needed.
Nomina getNomina(const QDomDocument &doc);
Nomina getNomina(const QDomElement &e);

} // namespace Nomina12
