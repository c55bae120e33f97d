// The lit painters on an image: pointer angles, the knob models' marks and knurls, the lever's
// travel, the lamp's glint, and what each painter leaves to the shader in shader lighting.
#include "app/ui/lit/lit_painters.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace ondrel::app {
namespace {

using std::numbers::pi;

// The image starts fully transparent, so alpha 0 at a pixel means that nothing was painted there.
QImage paintOn(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    draw(painter);
    return image;
}

// The centre (70, 70) and the radius 40 are what the pixel positions in the tests below count on;
// the 30 pixels left on each side give the shadow room.
QImage knobImage(double value, KnobModel model, Lighting lighting = Lighting::drawn, int layer = -1) {
    return paintOn({140, 140}, [&](QPainter& painter) {
        LitCanvas canvas(&painter, lighting, layer);
        drawKnob(canvas, {70, 70}, 40, value, model, QColor::fromRgba(0xFFD0D2D6));
    });
}

// The pixel at a distance along a direction from the knob's centre.
QRgb along(const QImage& image, double angle, double distance) {
    // Angles are in radians with y pointing down, so they grow clockwise and 1.5π points straight
    // up.
    return image.pixel(qRound(70 + std::cos(angle) * distance), qRound(70 + std::sin(angle) * distance));
}

TEST(LitKnobPainter, ThePointerSweeps270DegreesFromTheLowerLeft) {
    // The sweep is 1.5π from a start of 0.75π, so the middle is 0.75π + 0.75π = 1.5π. Values below
    // 0 are held at the start.
    EXPECT_DOUBLE_EQ(knobAngle(0), 0.75 * pi);
    EXPECT_DOUBLE_EQ(knobAngle(0.5), 1.5 * pi);
    EXPECT_DOUBLE_EQ(knobAngle(1), 2.25 * pi);
    EXPECT_DOUBLE_EQ(knobAngle(-1), knobAngle(0));
    // The white mark lies along the pointer, not across from it.
    struct Case {
        double value;
        double degrees;
    };
    // The degrees are written out instead of taken from knobAngle, so a wrong angle there cannot
    // hide a wrong mark. Value 1 is 405°, which is 45°. The opposite point must be dark, which
    // catches a mark painted half a turn off.
    for (const Case& c : {Case{0, 135}, Case{0.5, 270}, Case{1, 45}}) {
        const QImage image = knobImage(c.value, KnobModel::plain);
        const double a = c.degrees * pi / 180;
        EXPECT_GT(qGray(along(image, a, 24)), 200) << c.value;
        EXPECT_LT(qGray(along(image, a + pi, 24)), 90) << c.value;
    }
}

TEST(LitKnobPainter, AluminiumKnurlsTurnWithTheValueUnderADarkMark) {
    const QImage low = knobImage(0, KnobModel::aluminium);
    // 0.0125 of the 270° sweep is 3.375°. Half a pitch puts ridges where grooves were; a whole
    // pitch would lay the pattern back on itself and hide the turn.
    const QImage turned = knobImage(0.0125, KnobModel::aluminium);  // half a knurl's pitch
    int differing = 0;
    // Samples every half degree at distance 37, close to the rim at 40.
    for (int i = 0; i < 720; ++i) {
        const double a = i * pi / 360;
        if (qGray(along(low, a, 37)) != qGray(along(turned, a, 37))) ++differing;
    }
    EXPECT_GT(differing, 100);
    // The mark is dark on the light body.
    const double a = knobAngle(0.3);
    const QImage image = knobImage(0.3, KnobModel::aluminium);
    EXPECT_LT(qGray(along(image, a, 20)), 70);
    // A quarter turn aside, at the same distance, is bare body without the mark.
    EXPECT_GT(qGray(along(image, a + pi / 2, 20)), 140);
}

TEST(LitKnobPainter, EveryModelPaintsItsBodyAndMark) {
    for (KnobModel model : {KnobModel::plain, KnobModel::fluted, KnobModel::chickenHead, KnobModel::capped,
                            KnobModel::aluminium, KnobModel::other}) {
        const QImage image = knobImage(0.5, model);
        EXPECT_EQ(qAlpha(image.pixel(70, 70)), 255) << static_cast<int>(model);
        // The corner must stay untouched, which also limits how far the shadow may spread.
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << static_cast<int>(model);
    }
    // The capped knob's cap is its cap colour, lit.
    const QImage capped = knobImage(0.5, KnobModel::capped);
    // At 0.5 the mark points up, so this point, about 14 pixels to the lower right, shows the cap
    // itself.
    EXPECT_GT(qGray(capped.pixel(80, 80)), 120);
}

TEST(LitKnobPainter, ShaderLightingLeavesTheSurfacesToTheProgram) {
    struct Case {
        KnobModel model;
        std::size_t shades;
    };
    for (const Case& c : {Case{KnobModel::plain, 1}, Case{KnobModel::fluted, 1}, Case{KnobModel::chickenHead, 2},
                          Case{KnobModel::capped, 2}, Case{KnobModel::aluminium, 1}}) {
        // Without a painter the canvas only gathers the parts meant for the shader, so their
        // number, order and inputs can be checked without rendering.
        LitCanvas gather(nullptr, Lighting::shader);
        drawKnob(gather, {70, 70}, 40, 0.5, c.model, Qt::white);
        ASSERT_EQ(gather.shades().size(), c.shades) << static_cast<int>(c.model);
        // The chicken head's first part is its skirt, 0.64 of the radius.
        const double first = c.model == KnobModel::chickenHead ? 0.64 * 40 : 40;
        // Each part's rectangle is the square round its circle: the skirt's radius is 25.6, so it
        // starts at 44.4 and is 51.2 wide.
        const QRectF square(70 - first, 70 - first, 2 * first, 2 * first);
        EXPECT_NEAR(gather.shades()[0].rect.left(), square.left(), 1e-9);
        EXPECT_NEAR(gather.shades()[0].rect.width(), square.width(), 1e-9);
    }
    LitCanvas fluted(nullptr, Lighting::shader);
    drawKnob(fluted, {70, 70}, 40, 0.5, KnobModel::fluted, Qt::white);
    // The reference points into the canvas's own list, so the canvas has to outlive it.
    const LitUniforms& u = fluted.shades()[0].uniforms;
    // Width is twice the radius of 40, and the bevel is 0.3 × 40 = 12. The turn is the pointer's
    // angle, so the flutes turn with the value.
    EXPECT_FLOAT_EQ(u[0], 80);
    EXPECT_FLOAT_EQ(u[7], 12);  // bevel 0.3 r
    EXPECT_FLOAT_EQ(u[8], litKind::flutedSkirt);
    EXPECT_FLOAT_EQ(u[9], 0.8f);
    EXPECT_FLOAT_EQ(u[12], static_cast<float>(1.5 * pi));
    // Layer 0 holds the shadow under the body, layer 1 the mark over it.
    const QImage under = knobImage(0.5, KnobModel::plain, Lighting::shader, 0);
    const QImage over = knobImage(0.5, KnobModel::plain, Lighting::shader, 1);
    // This point is about 43 from the centre, just outside the body's radius of 40, so only the
    // shadow can colour it.
    EXPECT_GT(qAlpha(under.pixel(95, 105)), 20);  // the shadow falls lower right
    EXPECT_EQ(qAlpha(over.pixel(95, 105)), 0);
    EXPECT_GT(qGray(along(over, 1.5 * pi, 24)), 200);
    EXPECT_EQ(qAlpha(over.pixel(70, 95)), 0);  // nothing but the mark
}

TEST(LitFootswitch, FourPartsFromWasherToCap) {
    LitCanvas gather(nullptr, Lighting::shader);
    drawFootswitch(gather, {30, 30}, 24);
    ASSERT_EQ(gather.shades().size(), 4u);
    const std::array<int, 4> kinds{litKind::dome, litKind::hexagon, litKind::dome, litKind::cap};
    const std::array<LitMaterial, 4> materials{LitMaterial::brushed, LitMaterial::chrome, LitMaterial::chrome, LitMaterial::chrome};
    const std::array<double, 4> radii{0.92, 0.74, 0.47, 0.38};
    // Parts are listed from the widest to the narrowest, with radii as shares of the given 24: the
    // first is 2 × 0.92 × 24 = 44.16 wide.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(gather.shades()[i].uniforms[8], kinds[i]);
        EXPECT_FLOAT_EQ(gather.shades()[i].uniforms[11], static_cast<float>(materials[i]));
        EXPECT_NEAR(gather.shades()[i].rect.width(), 2 * radii[i] * 24, 1e-9);
    }
    EXPECT_FLOAT_EQ(gather.shades()[3].uniforms[9], 1.0f);
    const QImage drawn = paintOn({60, 60}, [](QPainter& painter) {
        LitCanvas canvas(&painter, Lighting::drawn);
        drawFootswitch(canvas, {30, 30}, 24);
    });
    // Two pixels up and left of the centre is well inside the cap, whose radius is about 9.
    EXPECT_GT(qGray(drawn.pixel(28, 28)), 150);  // the chrome cap
}

