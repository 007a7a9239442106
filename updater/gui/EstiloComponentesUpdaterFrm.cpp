/*
 * Builds the brushes and button style sheets that the Updater's window paints with, choosing each
 * by the code that `sistema` returns at the moment of the call. KMB and QPL have their own
 * background, banner and buttons. Every other code gets the horizontal background and the
 * black-to-white banner, and among those only VSN gets a button sheet. Gradients use bounding-box
 * coordinates, so they stretch to whatever rectangle they fill.
 */
#include "EstiloComponentesUpdaterFrm.h"

#include "ResourcesKmb.h"

#include <QColor>
#include <QLinearGradient>

namespace {

// Coordinates run from 0 to 1 over the painted shape's bounding box, so (0,1)-(0,0) means bottom
// edge to top edge at any widget size.
QLinearGradient relativo(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QLinearGradient g(x1, y1, x2, y2);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    return g;
}

// Bottom-up: `abajo` up to 82.3 % of the height, blending into `arriba` at the top edge.
QBrush bannerDegradado(const QColor &abajo, const QColor &arriba)
{
    QLinearGradient g = relativo(0, 1, 0, 0);
    g.setColorAt(0, abajo);
    // Repeating `abajo` at 0.823 keeps the lower part solid; on a 57-pixel banner the blend covers
    // only about the top 10 pixels.
    g.setColorAt(0.823, abajo);
    g.setColorAt(1, arriba);
    return g;
}

// A key missing from the table falls back to `porDefecto`. Values are read as ARGB, so a value
// whose top byte is zero comes out fully transparent.
QColor color(const QHash<QString, quint32> &colores, const char *clave, QRgb porDefecto)
{
    return QColor::fromRgba(colores.value(QString::fromLatin1(clave), porDefecto));
}

const QString kKmb = QStringLiteral("KMB");
const QString kQpl = QStringLiteral("QPL");
const QString kVsn = QStringLiteral("VSN");

} // namespace

// Holding getSistema in a std::function lets the code source be swapped by assigning `sistema`
// after construction.
TEstiloComponentesUpdaterFrm::TEstiloComponentesUpdaterFrm(QWidget *parent) : QWidget(parent), sistema(&getSistema)
{
    setObjectName(QStringLiteral("EstiloComponentesUpdaterFrm"));
    setWindowTitle(QStringLiteral("Estilo"));
}

QBrush TEstiloComponentesUpdaterFrm::getRectangleGradient() const
{
    const QString codigo = sistema();
    if (codigo == kKmb) {
        QLinearGradient g = relativo(0, 0, 0, 1);
        g.setColorAt(0, QColor::fromRgba(0xFFE8ECED));
        g.setColorAt(1, QColor::fromRgba(0xFFA0A0A0));
        return g;
    }
    if (codigo == kQpl)
        return QBrush(Qt::white);
    // The same colour sits at both ends, with lighter stops clustered between 42 % and 55 % of the
    // width and pure white from 46.27 % to 52.17 %.
    QLinearGradient g = relativo(0, 0, 1, 0);
    g.setColorAt(0, QColor::fromRgba(0xFFD1D3D4));
    g.setColorAt(0.4224, QColor::fromRgba(0xFFF8F8F9));
    g.setColorAt(0.4627, Qt::white);
    g.setColorAt(0.5217, Qt::white);
    g.setColorAt(0.5435, QColor::fromRgba(0xFFF9F9F9));
    g.setColorAt(0.5528, QColor::fromRgba(0xFFF9F9F9));
    g.setColorAt(1, QColor::fromRgba(0xFFD1D3D4));
    return g;
}

QBrush TEstiloComponentesUpdaterFrm::getBanner(const QHash<QString, quint32> &colores) const
{
    const QString codigo = sistema();
    // KMB takes both banner colours from the table, QPL uses only "Banner" as a flat fill, and
    // other codes ignore `colores`.
    if (codigo == kKmb)
        return bannerDegradado(color(colores, "Banner", 0xFF1C1C1C), color(colores, "BannerGradiente", 0xFFFFFFFF));
    if (codigo == kQpl)
        return QBrush(color(colores, "Banner", 0xFF009C80));
    return bannerDegradado(Qt::black, Qt::white);
}

QString TEstiloComponentesUpdaterFrm::getButtonStyle() const
{
    const QString codigo = sistema();
    if (codigo == kKmb)
        return QStringLiteral("QPushButton{border:1px solid #d99f00;border-radius:3px;"
                              "background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #ffd95a,stop:1 #fbbe00);}"
                              "QPushButton:pressed{background:#e0a800;}"
                              "QPushButton:disabled{background:#e6d8a8;border-color:#c9b98a;}");
    if (codigo == kQpl)
        return QStringLiteral("QPushButton{border:1px solid #007a64;border-radius:3px;background:#009c80;}"
                              "QPushButton:pressed{background:#007a64;}"
                              "QPushButton:disabled{background:#8ccbbf;border-color:#7ab3a8;}");
    if (codigo == kVsn)
        return QStringLiteral("QPushButton{border:1px solid #2b2b2b;border-radius:3px;"
                              "background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #5a5a5a,stop:1 #1f1f1f);}"
                              "QPushButton:pressed{background:#1f1f1f;}"
                              "QPushButton:disabled{background:#9a9a9a;border-color:#8a8a8a;}");
    // The caller treats an empty sheet as "keep the default buttons".
    return {};
}
