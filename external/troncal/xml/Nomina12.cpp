/*
 * Binds a nomina12 Nomina element, passed directly or as a document's root, else a null handle.
 */
#include "Nomina12.h"

namespace Nomina12 {

Nomina getNomina(const QDomElement &e)
{
    return Xml::enlaza<Nomina>(e, Xml::nsNomina12(), QStringLiteral("Nomina"));
}

Nomina getNomina(const QDomDocument &doc)
{
    return getNomina(doc.documentElement());
}

} // namespace Nomina12
