// The mascot's painters rendered into images: the shadow, the split between shadow and body,
// the face's features by pose, feet, the tail's place in the drawing order, the scene-pixel
// painter's hard blocks, and the five postures side by side (saved to $ONDREL_SHOTS when set).
#include "app/engine/tests/qt_app.hpp"
#include "app/ui/ondrel/ondrel_motion.hpp"
#include "app/ui/ondrel/ondrel_painter.hpp"
#include "app/ui/ondrel/ondrel_pixels.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numbers>

namespace ondrel::app {
namespace {

using ondrel::app::Posture;
using ondrel::app::posturePose;

using std::numbers::pi;

// The helpers are public and static because openEyes, a free function outside the fixture, calls
// regionsOf too.
class OndrelPainterTest : public ::testing::Test {
  public:
    // Runs before each test, so a test that is run alone still has its Qt application before it
    // paints.
    void SetUp() override { testing::ensureQtApp(); }

    // A new QImage has undefined contents, so it must be filled before painting. The checks below
    // then read any non-zero alpha as something drawn.
    static QImage blank(QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }

    // The painter's box is the whole image, so box coordinates are image pixels. Tests that look
    // up a point through boxTransform(QSizeF(size)) depend on this.
    static QImage render(const OndrelPainter& painter, QSize size) {
        QImage image = blank(size);
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
        return image;
    }

    static QImage render(const OndrelPixelPainter& painter, QSize size) {
        QImage image = blank(size);
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
        return image;
    }

    // Looks at alpha alone, whatever the colour. An image without pixels counts as empty.
    static bool isEmpty(const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) return false;
        return true;
    }

    // The number of separate regions of exactly these colours (4-connected).
    static int regionsOf(const QImage& image, std::initializer_list<QRgb> colours) {
        // The match is exact and includes alpha, so a pixel blended at a smoothed edge belongs to
        // no region. Callers should therefore pass pictures drawn without smoothing.
        const auto in = [&](QRgb c) { return std::find(colours.begin(), colours.end(), c) != colours.end(); };
        const int w = image.width(), h = image.height();
        // One flag for each pixel, at index y * w + x. A flag once set stays set, so no pixel is
        // counted in two regions.
        std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
        int regions = 0;
        std::vector<QPoint> stack;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The first unseen matching pixel in reading order starts a new region. The flood
                // below then marks the rest of it, so the scan passes over those pixels later.
                if (seen[y * w + x] || !in(image.pixel(x, y))) continue;
                ++regions;
                stack.push_back({x, y});
                seen[y * w + x] = 1;
                while (!stack.empty()) {
                    const QPoint p = stack.back();
                    stack.pop_back();
                    // Only side neighbours are followed, so two patches that touch at a corner
                    // count as two regions.
                    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                        const QPoint q = p + d;
                        if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h) continue;
                        if (seen[q.y() * w + q.x()] || !in(image.pixel(q))) continue;
                        // Marked when pushed and not when popped, so a pixel goes on the stack at
                        // most once even if several neighbours reach it.
                        seen[q.y() * w + q.x()] = 1;
                        stack.push_back(q);
                    }
                }
            }
        return regions;
    }
};

// The open eyes in a picture drawn without smoothing: each is one region of iris and highlights.
int openEyes(const OndrelPose& pose) {
    // At 640 × 480 a unit of the 160 × 120 scene is 4 pixels, which leaves the small shapes of the
    // eye several pixels wide.
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    OndrelPainter(pose, {1.7, OndrelParts::all, false}).paint(canvas, QSizeF(image.size()));
    // Painting has to be finished before the pixels are read.
    canvas.end();
    // The two colours are searched together, so a highlight touching its iris doesn't add a
    // region. The blaze and brows are 0xFFFAF5EC, not pure white, and so don't match.
    return OndrelPainterTest::regionsOf(image, {0xFF9CD6EE, 0xFFFFFFFF});
}

// A standing animal whose head looks straight at the viewer, or in profile.
OndrelPose facing(bool frontal) {
    OndrelPose pose = OndrelPose::reference();
    // A quarter turn of the head makes frontal() 1 and no turn makes it 0; the profile test below
    // checks both ends.
    pose.headYaw = frontal ? pi / 2 : 0;
    return pose;
}

