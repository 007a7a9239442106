/*
 * Implements XML loading and element matching for the bindings. Text is first scanned for nesting
 * depth with a streaming reader, then parsed into a namespace-aware DOM, and each failure is
 * thrown as EXmlError. When a node carries no namespace data, name resolution falls back to the
 * xmlns declarations, and the Elemento child searches build on that matcher, scanning only direct
 * children in document order.
 */
#include "XmlElemento.h"

#include <QFile>
#include <QXmlStreamReader>

namespace Xml {

EXmlError::~EXmlError() = default;
QString EXmlError::nombreClase() const
{
    return QStringLiteral("EXmlError");
}

namespace {

// A streaming pass over the text, which needs no stack per level. A text that
// is not well-formed is left to the parser, which reports where.
void compruebaProfundidad(const QByteArray &xml)
{
    QXmlStreamReader lector(xml);
    lector.setNamespaceProcessing(false);
    int profundidad = 0;
    while (!lector.atEnd()) {
        const auto token = lector.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --profundidad;
        } else if (token == QXmlStreamReader::StartElement && ++profundidad > PROFUNDIDAD_MAXIMA) {
            throw EXmlError(QStringLiteral("XML anidado a más de %1 niveles (línea %2, columna %3)")
                                .arg(PROFUNDIDAD_MAXIMA)
                                .arg(lector.lineNumber())
                                .arg(lector.columnNumber()));
        }
    }
}

} // namespace

QDomDocument cargaTexto(const QByteArray &xml)
{
    // Runs before setContent, so an overly deep document never reaches the recursive DOM build.
    compruebaProfundidad(xml);
    QDomDocument doc;
    QString error;
    int linea = 0;
    int columna = 0;
    if (!doc.setContent(xml, true, &error, &linea, &columna))
        throw EXmlError(
            QStringLiteral("XML mal formado (línea %1, columna %2): %3").arg(linea).arg(columna).arg(error));
    return doc;
}

QDomDocument cargaArchivo(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw EXmlError(QStringLiteral("No se puede leer %1: %2").arg(ruta, f.errorString()));
    return cargaTexto(f.readAll());
}

static QString prefijoDe(const QString &nombre)
{
    const qsizetype i = nombre.indexOf(u':');
    return i < 0 ? QString() : nombre.left(i);
}

QString espacioDe(const QDomElement &e)
{
    // A non-empty local name means the DOM was built with namespace processing, so its resolved
    // URI is used as is.
    if (!e.localName().isEmpty())
        return e.namespaceURI();
    const QString prefijo = prefijoDe(e.tagName());
    const QString declaracion = prefijo.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefijo;
    // Climbs through the ancestors, and the nearest declaration wins, so an inner redeclaration
    // overrides an outer one; finding none gives the empty string.
    for (QDomNode n = e; n.isElement(); n = n.parentNode()) {
        const QDomElement a = n.toElement();
        if (a.hasAttribute(declaracion))
            return a.attribute(declaracion);
    }
    return QString();
}

QString nombreLocalDe(const QDomElement &e)
{
    if (!e.localName().isEmpty())
        return e.localName();
    const QString nombre = e.tagName();
    // Without a colon indexOf returns -1, so mid(0) keeps the whole tag name.
    return nombre.mid(nombre.indexOf(u':') + 1);
}

bool es(const QDomElement &e, const QString &ns, const QString &local)
{
    return !e.isNull() && nombreLocalDe(e) == local && espacioDe(e) == ns;
}

qint32 Elemento::atributoEntero(const QString &nombre) const
{
    bool ok = false;
    // trimmed() lets " 12 " read as 12; an empty or absent value, or "1.5", leaves ok false and
    // throws.
    const qint32 v = atributo(nombre).trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' no es un valor entero válido (%2)").arg(atributo(nombre), nombre));
    return v;
}

QList<QDomElement> Elemento::hijos() const
{
    QList<QDomElement> r;
    for (QDomElement c = m_e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        r.append(c);
    return r;
}

QList<QDomElement> Elemento::hijos(const QString &ns, const QString &local) const
{
    QList<QDomElement> r;
    for (QDomElement c = m_e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (es(c, ns, local))
            r.append(c);
    return r;
}

QDomElement Elemento::hijo(const QString &ns, const QString &local) const
{
    // Returns the first match only. On a null handle firstChildElement is null, so the result is a
    // null element.
    for (QDomElement c = m_e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (es(c, ns, local))
            return c;
    return QDomElement();
}

} // namespace Xml
