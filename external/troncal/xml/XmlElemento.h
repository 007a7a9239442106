#pragma once
#include "Errores.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

// Namespaces of the SAT formats; elements are matched by namespace and local
// name, so any prefix (or a default namespace) works.
namespace Xml {
inline QString nsCfdi()
{
    return QStringLiteral("http://www.sat.gob.mx/cfd/3");
}
inline QString nsCfdi40()
{
    return QStringLiteral("http://www.sat.gob.mx/cfd/4");
}
inline QString nsTfd()
{
    return QStringLiteral("http://www.sat.gob.mx/TimbreFiscalDigital");
}
inline QString nsNomina12()
{
    return QStringLiteral("http://www.sat.gob.mx/nomina12");
}
inline QString nsNomina11()
{
    return QStringLiteral("http://www.sat.gob.mx/nomina");
}
inline QString nsImplocal()
{
    return QStringLiteral("http://www.sat.gob.mx/implocal");
}
inline QString nsDonat()
{
    return QStringLiteral("http://www.sat.gob.mx/donat");
}
inline QString nsXsi()
{
    return QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
}

// A file or text that is not well-formed XML, or whose root is not the
// element a binding expects.
class EXmlError : public TError
{
public:
    using TError::TError;
    ~EXmlError() override;
    QString nombreClase() const override;
};

// Deepest element nesting a document may have (the root is level 1). Real
// CFDI stay below 15 levels; the tree and the code that walks or writes it
// recurse once per level, so a deeper document would exhaust the stack.
inline constexpr int PROFUNDIDAD_MAXIMA = 64;

// Parses with namespace processing (the bindings need it). A byte-order mark
// and the declared encoding are honoured. A document nested deeper than
// PROFUNDIDAD_MAXIMA is refused before its tree is built. Throws EXmlError.
QDomDocument cargaArchivo(const QString &ruta);
QDomDocument cargaTexto(const QByteArray &xml);

// Namespace and local name of an element, also for a document parsed
// without namespace processing (the prefix is then resolved through the
// xmlns declarations of the element and its ancestors).
QString espacioDe(const QDomElement &e);
QString nombreLocalDe(const QDomElement &e);
bool es(const QDomElement &e, const QString &ns, const QString &local);

// A cheap handle on one element. A null handle (element absent) answers every
// attribute with the empty text and every list with no items. It also keeps
// the element's document alive.
class Elemento
{
public:
    Elemento() = default;
    explicit Elemento(const QDomElement &e) : m_e(e), m_doc(e.ownerDocument()) {}

    bool existe() const { return !m_e.isNull(); }
    QDomElement elemento() const { return m_e; }
    // The element's own namespace: a binding shared by versions that differ
    // only in it finds its children there.
    QString espacio() const { return espacioDe(m_e); }

    // An attribute by its schema name; absent reads as the empty text.
    QString atributo(const QString &nombre) const { return m_e.attribute(nombre); }
    bool tieneAtributo(const QString &nombre) const { return m_e.hasAttribute(nombre); }
    // The attribute as a 32-bit integer; absent or not such a number throws EConvertError.
    qint32 atributoEntero(const QString &nombre) const;

    // Child elements: all of them, or those with this namespace and local name.
    QList<QDomElement> hijos() const;
    QList<QDomElement> hijos(const QString &ns, const QString &local) const;
    QDomElement hijo(const QString &ns, const QString &local) const;

protected:
    template <class T>
    QList<T> lista(const QString &ns, const QString &local) const
    {
        QList<T> r;
        for (const QDomElement &e : hijos(ns, local))
            r.append(T(e));
        return r;
    }
    // Items of a wrapper element without attributes of its own (Conceptos/Concepto).
    template <class T>
    QList<T> lista(const QString &ns, const QString &envoltura, const QString &local) const
    {
        return Elemento(hijo(ns, envoltura)).lista<T>(ns, local);
    }

private:
    QDomElement m_e;
    QDomDocument m_doc;
};

// `e` bound as T when it is the element T stands for; a null T otherwise.
template <class T>
T enlaza(const QDomElement &e, const QString &ns, const QString &local)
{
    return es(e, ns, local) ? T(e) : T();
}

} // namespace Xml
