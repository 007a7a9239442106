#pragma once
#include "Texto.h"

#include <QPointer>

// An area that shows one borrowed panel at a time. Panels belong to their
// own windows: the area takes a panel out of its window while it shows it
// and puts it back where it was (same parent, same place in its stack or
// layout) when it lets it go.
class TAnfitrion : public TTexto
{
    Q_OBJECT
public:
    explicit TAnfitrion(QWidget *parent = nullptr);
    ~TAnfitrion() override;

    // Shows `panel` in place of the one shown now.
    void presta(QWidget *panel);
    // Gives the panel back to its window; the area is left empty.
    void devuelve();
    QWidget *panel() const { return m_panel; }

private:
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_padre;
    int m_indice = -1;
    bool m_visible = false;
};
