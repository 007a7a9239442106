/*
 * Factory helpers that give every wizard page the same labels, headings, notes, links and input
 * boxes. Each helper builds on `Controles::etiqueta` or `Controles::campo` and then adds word
 * wrap, a font, a minimum height or a colour taken from `TStyleFrm`, with a fixed `QColor` passed
 * alongside the style key.
 */
#include "WizardComun.h"

#include "Constantes.h"
#include "Controles.h"
#include "EsquemaTipos.h"
#include "LimiteBytes.h"
#include "StyleFrm.h"

#include <QLabel>
#include <QLineEdit>

using namespace Constantes;

namespace WizardComun {

QLabel *etiqueta(const QString &texto, QWidget *padre, const char *nombre)
{
    auto *l = Controles::etiqueta(texto, padre, QString::fromUtf8(nombre));
    l->setWordWrap(true);
    return l;
}

QLabel *titulo(const QString &texto, QWidget *padre, int puntos, const QString &claveColor)
{
    auto *l = etiqueta(texto, padre);
    QFont f = l->font();
    // `puntos` is applied as a pixel size, not a point size, so 22 gives a heading 22 pixels tall.
    f.setPixelSize(puntos);
    f.setBold(true);
    l->setFont(f);
    // The style colour is written into the stylesheet through `QColor::name()`, which gives its
    // `#rrggbb` form.
    l->setStyleSheet(
        QStringLiteral("color:%1;").arg(TStyleFrm::instancia().color(claveColor, QColor(0x3C, 0x3C, 0x3C)).name()));
    return l;
}

QLabel *nota(const QString &texto, QWidget *padre)
{
    auto *l = etiqueta(texto, padre);
    // The 11px size is set in the stylesheet, so it overrides the label's font.
    l->setStyleSheet(QStringLiteral("color:%1;font-size:11px;")
                         .arg(TStyleFrm::instancia().color(RS_COLORTEXTO, QColor(0x60, 0x60, 0x60)).name()));
    return l;
}

QLineEdit *campo(const QString &prompt, int maximo, QWidget *padre, const char *nombre)
{
    auto *e = Controles::campo(prompt, maximo, padre, QString::fromUtf8(nombre));
    // 28 pixels is also the minimum height of the wizard's combo boxes, so boxes and combos line
    // up.
    e->setMinimumHeight(28);
    return e;
}

QLineEdit *campo(const QString &prompt, const Esquema::Columna &columna, QWidget *padre, const char *nombre)
{
    // A `maximo` of 0 leaves the character limit off, so the only limit is the column's byte
    // length applied next.
    QLineEdit *e = campo(prompt, 0, padre, nombre);
    limitaBytes(e, columna.longitud);
    return e;
}

QLabel *enlace(const QString &texto, QWidget *padre, const char *nombre)
{
    auto *l = etiqueta(texto, padre, nombre);
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(
        QStringLiteral("color:%1;").arg(TStyleFrm::instancia().color(RS_TEXTOAZUL, QColor(0x26, 0xAB, 0xE3)).name()));
    return l;
}

} // namespace WizardComun
