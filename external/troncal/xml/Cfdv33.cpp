/*
 * Binds a document's root as a 3.3 Comprobante, checking only its name and 3.x namespace, not
 * Version.
 */
#include "Cfdv33.h"

namespace Cfdv33 {

Comprobante getComprobante(const QDomDocument &doc)
{
    const QDomElement raiz = doc.documentElement();
    if (!Xml::es(raiz, Xml::nsCfdi(), QStringLiteral("Comprobante")))
        throw Xml::EXmlError(QStringLiteral("El documento no es un cfdi:Comprobante"));
    return Comprobante(raiz);
}

} // namespace Cfdv33
