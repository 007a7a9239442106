#pragma once
#include "Donat.h"
#include "Implocal.h"
#include "Nomina12.h"
#include "XmlElemento.h"

#include <QStringView>

// What CFDI 3.2, 3.3 and 4.0 share: version detection, the stamp and Complemento.
namespace Cfdi {

enum class Version { Desconocida, V32, V33, V40 };

// The import's rule, over the whole text of the file: a 3.2 schema location
// ("http://www.sat.gob.mx/sitio_internet/cfd/3/cfdv32.xsd" or
// "http://www.sat.gob.mx/cfd/3/cfdv32.xsd") anywhere means 3.2, even when a
// 3.3 location is present too; else a 3.3 location means 3.3; else the 4.0
// namespace ("http://www.sat.gob.mx/cfd/4") together with a location ending
// in "cfdv40.xsd" (full or relative, as issuers write it) means 4.0. The
// Version attribute is never looked at.
Version versionDeTexto(QStringView texto);
// The same rule over the xsi:schemaLocation attributes of a parsed document.
Version versionDeDocumento(const QDomDocument &doc);

} // namespace Cfdi

namespace Tfd {

// tfd:TimbreFiscalDigital 1.0 (lower-camel names) and 1.1 share one
// namespace; each getter reads the 1.1 name and falls back to the 1.0 one.
class TimbreFiscalDigital : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getVersion() const { return uno(QStringLiteral("Version"), QStringLiteral("version")); }
    QString getUUID() const { return atributo(QStringLiteral("UUID")); }
    QString getFechaTimbrado() const { return atributo(QStringLiteral("FechaTimbrado")); }
    QString getRfcProvCertif() const { return atributo(QStringLiteral("RfcProvCertif")); }
    QString getLeyenda() const { return atributo(QStringLiteral("Leyenda")); }
    QString getSelloCFD() const { return uno(QStringLiteral("SelloCFD"), QStringLiteral("selloCFD")); }
    QString getNoCertificadoSAT() const
    {
        return uno(QStringLiteral("NoCertificadoSAT"), QStringLiteral("noCertificadoSAT"));
    }
    QString getSelloSAT() const { return uno(QStringLiteral("SelloSAT"), QStringLiteral("selloSAT")); }

private:
    QString uno(const QString &v11, const QString &v10) const
    {
        return tieneAtributo(v11) ? atributo(v11) : atributo(v10);
    }
};

} // namespace Tfd

namespace Cfdi {

// cfdi:Complemento: the complements are its child elements.
class Complemento : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    // Every tfd:TimbreFiscalDigital; a tfd element of another name is no stamp.
    QList<Tfd::TimbreFiscalDigital> getTimbresFiscalesDigitales() const
    {
        return lista<Tfd::TimbreFiscalDigital>(Xml::nsTfd(), QStringLiteral("TimbreFiscalDigital"));
    }
    // The last stamp counts, as in the import; null when there is none.
    Tfd::TimbreFiscalDigital getTimbreFiscalDigital() const;
    QList<Nomina12::Nomina> getNominas12() const
    {
        return lista<Nomina12::Nomina>(Xml::nsNomina12(), QStringLiteral("Nomina"));
    }
    // Payroll 1.1 elements, for the importer's own binding.
    QList<QDomElement> getNominas11() const { return hijos(Xml::nsNomina11(), QStringLiteral("Nomina")); }
    QList<Implocal::ImpuestosLocales> getImpuestosLocales() const
    {
        return lista<Implocal::ImpuestosLocales>(Xml::nsImplocal(), QStringLiteral("ImpuestosLocales"));
    }
    QList<Donat::Donatarias> getDonatarias() const
    {
        return lista<Donat::Donatarias>(Xml::nsDonat(), QStringLiteral("Donatarias"));
    }
};

// The stamp of a CFDI: the last tfd:TimbreFiscalDigital among the children of
// the root's cfdi:Complemento elements (3.x or 4.0); null when unstamped.
Tfd::TimbreFiscalDigital timbreFiscalDigital(const QDomDocument &doc);
// Its UUID, or the empty text when the document is not stamped.
QString leeUUID(const QDomDocument &doc);

} // namespace Cfdi
