/*
 * Draws pedal enclosures, knobs, footswitches, selectors, switches and lamps from plain geometry,
 * and wraps them as Qt Quick items. Enclosures, knobs and footswitches go through a LitCanvas,
 * which either paints their surfaces with gradients or records them as inputs for the lit program.
 * With the program in use, an item's draw() runs once without a painter to collect those surfaces,
 * and again in paint() to paint the shadows and marks of one layer. Both runs must therefore call
 * shade() in the same order, since the number of surfaces recorded so far is what tells the layers
 * apart.
 */
#include "app/ui/lit/lit_painters.hpp"

#include <QConicalGradient>
#include <QPainter>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::app {

namespace {

constexpr double pi = std::numbers::pi;
const QColor knobBody = QColor::fromRgba(0xFF1B1B1E);

QColor withOpacity(QRgb rgb, double opacity) {
    QColor colour = QColor::fromRgba(rgb);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath roundedBox(QPointF centre, double width, double height, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), radius, radius);
    return path;
}

QRectF squareAround(QPointF centre, double radius) {
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

template <class Gradient>
Gradient& withStops(Gradient& gradient, std::initializer_list<std::pair<double, QColor>> stops) {
    for (const auto& [at, colour] : stops) gradient.setColorAt(at, colour);
    return gradient;
}

// The lit knob's round parts: with drawn lighting a radial shading from the light.
struct KnobPart {
    // Drawn lighting uses only the centre, colour, radius and outline; the remaining fields matter
    // to the program alone.
    QPointF centre;
    QColor colour;
    double radius = 0;
    double bevel = 0;
    double gloss = 0.8;
    int kind = litKind::dome;
    LitMaterial material = LitMaterial::paint;
    // Needed where the part is no circle, because the gradient fill cannot tell the shape from
    // kind.
    std::optional<QPainterPath> outline = std::nullopt;
    double turn = 0;
};

// Either records the part for the program or fills it at once, so callers need not ask which
// lighting is on.
void knobPart(LitCanvas& canvas, const KnobPart& part) {
    const QRectF square = squareAround(part.centre, part.radius);
    if (canvas.lighting() == Lighting::shader) {
        canvas.shade(square, {.size = square.size(), .colour = part.colour, .bevel = part.bevel, .gloss = part.gloss,
                              .kind = part.kind, .material = part.material, .turn = part.turn});
        return;
    }
    QPainter* painter = canvas.layerPainter();
    if (painter == nullptr) return;
    // The bright spot sits off centre towards the light. For a radius of 20 it moves by about
    // (−6.2, −9.1), and the gradient's radius is 0.95 × 40 = 38.
    QRadialGradient shading = alignedRadial(square, lightDirection * 0.55, 0.95);
    withStops(shading, {{0, lightFromer(part.colour, 0.28)}, {0.55, part.colour}, {1, darker(part.colour, 0.5)}});
    painter->fillPath(part.outline.value_or(circle(part.centre, part.radius)), shading);
}

// Call this before the part that casts the shadow: the shadow then belongs to the layer beneath
// that part's surface.
void shadowOn(LitCanvas& canvas, const QPainterPath& path, double height) {
    if (QPainter* painter = canvas.layerPainter()) castShadow(*painter, path, height);
}

void line(QPainter& painter, QPointF from, QPointF to, const QColor& colour, double width) {
    // The round caps add half the width beyond each end. The pen is cleared afterwards, the state
    // paint() sets up before drawing.
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    painter.setPen(Qt::NoPen);
}

}  // namespace

// Gives the painter only while drawing has reached the wanted layer. On a capped knob layer 0
// takes the shadow, layer 1 nothing, and layer 2, after both surfaces, the pointer mark. Ask again
// after each shade(), as the answer changes. Drawn lighting or a negative layer gives the painter
// throughout.
QPainter* LitCanvas::layerPainter() const {
    if (painter_ == nullptr) return nullptr;
    if (lighting_ == Lighting::drawn || layer_ < 0) return painter_;
    return static_cast<int>(shades_.size()) == layer_ ? painter_ : nullptr;
}

void LitCanvas::shade(const QRectF& rect, const LitShade& shade) {
    // Recorded in painting runs as well, because the length of this list is the layer counter.
    shades_.push_back({rect, litShader(shade)});
}

double knobAngle(double value) {
    // The sweep is 270 degrees. With y pointing down, 0 points to the lower left (135°), 0.5
    // straight up (270°) and 1 to the lower right (405°).
    return std::clamp(value, 0.0, 1.0) * 1.5 * pi + 0.75 * pi;
}

