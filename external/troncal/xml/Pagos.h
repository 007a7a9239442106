#pragma once
#include "XmlElemento.h"

// Complemento para recepción de pagos 1.0 (pago10, http://www.sat.gob.mx/Pagos)
// and 2.0 (pago20, http://www.sat.gob.mx/Pagos20). One binding serves both:
// every element looks up its children in its own namespace, so a getter
// reads the same attribute in either version and an attribute or element of
// the other version reads as empty. Getters are named after the schema's
// attributes.
namespace Pagos {

inline QString ns10()
{
    return QStringLiteral("http://www.sat.gob.mx/Pagos");
}
inline QString ns20()
{
    return QStringLiteral("http://www.sat.gob.mx/Pagos20");
}

// An element of a payment complement: children in the namespace of its parent.
class ElementoPago : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString espacio() const { return Xml::espacioDe(elemento()); }

protected:
    template <class T>
    QList<T> listaPago(const QString &local) const
    {
        return lista<T>(espacio(), local);
    }
    template <class T>
    QList<T> listaPago(const QString &envoltura, const QString &local) const
    {
        return lista<T>(espacio(), envoltura, local);
    }
    QDomElement hijoPago(const QString &local) const { return hijo(espacio(), local); }
};

// A tax of a payment or of a paid document. 1.0 writes Impuesto, TipoFactor,
// TasaOCuota and Importe; 2.0 adds the suffix of its level (P or DR) and Base.
class ImpuestoPago : public ElementoPago
{
public:
    using ElementoPago::ElementoPago;
    QString getBase() const { return conSufijo(QStringLiteral("Base")); }
    QString getImpuesto() const { return conSufijo(QStringLiteral("Impuesto")); }
    QString getTipoFactor() const { return conSufijo(QStringLiteral("TipoFactor")); }
    QString getTasaOCuota() const { return conSufijo(QStringLiteral("TasaOCuota")); }
    QString getImporte() const { return conSufijo(QStringLiteral("Importe")); }

private:
    // The attribute as the element's level writes it: "ImporteP" in a
    // RetencionP, "ImporteDR" in a TrasladoDR, "Importe" in 1.0.
    QString conSufijo(const QString &nombre) const;
};

// 1.0: Pago/Impuestos; 2.0: Pago/ImpuestosP and DoctoRelacionado/ImpuestosDR.
class ImpuestosPago : public ElementoPago
{
public:
    using ElementoPago::ElementoPago;
    // 1.0 only.
    QString getTotalImpuestosRetenidos() const { return atributo(QStringLiteral("TotalImpuestosRetenidos")); }
    QString getTotalImpuestosTrasladados() const { return atributo(QStringLiteral("TotalImpuestosTrasladados")); }
    QList<ImpuestoPago> getRetenciones() const;
    QList<ImpuestoPago> getTraslados() const;
};

class DoctoRelacionado : public ElementoPago
{
public:
    using ElementoPago::ElementoPago;
    QString getIdDocumento() const { return atributo(QStringLiteral("IdDocumento")); }
    QString getSerie() const { return atributo(QStringLiteral("Serie")); }
    QString getFolio() const { return atributo(QStringLiteral("Folio")); }
    QString getMonedaDR() const { return atributo(QStringLiteral("MonedaDR")); }
    // 1.0
    QString getTipoCambioDR() const { return atributo(QStringLiteral("TipoCambioDR")); }
    QString getMetodoDePagoDR() const { return atributo(QStringLiteral("MetodoDePagoDR")); }
    // 2.0
    QString getEquivalenciaDR() const { return atributo(QStringLiteral("EquivalenciaDR")); }
    QString getObjetoImpDR() const { return atributo(QStringLiteral("ObjetoImpDR")); }
    QString getNumParcialidad() const { return atributo(QStringLiteral("NumParcialidad")); }
    QString getImpSaldoAnt() const { return atributo(QStringLiteral("ImpSaldoAnt")); }
    QString getImpPagado() const { return atributo(QStringLiteral("ImpPagado")); }
    QString getImpSaldoInsoluto() const { return atributo(QStringLiteral("ImpSaldoInsoluto")); }
    // 2.0; null in 1.0.
    ImpuestosPago getImpuestosDR() const { return ImpuestosPago(hijoPago(QStringLiteral("ImpuestosDR"))); }
};