TEST(LitEnclosure, SurfacesPickGlossGrainAndMaterial) {
    struct Case {
        Surface surface;
        float gloss;
        float grain;
        LitMaterial material;
    };
    // An unknown surface gets the same gloss, grain and material as plain paint.
    for (const Case& c : {Case{Surface::matt, 0.1f, 0.07f, LitMaterial::paint}, Case{Surface::metallic, 0.8f, 0.08f, LitMaterial::metallic},
                          Case{Surface::paint, 0.55f, 0.1f, LitMaterial::paint}, Case{Surface::other, 0.55f, 0.1f, LitMaterial::paint}}) {
        LitCanvas gather(nullptr, Lighting::shader);
        drawEnclosure(gather, {10, 10, 172, 256}, Qt::red, c.surface);
        ASSERT_EQ(gather.shades().size(), 1u);
        const LitUniforms& u = gather.shades()[0].uniforms;
        EXPECT_EQ(gather.shades()[0].rect, QRectF(10, 10, 172, 256));
        // The corner radius of 13 and the bevel of 5 are the same for each surface.
        EXPECT_FLOAT_EQ(u[6], 13);
        EXPECT_FLOAT_EQ(u[7], 5);
        EXPECT_FLOAT_EQ(u[8], litKind::roundedRectangle);
        EXPECT_FLOAT_EQ(u[9], c.gloss);
        EXPECT_FLOAT_EQ(u[10], c.grain);
        EXPECT_FLOAT_EQ(u[11], static_cast<float>(c.material));
    }
    // Drawn: lighter towards the light, darker away from it, the same for every surface.
    const auto drawn = [](Surface surface) {
        // The image is 60 larger than the enclosure each way, which leaves a margin of 30 for the
        // cast shadow.
        return paintOn({232, 316}, [surface](QPainter& painter) {
            LitCanvas canvas(&painter, Lighting::drawn);
            drawEnclosure(canvas, {30, 30, 172, 256}, QColor::fromRgba(0xFF3F7CAC), surface);
        });
    };
    const QImage paint = drawn(Surface::paint);
    // Both points lie inside the enclosure, near its upper left and lower right corners.
    EXPECT_GT(qGray(paint.pixel(40, 40)), qGray(paint.pixel(190, 275)));
    // Drawn lighting ignores the surface, so the whole images must be equal, pixel for pixel.
    EXPECT_EQ(paint, drawn(Surface::metallic));
    EXPECT_GT(qAlpha(paint.pixel(215, 300)), 0);  // the cast shadow, lower right
    EXPECT_EQ(qAlpha(paint.pixel(3, 3)), 0);
}