TEST_F(OndrelPainterTest, AnEmptyBoxDrawsNothing) {
    const OndrelPose& pose = OndrelPose::reference();
    // Zero width, zero height and a negative width each have to be caught on their own.
    for (const QSizeF size : {QSizeF(0, 120), QSizeF(160, 0), QSizeF(-4, 120)}) {
        // The image keeps a real size while only the box is empty, so a stray stroke would have
        // somewhere to show.
        QImage image = blank({64, 64});
        QPainter canvas(&image);
        OndrelPainter(pose).paint(canvas, size);
        OndrelPixelPainter(pose, OndrelParts::all, 2).paint(canvas, size);
        canvas.end();
        EXPECT_TRUE(isEmpty(image)) << size.width() << " × " << size.height();
    }
    EXPECT_EQ(OndrelPixelPainter::grid({0, 120}, 2), QSize(0, 60));
    // Narrower than one scene pixel is still one column; a part of a pixel rounds up.
    EXPECT_EQ(OndrelPixelPainter::grid({1, 120}, 2), QSize(1, 60));
    // Both sides are divided by the pixel and rounded up: 161 / 2 = 80.5 gives 81 and 121 / 2 =
    // 60.5 gives 61. With pixel 3, 53.67 gives 54 and 40.33 gives 41.
    EXPECT_EQ(OndrelPixelPainter::grid({161, 121}, 2), QSize(81, 61));
    EXPECT_EQ(OndrelPixelPainter::grid({161, 121}, 3), QSize(54, 41));
    // The line is in scene units. In a 160 × 120 box a scene pixel of 2 covers 2 units, and the
    // line is that wide; in a 320 × 240 box it covers only 1 unit, and the line keeps its usual
    // 1.7.
    EXPECT_DOUBLE_EQ(OndrelPixelPainter::lineFor({160, 120}, 2), 2);
    EXPECT_DOUBLE_EQ(OndrelPixelPainter::lineFor({320, 240}, 2), 1.7);
    // A one-column box draws in that column only.
    const QImage narrow = render(OndrelPixelPainter(pose, OndrelParts::all, 2), {1, 120});
    EXPECT_EQ(narrow.width(), 1);
}

TEST_F(OndrelPainterTest, TheShadowFadesWithHeight) {
    const QSize size(320, 240);
    // The middle of the shadow, just above the ground line.
    const OndrelPainter standing(OndrelPose::reference(), {1.7, OndrelParts::shadow, true});
    // The x positions of two spine points, one near each end, in scene units from the middle of
    // the box. The shadow's centre is taken as their mean.
    const std::vector<double> xs{standing.screen(standing.rig().spineAt(-4).origin).x(),
                                 standing.screen(standing.rig().spineAt(38).origin).x()};
    // The mean (x0 + x1) / 2 times 2 pixels per unit is just x0 + x1, added to the middle column
    // 160. Row 238 is one unit above the bottom edge at 240.
    const QPoint middle(static_cast<int>(160 + xs[0] + xs[1]), 238);  // 2 pixels per unit
    struct Case {
        double air;
        int alpha;
    };
    // The expected alpha falls in a straight line from 64 on the ground to 0 at a height of 12: at
    // 6 it is 64 × (1 - 6 / 12) = 32. Heights above 12 stay at 0, and a negative height counts as
    // standing on the ground.
    for (const Case c : {Case{0, 64}, Case{6, 32}, Case{12, 0}, Case{20, 0}, Case{-3, 64}}) {
        const OndrelPose pose = OndrelPose::reference().copyWith({.air = c.air});
        const QImage image = render(OndrelPainter(pose, {1.7, OndrelParts::shadow, true}), size);
        // The same point serves every height, so this also needs the shadow to stay under the body
        // as the animal rises. The tolerance of 1 allows for rounding the alpha to a whole number.
        EXPECT_NEAR(qAlpha(image.pixel(middle)), c.alpha, 1) << c.air;
        // At alpha 0 the whole image must be clear, not only the sampled point.
        if (c.alpha == 0) {
            EXPECT_TRUE(isEmpty(image)) << c.air;
        }
    }
}

