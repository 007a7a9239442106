/*
 * Binds a root only when it is cfdi:Comprobante in the 4.0 namespace, so 3.x documents throw here.
 */
#include "Cfdv40.h"

namespace Cfdv40 {

Comprobante getComprobante(const QDomDocument &doc)
{
    const QDomElement raiz = doc.documentElement();
    if (!Xml::es(raiz, Xml::nsCfdi40(), QStringLiteral("Comprobante")))
        throw Xml::EXmlError(QStringLiteral("El documento no es un cfdi:Comprobante 4.0"));
    return Comprobante(raiz);
}

} // namespace Cfdv40
