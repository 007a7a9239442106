/*
 * Binds a document's root as a 3.2 Comprobante. Only the root's name and namespace are checked, so
 * a 3.3 document, which shares the namespace, binds too.
 */
#include "Cfdv32.h"

namespace Cfdv32 {

Comprobante getComprobante(const QDomDocument &doc)
{
    const QDomElement raiz = doc.documentElement();
    if (!Xml::es(raiz, Xml::nsCfdi(), QStringLiteral("Comprobante")))
        throw Xml::EXmlError(QStringLiteral("El documento no es un cfdi:Comprobante"));
    return Comprobante(raiz);
}

Comprobante loadComprobante(const QString &ruta)
{
    return getComprobante(Xml::cargaArchivo(ruta));
}

} // namespace Cfdv32