TEST_F(OndrelPainterTest, TheShadowAndTheBodyMakeTheWholePicture) {
    const QSize size(320, 240);
    for (const Posture posture : {Posture::stand, Posture::sideLie}) {
        const OndrelPose pose = posturePose(posture);
        const QImage shadow = render(OndrelPainter(pose, {1.7, OndrelParts::shadow, true}), size);
        const QImage body = render(OndrelPainter(pose, {1.7, OndrelParts::body, true}), size);
        const QImage all = render(OndrelPainter(pose), size);
        // The copy shares its pixels with the shadow image until it is painted on; then it gets
        // its own, so the shadow can still be read unchanged below.
        QImage composed = shadow;
        {
            // The inner scope ends this painter before the composed pixels are compared.
            QPainter canvas(&composed);
            canvas.drawImage(0, 0, body);
        }
        int shadowOnly = 0, largest = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb s = shadow.pixel(x, y);
                if (qAlpha(s) != 0) {
                    // Only the flat black shadow, on the ground line.
                    EXPECT_EQ(qRgb(qRed(s), qGreen(s), qBlue(s)), qRgb(0, 0, 0));
                    EXPECT_LE(qAlpha(s), 64);
                    // The last 6 rows are 3 scene units at 2 pixels per unit, so the shadow may
                    // show only in rows 234 to 239.
                    EXPECT_GE(y, size.height() - 6);
                }
                if (qAlpha(s) != 0 && qAlpha(body.pixel(x, y)) == 0) ++shadowOnly;
                const QRgb a = all.pixel(x, y), b = composed.pixel(x, y);
                // Keeps the worst difference over all pixels and all four channels. One failing
                // check then stands for the whole picture, not one for each pixel.
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        // Enough shadow must show beside the body; if the body hid it all, the comparison would
        // say nothing about the shadow.
        EXPECT_GT(shadowOnly, 100) << postureName(posture);
        // Drawing in two images and joining them rounds the blended edges once more than drawing
        // straight through, hence a small tolerance and not equality.
        EXPECT_LE(largest, 2) << postureName(posture);
        EXPECT_EQ(qAlpha(body.pixel(160, 5)), 0);
    }
}

TEST_F(OndrelPainterTest, AFrontalHeadShowsBothSidesAndAProfileOne) {
    const OndrelPainter front(facing(true)), side(facing(false));
    EXPECT_DOUBLE_EQ(front.frontal(), 1);
    EXPECT_DOUBLE_EQ(side.frontal(), 0);
    EXPECT_EQ(side.headFacing(), 1);
    // Turned to the screen's left, the head is mirrored.
    EXPECT_EQ(OndrelPainter(OndrelPose::reference().copyWith({.yaw = pi})).headFacing(), -1);

    // The second argument is how far the head faces the viewer, the same 0 to 1 that frontal()
    // gives. It must match the pose, so the profile below passes 0.
    const OndrelFace frontal = ondrelFace(front.pose(), 1);
    EXPECT_EQ(frontal.eyes.size(), 2u);
    EXPECT_EQ(frontal.brows.size(), 2u);
    EXPECT_EQ(frontal.cheeks.size(), 2u);
    EXPECT_NEAR(frontal.muzzle.centre.x(), 0, 1e-12);
    EXPECT_NEAR(frontal.nose.centre.x(), 0, 1e-12);
    // Head coordinates have x = 0 on the face's middle line, so a frontal pair of eyes must lie at
    // opposite x.
    EXPECT_NEAR(frontal.eyes[0].centre.x(), -frontal.eyes[1].centre.x(), 1e-12);

    const OndrelFace profile = ondrelFace(side.pose(), 0);
    EXPECT_EQ(profile.eyes.size(), 1u);
    EXPECT_EQ(profile.cheeks.size(), 1u);
    EXPECT_TRUE(profile.brows.empty());
    EXPECT_NEAR(profile.muzzle.centre.x(), 25.76, 1e-9);
    EXPECT_GT(profile.eyes[0].centre.x(), 0);

    // In the pictures: two irises and the blaze between them; one iris in profile.
    const QSize size(640, 480);
    const QImage frontImage = render(front, size);
    EXPECT_EQ(openEyes(front.pose()), 2);
    EXPECT_EQ(openEyes(side.pose()), 1);
    // QTransform products apply the left factor first: a point goes from head coordinates to scene
    // units, then to image pixels.
    const QTransform toImage = front.headTransform() * OndrelPainter::boxTransform(QSizeF(size));
    // These points are compared with exact colours, so they must lie well inside flat areas; near
    // an edge, smoothing would mix two colours.
    EXPECT_EQ(frontImage.pixel(toImage.map(QPointF(0, -12)).toPoint()), 0xFFFAF5EC);   // the blaze
    EXPECT_EQ(frontImage.pixel(toImage.map(QPointF(14, -12)).toPoint()), 0xFF7F7F88);  // the mask
    EXPECT_EQ(frontImage.pixel(toImage.map(QPointF(-14, -12)).toPoint()), 0xFF7F7F88);
    for (const OndrelOval& brow : frontal.brows)
        EXPECT_EQ(frontImage.pixel(toImage.map(brow.centre).toPoint()), 0xFFFAF5EC);
    for (const OndrelOval& cheek : frontal.cheeks)
        EXPECT_EQ(frontImage.pixel(toImage.map(cheek.centre).toPoint()), 0xFFF0A4AF);
}

