/*
 * A widget whose getters each hand back, unchanged, what the matching getter of the TRecursosRS
 * member m_recursos returns. A namespace-scope TRegistroClase object pairs the name "TResourcesRS"
 * with a lambda that creates a new instance; the constructor only sets a title and a 640×480 size.
 */
#include "ResourcesRS.h"

#include "ClassRegistry.h"

namespace {

const TRegistroClase registro(QStringLiteral("TResourcesRS"), [] { return new TResourcesRS; });

} // namespace

TResourcesRS::TResourcesRS(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Resources"));
    resize(640, 480);
}

QIODevice *TResourcesRS::getResource(const QString &nombreRS) const
{
    return m_recursos.getResource(nombreRS);
}

QString TResourcesRS::getSistema() const
{
    return m_recursos.getSistema();
}

QHash<QString, quint32> TResourcesRS::getListaColores() const
{
    return m_recursos.getListaColores();
}

QString TResourcesRS::getURLCartaManifiesto() const
{
    return m_recursos.getURLCartaManifiesto();
}

QString TResourcesRS::getTokenCartaManifiesto() const
{
    return m_recursos.getTokenCartaManifiesto();
}

QString TResourcesRS::getMarcaMail() const
{
    return m_recursos.getMarcaMail();
}

QString TResourcesRS::getMailHTML() const
{
    return m_recursos.getMailHTML();
}
