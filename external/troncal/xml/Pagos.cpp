/*
 * Implements the version-dependent parts of the shared payment binding. A helper takes the suffix
 * that follows a known prefix in an element's local name, and the tax getters and lists append
 * that suffix to build the names they look up. The binding functions accept Pagos elements in
 * either namespace, and pagosDelComprobante scans the Complemento children of a CFDI root for
 * them.
 */
#include "Pagos.h"

namespace Pagos {

namespace {

// What follows `raiz` in the element's local name: "DR" for RetencionDR, "P"
// for ImpuestosP, nothing for the 1.0 names.
QString sufijo(const QDomElement &e, const QString &raiz)
{
    const QString local = Xml::nombreLocalDe(e);
    // E.g. "RetencionDR" with raiz "Retencion" gives "DR", "Retencion" gives "", and a name not
    // starting with raiz also gives "".
    return local.startsWith(raiz) ? local.mid(raiz.size()) : QString();
}

bool esPagos(const QDomElement &e)
{
    return Xml::es(e, ns10(), QStringLiteral("Pagos")) || Xml::es(e, ns20(), QStringLiteral("Pagos"));
}

} // namespace

QString ImpuestoPago::conSufijo(const QString &nombre) const
{
    // A tax element is named Retencion or Traslado, so the Traslado prefix is tried only when
    // Retencion gave no suffix.
    QString s = sufijo(elemento(), QStringLiteral("Retencion"));
    if (s.isEmpty())
        s = sufijo(elemento(), QStringLiteral("Traslado"));
    return atributo(nombre + s);
}

QList<ImpuestoPago> ImpuestosPago::getRetenciones() const
{
    const QString s = sufijo(elemento(), QStringLiteral("Impuestos"));
    return listaPago<ImpuestoPago>(QStringLiteral("Retenciones") + s, QStringLiteral("Retencion") + s);
}

QList<ImpuestoPago> ImpuestosPago::getTraslados() const
{
    const QString s = sufijo(elemento(), QStringLiteral("Impuestos"));
    // In ImpuestosDR the suffix is "DR", so this reads TrasladosDR/TrasladoDR; in a 1.0 Impuestos
    // it reads Traslados/Traslado.
    return listaPago<ImpuestoPago>(QStringLiteral("Traslados") + s, QStringLiteral("Traslado") + s);
}

QList<ImpuestosPago> Pago::getImpuestos() const
{
    // Both names are collected because the namespace alone does not pick one; Impuestos items come
    // before ImpuestosP items.
    QList<ImpuestosPago> r = listaPago<ImpuestosPago>(QStringLiteral("Impuestos"));
    r += listaPago<ImpuestosPago>(QStringLiteral("ImpuestosP"));
    return r;
}

Pagos getPagos(const QDomElement &e)
{
    return esPagos(e) ? Pagos(e) : Pagos();
}

Pagos getPagos(const QDomDocument &doc)
{
    return getPagos(doc.documentElement());
}

QList<Pagos> pagosDelComprobante(const QDomElement &raiz)
{
    QList<Pagos> r;
    const QString ns = Xml::espacioDe(raiz);
    if (Xml::nombreLocalDe(raiz) != QLatin1String("Comprobante")
        || (ns != QLatin1String("http://www.sat.gob.mx/cfd/3") && ns != QLatin1String("http://www.sat.gob.mx/cfd/4")))
        return r;
    for (const QDomElement &complemento : Xml::Elemento(raiz).hijos(ns, QStringLiteral("Complemento")))
        for (const QDomElement &e : Xml::Elemento(complemento).hijos())
            if (esPagos(e))
                r.append(Pagos(e));
    return r;
}

} // namespace Pagos