class Pago : public ElementoPago
{
public:
    using ElementoPago::ElementoPago;
    QString getFechaPago() const { return atributo(QStringLiteral("FechaPago")); }
    QString getFormaDePagoP() const { return atributo(QStringLiteral("FormaDePagoP")); }
    QString getMonedaP() const { return atributo(QStringLiteral("MonedaP")); }
    QString getTipoCambioP() const { return atributo(QStringLiteral("TipoCambioP")); }
    QString getMonto() const { return atributo(QStringLiteral("Monto")); }
    QString getNumOperacion() const { return atributo(QStringLiteral("NumOperacion")); }
    QString getRfcEmisorCtaOrd() const { return atributo(QStringLiteral("RfcEmisorCtaOrd")); }
    QString getNomBancoOrdExt() const { return atributo(QStringLiteral("NomBancoOrdExt")); }
    QString getCtaOrdenante() const { return atributo(QStringLiteral("CtaOrdenante")); }
    QString getRfcEmisorCtaBen() const { return atributo(QStringLiteral("RfcEmisorCtaBen")); }
    QString getCtaBeneficiario() const { return atributo(QStringLiteral("CtaBeneficiario")); }
    QString getTipoCadPago() const { return atributo(QStringLiteral("TipoCadPago")); }
    QString getCertPago() const { return atributo(QStringLiteral("CertPago")); }
    QString getCadPago() const { return atributo(QStringLiteral("CadPago")); }
    QString getSelloPago() const { return atributo(QStringLiteral("SelloPago")); }
    QList<DoctoRelacionado> getDoctoRelacionado() const
    {
        return listaPago<DoctoRelacionado>(QStringLiteral("DoctoRelacionado"));
    }
    // The payment's taxes: Impuestos in 1.0 (which allows several), ImpuestosP in 2.0.
    QList<ImpuestosPago> getImpuestos() const;
};

// 2.0 only: the sums of the receipt.
class Totales : public ElementoPago
{
public:
    using ElementoPago::ElementoPago;
    QString getTotalRetencionesIVA() const { return atributo(QStringLiteral("TotalRetencionesIVA")); }
    QString getTotalRetencionesISR() const { return atributo(QStringLiteral("TotalRetencionesISR")); }
    QString getTotalRetencionesIEPS() const { return atributo(QStringLiteral("TotalRetencionesIEPS")); }
    QString getTotalTrasladosBaseIVA16() const { return atributo(QStringLiteral("TotalTrasladosBaseIVA16")); }
    QString getTotalTrasladosImpuestoIVA16() const { return atributo(QStringLiteral("TotalTrasladosImpuestoIVA16")); }
    QString getTotalTrasladosBaseIVA8() const { return atributo(QStringLiteral("TotalTrasladosBaseIVA8")); }
    QString getTotalTrasladosImpuestoIVA8() const { return atributo(QStringLiteral("TotalTrasladosImpuestoIVA8")); }
    QString getTotalTrasladosBaseIVA0() const { return atributo(QStringLiteral("TotalTrasladosBaseIVA0")); }
    QString getTotalTrasladosImpuestoIVA0() const { return atributo(QStringLiteral("TotalTrasladosImpuestoIVA0")); }
    QString getTotalTrasladosBaseIVAExento() const { return atributo(QStringLiteral("TotalTrasladosBaseIVAExento")); }
    QString getMontoTotalPagos() const { return atributo(QStringLiteral("MontoTotalPagos")); }
};

class Pagos : public ElementoPago
{
public:
    using ElementoPago::ElementoPago;
    QString getVersion() const { return atributo(QStringLiteral("Version")); }
    Totales getTotales() const { return Totales(hijoPago(QStringLiteral("Totales"))); }
    QList<Pago> getPago() const { return listaPago<Pago>(QStringLiteral("Pago")); }
};

// `e` bound when it is a Pagos element of either version; null otherwise.
Pagos getPagos(const QDomElement &e);
Pagos getPagos(const QDomDocument &doc);
// The payment complements of a CFDI, whatever its version: the Pagos children
// of every Complemento of the root Comprobante (namespace
// http://www.sat.gob.mx/cfd/3 or http://www.sat.gob.mx/cfd/4), in document
// order. None for another root.
QList<Pagos> pagosDelComprobante(const QDomElement &raiz);

} // namespace Pagos