void drawEnclosure(LitCanvas& canvas, const QRectF& whole, const QColor& paint, Surface surface) {
    const QSizeF size = whole.size();
    QPainterPath shape;
    shape.addRoundedRect(whole, 13, 13);
    shadowOn(canvas, shape, 16);
    if (canvas.lighting() == Lighting::shader) {
        LitShade shade{.size = size, .colour = paint, .bevel = 5, .radius = 13, .kind = litKind::roundedRectangle};
        // Bevel and corner radius are the same for each finish; only gloss, grain and, for
        // metallic, the material differ.
        switch (surface) {
        case Surface::matt: shade.gloss = 0.1, shade.grain = 0.07; break;
        case Surface::metallic: shade.gloss = 0.8, shade.grain = 0.08, shade.material = LitMaterial::metallic; break;
        case Surface::paint:
        case Surface::other: shade.gloss = 0.55, shade.grain = 0.1; break;
        }
        canvas.shade(whole, shade);
        return;
    }
    QPainter* painter = canvas.layerPainter();
    if (painter == nullptr) return;
    QLinearGradient body = lightCornerGradient(whole);
    withStops(body, {{0, lightFromer(paint, 0.42)}, {0.5, paint}, {1, darker(paint, 0.48)}});
    painter->fillPath(shape, body);
    const QRectF inner = whole.adjusted(3.5, 3.5, -3.5, -3.5);
    QPainterPath face;
    // Taking the inset of 3.5 off the corner radius too keeps the face's corners concentric with
    // the outer ones, leaving an even rim.
    face.addRoundedRect(inner, 13 - 3.5, 13 - 3.5);
    QLinearGradient faceShade = lightCornerGradient(inner);
    withStops(faceShade, {{0, lightFromer(paint, 0.07)}, {1, darker(paint, 0.07)}});
    // The small blur softens the step between the rim and the face.
    fillBlurred(*painter, face, faceShade, 1.6);
    // Save and restore confine the clip to the sheen, which would otherwise spill over the rim and
    // beyond the enclosure.
    painter->save();
    painter->setClipPath(face, Qt::IntersectClip);
    // On a 100 × 160 enclosure the sheen is centred at (20, 19.2) with radius 90 and fades from
    // about 13 % white to nothing.
    const QPointF sheenAt = whole.topLeft() + QPointF(0.2 * size.width(), 0.12 * size.height());
    const double sheenRadius = 0.9 * size.width();
    QRadialGradient sheen(sheenAt, sheenRadius);
    withStops(sheen, {{0, QColor(255, 255, 255, qRound(0.13 * 255))}, {1, QColor(255, 255, 255, 0)}});
    painter->fillPath(circle(sheenAt, sheenRadius), sheen);
    painter->restore();
}

