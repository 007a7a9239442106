/*
 * Picks a CFDI version by matching schema locations, and finds the stamp of a parsed document.
 * versionDeDocumento walks the whole tree, joins every schemaLocation value with spaces and hands
 * the result to versionDeTexto, so a raw file and a parsed tree follow one rule.
 * timbreFiscalDigital scans the root's Complemento children in order and keeps the last stamp
 * found; leeUUID reads that stamp's UUID.
 */
#include "Cfdi.h"

namespace Cfdi {

static bool contieneAlguna(QStringView texto, QLatin1String a, QLatin1String b)
{
    return texto.contains(a) || texto.contains(b);
}

Version versionDeTexto(QStringView texto)
{
    if (contieneAlguna(texto, QLatin1String("http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv32.xsd"),
                       QLatin1String("http://www.sat.gob.mx/cfd/3/cfdv32.xsd")))
        return Version::V32;
    if (contieneAlguna(texto, QLatin1String("http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv33.xsd"),
                       QLatin1String("http://www.sat.gob.mx/cfd/3/cfdv33.xsd")))
        return Version::V33;
    if (texto.contains(QLatin1String("http://www.sat.gob.mx/cfd/4")) && texto.contains(QLatin1String("cfdv40.xsd")))
        return Version::V40;
    return Version::Desconocida;
}

static void juntaUbicaciones(const QDomElement &e, QString &destino)
{
    const QDomNamedNodeMap atributos = e.attributes();
    for (int i = 0; i < atributos.count(); ++i) {
        const QDomAttr a = atributos.item(i).toAttr();
        // Without namespace processing localName is empty, so the text after the first colon is
        // used: xsi:schemaLocation becomes schemaLocation, and a name without a colon stays whole
        // because indexOf gives -1 and mid(0) is the whole name.
        const QString local = a.localName().isEmpty() ? a.name().mid(a.name().indexOf(u':') + 1) : a.localName();
        if (local == QLatin1String("schemaLocation"))
            destino += a.value() + u' ';
    }
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        juntaUbicaciones(c, destino);
}

Version versionDeDocumento(const QDomDocument &doc)
{
    QString ubicaciones;
    juntaUbicaciones(doc.documentElement(), ubicaciones);
    return versionDeTexto(ubicaciones);
}

Tfd::TimbreFiscalDigital Complemento::getTimbreFiscalDigital() const
{
    const QList<Tfd::TimbreFiscalDigital> timbres = getTimbresFiscalesDigitales();
    return timbres.isEmpty() ? Tfd::TimbreFiscalDigital() : timbres.last();
}

Tfd::TimbreFiscalDigital timbreFiscalDigital(const QDomDocument &doc)
{
    Tfd::TimbreFiscalDigital ultimo;
    const Xml::Elemento raiz(doc.documentElement());
    // A 4.0 root looks for Complemento in the 4.0 namespace; any other root, a non-CFDI one
    // included, uses the 3.x namespace.
    const QString ns = raiz.espacio() == Xml::nsCfdi40() ? Xml::nsCfdi40() : Xml::nsCfdi();
    for (const QDomElement &c : raiz.hijos(ns, QStringLiteral("Complemento"))) {
        const Tfd::TimbreFiscalDigital t = Complemento(c).getTimbreFiscalDigital();
        // Only a stamp for which existe() holds replaces the earlier one, so a later Complemento
        // without a stamp keeps the last one found.
        if (t.existe())
            ultimo = t;
    }
    return ultimo;
}

QString leeUUID(const QDomDocument &doc)
{
    return timbreFiscalDigital(doc).getUUID();
}

} // namespace Cfdi