TEST(LitSelectorPainter, AtHalfTheLeverStandsAtTheCentre) {
    const auto lever = [](double fraction) {
        // The last argument is the lever's travel, 26 = 1.3 × the radius of 20, the factor the
        // layout's stop labels use too.
        return paintOn({60, 60}, [fraction](QPainter& painter) { drawSelector(painter, {30, 30}, 20, fraction, 3, 26); });
    };
    const QImage middle = lever(0.5);
    const QImage top = lever(0);
    EXPECT_GT(qGray(middle.pixel(30, 30)), 120);  // the lever's metal
    EXPECT_LT(qGray(top.pixel(30, 30)), 40);      // the empty slot
    // At fraction 0 the lever stands half the travel, 13, above the centre, and the centre shows
    // the dark slot.
    EXPECT_GT(qGray(top.pixel(30, 30 - 13)), 120);
}

TEST(LitSwitchPainter, TheBatPointsUpWhenOn) {
    const auto toggle = [](bool on) { return paintOn({60, 60}, [on](QPainter& painter) { drawSwitch(painter, {30, 30}, 20, on); }); };
    EXPECT_GT(qAlpha(toggle(true).pixel(30, 14)), 200);
    // When on, nothing at all may be painted below, so the bat's two positions do not overlap
    // here.
    EXPECT_EQ(qAlpha(toggle(true).pixel(30, 47)), 0);
    EXPECT_GT(qAlpha(toggle(false).pixel(30, 47)), 200);
}

TEST(LitLampPainter, AnUnlitLampKeepsADimGlint) {
    const auto lamp = [](bool on) {
        return paintOn({100, 100}, [on](QPainter& painter) { drawLamp(painter, {50, 50}, 20, on, QColor::fromRgba(0xFFFF4332)); });
    };
    // The glint sits 13.2 × 0.42, about 5.5 pixels, from the centre towards the light. These
    // factors must follow the painter's, or the test samples the wrong spot.
    const QPoint glint(qRound(50 + lightDirection.x() * 13.2 * 0.42), qRound(50 + lightDirection.y() * 13.2 * 0.42));
    const QImage off = lamp(false);
    const QImage on = lamp(true);
    const QPoint lens(55, 55);
    // The margin of 30 makes sure the unlit glint stands out visibly from the lens on the side
    // away from the light.
    EXPECT_GT(qGray(off.pixel(glint)), qGray(off.pixel(lens)) + 30);
    EXPECT_GT(qGray(on.pixel(glint)), qGray(off.pixel(glint)));
    EXPECT_GT(qRed(on.pixel(50, 50)), 200);
    // Unlit, the red lens is darkened, not left at its full colour.
    EXPECT_LT(qRed(off.pixel(50, 50)), 90);
    // The glow reaches past the bezel only when lit.
    EXPECT_GT(qAlpha(on.pixel(50, 76)), 0);
    EXPECT_EQ(qAlpha(off.pixel(50, 76)), 0);
}

}  // namespace
}  // namespace ondrel::app
