/*
 * Read-only handles over the local-taxes complement. ImpuestosLocales gives its version and totals
 * as attribute text, and hands out its RetencionesLocales and TrasladosLocales children as lists
 * of handles that read their own attributes the same way. Every getter returns the raw attribute
 * text, empty when the attribute is absent, and no amount is parsed here.
 */
#pragma once
#include "XmlElemento.h"

// Complemento de impuestos locales 1.0 (implocal:ImpuestosLocales).
namespace Implocal {

class RetencionesLocales : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getImpLocRetenido() const { return atributo(QStringLiteral("ImpLocRetenido")); }
    QString getTasadeRetencion() const { return atributo(QStringLiteral("TasadeRetencion")); }
    // Importe is the attribute name in both retained and transferred entries; each class reads it
    // from its own element.
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
};

class TrasladosLocales : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getImpLocTrasladado() const { return atributo(QStringLiteral("ImpLocTrasladado")); }
    QString getTasadeTraslado() const { return atributo(QStringLiteral("TasadeTraslado")); }
    QString getImporte() const { return atributo(QStringLiteral("Importe")); }
};

class ImpuestosLocales : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getVersion() const { return atributo(QStringLiteral("version")); }
    QString getTotaldeRetenciones() const { return atributo(QStringLiteral("TotaldeRetenciones")); }
    QString getTotaldeTraslados() const { return atributo(QStringLiteral("TotaldeTraslados")); }
    // Collects only direct children in the implocal namespace, in document order; none, or a null
    // ImpuestosLocales, gives an empty list.
    QList<RetencionesLocales> getRetencionesLocales() const
    {
        return lista<RetencionesLocales>(Xml::nsImplocal(), QStringLiteral("RetencionesLocales"));
    }
    QList<TrasladosLocales> getTrasladosLocales() const
    {
        return lista<TrasladosLocales>(Xml::nsImplocal(), QStringLiteral("TrasladosLocales"));
    }
};

// The root element (or `e`) bound; null when it is not implocal:ImpuestosLocales.
ImpuestosLocales getImpuestosLocales(const QDomDocument &doc);
ImpuestosLocales getImpuestosLocales(const QDomElement &e);

} // namespace Implocal