TEST_F(OndrelPainterTest, LidsAndHappyEyes) {
    struct Case {
        double lids, wag, asleep;
        OndrelEyeLook look;
    };
    // The rows sit on both sides of each limit. Lids open from 0.18 and are closed at 0.17. A wag
    // above 0.6 makes the eyes happy whatever the lids, as with lids at 0.1, but only while asleep
    // is below 0.5; at 0.5 and above the lids decide again.
    const Case cases[] = {{1, 0, 0, OndrelEyeLook::open},      {0.5, 0, 0, OndrelEyeLook::open},
                          {0.18, 0, 0, OndrelEyeLook::open},   {0.17, 0, 0, OndrelEyeLook::closed},
                          {-1, 0, 0, OndrelEyeLook::closed},   {0.1, 0.7, 0, OndrelEyeLook::happy},
                          {1, 0.61, 0.4, OndrelEyeLook::happy}, {1, 0.6, 0, OndrelEyeLook::open},
                          {0, 0.9, 1, OndrelEyeLook::closed},  {1, 0.9, 0.5, OndrelEyeLook::open}};
    const QSize size(640, 480);
    for (const Case& c : cases) {
        const OndrelPose pose = facing(true).copyWith({.asleep = c.asleep, .lids = c.lids, .wag = c.wag});
        EXPECT_EQ(ondrelFace(pose, 1).look, c.look) << c.lids << " " << c.wag << " " << c.asleep;
        // Lids at 0.18 still leave the eyes open, but cover the irises.
        EXPECT_EQ(openEyes(pose), c.look == OndrelEyeLook::open && c.lids >= 0.5 ? 2 : 0) << c.lids << " " << c.wag;
    }
    // Half-open lids cover the upper half of each open eye and leave the lower half.
    for (const double lids : {0.5, 1.0}) {
        const OndrelPainter painter(facing(true).copyWith({.lids = lids}));
        const QImage image = render(painter, size);
        const QTransform toImage = painter.headTransform() * OndrelPainter::boxTransform(QSizeF(size));
        for (const OndrelEye& eye : ondrelFace(painter.pose(), 1).eyes) {
            // The samples lie f / 2 above and below the eye's centre, with f scaled by the eye's
            // size so that they fall on the same parts of either eye.
            const double f = 1.12 * eye.size;
            const QRgb upper = image.pixel(toImage.map(eye.centre - QPointF(0, f / 2)).toPoint());
            const QRgb lower = image.pixel(toImage.map(eye.centre + QPointF(0, f / 2)).toPoint());
            // Comparing the two conditions checks both ways: the mask's colour must cover the
            // upper sample at 0.5 and must not at 1.
            EXPECT_EQ(upper == 0xFF7F7F88, lids == 0.5) << lids;
            EXPECT_EQ(lower, 0xFF3F3634u) << lids;  // the pupil
        }
    }
}

