// Small drawing helpers shared by the pictures of artgen.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace artgen {

namespace palette {
inline const QColor orange{0xF6, 0x92, 0x1E};
inline const QColor orangeDeep{0xF4, 0x95, 0x06};
inline const QColor yellow{0xFB, 0xBE, 0x00};
inline const QColor ink{0x1C, 0x1C, 0x1C};
inline const QColor section{0x3C, 0x3C, 0x3C};
inline const QColor grey{0x60, 0x60, 0x60};
inline const QColor light{0xEB, 0xEB, 0xEB};
inline const QColor silver{0xBD, 0xBD, 0xBD};
inline const QColor blue{0x26, 0xAB, 0xE3};
inline const QColor green{0x3D, 0xAE, 0x49};
inline const QColor white{0xFF, 0xFF, 0xFF};
} // namespace palette

// Round caps and joins everywhere: the style of every stroked icon.
QPen roundPen(const QColor &color, qreal width);

void fill(QPainter &p, const QPainterPath &path, const QColor &color);
void stroke(QPainter &p, const QPainterPath &path, const QColor &color, qreal width);

// Clears a band of `gap` pixels around `shape`, so that overlapping glyphs
// stay apart. A transparent `ground` really clears (alpha pictures); an
// opaque one repaints the ground (pictures without alpha).
void knockout(QPainter &p, const QPainterPath &shape, qreal gap, const QColor &ground);

QPainterPath rounded(const QRectF &r, qreal radius);
QPainterPath circle(QPointF c, qreal r);
QPainterPath polygon(std::initializer_list<QPointF> points);
QPainterPath strokeOutline(const QPainterPath &path, qreal width, Qt::PenCapStyle cap = Qt::RoundCap);

// A sheet with its top right corner folded; `fold` is the corner's size.
QPainterPath documentPath(const QRectF &r, qreal fold);
QPainterPath documentFold(const QRectF &r, qreal fold); // the folded triangle
QPainterPath foldCrease(const QRectF &r, qreal fold);   // its two inner edges
// Solid sheet; the crease is cut out `gap` wide so the fold shows.
void sheetFilled(QPainter &p, const QRectF &r, qreal fold, const QColor &color, qreal gap);
// Sheet drawn as an outline, `r` being the pen's centre line.
void sheetOutline(QPainter &p, const QRectF &r, qreal fold, const QColor &color, qreal width);

// Gear with `teeth` trapezoid teeth and a round hole.
QPainterPath gearPath(QPointF c, qreal outer, qreal root, int teeth, qreal hole);

// Head and shoulders inside `r`, as a filled silhouette.
QPainterPath personSilhouette(const QRectF &r, qreal gap);
// The same figure drawn as an outline of the given pen width.
void personOutline(QPainter &p, const QRectF &r, const QColor &color, qreal width);

// Pencil from `tip` to `end`, with a lead, a body and an eraser cap.
QPainterPath pencilPath(QPointF tip, QPointF end, qreal width);

// Padlock: `body` is the lower box, the shackle rises above it.
QPainterPath padlockPath(const QRectF &body, qreal shackleRadius, qreal shackleWidth, qreal shackleRise, qreal keyhole);

// Diskette filling `r`: the white parts only, label and shutter left open.
QPainterPath diskettePath(const QRectF &r);

// Arc of a circle with an arrowhead at its end. Angles in degrees,
// counter-clockwise from three o'clock, as QPainterPath::arcTo.
void circularArrow(QPainter &p, QPointF c, qreal r, qreal startDeg, qreal spanDeg, qreal width, qreal head,
                   const QColor &color);
QPainterPath arrowHead(QPointF base, QPointF direction, qreal length, qreal width);

// Text as outlines: path rendering does not depend on hinting settings.
QFont dejaVu(qreal pixelSize, bool bold, qreal letterSpacing = 0);
QPainterPath textPath(const QString &text, const QFont &font);
// Text whose ink is centred horizontally on `centreX`, baseline at `baseline`.
QPainterPath textCentred(const QString &text, const QFont &font, qreal centreX, qreal baseline);
// Text scaled to fit the ink into `box`, centred.
QPainterPath textFitted(const QString &text, const QFont &font, const QRectF &box);

// The brand mark, an ocelot's head, fitted into `r` (keeps its proportions).
QPainterPath brandMark(const QRectF &r);
qreal brandMarkAspect(); // width / height

} // namespace artgen