// Paints from the bottom up: shadow, body, anything on top of it, then the pointer mark. Distances
// along the pointer are shares of r, while shadow heights and line widths are fixed.
void drawKnob(LitCanvas& canvas, QPointF c, double r, double value, KnobModel model, const QColor& cap) {
    const double theta = knobAngle(value);
    // d points along the pointer and p at right angles to it, so shapes built from them turn with
    // the value.
    const QPointF d(std::cos(theta), std::sin(theta));
    const QPointF p(-std::sin(theta), std::cos(theta));
    // The floor keeps the edge visible on small knobs: r = 20 gives 6, while r = 8 would give 2.4
    // and gets 3.
    const double bevel = std::max(3.0, 0.3 * r);
    const auto mark = [&](double from, double to, const QColor& colour, double width = 2.2) {
        // The painter is fetched at each call, because one fetched before the body was recorded
        // would belong to an earlier layer.
        if (QPainter* painter = canvas.layerPainter()) line(*painter, c + d * (from * r), c + d * (to * r), colour, width);
    };
    switch (model) {
    case KnobModel::plain:
    case KnobModel::other:
        shadowOn(canvas, circle(c, r), 7);
        knobPart(canvas, {.centre = c, .colour = knobBody, .radius = r, .bevel = bevel});
        mark(0.3, 0.86, Qt::white);
        break;
    case KnobModel::fluted:
        shadowOn(canvas, circle(c, r), 7);
        // The turn rotates the flutes in the program only. With drawn lighting this knob differs
        // from the plain one just by its shorter mark.
        knobPart(canvas, {.centre = c, .colour = knobBody, .radius = r, .bevel = bevel, .kind = litKind::flutedSkirt, .turn = theta});
        mark(0.3, 0.8, Qt::white);
        break;
    case KnobModel::chickenHead: {
        // The bar runs from 0.78 r behind the centre to 0.97 r in front, so it stays inside the
        // square of radius r handed to the program.
        const QPointF tail = c - d * (0.48 * r);
        const QPointF nose = c + d * (0.9 * r);
        QPainterPath bar = circle(tail, 0.3 * r);
        bar.addPath(circle(nose, 0.07 * r));
        QPainterPath sides;
        sides.moveTo(tail + p * (0.3 * r));
        sides.lineTo(nose + p * (0.07 * r));
        sides.lineTo(nose - p * (0.07 * r));
        sides.lineTo(tail - p * (0.3 * r));
        sides.closeSubpath();
        // Uniting the shapes matters: under the path's default odd-even rule, merely adding the
        // overlapping sides would leave holes where they cross the circles.
        bar = bar.united(sides);
        shadowOn(canvas, circle(c, 0.64 * r), 6);
        knobPart(canvas, {.centre = c, .colour = knobBody, .radius = 0.64 * r, .bevel = std::max(2.5, 0.2 * r)});
        // Cast after the round base is in place, so that the bar's shadow falls on the base.
        shadowOn(canvas, bar, 2.5);
        knobPart(canvas, {.centre = c, .colour = QColor::fromRgba(0xFF242428), .radius = r, .bevel = std::max(1.6, 0.1 * r),
                          .kind = litKind::chickenHead, .outline = bar, .turn = theta});
        mark(0.3, 0.84, Qt::white, 1.5);
        break;
    }
    case KnobModel::capped:
        shadowOn(canvas, circle(c, r), 7);
        knobPart(canvas, {.centre = c, .colour = knobBody, .radius = r, .bevel = bevel, .kind = litKind::flutedSkirt, .turn = theta});
        knobPart(canvas, {.centre = c, .colour = cap, .radius = 0.62 * r, .bevel = 1.8, .gloss = 0.9, .material = LitMaterial::brushed});
        // The mark ends at 0.52 r, within the cap's radius of 0.62 r, and is dark rather than
        // white.
        mark(0.08, 0.52, QColor::fromRgba(0xFF17171A), 1.8);
        break;
    case KnobModel::aluminium:
        shadowOn(canvas, circle(c, r), 7);
        knobPart(canvas, {.centre = c, .colour = QColor::fromRgba(0xFFCDCFD4), .radius = r, .bevel = std::max(2.0, 0.16 * r),
                          .gloss = 0.9, .material = LitMaterial::brushed});
        if (QPainter* painter = canvas.layerPainter()) {
            const QColor knurl = withOpacity(0xFF000000, 0.28);
            // Forty lines, 9 degrees apart, go once round. Counting from theta makes the knurl
            // turn with the knob, and starting at 0.86 r keeps it clear of the mark, which ends at
            // 0.74 r.
            for (int i = 0; i < 40; ++i) {
                const double a = theta + i * pi / 20;
                const QPointF along(std::cos(a), std::sin(a));
                line(*painter, c + along * (0.86 * r), c + along * (0.98 * r), knurl, 0.8);
            }
        }
        mark(0.2, 0.74, QColor::fromRgba(0xFF17171A));
        break;
    }
}

