#include "Anfitrion.h"

#include <QBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

TAnfitrion::TAnfitrion(QWidget *parent) : TTexto(parent)
{
    setTextoVisible(false);
    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
}

TAnfitrion::~TAnfitrion()
{
    // A borrowed panel is never destroyed with the area.
    devuelve();
}

void TAnfitrion::presta(QWidget *panel)
{
    if (panel == m_panel)
        return;
    devuelve();
    if (!panel)
        return;
    m_panel = panel;
    m_padre = panel->parentWidget();
    m_visible = !panel->isHidden();
    m_indice = -1;
    if (auto *pila = qobject_cast<QStackedWidget *>(m_padre.data())) {
        m_indice = pila->indexOf(panel);
        pila->removeWidget(panel);
    } else if (m_padre && m_padre->layout()) {
        m_indice = m_padre->layout()->indexOf(panel);
        m_padre->layout()->removeWidget(panel);
    }
    layout()->addWidget(panel);
    panel->show();
}

void TAnfitrion::devuelve()
{
    if (!m_panel)
        return;
    QWidget *panel = m_panel;
    m_panel = nullptr;
    layout()->removeWidget(panel);
    panel->setParent(m_padre);
    if (auto *pila = qobject_cast<QStackedWidget *>(m_padre.data()))
        pila->insertWidget(m_indice < 0 ? pila->count() : m_indice, panel);
    else if (auto *caja = m_padre ? qobject_cast<QBoxLayout *>(m_padre->layout()) : nullptr)
        caja->insertWidget(m_indice, panel);
    panel->setVisible(m_visible);
    m_padre = nullptr;
}
