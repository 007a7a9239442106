/*
 * Builds the vector paths and pen strokes that the artgen pictures are drawn from. Simple builders
 * (rounded rectangles, circles, polygons, stroke outlines) feed composite icons: a folded sheet, a
 * gear, a person, a pencil, a padlock, a diskette, a circular arrow, fitted text and the brand
 * mark. Most helpers return a QPainterPath, so callers can unite, subtract or fill the pieces; a
 * few paint straight onto the QPainter they are given. Composites are put together with boolean
 * path operations and usually finished with simplified(), which merges overlapping subpaths into
 * one outline. Text is first turned into outlines with a DejaVu Sans font, then placed or scaled
 * by the bounds of its ink.
 */
#include "shapes.h"

#include <QPainterPathStroker>
#include <QTransform>
#include <QtMath>

namespace artgen {

// The outline helpers below (stroke, sheetOutline, personOutline) take their pen from here, so
// their ends and corners come out round; circularArrow builds its own flat-capped pen instead.
QPen roundPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void fill(QPainter &p, const QPainterPath &path, const QColor &color)
{
    p.fillPath(path, color);
}

void stroke(QPainter &p, const QPainterPath &path, const QColor &color, qreal width)
{
    p.strokePath(path, roundPen(color, width));
}

void knockout(QPainter &p, const QPainterPath &shape, qreal gap, const QColor &ground)
{
    // A stroke of width 2 * gap reaches gap beyond the edge on both sides, and the union with the
    // shape fills the interior, so the band is the shape grown by gap: with gap 3 the stroke is 6
    // wide and sticks out 3 px all round.
    const QPainterPath band = shape.united(strokeOutline(shape, 2 * gap));
    // save/restore keeps the Clear composition mode from leaking into whatever the caller paints
    // next.
    p.save();
    if (ground.alpha() == 0)
        p.setCompositionMode(QPainter::CompositionMode_Clear);
    // In Clear mode every covered pixel becomes fully transparent whatever the source colour is,
    // so black only has to give an opaque fill; in normal mode the opaque ground colour paints
    // over the band instead.
    p.fillPath(band, ground.alpha() == 0 ? QColor(Qt::black) : ground);
    p.restore();
}

QPainterPath rounded(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath circle(QPointF c, qreal r)
{
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    // The first point starts the subpath and each later one adds an edge; closeSubpath then joins
    // the last point back to the first, so callers list each corner only once.
    for (const QPointF &pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    return path;
}

QPainterPath strokeOutline(const QPainterPath &path, qreal width, Qt::PenCapStyle cap)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroker's output can overlap itself at joins; simplified() merges it into one outline,
    // so the result fills and combines like an ordinary area.
    return stroker.createStroke(path).simplified();
}

QPainterPath documentPath(const QRectF &r, qreal fold)
{
    // Corners run clockwise from the top left, with the top right cut off diagonally: r = (0, 0,
    // 40, 50) and fold 10 give (0,0), (30,0), (40,10), (40,50), (0,50).
    return polygon(
        {r.topLeft(), {r.right() - fold, r.top()}, {r.right(), r.top() + fold}, r.bottomRight(), r.bottomLeft()});
}

QPainterPath documentFold(const QRectF &r, qreal fold)
{
    // The triangle cut from the corner, right angle at its inner point: for the same r and fold it
    // is (30,0), (30,10), (40,10).
    return polygon({{r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}});
}

QPainterPath foldCrease(const QRectF &r, qreal fold)
{
    // Left open, so a stroke draws only the two inner edges and not the diagonal, which
    // documentPath already outlines.
    QPainterPath crease;
    crease.moveTo(r.right() - fold, r.top());
    crease.lineTo(r.right() - fold, r.top() + fold);
    crease.lineTo(r.right(), r.top() + fold);
    return crease;
}

void sheetFilled(QPainter &p, const QRectF &r, qreal fold, const QColor &color, qreal gap)
{
    // Flat caps end the cut exactly at the crease's end points, which lie on the sheet's top and
    // right edges; round caps would bite half-discs out of those edges.
    const QPainterPath crease = strokeOutline(foldCrease(r, fold), gap, Qt::FlatCap);
    // Subtracting the widened crease leaves the fold triangle as a separate island, divided from
    // the sheet by a channel gap wide.
    p.fillPath(documentPath(r, fold).subtracted(crease), color);
}

void sheetOutline(QPainter &p, const QRectF &r, qreal fold, const QColor &color, qreal width)
{
    // Two separate strokes with the same pen: the sheet's closed outline, then the open crease
    // inside it.
    p.strokePath(documentPath(r, fold), roundPen(color, width));
    p.strokePath(foldCrease(r, fold), roundPen(color, width));
}

QPainterPath gearPath(QPointF c, qreal outer, qreal root, int teeth, qreal hole)
{
    // Each tooth gets an equal slice of the turn. With 8 teeth, step is 45°: the root points sit
    // at a ± 12.15° and the tip points at a ± 7.2°.
    const qreal step = 2 * M_PI / teeth;
    QPainterPath ring;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        // Teeth narrower at the tip than at the root, as real gears.
        const qreal angles[] = {a - 0.27 * step, a - 0.16 * step, a + 0.16 * step, a + 0.27 * step};
        const qreal radii[] = {root, outer, outer, root};
        for (int k = 0; k < 4; ++k) {
            // y is subtracted because screen y grows downward, so increasing angles run
            // counter-clockwise on screen.
            const QPointF pt(c.x() + radii[k] * qCos(angles[k]), c.y() - radii[k] * qSin(angles[k]));
            if (i == 0 && k == 0)
                ring.moveTo(pt);
            else
                ring.lineTo(pt);
        }
    }
    ring.closeSubpath();
    // Between two teeth the polygon runs straight from one root point to the next, a chord that
    // dips inside the root circle; uniting with that circle fills the dip back out.
    QPainterPath gear = ring.united(circle(c, root));
    // A hole radius of zero or less leaves the gear solid.
    if (hole > 0)
        gear = gear.subtracted(circle(c, hole));
    return gear.simplified();
}

static void personParts(const QRectF &r, qreal gap, QPainterPath *head, QPainterPath *body)
{
    const qreal w = r.width();
    // The head's radius is a quarter of the width or 23% of the height, whichever is smaller. For
    // r = 40 x 50 and gap 2: hr = min(10, 11.5) = 10, the body starts 22 below the top and k =
    // min(28 * 0.85, 16.8) = 16.8.
    const qreal hr = qMin(w * 0.25, r.height() * 0.23);
    const qreal cx = r.center().x();
    *head = circle({cx, r.top() + hr}, hr);

    const qreal top = r.top() + 2 * hr + gap;
    // k is the height of the shoulder curve: the sides rise straight up to top + k, then two
    // cubics meet at the centre at top, giving rounded shoulders.
    const qreal k = qMin((r.bottom() - top) * 0.85, w * 0.42);
    QPainterPath b;
    b.moveTo(r.left(), r.bottom());
    b.lineTo(r.left(), top + k);
    b.cubicTo(r.left(), top + k * 0.3, cx - w * 0.3, top, cx, top);
    b.cubicTo(cx + w * 0.3, top, r.right(), top + k * 0.3, r.right(), top + k);
    b.lineTo(r.right(), r.bottom());
    b.closeSubpath();
    *body = b;
}

QPainterPath personSilhouette(const QRectF &r, qreal gap)
{
    QPainterPath head, body;
    personParts(r, gap, &head, &body);
    return head.united(body);
}

void personOutline(QPainter &p, const QRectF &r, const QColor &color, qreal width)
{
    // The rectangle is inset by half the pen width so that the stroke stays inside r. The gap of
    // 1.2 pens leaves 0.2 pen of clear space once head and body each spread half a pen into it.
    const qreal h = width / 2;
    QPainterPath head, body;
    personParts(r.adjusted(h, h, -h, -h), width * 1.2, &head, &body);
    p.strokePath(head, roundPen(color, width));
    // The body path is closed, so its stroke includes the bottom edge.
    p.strokePath(body, roundPen(color, width));
}

QPainterPath pencilPath(QPointF tip, QPointF end, qreal width)
{
    const QLineF axis(tip, end);
    const qreal len = axis.length();
    const qreal hw = width / 2;
    // The pencil is first built along the positive x axis with its tip at the origin. For width 10
    // and length 60: the cone is 12.5 long, the gaps are 2, the body runs from 14.5 to 49 and the
    // eraser from 51 to 60.
    const qreal cone = width * 1.25;
    const qreal gap = qMax(0.6, width * 0.2);
    const qreal eraser = width * 0.9;

    QPainterPath local = polygon({{0, 0}, {cone, -hw}, {cone, hw}});
    local.addRect(QRectF(cone + gap, -hw, len - cone - 2 * gap - eraser, width));
    QPainterPath cap;
    cap.addRoundedRect(QRectF(len - eraser, -hw, eraser, width), width * 0.3, width * 0.3);
    local = local.united(cap);

    QTransform t;
    t.translate(tip.x(), tip.y());
    // QLineF::angle counts counter-clockwise, while QTransform::rotate turns clockwise on a y-down
    // screen, hence the minus sign that lays the x axis along tip → end.
    t.rotate(-axis.angle());
    return t.map(local);
}

QPainterPath padlockPath(const QRectF &body, qreal shackleRadius, qreal shackleWidth, qreal shackleRise, qreal keyhole)
{
    const qreal cx = body.center().x();
    QPainterPath u;
    // The legs start shackleWidth below the body's top, so their flat ends are buried in the body
    // and the union shows no seam.
    u.moveTo(cx - shackleRadius, body.top() + shackleWidth);
    u.lineTo(cx - shackleRadius, body.top() - shackleRise);
    // The arc starts at nine o'clock, the point the left leg has just reached, and its negative
    // sweep runs clockwise over the top to three o'clock.
    u.arcTo(QRectF(cx - shackleRadius, body.top() - shackleRise - shackleRadius, 2 * shackleRadius, 2 * shackleRadius),
            180, -180);
    u.lineTo(cx + shackleRadius, body.top() + shackleWidth);
    QPainterPath lock = strokeOutline(u, shackleWidth, Qt::FlatCap);

    const qreal radius = qMin(body.width(), body.height()) * 0.14;
    lock = lock.united(rounded(body, radius));
    if (keyhole > 0) {
        // The keyhole is a circle centred 0.4 radius above the body's centre, plus a slot that
        // widens downward. With keyhole 5, the slot is 4.5 wide at the circle's centre and 6 wide
        // 11 below it.
        const QPointF kc(cx, body.center().y() - keyhole * 0.4);
        QPainterPath hole = circle(kc, keyhole);
        hole = hole.united(polygon({{cx - keyhole * 0.45, kc.y()},
                                    {cx + keyhole * 0.45, kc.y()},
                                    {cx + keyhole * 0.6, kc.y() + keyhole * 2.2},
                                    {cx - keyhole * 0.6, kc.y() + keyhole * 2.2}}));
        lock = lock.subtracted(hole);
    }
    return lock.simplified();
}

QPainterPath diskettePath(const QRectF &r)
{
    const qreal w = r.width();
    // With w = 100: round = 7, chamfer = 20. The inner polygon cuts its corner from (75.8, 7) to
    // (93, 24.2), and growing by 7 with round joins restores the size.
    const qreal round = w * 0.07;
    const qreal chamfer = w * 0.2;
    // Shrink, then grow back with a round join: every corner gets rounded.
    const QRectF in = r.adjusted(round, round, -round, -round);
    QPainterPath core = polygon({in.topLeft(),
                                 {in.right() - chamfer + round * 0.4, in.top()},
                                 {in.right(), in.top() + chamfer - round * 0.4},
                                 in.bottomRight(),
                                 in.bottomLeft()});
    QPainterPath disk = core.united(strokeOutline(core, 2 * round));

    // Shutter window at the top, hub in the lower half.
    QPainterPath shutter = rounded(QRectF(r.left() + w * 0.2, r.top() + w * 0.13, w * 0.46, w * 0.25), w * 0.04);
    disk = disk.subtracted(shutter);
    disk = disk.subtracted(circle({r.center().x(), r.top() + w * 0.66}, w * 0.15));
    return disk.simplified();
}

QPainterPath arrowHead(QPointF base, QPointF direction, qreal length, qreal width)
{
    const qreal n = qSqrt(direction.x() * direction.x() + direction.y() * direction.y());
    // The direction is normalised, so only its heading matters: (0, 2) gives d = (0, 1) and normal
    // = (-1, 0). The tip lies length ahead of base, and the two back corners width/2 to either
    // side.
    const QPointF d = direction / n;
    const QPointF normal(-d.y(), d.x());
    return polygon({base + d * length, base + normal * (width / 2), base - normal * (width / 2)});
}

void circularArrow(QPainter &p, QPointF c, qreal r, qreal startDeg, qreal spanDeg, qreal width, qreal head,
                   const QColor &color)
{
    const qreal length = head * 0.8;
    const qreal sign = spanDeg < 0 ? -1 : 1;
    // Stop the arc where the head's base sits so the tip lands on the span.
    const qreal endDeg = startDeg + spanDeg - sign * qRadiansToDegrees(length / r) * 0.9;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, endDeg - startDeg);
    // A flat cap stops the arc exactly at endDeg, so no rounded end pokes out beside the head's
    // base.
    p.strokePath(arc, QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));

    const qreal t = qDegreesToRadians(endDeg);
    const QPointF base(c.x() + r * qCos(t), c.y() - r * qSin(t));
    // (-sin t, -cos t) is the derivative of the screen point (cos t, -sin t), the
    // counter-clockwise tangent; sign flips it for negative spans.
    const QPointF dir = QPointF(-qSin(t), -qCos(t)) * sign;
    // The head is moved 0.3 back along the tangent and made 0.3 longer, so its base covers the
    // arc's flat end while its tip stays where it was.
    p.fillPath(arrowHead(base - dir * 0.3, dir, length + 0.3, head), color);
}