// Stacks four ever smaller parts, each casting its shadow on the one below, so the table's order
// is the painting order. With the program, layers 0 to 3 hold one shadow each.
void drawFootswitch(LitCanvas& canvas, QPointF c, double r) {
    struct Part {
        int kind;
        LitMaterial material;
        double radius;
        double bevel;
        // The height handed to the shadow, in the painter's units; unlike the radius it does not
        // grow with r.
        double shadow;
        double gloss;
    };
    static constexpr std::array<Part, 4> parts{{
        {litKind::dome, LitMaterial::brushed, 0.92, 1.2, 2, 0.9},
        {litKind::hexagon, LitMaterial::chrome, 0.74, 2.2, 3, 0.9},
        {litKind::dome, LitMaterial::chrome, 0.47, 2.5, 2, 0.9},
        {litKind::cap, LitMaterial::chrome, 0.38, 1, 1.5, 1.0},
    }};
    for (const Part& part : parts) {
        const double a = part.radius * r;
        QPainterPath shape;
        if (part.kind == litKind::hexagon) {
            shape.moveTo(c + QPointF(a, 0));
            // The corners lie on the circle of radius a, 60 degrees apart, the first one to the
            // right of the centre.
            for (int k = 1; k < 6; ++k) shape.lineTo(c + QPointF(std::cos(k * pi / 3), std::sin(k * pi / 3)) * a);
            shape.closeSubpath();
        } else {
            shape = circle(c, a);
        }
        shadowOn(canvas, shape, part.shadow);
        const QRectF square = squareAround(c, a);
        if (canvas.lighting() == Lighting::shader) {
            canvas.shade(square, {.size = square.size(), .colour = QColor::fromRgba(0xFFD8DADE), .bevel = part.bevel,
                                  .gloss = part.gloss, .kind = part.kind, .material = part.material});
            // The surface is now the program's work; the loop goes on so that the next part's
            // shadow lands in the next layer.
            continue;
        }
        QPainter* painter = canvas.layerPainter();
        if (painter == nullptr) continue;
        if (part.kind == litKind::cap) {
            QRadialGradient dome = alignedRadial(square, lightDirection * 0.5, 0.9);
            withStops(dome, {{0, Qt::white}, {0.5, QColor::fromRgba(0xFFD5D7DB)}, {1, QColor::fromRgba(0xFF7C7E85)}});
            painter->fillPath(shape, dome);
        } else {
            QLinearGradient metal = lightCornerGradient(square);
            withStops(metal, {{0, QColor::fromRgba(0xFFF3F4F6)}, {0.5, QColor::fromRgba(0xFFB9BBC0)}, {1, QColor::fromRgba(0xFF70727A)}});
            painter->fillPath(shape, metal);
        }
    }
}

void drawSelector(QPainter& painter, QPointF c, double r, double fraction, int count, double travel) {
    (void)count;  // the lever stands wherever its fraction says; the count only sets the stops
    const double f = std::clamp(fraction, 0.0, 1.0);
    const double slotWidth = 0.36 * r;
    // The lever is 0.5 r high, so this length lets it just reach the slot's ends. With r = 20 and
    // travel 26 the slot is 36 high, and the lever's centre moves 13 either way.
    const double slotHeight = travel + 0.5 * r;
    const double slotRadius = 0.18 * r;
    // A pale box 1.2 larger on each side and 0.8 lower shows mostly under the slot, like light
    // caught on its lower edge.
    painter.fillPath(roundedBox(c + QPointF(0, 0.8), slotWidth + 2.4, slotHeight + 2.4, slotRadius + 1.2),
                     withOpacity(0xFFFFFFFF, 0.25));
    QLinearGradient slot(c - QPointF(0, slotHeight / 2), c + QPointF(0, slotHeight / 2));
    withStops(slot, {{0, QColor::fromRgba(0xFF050506)}, {1, QColor::fromRgba(0xFF222326)}});
    painter.fillPath(roundedBox(c, slotWidth, slotHeight, slotRadius), slot);

    // A fraction of 0 puts the lever at the top of its travel, 0.5 in the middle and 1 at the
    // bottom.
    const QPointF lever(c.x(), c.y() + travel * (f - 0.5));
    const double width = 0.82 * r;
    const double height = 0.5 * r;
    // This shadow is a plain offset copy without blur, moved about (1.2, 1.8) away from the light.
    painter.fillPath(roundedBox(lever - lightDirection * 2.2, width, height, 0.1 * r), withOpacity(0xFF000000, 0.4));
    QLinearGradient metal = lightCornerGradient(QRectF(lever.x() - width / 2, lever.y() - height / 2, width, height));
    withStops(metal, {{0, QColor::fromRgba(0xFFF4F5F7)}, {0.55, QColor::fromRgba(0xFFB9BCC2)}, {1, QColor::fromRgba(0xFF7A7D84)}});
    painter.fillPath(roundedBox(lever, width, height, 0.1 * r), metal);
    // Each groove is a dark line with a light one just beneath it, which makes it look cut in.
    for (const double y : {lever.y() - 0.09 * r, lever.y() + 0.09 * r}) {
        painter.setPen(QPen(withOpacity(0xFF000000, 0.33), 1));
        painter.drawLine(QPointF(c.x() - 0.3 * r, y), QPointF(c.x() + 0.3 * r, y));
        painter.setPen(QPen(withOpacity(0xFFFFFFFF, 0.4), 0.8));
        painter.drawLine(QPointF(c.x() - 0.3 * r, y + 1), QPointF(c.x() + 0.3 * r, y + 1));
    }
    painter.setPen(Qt::NoPen);
}

