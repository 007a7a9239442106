/*
 * Binds an implocal ImpuestosLocales element, given directly or as a document's root; any other
 * element yields a null handle.
 */
#include "Implocal.h"

namespace Implocal {

ImpuestosLocales getImpuestosLocales(const QDomElement &e)
{
    return Xml::enlaza<ImpuestosLocales>(e, Xml::nsImplocal(), QStringLiteral("ImpuestosLocales"));
}

ImpuestosLocales getImpuestosLocales(const QDomDocument &doc)
{
    return getImpuestosLocales(doc.documentElement());
}

} // namespace Implocal