QFont dejaVu(qreal pixelSize, bool bold, qreal letterSpacing)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // setPixelSize takes an int, so fractional sizes are rounded: 12.6 becomes 13.
    font.setPixelSize(qRound(pixelSize));
    font.setBold(bold);
    font.setKerning(true);
    // A spacing of zero leaves the font's default spacing untouched.
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QPainterPath textPath(const QString &text, const QFont &font)
{
    QPainterPath path;
    // addText puts the baseline at y = 0, so most of the glyphs lie at negative y.
    path.addText(0, 0, font, text);
    return path;
}

QPainterPath textCentred(const QString &text, const QFont &font, qreal centreX, qreal baseline)
{
    const QPainterPath path = textPath(text, font);
    // Centring uses the ink's bounding box rather than the advance width, so side bearings do not
    // shift the text; because the baseline was at 0, translating by baseline moves it there.
    return path.translated(centreX - path.boundingRect().center().x(), baseline);
}

QPainterPath textFitted(const QString &text, const QFont &font, const QRectF &box)
{
    const QPainterPath path = textPath(text, font);
    const QRectF ink = path.boundingRect();
    QTransform t;
    t.translate(box.center().x(), box.center().y());
    // The transform acts on points in reverse order: the ink's centre goes to the origin, each
    // axis is scaled on its own, then the result moves to the box's centre. Proportions are not
    // kept: 50 x 20 of ink into a 100 x 30 box scales by 2 and 1.5.
    t.scale(box.width() / ink.width(), box.height() / ink.height());
    t.translate(-ink.center().x(), -ink.center().y());
    return t.map(path);
}