void drawSwitch(QPainter& painter, QPointF c, double r, bool on) {
    painter.fillPath(circle(c + QPointF(0, 0.06 * r), 0.66 * r), withOpacity(0xFF000000, 0.33));
    QRadialGradient nut = alignedRadial(squareAround(c, 0.62 * r), lightDirection * 0.55, 0.95);
    withStops(nut, {{0, QColor::fromRgba(0xFFF2F3F5)}, {0.55, QColor::fromRgba(0xFFB9BCC2)}, {1, QColor::fromRgba(0xFF6E7077)}});
    painter.fillPath(circle(c, 0.62 * r), nut);
    // On points up, since y grows downwards. With the ball the lever reaches 1.08 r from the
    // centre, a little beyond the square of radius r.
    const QPointF tip = c + QPointF(0, on ? -0.88 * r : 0.88 * r);
    // The shadow shares the lever's foot and only its tip is moved, so the lever seems to rise
    // from the nut.
    line(painter, c, tip + QPointF(1.5, 2), withOpacity(0xFF000000, 0.4), 0.3 * r);
    line(painter, c, tip, QColor::fromRgba(0xFFD7D9DD), 0.26 * r);
    QRadialGradient ball = alignedRadial(squareAround(tip, 0.2 * r), lightDirection * 0.55, 0.5);
    withStops(ball, {{0, Qt::white}, {1, QColor::fromRgba(0xFFB4B7BD)}});
    painter.fillPath(circle(tip, 0.2 * r), ball);
}

void drawLamp(QPainter& painter, QPointF c, double r, bool on, const QColor& colour) {
    QConicalGradient bezel(c, -0.9 * 180 / pi);
    const QColor light = QColor::fromRgba(0xFFE9EAEC);
    const QColor dark = QColor::fromRgba(0xFF7B7D83);
    // The first and last colours are the same, so the ring shows no seam where the sweep closes.
    withStops(bezel, {{0, light}, {0.25, dark}, {0.5, light}, {0.75, dark}, {1, light}});
    painter.fillPath(circle(c, r), bezel);
    if (on) {
        QColor glow = colour;
        // Scales the colour's own alpha, so a translucent lamp colour glows more faintly.
        glow.setAlphaF(0.45f * colour.alphaF());
        // Painted over the bezel but under the lens. With sigma 1.1 r and three sigmas of room the
        // glow can reach 5.5 r from the centre.
        fillBlurred(painter, circle(c, 2.2 * r), glow, 1.1 * r);
    }
    const double lens = 0.66 * r;
    QRadialGradient glass = alignedRadial(squareAround(c, lens), lightDirection * 0.4, 0.5);
    if (on) {
        withStops(glass, {{0, lightFromer(colour, 0.75)}, {0.5, colour}, {1, darker(colour, 0.35)}});
    } else {
        // An unlit lens has fixed dark reds, whatever the lamp's colour.
        withStops(glass, {{0, QColor::fromRgba(0xFF6B2A25)}, {0.5, QColor::fromRgba(0xFF3B1512)}, {1, QColor::fromRgba(0xFF1F0A08)}});
    }
    painter.fillPath(circle(c, lens), glass);
    painter.fillPath(circle(c + lightDirection * (lens * 0.42), 0.2 * lens), withOpacity(0xFFFFFFFF, on ? 0.9 : 0.45));
}

// ---- the painter items ----

LitPainterItem::LitPainterItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The surfaces' rectangles come from the item's size, so a resize has to collect them again,
    // not just repaint.
    connect(this, &QQuickItem::widthChanged, this, &LitPainterItem::changedInputs);
    connect(this, &QQuickItem::heightChanged, this, &LitPainterItem::changedInputs);
}

void LitPainterItem::setLighting(int lighting) {
    // Any number other than the shader's means drawn lighting.
    const Lighting chosen = lighting == static_cast<int>(Lighting::shader) ? Lighting::shader : Lighting::drawn;
    if (chosen == lighting_) return;
    lighting_ = chosen;
    changedInputs();
}

void LitPainterItem::setPaintLayer(int layer) {
    if (layer == layer_) return;
    layer_ = layer;
    changedInputs();
}

// The item's rectangle less the margin on each side, which is left for shadows. A width of 60 with
// a margin of 10 leaves 40; an item too small for its margins gets a size of 0, not a negative
// one.
QRectF LitPainterItem::part() const {
    const qreal m = margin();
    return {m, m, std::max<qreal>(0, width() - 2 * m), std::max<qreal>(0, height() - 2 * m)};
}