TEST_F(OndrelPainterTest, MouthAndTongueShowAboveTheirThresholds) {
    struct Case {
        double jaw, tongue;
        bool mouth, tongueShown;
    };
    // The jaw shows the mouth above 0.08 and the tongue shows above 0.02. Each has its own limit,
    // so either can appear without the other.
    for (const Case c : {Case{0, 0, false, false}, Case{0.08, 0.02, false, false}, Case{0.09, 0.03, true, true},
                         Case{0.38, 0, true, false}, Case{0, 0.5, false, true}}) {
        const OndrelFace face = ondrelFace(facing(false).copyWith({.jaw = c.jaw, .tongue = c.tongue}), 0);
        EXPECT_EQ(face.openMouth.has_value(), c.mouth) << c.jaw;
        EXPECT_EQ(face.tongue.has_value(), c.tongueShown) << c.tongue;
    }
    // Fully open at 0.38 and no further.
    const auto open = [](double jaw) { return ondrelFace(facing(true).copyWith({.jaw = jaw}), 1).openMouth->halfHeight; };
    EXPECT_DOUBLE_EQ(open(0.38), 2.09);
    EXPECT_DOUBLE_EQ(open(0.9), 2.09);
    // The height grows evenly from 0.08 to 0.38: at 0.23 the share is 0.15 / 0.30 = 0.5, half of
    // the full 2.09.
    EXPECT_NEAR(open(0.23), 2.09 / 2, 1e-12);
    // The open mouth and the tongue change the picture around the mouth, and nothing else.
    const QSize size(640, 480);
    const OndrelPainter closed(facing(true)), talking(facing(true).copyWith({.jaw = 0.38, .tongue = 0.6}));
    const QImage a = render(closed, size), b = render(talking, size);
    const QTransform toImage = closed.headTransform() * OndrelPainter::boxTransform(QSizeF(size));
    // The area around the mouth in head units, from -8 to 8 across and 8 to 22 down, mapped to its
    // bounding rectangle in the image.
    const QRectF around = toImage.mapRect(QRectF(-8, 8, 16, 14));
    int changed = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(around.contains(x, y)) << x << ", " << y;
            }
    // Without this, two identical pictures would pass the loop above.
    EXPECT_GT(changed, 50);
}

TEST_F(OndrelPainterTest, AFootOnItsOwnToeLiesLevel) {
    const QPointF paw(10, -2);
    const OndrelFoot point = ondrelFoot(paw, paw);
    // Paw and toe coincide, so there is no direction to measure and it has to come out as 0.
    EXPECT_EQ(point.direction, 0);
    // The paw is lifted from -2 to -4.62, the oval's half height, so that the oval's lower edge
    // rests on the ground at y = 0.
    EXPECT_EQ(point.paw, QPointF(10, -4.62));
    EXPECT_EQ(point.oval.angle, 0);
    EXPECT_DOUBLE_EQ(point.oval.halfWidth, 6.82);
    EXPECT_DOUBLE_EQ(point.oval.halfHeight, 4.62);
    EXPECT_EQ(point.oval.centre, QPointF(11.2, -4.62));
    // A foot shorter than 2 on the screen lies level; a longer one turns and grows.
    const OndrelFoot shortFoot = ondrelFoot(paw, paw + QPointF(1, 1));
    // The step (1, 1) is about 1.41 long, below the limit of 2. The direction is still reported as
    // measured; only the oval's angle is held at 0.
    EXPECT_DOUBLE_EQ(shortFoot.direction, pi / 4);
    EXPECT_EQ(shortFoot.oval.angle, 0);
    const OndrelFoot longFoot = ondrelFoot(paw, paw + QPointF(0, 10));
    EXPECT_DOUBLE_EQ(longFoot.oval.angle, pi / 2);
    EXPECT_DOUBLE_EQ(longFoot.oval.halfWidth, 9);
}