// The mark is drawn on a 100 x 96 grid and mirrored about x = 50.
static const qreal markWidth = 100;
static const qreal markHeight = 96;

static QPainterPath mirrored(const QPainterPath &half)
{
    // The matrix maps x to markWidth - x, so x = 7 lands at 93: a reflection about x = 50.
    return QTransform(-1, 0, 0, 1, markWidth, 0).map(half);
}

static QPainterPath bothSides(const QPainterPath &half)
{
    // Only left halves are drawn; uniting each with its mirror image makes it symmetric. Pieces
    // that sit on the centre line (the middle stripe, the nose) are drawn whole and are not passed
    // through here.
    return half.united(mirrored(half));
}

qreal brandMarkAspect()
{
    // 100 / 96 ≈ 1.042.
    return markWidth / markHeight;
}

QPainterPath brandMark(const QRectF &r)
{
    QPainterPath face;
    face.moveTo(50, 26);
    face.cubicTo(76, 26, 94, 42, 94, 61);
    face.cubicTo(94, 82, 74, 96, 50, 96);
    face.cubicTo(26, 96, 6, 82, 6, 61);
    face.cubicTo(6, 42, 24, 26, 50, 26);

    QPainterPath ear;
    ear.moveTo(7, 52);
    ear.lineTo(11.5, 8);
    ear.quadTo(13, 0, 20, 4.5);
    ear.lineTo(47, 28);
    ear.closeSubpath();
    QPainterPath head = face.united(bothSides(ear));

    QPainterPath innerEar;
    innerEar.moveTo(17, 35);
    innerEar.lineTo(19, 16);
    innerEar.quadTo(19.5, 13, 22, 15);
    innerEar.lineTo(34, 26);
    innerEar.closeSubpath();

    QPainterPath eye;
    eye.moveTo(22, 58);
    eye.cubicTo(27, 48, 38, 47, 45, 55);
    eye.cubicTo(39, 63, 29, 64, 22, 58);

    QPainterPath pupil; // a slit, as a cat's in daylight
    pupil.addEllipse(QPointF(34.5, 55.6), 2.3, 4.4);
    // The pupil is taken out of the eye before the eye is cut from the head, so it stays behind as
    // a filled island inside the eye's hole.
    eye = eye.subtracted(pupil);

    QPainterPath stripe = polygon({{40, 31}, {44.5, 30}, {45.5, 44}, {43.5, 44.5}});
    QPainterPath cheek;
    cheek.moveTo(8.5, 70);
    cheek.quadTo(18, 67, 27, 72);
    cheek.quadTo(18, 71, 9.5, 74.5);
    cheek.closeSubpath();

    QPainterPath cut = bothSides(innerEar);
    cut = cut.united(bothSides(eye));
    cut = cut.united(bothSides(stripe));
    cut = cut.united(bothSides(cheek));
    cut = cut.united(polygon({{47.5, 30}, {52.5, 30}, {51.2, 47}, {48.8, 47}}));
    QPainterPath nose;
    nose.moveTo(43, 71);
    nose.lineTo(57, 71);
    nose.quadTo(57.5, 72.5, 56, 74);
    nose.lineTo(51.5, 78.5);
    nose.quadTo(50, 79.8, 48.5, 78.5);
    nose.lineTo(44, 74);
    nose.quadTo(42.5, 72.5, 43, 71);
    cut = cut.united(nose);
    QPainterPath mouth;
    mouth.moveTo(50, 78);
    mouth.lineTo(50, 82.5);
    mouth.quadTo(47.5, 86.5, 43, 86);
    // The mouth is an open line, so it is first stroked 2.2 units wide to get an area; its mirror
    // image meets it on the centre line.
    cut = cut.united(bothSides(strokeOutline(mouth, 2.2)));

    const QPainterPath mark = head.subtracted(cut).simplified();

    // The uniform scale is the smaller of the two ratios, and the translation centres the grid in
    // r. For r = 200 x 96: s = min(2, 1) = 1 and the mark is shifted 50 to the right.
    const qreal s = qMin(r.width() / markWidth, r.height() / markHeight);
    QTransform t;
    t.translate(r.center().x() - s * markWidth / 2, r.center().y() - s * markHeight / 2);
    t.scale(s, s);
    return t.map(mark);
}

} // namespace artgen