// Every setter that changes the picture ends here: the program's inputs are rebuilt, then a
// repaint is requested.
void LitPainterItem::changedInputs() {
    QVariantList shades;
    if (lighting_ == Lighting::shader) {
        // Without a painter layerPainter() gives null, so this run only records surfaces; draw
        // functions must test for that null before painting.
        LitCanvas gather(nullptr, lighting_);
        draw(gather);
        for (const ShadedPart& part : gather.shades()) {
            QVariantList values;
            for (float v : part.uniforms) values.append(static_cast<double>(v));
            shades.append(QVariantMap{{QStringLiteral("x"), part.rect.x()}, {QStringLiteral("y"), part.rect.y()},
                                      {QStringLiteral("width"), part.rect.width()}, {QStringLiteral("height"), part.rect.height()},
                                      {QStringLiteral("values"), values}});
        }
    }
    // With drawn lighting the new list is empty, which also clears surfaces left from the
    // program's lighting.
    if (shades != shades_) {
        shades_ = shades;
        emit shadesChanged();
    }
    // Sent even when the surfaces are unchanged: turning a plain knob moves only its painted mark,
    // and that still needs a repaint.
    emit inputsChanged();
    update();
}

void LitPainterItem::paint(QPainter* painter) {
    ++paints_;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // A fresh canvas for each paint starts the layer count again from zero.
    LitCanvas canvas(painter, lighting_, layer_);
    draw(canvas);
    emit painted();
}

void LitEnclosurePainter::setPaintColour(const QColor& colour) {
    if (colour == paint_) return;
    paint_ = colour;
    changedInputs();
}

void LitEnclosurePainter::setSurface(int surface) {
    // Numbers outside the range are held at the nearest end. As other is the upper bound, an
    // enumerator placed after it could not be chosen.
    const auto chosen = static_cast<Surface>(std::clamp(surface, 0, static_cast<int>(Surface::other)));
    if (chosen == surface_) return;
    surface_ = chosen;
    changedInputs();
}

void LitEnclosurePainter::draw(LitCanvas& canvas) const {
    drawEnclosure(canvas, part(), paint_, surface_);
}

void LitKnobPainter::setValue(qreal value) {
    if (value == value_) return;
    // Stored as given; knobAngle limits it to 0 … 1 when drawing.
    value_ = value;
    changedInputs();
}

void LitKnobPainter::setModel(int model) {
    const auto chosen = static_cast<KnobModel>(std::clamp(model, 0, static_cast<int>(KnobModel::other)));
    if (chosen == model_) return;
    model_ = chosen;
    changedInputs();
}

void LitKnobPainter::setCapColour(const QColor& colour) {
    if (colour == cap_) return;
    cap_ = colour;
    changedInputs();
}

void LitKnobPainter::draw(LitCanvas& canvas) const {
    const QRectF area = part();
    // The radius follows the width alone, so the item should be square for the knob to fit its
    // height.
    drawKnob(canvas, area.center(), area.width() / 2, value_, model_, cap_);
}

void LitSelectorPainter::setFraction(qreal fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    changedInputs();
}

void LitSelectorPainter::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    changedInputs();
}

void LitSelectorPainter::setTravel(qreal travel) {
    if (travel == travel_) return;
    travel_ = travel;
    changedInputs();
}

void LitSelectorPainter::draw(LitCanvas& canvas) const {
    const QRectF area = part();
    // A selector records no surface, so the layer count stays at 0: with the program's lighting it
    // appears only on layer 0 or on an item with a negative layer. The switch and the lamp behave
    // the same way.
    if (QPainter* painter = canvas.layerPainter())
        drawSelector(*painter, area.center(), area.width() / 2, fraction_, count_, travel_);
}

void LitSwitchPainter::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    changedInputs();
}

void LitSwitchPainter::draw(LitCanvas& canvas) const {
    const QRectF area = part();
    if (QPainter* painter = canvas.layerPainter()) drawSwitch(*painter, area.center(), area.width() / 2, on_);
}

void LitFootswitchPainter::draw(LitCanvas& canvas) const {
    const QRectF area = part();
    drawFootswitch(canvas, area.center(), area.width() / 2);
}

void LitLamp::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    changedInputs();
}

void LitLamp::setColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    changedInputs();
}

void LitLamp::draw(LitCanvas& canvas) const {
    const QRectF area = part();
    if (QPainter* painter = canvas.layerPainter()) drawLamp(*painter, area.center(), area.width() / 2, on_, colour_);
}

}  // namespace ondrel::app