TEST_F(OndrelPainterTest, TheTailIsBehindUnlessSwungTowardTheViewer) {
    OndrelPose over = OndrelPose::reference();
    over.tail.lift = {2.0, 2.2, 2.4, 2.6, 2.8, 3.0, 3.1};  // up and over the back
    OndrelPose toward = over;
    toward.tail.swing.fill(pi / 2);  // straight out to the animal's right, toward the viewer
    const auto order = [](const OndrelPose& pose) { return OndrelPainter(pose).drawOrder(); };
    // The position in the drawing order. A smaller one is drawn earlier and so lies behind.
    const auto at = [](const std::vector<OndrelPartKind>& o, OndrelPartKind kind) {
        return std::find(o.begin(), o.end(), kind) - o.begin();
    };
    const auto behind = order(over), front = order(toward);
    // An ASSERT, because front() on an empty list on the next line would be undefined.
    ASSERT_EQ(behind.size(), 6u);
    EXPECT_EQ(behind.front(), OndrelPartKind::tail);
    EXPECT_GT(at(front, OndrelPartKind::tail), at(front, OndrelPartKind::trunk));
    // Turned to face the other way, the same swing points away from the viewer.
    toward.yaw = pi;
    // The swing is relative to the animal, so half a turn of the body carries the same tail to the
    // far side and back to the start of the order.
    EXPECT_EQ(order(toward).front(), OndrelPartKind::tail);
    // The far legs go behind the trunk and the near ones in front.
    EXPECT_LT(at(behind, OndrelPartKind::leftFront), at(behind, OndrelPartKind::trunk));
    EXPECT_LT(at(behind, OndrelPartKind::leftHind), at(behind, OndrelPartKind::trunk));
    EXPECT_GT(at(behind, OndrelPartKind::rightFront), at(behind, OndrelPartKind::trunk));
    EXPECT_GT(at(behind, OndrelPartKind::rightHind), at(behind, OndrelPartKind::trunk));
}

TEST_F(OndrelPainterTest, MaskEdgeFollowsItsTable) {
    struct Case {
        double x, y;
    };
    // Arguments outside the table take the value at its nearer end: -1 gives the value at 0, and 5
    // the value at pi.
    for (const Case c : {Case{-1, -0.34}, Case{0, -0.34}, Case{0.42, -0.38}, Case{0.9, -0.02}, Case{1.15, 0},
                         Case{pi, -0.55}, Case{5, -0.55}})
        EXPECT_NEAR(ondrelMaskEdge(c.x), c.y, 1e-12) << c.x;
    // Between 1.15 and 1.6, worked by hand at t = 0.5: the mean of the ends plus the tangents' share.
    const double m115 = (-0.32 - -0.02) / (1.6 - 0.9), m16 = (-0.55 - 0) / (pi - 1.15);
    // A cubic Hermite curve: at t = 0.5 the ends weigh 0.5 each and the tangents 0.125 and -0.125
    // times the interval's width 0.45. Each tangent is the slope between the neighbours on either
    // side. With m115 ≈ -0.4286 and m16 ≈ -0.2762 the result is about -0.1686.
    EXPECT_NEAR(ondrelMaskEdge(1.375), 0.5 * 0 + 0.125 * 0.45 * m115 + 0.5 * -0.32 - 0.125 * 0.45 * m16, 1e-12);
}

TEST_F(OndrelPainterTest, ScenePixelsAreHardBlocks) {
    // Both 192 and 144 divide by 2 and by 3, so the blocks fill the image without a remainder for
    // either pixel size.
    const QSize size(192, 144);
    for (const double pixel : {2.0, 3.0}) {
        for (const Posture posture : {Posture::stand, Posture::curl}) {
            const OndrelPose pose = posturePose(posture);
            const QImage all = render(OndrelPixelPainter(pose, OndrelParts::all, pixel), size);
            // Edge softness is measured on the body alone, because the shadow's own alpha of up to
            // 64 would count as soft.
            const QImage body = render(OndrelPixelPainter(pose, OndrelParts::body, pixel), size);
            const int step = static_cast<int>(pixel);
            int drawn = 0, uneven = 0;
            for (int by = 0; by < size.height(); by += step)
                for (int bx = 0; bx < size.width(); bx += step) {
                    // The block's top left pixel stands for the block; any other pixel in it that
                    // differs is counted as uneven.
                    const QRgb first = all.pixel(bx, by);
                    if (qAlpha(first) != 0) ++drawn;
                    for (int y = by; y < std::min(by + step, size.height()); ++y)
                        for (int x = bx; x < std::min(bx + step, size.width()); ++x)
                            if (all.pixel(x, y) != first) ++uneven;
                }
            // Makes sure there is a picture to judge, since an empty image has no uneven blocks
            // either.
            EXPECT_GT(drawn, 300) << pixel;
            EXPECT_EQ(uneven, 0) << pixel;
            int soft = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const int alpha = qAlpha(body.pixel(x, y));
                    if (alpha > 40 && alpha < 215) ++soft;
                }
            EXPECT_EQ(soft, 0) << pixel;
        }
    }
}

