/*
 * Holds the picture table and one drawing function per entry. pictures() builds a static vector on
 * its first call; each entry gives a name, a pixel size, a format, the function that paints it
 * and, for one entry, an exact file size. Every draw function works in the pixel coordinates of
 * its own canvas and builds its shapes from path helpers such as fill, stroke, knockout, rounded
 * and polygon. The painter arrives with no pen, and the local helpers that set one put NoPen back,
 * so later fills get no outline. The splash picture takes its randomness from a fixed-seed
 * generator, so every run gives the same file.
 */
#include "pictures.h"

#include "shapes.h"

#include <QTransform>
#include <QtMath>

#include <random>

namespace artgen {
namespace {

using namespace palette;

// Passed to knockout by icons whose ground is transparent; opaque tiles pass their tile colour
// instead.
const QColor clear(Qt::transparent);

// Icons are drawn in pixel coordinates of their own canvas. Straight edges
// are put on whole pixels (a 1 px line on a pixel centre, .5) wherever the
// shape allows: small icons stay crisp instead of blurred by antialiasing.

QPainterPath box(const QRectF &r)
{
    // A rectangle as a path, for where it must be subtracted, intersected or transformed, which
    // fillRect cannot do.
    QPainterPath path;
    path.addRect(r);
    return path;
}

void lineAt(QPainter &p, QPointF a, QPointF b, const QColor &color, qreal width)
{
    // The round pen is set only for this one line and NoPen is put back, so a fill that follows
    // draws no outline.
    p.setPen(roundPen(color, width));
    p.drawLine(a, b);
    p.setPen(Qt::NoPen);
}

QPainterPath segment(QPointF a, QPointF b, qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    // Turns the line into the outline of its stroke, a fillable shape that can be combined with
    // other paths; caps are round unless told otherwise.
    QPainterPath line;
    line.moveTo(a);
    line.lineTo(b);
    return strokeOutline(line, width, cap);
}

// ---------------------------------------------------------------- tiles

void drawAbrirConf(QPainter &p)
{
    p.fillRect(QRectF(0, 0, 36, 36), orange);
    QPainterPath back = rounded(QRectF(6.5, 9, 20, 17), 1.6);
    // Body and tab are united into one path, so the white fill has no seam where they overlap.
    back = back.united(rounded(QRectF(6.5, 7, 9, 5), 1.6));
    fill(p, back, white);
    const QPainterPath front = polygon({{11, 14.5}, {30.5, 14.5}, {26.5, 27.5}, {6.5, 27.5}});
    // This tile is opaque orange, so knockout gets orange here where transparent icons pass clear.
    knockout(p, front, 1.3, orange);
    // Widens the front by the outline of a 1.2 wide stroke around it before filling it white.
    fill(p, front.united(strokeOutline(front, 1.2)), white);
    fill(p, gearPath({18.5, 21}, 4.4, 3.2, 7, 1.4), orange);
}

void drawAbrirXml(QPainter &p)
{
    p.fillRect(QRectF(0, 0, 36, 36), orange);
    const QRectF page(7, 5, 17, 22);
    sheetFilled(p, page, 5.5, white, 1.2);
    // "</>" as strokes: letters would be unreadable at this size.
    QPainterPath code;
    // Two chevrons and a slash, all centred on x = 15.5: the chevron tips are at 10.5 and 20.5,
    // and the slash runs from 16.4 down to 14.6.
    code.moveTo(13, 13.5);
    code.lineTo(10.5, 16);
    code.lineTo(13, 18.5);
    code.moveTo(18, 13.5);
    code.lineTo(20.5, 16);
    code.lineTo(18, 18.5);
    code.moveTo(16.4, 12.5);
    code.lineTo(14.6, 19.5);
    stroke(p, code, orange, 1.5);

    const QPointF c(25.5, 25.5);
    // Radius 6.5 around (25.5, 25.5) reaches x and y = 32, inside the 36 canvas, and overlaps the
    // page corner at (24, 27).
    const QPainterPath badge = circle(c, 6.5);
    knockout(p, badge, 1.6, orange);
    fill(p, badge, white);
    fill(p, segment({c.x(), c.y() + 3.6}, {c.x(), c.y() - 0.5}, 2), orange);
    // Direction (0, -1) is up, because y grows downwards; the head sits on the top end of the
    // shaft.
    fill(p, arrowHead({c.x(), c.y() - 0.2}, {0, -1}, 3.6, 6.4), orange);
}

void diskTile(QPainter &p, const QColor &ground)
{
    p.fillRect(QRectF(0, 0, 80, 80), ground);
    fill(p, diskettePath(QRectF(19, 19, 42, 42)), white);
}

void drawOn(QPainter &p)
{
    diskTile(p, orange);
}

void drawOff(QPainter &p)
{
    diskTile(p, section);
}

void drawBlanco(QPainter &p)
{
    // The format is PngRgb, so the picture is entirely opaque white.
    p.fillRect(QRectF(0, 0, 19, 19), white);
}

// ---------------------------------------------------------------- marks

void drawAdd(QPainter &p)
{
    // Radius 8.6 about (9, 9) leaves 0.4 px free at each edge of the 18 canvas.
    fill(p, circle({9, 9}, 8.6), green);
    // Both bars are 2 px wide on whole pixels, 8 to 10, centred on 9, and 9 long, from 4.5 to
    // 13.5.
    p.fillRect(QRectF(4.5, 8, 9, 2), white);
    p.fillRect(QRectF(8, 4.5, 2, 9), white);
}

void drawButtonOk(QPainter &p)
{
    QPainterPath tick;
    tick.moveTo(2.0, 7.4);
    tick.lineTo(5.5, 10.9);
    tick.lineTo(12.0, 3.4);
    stroke(p, tick, orange, 2.4);
}

void drawDelete(QPainter &p)
{
    // The two diagonals cross at (7, 7), the middle of the 14 by 14 canvas.
    lineAt(p, {3.2, 3.2}, {10.8, 10.8}, orange, 2.4);
    lineAt(p, {10.8, 3.2}, {3.2, 10.8}, orange, 2.4);
}

void drawBandera(QPainter &p)
{
    fill(p, rounded(QRectF(1, 0, 2, 17), 1), grey);
    // The flag begins at x = 3, where the 2 px pole ends; its fly is notched at (9.6, 5), halfway
    // between y = 1 and y = 9.
    fill(p, polygon({{3, 1}, {12.5, 1}, {9.6, 5}, {12.5, 9}, {3, 9}}), orange);
}

void drawEstrella(QPainter &p)
{
    QPainterPath star;
    // Ten points 36 degrees apart, outer radius 7.9 for even i and inner 3.3 for odd i; starting
    // at 90 degrees with y subtracted puts i = 0 at the top tip, (8.5, 1.3).
    for (int i = 0; i < 10; ++i) {
        const qreal a = qDegreesToRadians(90.0 + i * 36.0);
        const qreal r = (i % 2) ? 3.3 : 7.9;
        const QPointF pt(8.5 + r * qCos(a), 9.2 - r * qSin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    fill(p, star, grey);
    stroke(p, star, grey, 0.9); // softens the five tips
}

void drawCorona(QPainter &p)
{
    fill(p, polygon({{3, 10}, {1.6, 3.9}, {5.6, 6.8}, {8.5, 2.6}, {11.4, 6.8}, {15.4, 3.9}, {14, 10}}), grey);
    // Each tip gets a ball of radius 1.3; the band below starts at y = 11, leaving a 1 px gap
    // under the body, which ends at 10.
    for (const QPointF &tip : {QPointF(1.5, 3.2), QPointF(8.5, 1.5), QPointF(15.5, 3.2)})
        fill(p, circle(tip, 1.3), grey);
    fill(p, rounded(QRectF(3, 11, 11, 2), 0.5), grey);
}

void drawMoneda(QPainter &p)
{
    // The yellow disc leaves an orangeDeep ring 7.8 - 6.2 = 1.6 wide.
    fill(p, circle({8, 8}, 7.8), orangeDeep);
    fill(p, circle({8, 8}, 6.2), yellow);
    fill(p, textFitted(QStringLiteral("$"), dejaVu(40, true), QRectF(4.9, 2.6, 6.2, 10.8)), orangeDeep);
}

// ---------------------------------------------------------------- people

void drawClientes(QPainter &p)
{
    // Same figure as USUARIO; only the colour differs.
    personOutline(p, QRectF(1, 0, 15, 18), orange, 1.5);
}

void drawUsuario(QPainter &p)
{
    personOutline(p, QRectF(1, 0, 15, 18), grey, 1.5);
}

void drawDatosReceptor(QPainter &p)
{
    // One pixel lines on pixel centres: the canvas is only 10 wide.
    stroke(p, circle({5, 3}, 2.5), grey, 1);
    QPainterPath body;
    body.moveTo(0.5, 13.5);
    body.lineTo(0.5, 10);
    body.quadTo(0.5, 7.5, 3, 7.5);
    body.lineTo(7, 7.5);
    body.quadTo(9.5, 7.5, 9.5, 10);
    body.lineTo(9.5, 13.5);
    body.lineTo(7.5, 13.5);
    body.lineTo(7.5, 18.5);
    body.lineTo(2.5, 18.5);
    body.lineTo(2.5, 13.5);
    body.closeSubpath();
    // Square caps and miter joins keep the corners of the 1 px outline sharp.
    p.strokePath(body, QPen(grey, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

void drawNomina(QPainter &p)
{
    // The tie is cut out of the body: a negative shape reads best this small.
    const QPainterPath person = personSilhouette(QRectF(1.5, 0.5, 16, 18.5), 1.3);
    // The tie is symmetric about x = 9.5, the centre of the person's 1.5 to 17.5 box: 8.1 and
    // 10.9, 8.9 and 10.1, 7.6 and 11.4 all average 9.5.
    const QPainterPath tie = polygon(
        {{8.1, 10}, {10.9, 10}, {10.1, 12.3}, {11.4, 16.2}, {9.5, 18.3}, {7.6, 16.2}, {8.9, 12.3}});
    fill(p, person.subtracted(tie), orange);
}

// ---------------------------------------------------------------- documents

void drawFactura(QPainter &p)
{
    // With the 1.5 pen, the 0.75 inset puts the sheet's outer edge on pixel 0.
    sheetOutline(p, QRectF(0.75, 0.75, 10, 11.5), 3, grey, 1.5);
    p.fillRect(QRectF(3, 5, 4, 1), grey);
    p.fillRect(QRectF(3, 7, 4, 1), grey);
    const QRectF front(9, 3, 12, 12);
    // The front sheet is knocked out with clear and then filled orange over the back sheet.
    knockout(p, documentPath(front, 3.5), 1.2, clear);
    sheetFilled(p, front, 3.5, orange, 1); // crease on pixel centres
    p.save();
    // Clear mode sets the pixels to fully transparent whatever the brush is, so the two text lines
    // become holes in the orange sheet; save and restore keep this mode from reaching later
    // drawing.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    for (int y : {8, 11})
        p.fillRect(QRectF(11, y, 7, 1), Qt::black);
    p.restore();
}

void drawFacturas(QPainter &p)
{
    const QRectF page(2.75, 0.75, 11.5, 16.5); // 1.5 pen: outer edges on pixels
    const qreal fold = 4.5;
    sheetOutline(p, page, fold, grey, 1.5);
    const QPainterPath corner = documentFold(page, fold);
    // The corner is filled and also stroked with the same 1.5 width as the outline, so it lines up
    // with the edges.
    fill(p, corner, orange);
    stroke(p, corner, orange, 1.5);
    p.fillRect(QRectF(5, 8, 7, 1), grey);
    p.fillRect(QRectF(5, 11, 7, 1), grey);
    p.fillRect(QRectF(5, 14, 4, 1), grey);
}

void drawFacturaSimple(QPainter &p)
{
    // A 1 px pen on a 0.5 inset puts the outline on pixel centres.
    sheetOutline(p, QRectF(0.5, 0.5, 9, 11), 3, grey, 1);
    p.fillRect(QRectF(2, 5, 6, 1), grey);
    p.fillRect(QRectF(2, 7, 6, 1), grey);
    p.fillRect(QRectF(2, 9, 4, 1), grey);
}

void drawConcepto(QPainter &p)
{
    // Three rows 5 px apart, each a dot and a bar centred on the same y.
    for (qreal y : {2.0, 7.0, 12.0}) {
        fill(p, circle({2, y}, 1.8), orange);
        fill(p, rounded(QRectF(6, y - 1, 11, 2), 0.6), grey);
    }
}

void drawReportes(QPainter &p)
{
    stroke(p, rounded(QRectF(2.75, 2.75, 12.5, 14.5), 1.6), orange, 1.5);
    const QPainterPath clip = rounded(QRectF(6, 0, 6, 4), 1.2);
    // The clip is knocked out with clear first, so the board's outline does not show through it.
    knockout(p, clip, 1, clear);
    fill(p, clip, orange);
    p.fillRect(QRectF(5, 8, 8, 1), orange);
    p.fillRect(QRectF(5, 11, 8, 1), orange);
    p.fillRect(QRectF(5, 14, 5, 1), orange);
}

void drawDonataria(QPainter &p)
{
    stroke(p, rounded(QRectF(0.75, 0.75, 14.5, 14.5), 2), grey, 1.5);
    p.fillRect(QRectF(4, 4, 8, 1), grey);
    p.fillRect(QRectF(4, 6, 5, 1), grey);
    fill(p, rounded(QRectF(4, 9, 8, 3), 0.6), orange);
}

void drawCartaPorte(QPainter &p)
{
    fill(p, rounded(QRectF(0.5, 0.5, 16, 11), 1.5), grey);
    fill(p, polygon({{7, 11.5}, {10, 11.5}, {10.5, 14}, {6.5, 14}}), grey);
    fill(p, rounded(QRectF(4, 14, 9, 1.6), 0.7), grey);
    const QRectF page(5, 2, 7, 8);
    // A white page on the grey block, with three 1 px orange lines on pixel centres.
    fill(p, documentPath(page, 2), white);
    lineAt(p, {6.5, 4.5}, {8.6, 4.5}, orange, 1);
    lineAt(p, {6.5, 6.5}, {10.5, 6.5}, orange, 1);
    lineAt(p, {6.5, 8.5}, {10.5, 8.5}, orange, 1);
}

// ---------------------------------------------------------------- tools

void drawConfiguracion(QPainter &p)
{
    // The format is PngRgb, so the ground is filled white here; the gear is centred on 5.5 in the
    // 11 by 11 canvas.
    p.fillRect(QRectF(0, 0, 11, 11), white);
    fill(p, gearPath({5.5, 5.5}, 5.4, 4.0, 6, 1.6), grey);
}

void drawEngrane(QPainter &p)
{
    // Centred on 9.5, the middle of the 19 canvas.
    fill(p, gearPath({9.5, 9.5}, 9.2, 6.9, 8, 2.9), orange);
}

void drawLapiz(QPainter &p)
{
    fill(p, pencilPath({1.6, 15.6}, {11.3, 1.8}, 3.6), grey);
}

void drawEditar(QPainter &p)
{
    // The sheet stays open at the top right, where the pencil comes in.
    QPainterPath sheet;
    sheet.moveTo(6, 1.5);
    sheet.lineTo(0.5, 1.5);
    sheet.lineTo(0.5, 11.5);
    sheet.lineTo(10.5, 11.5);
    sheet.lineTo(10.5, 6.5);
    // Flat caps make the open path end flush at (6, 1.5) and (10.5, 6.5), the edges of the gap.
    p.strokePath(sheet, QPen(grey, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // The pencil reaches (12, 0), the top right of the 13 by 12 canvas.
    const QPainterPath pencil = pencilPath({3.4, 8.6}, {12.0, 0.0}, 3.0);
    knockout(p, pencil, 1.0, clear);
    fill(p, pencil, grey);
}

void drawLlave(QPainter &p)
{
    stroke(p, circle({7, 5}, 4.2), grey, 1.6);
    fill(p, circle({7, 4}, 1.2), grey);
    p.fillRect(QRectF(6, 9, 2, 8), grey);
    p.fillRect(QRectF(8, 11.5, 2.5, 1.6), grey);
    p.fillRect(QRectF(8, 14.4, 3, 1.6), grey);
}

void drawImgKey(QPainter &p)
{
    // The bow is a ring with an off-centre hole; the shaft starts at 6.5, inside the ring's right
    // edge at 3.8 + 3.6 = 7.4, so the union joins them.
    QPainterPath key = circle({3.8, 4}, 3.6).subtracted(circle({3.6, 4}, 1.3));
    key = key.united(rounded(QRectF(6.5, 3, 10.5, 2), 0.4));
    key = key.united(rounded(QRectF(12, 4.5, 2, 2.5), 0.3));
    key = key.united(rounded(QRectF(15, 4.5, 2, 3.5), 0.3));
    fill(p, key, blue);
}

void drawImgCsd(QPainter &p)
{
    fill(p, textFitted(QStringLiteral("CSD"), dejaVu(20, true), QRectF(0.3, 0.6, 16.4, 8.8)), blue);
}

void drawBote(QPainter &p)
{
    // Centred on x = 8.5 so the three slots fall on whole pixels.
    p.fillRect(QRectF(6, 1, 5, 1), grey);
    p.fillRect(QRectF(6, 1, 1, 2), grey);
    p.fillRect(QRectF(10, 1, 1, 2), grey);
    fill(p, rounded(QRectF(2, 3, 13, 2), 0.6), grey);
    QPainterPath body = rounded(QRectF(4, 6, 9, 11), 1.2);
    // Three 1 px slots at x 6, 8 and 10, symmetric about 8.5, are cut out of the body.
    for (int x : {6, 8, 10})
        body = body.subtracted(rounded(QRectF(x, 8, 1, 7), 0.5));
    fill(p, body, grey);
}

void drawGrafica(QPainter &p)
{
    // The axes run along x = 1 and y = 14; the bars end at y = 13, one pixel above the horizontal
    // axis.
    p.fillRect(QRectF(1, 0, 1, 15), grey);
    p.fillRect(QRectF(1, 14, 16, 1), grey);
    p.fillRect(QRectF(4, 8, 3, 5), grey);
    p.fillRect(QRectF(8, 3, 3, 10), grey);
    p.fillRect(QRectF(12, 6, 3, 7), grey);
}

void drawTelephone(QPainter &p)
{
    // Earpiece, then the mouthpiece as its mirror image about the
    // handset's axis, joined by the handle arc.
    const QPointF c(16, 5);
    // The handle is the quarter circle of radius 11 around c, from its left point (5, 5) round to
    // its bottom point (16, 16).
    const QRectF bend(c.x() - 11, c.y() - 11, 22, 22);
    QPainterPath handle;
    handle.arcMoveTo(bend, 180);
    handle.arcTo(bend, 180, 90);
    QPainterPath phone = strokeOutline(handle, 4.6, Qt::FlatCap);
    const QPainterPath ear = rounded(QRectF(2.2, 1.2, 7.6, 5.6), 2);
    phone = phone.united(ear);
    // This matrix maps (x, y) to (21 - y, 21 - x), a reflection about the line x + y = 21 through
    // c; (5, 5) and (16, 16) swap, and the ear's centre (6, 4) lands at (17, 15).
    phone = phone.united(QTransform(0, -1, -1, 0, c.x() + c.y(), c.x() + c.y()).map(ear));
    // simplified() merges the overlapping parts into one outline before filling.
    fill(p, phone.simplified(), grey);
}

void drawEmail(QPainter &p)
{
    fill(p, polygon({{1.5, 9}, {10.5, 2}, {19.5, 9}, {19.5, 19}, {1.5, 19}}), orange);
    fill(p, rounded(QRectF(5, 5, 11, 9), 0.6), white);
    p.fillRect(QRectF(7, 7, 7, 1), orange);
    p.fillRect(QRectF(7, 10, 7, 1), orange);
    // The front flap is knocked out with clear over the letter, then filled, so the letter only
    // shows above the flap.
    const QPainterPath front = polygon({{1.5, 9.6}, {10.5, 15.6}, {19.5, 9.6}, {19.5, 19}, {1.5, 19}});
    knockout(p, front, 0.9, clear);
    fill(p, front, orange);
}

void drawBridge(QPainter &p)
{
    // A tied arch: deck, arch above it with hangers, two piers below.
    p.fillRect(QRectF(0, 10, 18, 2), orange);
    QPainterPath arch;
    arch.moveTo(1.8, 10.2);
    // The quadratic peaks at y = 0.25 * 10.2 + 0.5 * (-2.6) + 0.25 * 10.2 = 3.8; the hangers start
    // at 4.5, just under the arch.
    arch.quadTo(9, -2.6, 16.2, 10.2);
    stroke(p, arch, orange, 1.7);
    p.fillRect(QRectF(6, 4.5, 1, 5.5), orange);
    p.fillRect(QRectF(11, 4.5, 1, 5.5), orange);
    p.fillRect(QRectF(2, 12, 3, 5), orange);
    p.fillRect(QRectF(13, 12, 3, 5), orange);
}

void drawCanasta(QPainter &p)
{
    // Centred on x = 8.5 so the slots fall on whole pixels.
    QPainterPath handle;
    handle.arcMoveTo(QRectF(3.5, 1, 10, 10), 180);
    // A negative sweep runs clockwise on screen, so from 180 degrees the arc passes over the top
    // to 0 degrees.
    handle.arcTo(QRectF(3.5, 1, 10, 10), 180, -180);
    stroke(p, handle, orange, 1.6);
    fill(p, rounded(QRectF(0, 6, 17, 2), 0.8), orange);
    QPainterPath body = polygon({{1.5, 9}, {15.5, 9}, {14, 17}, {3, 17}});
    // Slots at 5, 8 and 11 have centres 5.5, 8.5 and 11.5, symmetric about the basket's middle.
    for (int x : {5, 8, 11})
        body = body.subtracted(rounded(QRectF(x, 10.5, 1, 5), 0.5));
    fill(p, body, orange);
}

void drawRespaldo(QPainter &p)
{
    // Centred on 8.5 so the three lines fall on whole pixels.
    circularArrow(p, {8.5, 8.5}, 6.9, 70, -290, 1.6, 5.6, grey);
    for (int y : {5, 8, 11})
        p.fillRect(QRectF(6, y, 5, 1), orange);
}

void drawRetenciones(QPainter &p)
{
    QPainterPath card = rounded(QRectF(1, 2, 16, 11), 1.6);
    // The cut is wider than the card, 0 to 18, so it splits the card all the way across.
    card = card.subtracted(box(QRectF(0, 5, 18, 2)));
    fill(p, card, orange);
    const QPainterPath lock = padlockPath(QRectF(12, 11, 7, 6), 2.2, 1.5, 1, 0.95);
    // The padlock overlaps the card's lower right; it is knocked out with clear, then filled.
    knockout(p, lock, 1.1, clear);
    fill(p, lock, grey);
}

void drawUpdate(QPainter &p)
{
    fill(p, circle({20, 20}, 19.6), orange);
    // A 300 degree sweep leaves a 60 degree gap; the arrow is ink on the orange disc.
    circularArrow(p, {20, 20}, 11, 100, -300, 3.6, 9.5, ink);
}

void drawCandado(QPainter &p)
{
    fill(p, padlockPath(QRectF(6, 32, 52, 40), 15, 7.5, 10, 5.5), silver);
}

void drawRegla(QPainter &p)
{
    // Set square: right angle at the bottom left, a scale cut along both legs.
    const QPointF top(5, 4), corner(5, 46), end(46, 46);
    const qreal r = 2.5;
    // The corners are pulled in by r, and by 2.4 r at the two sharp angles; uniting with a 2r
    // stroke outline grows the triangle back out with rounded corners.
    QPainterPath core = polygon(
        {{top.x() + r, top.y() + 2.4 * r}, {corner.x() + r, corner.y() - r}, {end.x() - 2.4 * r, end.y() - r}});
    QPainterPath square = core.united(strokeOutline(core, 2 * r));

    // The window: the same triangle, each side moved inwards by `inset`.
    const qreal inset = 7.5;
    const QLineF hyp(top, end);
    // The hypotenuse runs (41, 42), so the normal is (-42, 41) over its length, pointing down and
    // to the left, towards the corner.
    const QPointF normal = QPointF(-hyp.dy(), hyp.dx()) / hyp.length(); // towards the corner
    const QLineF inner(hyp.p1() + normal * inset, hyp.p2() + normal * inset);
    QPointF a, b;
    // The inner hypotenuse cut with x = corner.x + inset and with y = corner.y - inset gives the
    // window's two sharp corners a and b.
    inner.intersects(QLineF(corner.x() + inset, 0, corner.x() + inset, 50), &a);
    inner.intersects(QLineF(0, corner.y() - inset, 50, corner.y() - inset), &b);
    const qreal rr = 1.5;
    QPainterPath window = polygon(
        {a + QPointF(rr, 2.4 * rr), {corner.x() + inset + rr, corner.y() - inset - rr}, b + QPointF(-2.4 * rr, -rr)});
    window = window.united(strokeOutline(window, 2 * rr));
    square = square.subtracted(window);

    // Eight ticks at along = 14, 18 up to 42, long (4.5) for even i and short (2.5) for odd i; i =
    // 0 cuts y 14 to 15 from x 0 to 9.5 on the upright leg, and x 35 to 36 from y 41.5 down on the
    // bottom leg.
    for (int i = 0; i < 8; ++i) {
        const int along = 14 + i * 4;
        const qreal len = (i % 2) ? 2.5 : 4.5;
        square = square.subtracted(box(QRectF(0, along, corner.x() + len, 1)));
        square = square.subtracted(box(QRectF(50 - along - 1, corner.y() - len, 1, 10)));
    }
    fill(p, square.simplified(), orange);
}

void drawFormaPago(QPainter &p)
{
    // Card first, tilted, then the hand in front of it.
    QTransform tilt;
    tilt.translate(30, 21);
    tilt.rotate(-16);
    const QRectF cardRect(-15, -9.5, 30, 19);
    const QPainterPath card = tilt.map(rounded(cardRect, 2.6));
    fill(p, card, section);
    // The stripe is intersected with the card, so it stays inside the rounded corners.
    fill(p, tilt.map(box(QRectF(-15, -5.5, 30, 4.2))).intersected(card), yellow);
    fill(p, tilt.map(rounded(QRectF(-11.5, 2, 6.5, 4.5), 1)), orange);

    QPainterPath hand;
    hand.moveTo(9, 29);
    hand.cubicTo(13, 26.5, 18, 25.5, 23, 26.5);
    hand.lineTo(38, 29.5);
    hand.cubicTo(41.5, 30.2, 41.5, 34.6, 38, 34.6);
    hand.lineTo(36, 34.6);
    hand.cubicTo(38.5, 35.6, 38, 39.6, 35, 39.4);
    hand.lineTo(33, 39.4);
    hand.cubicTo(35.2, 40.6, 34.4, 44.4, 31.5, 44);
    hand.lineTo(26, 44);
    hand.cubicTo(22, 47, 15, 47.5, 9, 45);
    hand.closeSubpath();
    QPainterPath fingers;
    fingers.moveTo(27, 34.6);
    fingers.lineTo(36, 34.6);
    fingers.moveTo(26, 39.4);
    fingers.lineTo(33, 39.4);
    // The 1.3 wide flat strokes lie on the finger steps at y 34.6 and 39.4 and split the palm into
    // fingers.
    hand = hand.subtracted(strokeOutline(fingers, 1.3, Qt::FlatCap));

    QPainterPath thumb;
    thumb.moveTo(17, 30);
    thumb.lineTo(27, 22.5);
    const QPainterPath thumbShape = strokeOutline(thumb, 5.2);

    const QPainterPath cuff = rounded(QRectF(2, 26, 6, 22), 1.5);
    const QPainterPath front = hand.united(thumbShape);
    // Hand and thumb are knocked out together over the card, so the card's edge stops short of
    // them; the cuff is drawn last and takes no knockout.
    knockout(p, front, 1.4, clear);
    fill(p, front, orange);
    fill(p, cuff, section);
}

// ---------------------------------------------------------------- brand

// The brand name, as large as fits into `area`, left aligned.
QPainterPath wordmark(const QString &text, const QRectF &area)
{
    const QPainterPath path = textPath(text, dejaVu(80, true));
    const QRectF ink = path.boundingRect();
    // One scale for both axes, the smaller ratio, so the text fits the area in width and height;
    // 300 by 60 of ink into 101 by 23 gives s = min(0.337, 0.383), so width limits it.
    const qreal s = qMin(area.width() / ink.width(), area.height() / ink.height());
    QTransform t;
    t.translate(area.left(), area.center().y());
    t.scale(s, s);
    // The translations apply in reverse order: the ink's left edge and vertical centre go to the
    // origin, get scaled, and land on the area's left edge and vertical centre.
    t.translate(-ink.left(), -ink.center().y());
    return t.map(path);
}

void drawLogoBanner(QPainter &p)
{
    const QRectF markBox(1, 2.5, 35, 34);
    fill(p, brandMark(markBox), orange);
    // Cap height of the wordmark matches the mark's face.
    fill(p, wordmark(QStringLiteral("Ocelote"), QRectF(42, 9, 101, 23)), white);
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Per channel linear blend, t = 0 gives a and t = 1 gives b; alpha is not blended, so the
    // result is opaque.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// An ocelot rosette: a broken ring around a slightly darker centre.
// Opaque colours only, which keeps the PNG small.
void rosette(QPainter &p, std::mt19937 &rng, QPointF c, qreal size, qreal strength)
{
    // mt19937 yields values in 0 to 2^32 - 1, so dividing by 2^32 gives [0, 1).
    auto unit = [&rng] { return rng() / 4294967296.0; };
    const qreal rx = size * (0.85 + 0.3 * unit());
    const qreal ry = rx * (0.55 + 0.2 * unit());
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(-35 + 70 * unit());
    // setTransform replaces rather than composes, and resetTransform at the end keeps the next
    // rosette and the logo untransformed.
    p.setTransform(t);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(yellow, orangeDeep, 0.22 * strength));
    p.drawEllipse(QPointF(0, 0), rx, ry);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mix(yellow, orangeDeep, 0.6 * strength), size * 0.36, Qt::SolidLine, Qt::RoundCap));
    // int(unit() * 2) is 0 or 1, so 3 or 4 pieces; each arc covers span - 40 degrees, leaving 40
    // degree gaps; with 3 pieces the arcs are 80 degrees each.
    const int pieces = 3 + int(unit() * 2);
    const qreal span = 360.0 / pieces;
    const qreal start = 360 * unit();
    for (int i = 0; i < pieces; ++i) {
        const qreal from = start + i * span;
        // drawArc takes angles in sixteenths of a degree.
        p.drawArc(QRectF(-rx, -ry, 2 * rx, 2 * ry), qRound(from * 16), qRound((span - 40) * 16));
    }
    p.resetTransform();
    p.setPen(Qt::NoPen);
}

void drawSplash(QPainter &p)
{
    p.fillRect(QRectF(0, 0, 500, 270), yellow);

    // Rosettes on a jittered grid, fainter inside an oval in the middle so
    // the logo stays clear. Fixed seed: every run draws the same picture.
    std::mt19937 rng(20240611u);
    // Shares the engine with rosette, which takes five draws per call, so adding or removing any
    // draw changes every rosette after it.
    auto unit = [&rng] { return rng() / 4294967296.0; };
    const QPointF centre(250, 132);
    const qreal dx = 76, dy = 54;
    // Rows run while row * 54 < 324 and columns while col * 76 < 576, giving 6 rows and 8 columns
    // past the canvas edge, so the borders stay covered after the jitter and the half-step shift
    // of odd rows.
    for (int row = 0; row * dy < 270 + dy; ++row) {
        for (int col = 0; col * dx < 500 + dx; ++col) {
            const QPointF c(col * dx + (row % 2 ? dx / 2 : 0) + 16 * (unit() - 0.5), row * dy + 12 * (unit() - 0.5));
            const qreal size = 12 + 5 * unit();
            const qreal ex = (c.x() - centre.x()) / (236 + size);
            const qreal ey = (c.y() - centre.y()) / (104 + size);
            // Inside an oval of semi-axes 236 + size and 104 + size around the centre, a rosette
            // is drawn at 0.45 strength.
            rosette(p, rng, c, size, ex * ex + ey * ey < 1 ? 0.45 : 1.0);
        }
    }

    // Logo: the mark beside the wordmark, centred as one block.
    const qreal markH = 104;
    const qreal markW = markH * brandMarkAspect();
    const qreal gap = 16;
    // The box is far wider than needed, so the 62 px height sets the scale; the real width is
    // measured afterwards.
    QPainterPath word = wordmark(QStringLiteral("Ocelote"), QRectF(0, 0, 1000, 62));
    const qreal wordW = word.boundingRect().width();
    // Mark, gap and word are centred together on x = 250.
    const qreal left = 250 - (markW + gap + wordW) / 2;
    const qreal mid = 112;
    fill(p, brandMark(QRectF(left, mid - markH / 2 - 4, markW, markH)), ink);
    // The word path is centred on y = 31 of its box, so this move puts its centre at mid + 6 =
    // 118.
    word.translate(left + markW + gap, mid - 31 + 6);
    fill(p, word, ink);

    const QPainterPath tag = textCentred(QStringLiteral("SISTEMA DE ESCRITORIO"), dejaVu(16, true, 4.5), 250, 196);
    const QRectF tagInk = tag.boundingRect();
    fill(p, tag, section);
    // The flank lines are 30 px long, 16 px from each end of the tagline's ink, at y = 190.
    lineAt(p, {tagInk.left() - 46, 190}, {tagInk.left() - 16, 190}, section, 2);
    lineAt(p, {tagInk.right() + 16, 190}, {tagInk.right() + 46, 190}, section, 2);
}

void drawEmpresaDefault(QPainter &p)
{
    p.fillRect(QRectF(0, 0, 170, 85), section);
    // Twenty equal dashes: the pattern closes without a seam.
    const qreal width = 1.6;
    // The circumference 2 pi 25 is about 157.08, which over 20 dashes is 7.854 px; Qt dash lengths
    // are in pen widths, so the period is about 4.909, split 58 on and 42 off.
    const qreal period = 2 * M_PI * 25 / 20 / width;
    QPen dashed(silver, width, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({period * 0.58, period * 0.42});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(40, 42.5), 25, 25);
    p.setPen(Qt::NoPen);
    // A cross 19 long, centred on the circle at (40, 42.5).
    lineAt(p, {40, 33}, {40, 52}, silver, 2.2);
    lineAt(p, {30.5, 42.5}, {49.5, 42.5}, silver, 2.2);

    const QFont body = dejaVu(13, false);
    fill(p, textPath(QStringLiteral("Logotipo de"), body).translated(76, 32), light);
    fill(p, textPath(QStringLiteral("mi empresa."), body).translated(76, 48), light);
    fill(p, textPath(QStringLiteral("Agregar"), dejaVu(13, true)).translated(76, 67), orange);
}

void drawUserDefault(QPainter &p)
{
    p.fillRect(QRectF(0, 0, 123, 122), orange);
    // Broad round shoulders cut by the frame, as the usual avatar.
    fill(p, circle({61.5, 48}, 22), white);
    QPainterPath body;
    // The ellipse is centred below the 122 px canvas, so only its top, from y = 78, shows.
    body.addEllipse(QPointF(61.5, 130), 45, 52);
    fill(p, body, white);
}

} // namespace

const std::vector<Picture> &pictures()
{
    // Built on the first call. Only SPLASH gives a fifth value, the exact file size main pads to;
    // main treats entries without one as having no fixed size. PRODUCTOSERVICIOS and BRIDGETXT use
    // functions whose names differ from theirs.
    static const std::vector<Picture> table = {
        {"ABRIRCONF", {36, 36}, Format::PngRgb, drawAbrirConf},
        {"ABRIRXML", {36, 36}, Format::PngRgb, drawAbrirXml},
        {"ADD", {18, 18}, Format::Png, drawAdd},
        {"BANDERA", {13, 17}, Format::Png, drawBandera},
        {"BLANCO", {19, 19}, Format::PngRgb, drawBlanco},
        {"BOTE", {18, 18}, Format::Png, drawBote},
        {"BRIDGETXT", {18, 18}, Format::Png, drawBridge},
        {"BUTTON_OK", {14, 14}, Format::Png, drawButtonOk},
        {"CANDADOLOGGIN", {64, 74}, Format::Png, drawCandado},
        {"CARTAPORTE", {17, 16}, Format::Png, drawCartaPorte},
        {"CLIENTES", {17, 18}, Format::Png, drawClientes},
        {"CONCEPTO", {17, 14}, Format::Png, drawConcepto},
        {"CONFIGURACION", {11, 11}, Format::PngRgb, drawConfiguracion},
        {"CORONA", {17, 13}, Format::Png, drawCorona},
        {"DATOSDELRECEPTOR", {10, 19}, Format::Png, drawDatosReceptor},
        {"DELETE", {14, 14}, Format::Png, drawDelete},
        {"DONATARIA", {16, 16}, Format::Png, drawDonataria},
        {"EDITAR", {13, 12}, Format::Png, drawEditar},
        {"EMAIL", {21, 21}, Format::Png, drawEmail},
        {"EMPRESADEFAULT", {170, 85}, Format::Jpeg, drawEmpresaDefault},
        {"ENGRANE", {19, 19}, Format::Png, drawEngrane},
        {"ESTRELLA", {17, 17}, Format::Png, drawEstrella},
        {"FACTURA", {22, 15}, Format::Png, drawFactura},
        {"FACTURAS", {17, 18}, Format::Png, drawFacturas},
        {"FACTURASIMPLE", {10, 12}, Format::Png, drawFacturaSimple},
        {"FORMAPAGO", {50, 50}, Format::Png, drawFormaPago},
        {"GRAFICA", {17, 15}, Format::Png, drawGrafica},
        {"IMGCSD", {17, 10}, Format::Png, drawImgCsd},
        {"IMGKEY", {17, 8}, Format::Png, drawImgKey},
        {"LAPIZ", {13, 17}, Format::Png, drawLapiz},
        {"LLAVE", {14, 17}, Format::Png, drawLlave},
        {"LOGOBANNER", {145, 39}, Format::Png, drawLogoBanner},
        {"MONEDA", {16, 16}, Format::Png, drawMoneda},
        {"NOMINA", {19, 19}, Format::Png, drawNomina},
        {"OFF", {80, 80}, Format::PngRgb, drawOff},
        {"ON", {80, 80}, Format::PngRgb, drawOn},
        {"PRODUCTOSERVICIOS", {18, 18}, Format::Png, drawCanasta},
        {"REGLA", {50, 50}, Format::Png, drawRegla},
        {"REPORTES", {18, 18}, Format::Png, drawReportes},
        {"RESPALDO", {18, 18}, Format::Png, drawRespaldo},
        {"RETENCIONES", {20, 18}, Format::Png, drawRetenciones},
        {"SPLASH", {500, 270}, Format::PngRgb, drawSplash, 32669},
        {"TELEPHONE", {21, 21}, Format::Png, drawTelephone},
        {"UPDATE", {40, 40}, Format::Png, drawUpdate},
        {"USERDEFAULT", {123, 122}, Format::PngRgb, drawUserDefault},
        {"USUARIO", {17, 18}, Format::Png, drawUsuario},
    };
    // A reference to the one static table, valid for the rest of the program.
    return table;
}

} // namespace artgen
