#include "Nomina11.h"

namespace Nomina11 {

Nomina getNomina(const QDomElement &e)
{
    return Xml::enlaza<Nomina>(e, Xml::nsNomina11(), QStringLiteral("Nomina"));
}

Nomina getNomina(const QDomDocument &doc)
{
    return getNomina(doc.documentElement());
}

} // namespace Nomina11