// The next pose's layers take over the last shadow layer only where it cannot differ: the same
// box, pixel and parts, and a shadow of the same oval and alpha. Taken over or not, the layers are
// those made anew.
TEST_F(OndrelPainterTest, TheNextLayersTakeOverTheShadowOnlyWhileItStays) {
    const QSizeF box(192, 144);
    const OndrelPose standing = posturePose(Posture::stand);
    const OndrelPixelLayers last = OndrelPixelPainter(standing, OndrelParts::all, 2).layers(box, nullptr);
    // The tests below take the first image as the shadow's layer and the second as the body's.
    ASSERT_EQ(last.images.size(), 2u);
    ASSERT_TRUE(last.shadow.has_value());
    struct Case {
        const char* what;
        OndrelPose pose;
        OndrelParts parts;
        double pixel;
        QSizeF size;
        bool taken;
    };
    // The first two rows change only the body. Each of the others changes one thing the shadow
    // layer depends on: at a height of 3, for example, the alpha is 64 × (1 - 3 / 12) = 48, not
    // 64.
    const Case cases[] = {
        {"breathing", standing.copyWith({.breath = 0.4}), OndrelParts::all, 2, box, true},
        {"blinking", standing.copyWith({.lids = 0.1}), OndrelParts::all, 2, box, true},
        {"a little up", standing.copyWith({.air = 3}), OndrelParts::all, 2, box, false},
        {"faded out", standing.copyWith({.air = 14}), OndrelParts::all, 2, box, false},
        {"lying", posturePose(Posture::sideLie), OndrelParts::all, 2, box, false},
        {"another pixel", standing, OndrelParts::all, 3, box, false},
        {"another box", standing, OndrelParts::all, 2, QSizeF(193, 144), false},
        {"the shadow alone", standing, OndrelParts::shadow, 2, box, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OndrelPixelPainter painter(c.pose, c.parts, c.pixel);
        const OndrelPixelLayers next = painter.layers(c.size, &last);
        // Compares pixels, not buffers: the layers made with the last ones at hand must equal
        // those made from nothing.
        EXPECT_TRUE(next.images == painter.layers(c.size));
        ASSERT_FALSE(next.images.empty());
        // Equal addresses mean that the same buffer is shared. constBits() is needed because
        // bits() would detach the image and give it a new one. As last is still alive, its address
        // can't belong to a newer image.
        EXPECT_EQ(next.images.front().constBits() == last.images.front().constBits(), c.taken);
    }
    // A faded shadow stays faded: its empty layer is taken over too.
    const OndrelPose high = standing.copyWith({.air = 14});
    const OndrelPixelLayers faded = OndrelPixelPainter(high, OndrelParts::all, 2).layers(box, nullptr);
    EXPECT_FALSE(faded.shadow.has_value());
    const OndrelPixelLayers after = OndrelPixelPainter(high.copyWith({.breath = 0.3}), OndrelParts::all, 2).layers(box, &faded);
    EXPECT_EQ(after.images.front().constBits(), faded.images.front().constBits());
    EXPECT_TRUE(isEmpty(after.images.front()));
}

TEST_F(OndrelPainterTest, PaintersRepaintForANewPoseOnly) {
    const OndrelPose pose = OndrelPose::reference();
    // a and b are separate painters with equal poses, so the answer must come from comparing
    // values and not identity.
    const OndrelPainter a(pose), b(pose), c(pose.copyWith({.jaw = 0.2}));
    EXPECT_FALSE(b.shouldRepaint(a));
    EXPECT_TRUE(c.shouldRepaint(a));
    const OndrelPixelPainter p(pose, OndrelParts::all, 2);
    EXPECT_FALSE(OndrelPixelPainter(pose, OndrelParts::all, 2).shouldRepaint(p));
    EXPECT_TRUE(OndrelPixelPainter(pose, OndrelParts::body, 2).shouldRepaint(p));
    EXPECT_TRUE(OndrelPixelPainter(pose, OndrelParts::all, 3).shouldRepaint(p));
}

// The rig's points on the screen, in box pixels: spine, legs, tail and skull.
QRectF projectedExtremes(const OndrelPainter& painter, QSizeF box) {
    const QTransform toBox = OndrelPainter::boxTransform(box);
    std::vector<V3> points;
    // Samples the spine at 0, 2, 4 and so on up to 38, both ends included.
    for (double s = 0; s <= 38; s += 2) points.push_back(painter.rig().spineAt(s).origin);
    for (const LegJoints& leg : painter.rig().legs()) points.insert(points.end(), {leg.root, leg.paw, leg.toe});
    for (const V3& p : painter.rig().tail()) points.push_back(p);
    points.push_back(painter.rig().skull());
    // Starting values far outside any box, so the first point replaces all four.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const V3& p : points) {
        const QPointF q = toBox.map(painter.screen(p));
        left = std::min(left, q.x());
        right = std::max(right, q.x());
        top = std::min(top, q.y());
        bottom = std::max(bottom, q.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The bounds of the drawn pixels within the panel, edges included, as QRect's right() and bottom()
// name the last column and row.
QRect silhouette(const QImage& image, QRect panel) {
    // Each side starts just past the opposite edge. If nothing is drawn the result is inside out:
    // for a 192 wide panel at 0, left is 192 and right is -1.
    int left = panel.right() + 1, top = panel.bottom() + 1, right = panel.left() - 1, bottom = panel.top() - 1;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left(); x <= panel.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST_F(OndrelPainterTest, TheFivePosturesSideBySide) {
    // At the layer's usual size 120: a box of 160 × 120 units at 1.2 pixels per unit.
    const QSize box(192, 144);
    // Room for exactly five panels; a further posture would land outside the image and be cut off.
    QImage shot = blank({box.width() * 5, box.height()});
    QPainter canvas(&shot);
    // Every rig point inside the box is drawn over, and no shape reaches further than the
    // head's ears and the trunk's discs can: 36 units (43 pixels) beyond the outermost point.
    const double reach = 36 * 1.2;
    const QRectF inside(0, 0, box.width() - 1, box.height() - 1);
    for (std::size_t i = 0; i < postures.size(); ++i) {
        SCOPED_TRACE(postureName(postures[i]));
        const OndrelPose pose = posturePose(postures[i]);
        canvas.drawImage(static_cast<int>(i) * box.width(), 0, render(OndrelPainter(pose), box));
        const QImage body = render(OndrelPainter(pose, {1.7, OndrelParts::body, true}), box);
        const QRect drawn = silhouette(body, body.rect());
        // Points outside the box can't leave pixels in the image, so the expected area is first
        // cut to the box.
        const QRectF points = projectedExtremes(OndrelPainter(pose), QSizeF(box)).intersected(inside);
        EXPECT_LE(drawn.left(), std::floor(points.left()));
        // Pixel x covers x to x + 1, so a point at 100.4 lies in pixel 100: floor gives it for the
        // left side, and ceil - 1 for the right.
        EXPECT_GE(drawn.right(), std::ceil(points.right()) - 1);
        EXPECT_LE(drawn.top(), std::floor(points.top()));
        EXPECT_GE(drawn.bottom(), std::ceil(points.bottom()) - 1);
        EXPECT_GE(drawn.left(), points.left() - reach);
        EXPECT_LE(drawn.right(), points.right() + reach);
        EXPECT_GE(drawn.top(), points.top() - reach);
        EXPECT_LE(drawn.bottom(), points.bottom() + reach);
        // The ears stay below the top of the box.
        EXPECT_GT(drawn.top(), 0);
    }
    // The painter must be done with the image before it is saved.
    canvas.end();
    // The checks don't depend on the saved picture; without the variable nothing is written.
    if (const char* out = std::getenv("ONDREL_SHOTS")) shot.save(QString::fromLocal8Bit(out) + "/ondrel_postures.png");
}

}  // namespace
}  // namespace ondrel::app
