#pragma once
#include "XmlElemento.h"

// Complemento de donatarias 1.1 (donat:Donatarias).
namespace Donat {

class Donatarias : public Xml::Elemento
{
public:
    using Elemento::Elemento;
    QString getVersion() const { return atributo(QStringLiteral("version")); }
    QString getNoAutorizacion() const { return atributo(QStringLiteral("noAutorizacion")); }
    QString getFechaAutorizacion() const { return atributo(QStringLiteral("fechaAutorizacion")); }
    QString getLeyenda() const { return atributo(QStringLiteral("leyenda")); }
};

// The root element (or `e`) bound; null when it is not donat:Donatarias.
Donatarias getDonatarias(const QDomDocument &doc);
Donatarias getDonatarias(const QDomElement &e);

} // namespace Donat
