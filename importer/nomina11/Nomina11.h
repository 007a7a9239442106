#pragma once
#include "XmlElemento.h"

// Complemento de nómina 1.1 (nomina:Nomina, namespace
// http://www.sat.gob.mx/nomina). Attributes typed as integers by the binding
// the import relies on (TipoRegimen, CLABE, Banco, Antiguedad, RiesgoPuesto,
// TipoPercepcion, TipoDeduccion, TipoIncapacidad, Dias, HorasExtra) read as
// qint32 and throw EConvertError when absent or not a 32-bit integer; their
// text, e.g. an 18-digit CLABE, stays readable with atributo(). Check
// presence with tieneAtributo().
namespace Nomina11 {

class Percepcion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    qint32 getTipoPercepcion() const { return atributoEntero(QStringLiteral("TipoPercepcion")); }
    QString getClave() const { return atributo(QStringLiteral("Clave")); }
    QString getConcepto() const { return atributo(QStringLiteral("Concepto")); }
    QString getImporteGravado() const { return atributo(QStringLiteral("ImporteGravado")); }
    QString getImporteExento() const { return atributo(QStringLiteral("ImporteExento")); }
};

class Percepciones : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTotalGravado() const { return atributo(QStringLiteral("TotalGravado")); }
    QString getTotalExento() const { return atributo(QStringLiteral("TotalExento")); }
    QList<Percepcion> getPercepcion() const
    {
        return lista<Percepcion>(Xml::nsNomina11(), QStringLiteral("Percepcion"));
    }
};

class Deduccion : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    qint32 getTipoDeduccion() const { return atributoEntero(QStringLiteral("TipoDeduccion")); }
    QString getClave() const { return atributo(QStringLiteral("Clave")); }
    QString getConcepto() const { return atributo(QStringLiteral("Concepto")); }
    QString getImporteGravado() const { return atributo(QStringLiteral("ImporteGravado")); }
    QString getImporteExento() const { return atributo(QStringLiteral("ImporteExento")); }
};

class Deducciones : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getTotalGravado() const { return atributo(QStringLiteral("TotalGravado")); }
    QString getTotalExento() const { return atributo(QStringLiteral("TotalExento")); }
    QList<Deduccion> getDeduccion() const { return lista<Deduccion>(Xml::nsNomina11(), QStringLiteral("Deduccion")); }
};

class Incapacidad : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getDiasIncapacidad() const { return atributo(QStringLiteral("DiasIncapacidad")); }
    qint32 getTipoIncapacidad() const { return atributoEntero(QStringLiteral("TipoIncapacidad")); }
    QString getDescuento() const { return atributo(QStringLiteral("Descuento")); }
};

class HorasExtra : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    qint32 getDias() const { return atributoEntero(QStringLiteral("Dias")); }
    QString getTipoHoras() const { return atributo(QStringLiteral("TipoHoras")); }
    qint32 getHorasExtra() const { return atributoEntero(QStringLiteral("HorasExtra")); }
    QString getImportePagado() const { return atributo(QStringLiteral("ImportePagado")); }
};

class Nomina : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getVersion() const { return atributo(QStringLiteral("Version")); }
    QString getRegistroPatronal() const { return atributo(QStringLiteral("RegistroPatronal")); }
    QString getNumEmpleado() const { return atributo(QStringLiteral("NumEmpleado")); }
    QString getCURP() const { return atributo(QStringLiteral("CURP")); }
    qint32 getTipoRegimen() const { return atributoEntero(QStringLiteral("TipoRegimen")); }
    QString getNumSeguridadSocial() const { return atributo(QStringLiteral("NumSeguridadSocial")); }
    QString getFechaPago() const { return atributo(QStringLiteral("FechaPago")); }
    QString getFechaInicialPago() const { return atributo(QStringLiteral("FechaInicialPago")); }
    QString getFechaFinalPago() const { return atributo(QStringLiteral("FechaFinalPago")); }
    QString getNumDiasPagados() const { return atributo(QStringLiteral("NumDiasPagados")); }
    QString getDepartamento() const { return atributo(QStringLiteral("Departamento")); }
    qint32 getCLABE() const { return atributoEntero(QStringLiteral("CLABE")); }
    qint32 getBanco() const { return atributoEntero(QStringLiteral("Banco")); }
    QString getFechaInicioRelLaboral() const { return atributo(QStringLiteral("FechaInicioRelLaboral")); }
    qint32 getAntiguedad() const { return atributoEntero(QStringLiteral("Antiguedad")); }
    QString getPuesto() const { return atributo(QStringLiteral("Puesto")); }
    QString getTipoContrato() const { return atributo(QStringLiteral("TipoContrato")); }
    QString getTipoJornada() const { return atributo(QStringLiteral("TipoJornada")); }
    QString getPeriodicidadPago() const { return atributo(QStringLiteral("PeriodicidadPago")); }
    QString getSalarioBaseCotApor() const { return atributo(QStringLiteral("SalarioBaseCotApor")); }
    qint32 getRiesgoPuesto() const { return atributoEntero(QStringLiteral("RiesgoPuesto")); }
    QString getSalarioDiarioIntegrado() const { return atributo(QStringLiteral("SalarioDiarioIntegrado")); }
    Percepciones getPercepciones() const
    {
        return Percepciones(hijo(Xml::nsNomina11(), QStringLiteral("Percepciones")));
    }
    Deducciones getDeducciones() const { return Deducciones(hijo(Xml::nsNomina11(), QStringLiteral("Deducciones"))); }
    // Incapacidades and HorasExtras have no attributes: their items directly.
    QList<Incapacidad> getIncapacidades() const
    {
        return lista<Incapacidad>(Xml::nsNomina11(), QStringLiteral("Incapacidades"), QStringLiteral("Incapacidad"));
    }
    QList<HorasExtra> getHorasExtras() const
    {
        return lista<HorasExtra>(Xml::nsNomina11(), QStringLiteral("HorasExtras"), QStringLiteral("HorasExtra"));
    }
};

// The root element (or `e`) bound; null when it is not nomina:Nomina.
Nomina getNomina(const QDomDocument &doc);
Nomina getNomina(const QDomElement &e);

} // namespace Nomina11
