/*
 * Supplies the colour arithmetic, gradients, blurred shadows and packed program inputs from which
 * lit parts are drawn. Gradients and shadows take their direction from the one lightDirection, so
 * changing it moves both together. Whether the program is held is a single flag for the process:
 * loadLitProgram sets it, and lightingFor combines a caller's copy of it with the kind of scene
 * graph.
 */
#include "app/ui/lit/lit_look.hpp"

#include "app/ui/studio_room.hpp"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cctype>

namespace ondrel::app {

namespace {

// Alpha is mixed too, and both callers pass an opaque end: a colour of alpha 0.5 mixed halfway
// comes out at 0.75.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto at = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(static_cast<float>(at(from.redF(), to.redF())),
                            static_cast<float>(at(from.greenF(), to.greenF())),
                            static_cast<float>(at(from.blueF(), to.blueF())),
                            static_cast<float>(at(from.alphaF(), to.alphaF())));
}

// Undoes the sRGB curve, because luminance weights hold only for linear light: 0.5 becomes about
// 0.214.
double linearChannel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool programHeld = false;

}  // namespace

QColor lightFromer(const QColor& colour, double t) {
    return mix(colour, QColor(255, 255, 255, 255), t);
}

QColor darker(const QColor& colour, double t) {
    return mix(colour, QColor(0, 0, 0, 255), t);
}

double relativeLuminance(const QColor& colour) {
    // The weights add up to 1, so white gives 1; alpha plays no part.
    return 0.2126 * linearChannel(colour.redF()) + 0.7152 * linearChannel(colour.greenF()) +
           0.0722 * linearChannel(colour.blueF());
}

int nameHash(const std::string& name) {
    int h = 7;
    // Masking at each step keeps h from overflowing or turning negative, which the array index in
    // pedalPaint relies on. The name "A" gives 7 × 31 + 65 = 282.
    for (const QChar unit : QString::fromStdString(name)) h = (h * 31 + unit.unicode()) & 0xFFFF;
    return h;
}

std::optional<QColor> hexColour(const std::optional<std::string>& text) {
    if (!text || text->size() != 7 || text->front() != '#') return std::nullopt;
    // The digits are checked first because std::stoul would throw on some texts and accept others,
    // such as a sign. The cast is needed because isxdigit is undefined for negative char values.
    if (!std::all_of(text->begin() + 1, text->end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    const QRgb rgb = static_cast<QRgb>(std::stoul(text->substr(1), nullptr, 16));
    return QColor::fromRgba(0xFF000000u | rgb);
}

QColor pedalPaint(const Block& block) {
    if (auto colour = hexColour(block.finish.color)) return *colour;
    // A hash of 282 leaves 3 modulo 9, the fourth paint. Changing the number or order of paints
    // recolours blocks that have no finish colour.
    return QColor::fromRgba(defaultPedalPaints[static_cast<std::size_t>(nameHash(block.name)) % defaultPedalPaints.size()]);
}

QPointF alignAt(const QRectF& rect, QPointF units) {
    return rect.center() + QPointF(units.x() * rect.width() / 2, units.y() * rect.height() / 2);
}

QLinearGradient lightCornerGradient(const QRectF& rect) {
    return QLinearGradient(alignAt(rect, lightDirection), alignAt(rect, -lightDirection));
}

QRadialGradient alignedRadial(const QRectF& rect, QPointF centreUnits, double radius) {
    return QRadialGradient(alignAt(rect, centreUnits), radius * std::min(rect.width(), rect.height()));
}

void fillBlurred(QPainter& painter, const QPainterPath& path, const QBrush& brush, double sigma) {
    if (sigma <= 0) {
        painter.fillPath(path, brush);
        return;
    }
    const QTransform& world = painter.worldTransform();
    // The longer of the two transformed axes sets the resolution, so the blur is made at device
    // size; the floor keeps the scale above zero.
    const double scale = std::max(0.01, std::max(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22())));
    // Three sigmas on each side leave room for the blur to fade out. A path 100 wide with sigma 5
    // gives an area 130 wide, or 260 pixels at scale 2.
    const QRectF area = path.boundingRect().adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma);
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(area.width() * scale))),
                       std::max(1, static_cast<int>(std::ceil(area.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends this painter before the blur changes the image's pixels.
        QPainter into(&image);
        into.setRenderHint(QPainter::Antialiasing);
        into.scale(scale, scale);
        into.translate(-area.topLeft());
        into.fillPath(path, brush);
    }
    // The image is in device pixels, so sigma is scaled as well; drawing into area then brings it
    // back to the painter's units.
    gaussianBlur(image, sigma * scale, BlurEdge::decal);
    painter.drawImage(area, image);
}

void castShadow(QPainter& painter, const QPainterPath& path, double h) {
    const QPointF away = -lightDirection;
    // For h = 16 the wide shadow moves by (8.96, 13.28) with sigma 14.4, while the contact shadow
    // moves 0.18 of that and keeps its sigma of 2.5.
    fillBlurred(painter, path.translated(away * h), QColor(0, 0, 0, qRound(0.38 * 255)), 0.9 * h);
    fillBlurred(painter, path.translated(away * (0.18 * h)), QColor(0, 0, 0, qRound(0.45 * 255)), 2.5);
}

LitUniforms litShader(const LitShade& shade) {
    const auto f = [](double v) { return static_cast<float>(v); };
    // The order here is the program's, not that of LitShade's fields, so a new input needs the
    // same place on both sides.
    return {f(shade.size.width()), f(shade.size.height()),
            f(shade.colour.redF()), f(shade.colour.greenF()), f(shade.colour.blueF()), f(shade.colour.alphaF()),
            f(shade.radius), f(shade.bevel), f(shade.kind), f(shade.gloss), f(shade.grain),
            f(static_cast<int>(shade.material)), f(shade.turn), f(shade.pattern),
            f(shade.colour2.redF()), f(shade.colour2.greenF()), f(shade.colour2.blueF()), f(shade.colour2.alphaF())};
}

bool LitProgram::loaded() {
    return programHeld;
}

const char* LitProgram::path() {
    return ":/Ondrel/shaders/lit.frag.qsb";
}

void LitProgram::setLoaded(bool loaded) {
    programHeld = loaded;
}

QCoro::Task<> loadLitProgram() {
    // Only opening and size are tested; the contents are not read here.
    QFile program(QString::fromLatin1(LitProgram::path()));
    // A baked program starts with its length-prefixed, compressed shader pack; an empty or missing
    // file is no program.
    LitProgram::setLoaded(program.open(QIODevice::ReadOnly) && program.size() > 16);
    co_return;
}

Lighting lightingFor(bool programLoaded, bool softwareSceneGraph) {
    return programLoaded && !softwareSceneGraph ? Lighting::shader : Lighting::drawn;
}

}  // namespace ondrel::app
