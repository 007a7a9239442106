/*
 * Binds a donat Donatarias element, passed directly or as a document's root, else a null handle.
 */
#include "Donat.h"

namespace Donat {

Donatarias getDonatarias(const QDomElement &e)
{
    return Xml::enlaza<Donatarias>(e, Xml::nsDonat(), QStringLiteral("Donatarias"));
}

Donatarias getDonatarias(const QDomDocument &doc)
{
    return getDonatarias(doc.documentElement());
}

} // namespace Donat
