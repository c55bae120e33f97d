#pragma once
// The lit look shared by pedals, amplifiers and rack modules: one light from the upper left, the
// colour mixes, a pedal's paint, soft cast shadows, and the inputs of the lit fragment program.
//
// Two lightings exist. With the lit program loaded (and a scene graph that can run it) the
// surfaces are shaded by the program; otherwise every part is painted with plain gradients. The
// program is loaded once for the whole run: a program missing at start means drawn lighting
// everywhere, with no message.
#include "app/protocol/state.hpp"

#include <QColor>
#include <QCoroTask>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>
#include <QRectF>
#include <QRgb>
#include <QSizeF>

#include <array>

class QPainter;

namespace ondrel::app {

// From a surface towards the light, in screen coordinates (y down): the light stands upper left.
inline constexpr QPointF lightDirection{-0.56, -0.83};

enum class Lighting { drawn, shader };
// The ordinals are the program's material numbers.
enum class LitMaterial { paint, metallic, brushed, chrome, tolex, cloth };

// Shape codes of the program: what it paints inside its rectangle.
namespace litKind {
inline constexpr int roundedRectangle = 0;
inline constexpr int dome = 1;
inline constexpr int cap = 2;
inline constexpr int hexagon = 3;
inline constexpr int flutedSkirt = 4;
inline constexpr int chickenHead = 5;
}  // namespace litKind

// The colour mixed t of the way towards white (lightFromer) or black (darker), each of the four
// channels linearly.
QColor lightFromer(const QColor& colour, double t);
QColor darker(const QColor& colour, double t);
// Relative luminance (sRGB), 0 to 1.
double relativeLuminance(const QColor& colour);

// The nine default paints, picked by a hash of the block's name.
inline constexpr std::array<QRgb, 9> defaultPedalPaints{
    0xFFE9A13B, 0xFFD9D4C7, 0xFF4F9D69, 0xFF3F7CAC, 0xFFC8553D,
    0xFF7D5BA6, 0xFF2B2D31, 0xFFB8B8BC, 0xFFE3C567,
};
// h = 7, then h = (h × 31 + u) AND 0xFFFF for every UTF-16 code unit u of the name.
int nameHash(const std::string& name);
// "#" and exactly six hexadecimal digits, as an opaque colour; anything else gives none.
std::optional<QColor> hexColour(const std::optional<std::string>& text);
// The finish's colour, else the default paint of the name's hash.
QColor pedalPaint(const Block& block);

// Gradient geometry in alignment units of a rectangle: (x, y) lies at the centre plus
// (x × half the width, y × half the height).
QPointF alignAt(const QRectF& rect, QPointF units);
// A linear gradient from the light corner (L in alignment units) to the opposite corner.
QLinearGradient lightCornerGradient(const QRectF& rect);
// A radial gradient centred at the point in alignment units, its radius a fraction of the
// rectangle's shorter side.
QRadialGradient alignedRadial(const QRectF& rect, QPointF centreUnits, double radius);

// Fills the path with the brush, blurred with a normal blur of the sigma (at the painter's scale).
void fillBlurred(QPainter& painter, const QPainterPath& path, const QBrush& brush, double sigma);
// The shadow of a shape lifted h above the surface: a wide soft shadow and a tight contact shadow,
// both falling away from the light. Painted before the part itself.
void castShadow(QPainter& painter, const QPainterPath& path, double h);

// The 18 float inputs of the lit program, in its order: width, height, colour (red, green, blue,
// alpha, 0 to 1), radius, bevel, kind, gloss, grain, material, turn (radians), pattern, colour 2.
using LitUniforms = std::array<float, 18>;
struct LitShade {
    QSizeF size;
    QColor colour;
    double bevel = 0;
    double gloss = 0;
    double radius = 0;
    int kind = litKind::roundedRectangle;
    double grain = 0;
    LitMaterial material = LitMaterial::paint;
    double turn = 0;
    int pattern = 0;
    QColor colour2 = Qt::transparent;
};
LitUniforms litShader(const LitShade& shade);

// One part painted by the program: its rectangle (in the painter's coordinates) and its inputs.
struct ShadedPart {
    QRectF rect;
    LitUniforms uniforms{};
    friend bool operator==(const ShadedPart&, const ShadedPart&) = default;
};

// Whether the lit program is held. Loaded once per process, at start.
class LitProgram {
  public:
    static bool loaded();
    // The program's resource path.
    static const char* path();
    static void setLoaded(bool loaded);
};

// Holds the lit program when its asset reads; else holds none and says nothing.
QCoro::Task<> loadLitProgram();

// The lighting of a view: the program's shading only when it is held and the scene graph is not
// the software one (which draws shader effects black).
Lighting lightingFor(bool programLoaded, bool softwareSceneGraph);

}  // namespace ondrel::app
