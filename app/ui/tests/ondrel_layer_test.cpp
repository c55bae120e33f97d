// The mascot's layer: geometry into floor and perches, the drawing boxes in an offscreen
// window, the pointer rules, and a long seeded soak on virtual time.
#include "app/ui/ondrel/ondrel_layer.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace ondrel::app {
namespace {

using testing::ViewTest;

// Pixels of an image that differ from the background, inside a rectangle (clipped to the image).
int litPixels(const QImage& image, QRect area, QRgb background = 0xFF000000) {
    area = area.intersected(image.rect());
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) ++lit;
    return lit;
}

TEST(OndrelLayerGeometry, GearIntoPerchesAndTheTakenFloor) {
    testing::ensureQtApp();
    OndrelLayer layer;
    layer.setFloor(400);
    layer.setEdge(20);
    layer.setOccupied({QPointF(200, 420)});
    layer.setGear({QRectF(100, 300, 8, 100),   // 8 wide: no perch
                   QRectF(120, 396, 40, 8),    // topped 4 − 3 = 1 above the floor
                   QRectF(170, 393, 40, 14),   // 7 − 3 = 4: still no perch
                   QRectF(220, 392, 40, 16),   // 8 − 3 = 5
                   QRectF(300, 350, 60, 4)});  // a thin top: half its height comes off
    EXPECT_EQ(layer.perches(), (std::vector<Perch>{{220, 260, 5}, {300, 360, 48}}));
    EXPECT_EQ(layer.mascotSize(), 120);
    EXPECT_EQ(layer.takenFloor(), (std::vector<Stretch>{{-120, 20}, {200, 420}}));
    layer.setFloor(200);
    EXPECT_EQ(layer.mascotSize(), 90);
    layer.setFloor(800);
    EXPECT_EQ(layer.mascotSize(), 170);
    EXPECT_FALSE(ondrelComes());  // the tests run in the toolkit's test mode
}

TEST(OndrelLayerGeometry, NoPerchPutsTheMascotOnTheTopBar) {
    testing::ensureQtApp();
    OndrelLayer layer;
    layer.setFloor(400);  // a mascot of 120: its box is 144 high
    layer.setCeiling(60);
    // The mascot stands 3 into a top; its box reaches 144 above that.
    layer.setGear({QRectF(100, 250, 60, 150),    // box top 250 + 3 − 144 = 109: under the bar
                   QRectF(200, 201, 60, 199),    // 60: just under
                   QRectF(300, 200, 60, 200)});  // 59: no perch
    EXPECT_EQ(layer.perches(), (std::vector<Perch>{{100, 160, 147}, {200, 260, 196}}));
    layer.setCeiling(0);
    EXPECT_EQ(layer.perches().size(), 3U);
}

TEST(OndrelLayerGeometry, ALayerWithoutWidthNeverStepsTheMascot) {
    testing::ensureQtApp();
    OndrelLayer layer;
    layer.setFloor(400);
    layer.setLevel(0.5);
    for (int i = 0; i <= 300; ++i) layer.tick(i / 30.0);
    EXPECT_EQ(layer.ondrel().timer(), 20);
    EXPECT_EQ(layer.ondrel().activity, Activity::sleeping);
    layer.setSize({800, 500});
    layer.tick(10.05);
    EXPECT_EQ(layer.ondrel().activity, Activity::lying);  // the loud level now reaches it
}

class OndrelLayerView : public ViewTest {
  protected:
    OndrelLayer* showLayer() {
        QQuickItem* item = show(
            "Item { width: 640; height: 480\n"
            "  MouseArea { objectName: 'page'; anchors.fill: parent; property int presses: 0;"
            " onPressed: presses += 1 }\n"
            "  MouseArea { objectName: 'switch'; visible: false; property int presses: 0; onPressed: presses += 1 }\n"
            "  Item { objectName: 'tapper'; visible: false; property int taps: 0; TapHandler { onTapped: parent.taps += 1 } }\n"
            "  Item { objectName: 'tip'; visible: false; property alias hovered: tipHover.hovered;"
            " HoverHandler { id: tipHover } }\n"
            "  OndrelLayer { objectName: 'layer'; anchors.fill: parent; floor: 410; edge: 12; pixel: 4;"
            " ticking: false }\n"
            "}");
        if (item == nullptr) return nullptr;
        auto* layer = find<OndrelLayer>("layer");
        if (layer != nullptr) layer->useSeed(17);
        return layer;
    }

    void advance(OndrelLayer& layer, double seconds) {
        const double end = time + seconds;
        while (time < end - 1e-9) {
            time += 1.0 / 30;
            layer.tick(time);
        }
        settle();
    }

    int pagePresses() { return find<QObject>("page")->property("presses").toInt(); }

    // Where the mascot's box must be: (x − 80 s, floor − rise − 120 s), snapped to the pixel.
    static QPointF expectedBox(OndrelLayer& layer, double rise) {
        const double s = layer.mascotSize() / 100;
        const auto snap = [&](double v) { return std::round(v / layer.pixel()) * layer.pixel(); };
        return {snap(layer.ondrel().x - 80 * s), snap(layer.floor() - rise - 120 * s)};
    }

    double time = 0;
};

// A control of the page under the resting mascot keeps its presses and its hover: a footswitch
// under its paws still switches, a tooltip still shows; the mascot's own body elsewhere is its own.
TEST_F(OndrelLayerView, AControlUnderTheRestingMascotKeepsItsPressesAndHover) {
    OndrelLayer* layer = showLayer();
    ASSERT_NE(layer, nullptr);
    advance(*layer, 1.5);
    Ondrel& mascot = layer->ondrel();
    ASSERT_TRUE(mascot.resting());
    const QPointF centre(mascot.x, layer->floor() - mascot.rise() - 0.2 * layer->mascotSize());
    ASSERT_TRUE(layer->mascotBox()->contains(layer->mascotBox()->mapFromItem(layer, centre)));
    struct Control {
        const char* name;
        const char* count;
    };
    for (const Control& control : {Control{"switch", "presses"}, Control{"tapper", "taps"}}) {
        auto* item = find<QQuickItem>(control.name);
        item->setPosition(centre - QPointF(15, 15));
        item->setSize({30, 30});
        item->setVisible(true);
        settle();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        EXPECT_EQ(item->property(control.count).toInt(), 1) << control.name;
        EXPECT_EQ(mascot.activity, Activity::sleeping) << control.name;
        item->setVisible(false);
        settle();
    }
    auto* tip = find<QQuickItem>("tip");
    tip->setPosition(centre - QPointF(15, 15));
    tip->setSize({30, 30});
    tip->setVisible(true);
    settle();
    QTest::mouseMove(window.get(), centre.toPoint());
    settle();
    EXPECT_TRUE(tip->property("hovered").toBool());
    EXPECT_FALSE(layer->mascotBox()->contains(layer->mascotBox()->mapFromItem(layer, centre)));
    tip->setVisible(false);
    settle();
    // With nothing under it the body takes the tap again.
    const int pressed = pagePresses();
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_EQ(mascot.activity, Activity::lying);
    EXPECT_EQ(pagePresses(), pressed);
}

// A page kept loaded but not shown must cost nothing: the ticker runs only while the layer is on
// screen and ticking, and a return does not replay the time away in one step.
TEST_F(OndrelLayerView, TheTickerRunsOnlyWhileTheLayerIsOnScreen) {
    QQuickItem* page = show(
        "Item { width: 640; height: 480\n"
        "  Item { objectName: 'section'; anchors.fill: parent\n"
        "    OndrelLayer { objectName: 'layer'; anchors.fill: parent; floor: 410; edge: 12 } }\n"
        "}");
    ASSERT_NE(page, nullptr);
    auto* layer = find<OndrelLayer>("layer");
    auto* section = find<QQuickItem>("section");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->tickerRunning());
    section->setVisible(false);
    EXPECT_FALSE(layer->tickerRunning());
    section->setVisible(true);
    EXPECT_TRUE(layer->tickerRunning());
    layer->setTicking(false);
    EXPECT_FALSE(layer->tickerRunning());
    layer->setTicking(true);
    EXPECT_TRUE(layer->tickerRunning());
    layer->setParentItem(nullptr);  // out of the window
    EXPECT_FALSE(layer->tickerRunning());
}

TEST_F(OndrelLayerView, TheMascotBoxStandsOnTheFloorSnappedToTheScenePixel) {
    OndrelLayer* layer = showLayer();
    ASSERT_NE(layer, nullptr);
    advance(*layer, 1);
    const double s = layer->mascotSize() / 100;
    EXPECT_NEAR(s, 1.23, 1e-12);
    OndrelBox* box = layer->mascotBox();
    EXPECT_EQ(box->position(), expectedBox(*layer, 0));
    EXPECT_EQ(box->position(), QPointF(-20, 264));  // 80 − 98.4 and 410 − 147.6 on a grid of 4
    EXPECT_EQ(box->size(), QSizeF(160 * s, 120 * s));
    EXPECT_FALSE(layer->shadowBox()->isVisible());
    const QImage shot = grab();
    const QRect drawn = QRectF(box->position(), box->size()).toAlignedRect();
    EXPECT_GT(litPixels(shot, drawn), 400);
    EXPECT_EQ(litPixels(shot, QRect(drawn.right() + 2, 0, 640, 480)), 0);
    EXPECT_EQ(litPixels(shot, QRect(0, 0, 640, drawn.top() - 1)), 0);
}

TEST_F(OndrelLayerView, WhileCarriedItsShadowStaysOnTheFloor) {
    OndrelLayer* layer = showLayer();
    ASSERT_NE(layer, nullptr);
    advance(*layer, 1.5);
    Ondrel& mascot = layer->ondrel();
    const QPointF foot(mascot.x, layer->floor() - mascot.rise());
    ASSERT_TRUE(layer->pressStart(foot + QPointF(0, -30)));
    EXPECT_TRUE(layer->holding());
    layer->pressMove(QPointF(320, 200));
    advance(*layer, 1);
    EXPECT_TRUE(mascot.carried());
    EXPECT_TRUE(layer->acceptsPointer());  // held
    EXPECT_NEAR(mascot.x, 320, 0.01);
    const double s = layer->mascotSize() / 100;
    OndrelBox* shadow = layer->shadowBox();
    ASSERT_TRUE(shadow->isVisible());
    const double snappedLeft = std::round((mascot.x - 80 * s) / 4) * 4;
    EXPECT_EQ(shadow->position(), QPointF(snappedLeft, std::round((410 - 120 * s) / 4) * 4));
    EXPECT_EQ(layer->mascotBox()->position(), expectedBox(*layer, mascot.rise()));
    EXPECT_LT(layer->mascotBox()->y(), shadow->y() - 100);
    EXPECT_GT(shadow->pose().air, 0);
    EXPECT_LE(shadow->pose().air, 7);
    window->setColor(Qt::white);  // a shadow shows on a light floor
    settle();
    const QImage shot = grab();
    EXPECT_GT(litPixels(shot, QRectF(shadow->position(), shadow->size()).toAlignedRect().adjusted(0, 100, 0, 0),
                        0xFFFFFFFF),
              50);

    layer->pressEnd();
    EXPECT_FALSE(layer->holding());
    EXPECT_EQ(mascot.activity, Activity::standing);
    advance(*layer, 2);
    EXPECT_FALSE(mascot.carried());
    EXPECT_FALSE(layer->shadowBox()->isVisible());
    EXPECT_EQ(mascot.rise(), 0);
}

// On the software scene graph at whole pixels a box lays its picture out in tiles of scene pixels
// and shows only those with something drawn: the window shows exactly the pixels that one picture
// of the whole box shows, through the mascot's idle life, a walk, and carried with its shadow.
TEST_F(OndrelLayerView, TheTiledBoxesShowThePixelsOfTheWholeBoxes) {
    OndrelLayer* layer = showLayer();
    ASSERT_NE(layer, nullptr);
    const auto same = [&](const char* when) {
        std::vector<OndrelBox*> boxes{layer->mascotBox()};
        if (layer->shadowBox()->isVisible()) boxes.push_back(layer->shadowBox());
        for (OndrelBox* box : boxes) EXPECT_TRUE(box->tiled()) << when;
        const QImage tiled = grab();
        for (OndrelBox* box : boxes) box->allowTiles(false);
        settle();
        for (OndrelBox* box : boxes) EXPECT_FALSE(box->tiled()) << when;
        const QImage whole = grab();
        EXPECT_GT(litPixels(whole, whole.rect()), 400) << when;
        EXPECT_TRUE(tiled == whole) << when << " at pixel " << layer->pixel();
        for (OndrelBox* box : boxes) box->allowTiles(true);
        settle();
    };
    for (const double pixel : {4.0, 3.0, 2.0}) {
        layer->setPixel(pixel);
        for (int i = 0; i < 4; ++i) {
            advance(*layer, 0.9);
            same("resting");
        }
        // Gear laid over its spot sends it walking off.
        layer->setOccupied({QPointF(0, 400)});
        for (int i = 0; i < 3; ++i) {
            advance(*layer, 0.3);
            same("walking");
        }
        layer->setOccupied({});
    }
    Ondrel& mascot = layer->ondrel();
    bool held = false;
    for (int i = 0; i < 80 && !held; ++i) {
        advance(*layer, 0.5);
        held = layer->acceptsPointer() && layer->pressStart(QPointF(mascot.x, layer->floor() - mascot.rise() - 30));
    }
    ASSERT_TRUE(held);
    layer->pressMove(QPointF(320, 200));
    advance(*layer, 1);
    ASSERT_TRUE(layer->shadowBox()->isVisible());
    same("carried");
    // The tiles with nothing drawn are left out.
    int shown = 0;
    for (const OndrelTile* tile : layer->mascotBox()->tiles()) shown += tile->isVisible() ? 1 : 0;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, layer->mascotBox()->tiles().size());
    layer->pressEnd();
}

TEST_F(OndrelLayerView, APressPassesThroughToThePageUnlessTheMascotRests) {
    OndrelLayer* layer = showLayer();
    ASSERT_NE(layer, nullptr);
    advance(*layer, 1.5);
    Ondrel& mascot = layer->ondrel();
    ASSERT_TRUE(mascot.resting());
    OndrelBox* box = layer->mascotBox();
    const auto centre = [&] {
        return QPointF(mascot.x, layer->floor() - mascot.rise() - 0.2 * layer->mascotSize()).toPoint();
    };
    ASSERT_TRUE(QRectF(box->position(), box->size()).contains(centre()));

    // The box's empty top corner is not the mascot's: a press there reaches the page, the sleeper
    // sleeps on.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      (box->position() + QPointF(box->width() - 3, 3)).toPoint());
    EXPECT_EQ(mascot.activity, Activity::sleeping);
    EXPECT_EQ(pagePresses(), 1);

    // A tap on the resting sleeper is the mascot's: it lies awake for 8 s.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre());
    EXPECT_EQ(pagePresses(), 1);
    EXPECT_EQ(mascot.activity, Activity::lying);
    EXPECT_EQ(mascot.timer(), 8);

    // Gear laid over its spot sends it walking off; presses on it then reach the page.
    layer->setOccupied({QPointF(0, 260)});
    advance(*layer, 0.2);
    ASSERT_EQ(mascot.activity, Activity::walking);
    EXPECT_FALSE(layer->acceptsPointer());
    const double touched = mascot.sinceTouch();
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre());
    EXPECT_EQ(pagePresses(), 2);
    EXPECT_EQ(mascot.activity, Activity::walking);
    EXPECT_EQ(mascot.sinceTouch(), touched);
}

TEST(OndrelLayerSoak, ThirtyVirtualMinutesKeepThePoseFiniteAndTheMascotInside) {
    testing::ensureQtApp();
    std::mt19937 rng(2024);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    OndrelLayer layer;
    const double width = 1100;
    layer.setSize({width, 700});
    layer.setEdge(12);
    layer.useSeed(99);
    double level = 0;
    layer.setLevelSource([&level] { return level; });

    const auto newGeometry = [&] {
        const double floor = uniform(300, 600);
        layer.setFloor(floor);
        QList<QRectF> gear;
        double left = uniform(150, 400);
        const int pedals = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int i = 0; i < pedals && left < width - 250; ++i) {
            const double w = uniform(30, 130);
            const double h = uniform(2, 120);
            gear.push_back(QRectF(left, floor - h, w, h));
            left += w + uniform(0, 70);
        }
        layer.setGear(gear);
        QList<QPointF> occupied;
        if (!gear.isEmpty()) occupied.push_back(QPointF(gear.front().left() - 9, gear.back().right() + 9));
        layer.setOccupied(occupied);
    };

    double t = 0, nextGeometry = 0, nextLevel = 0, nextGesture = 5, releaseAt = -1;
    int frames = 0;
    while (t < 30 * 60) {
        if (t >= nextGeometry) {
            newGeometry();
            nextGeometry = t + uniform(5, 40);
        }
        if (t >= nextLevel) {
            const double r = uniform(0, 1);
            level = r < 0.5 ? 0 : (r < 0.8 ? uniform(0.02, 0.2) : uniform(0.2, 1));
            nextLevel = t + uniform(0.5, 15);
        }
        Ondrel& mascot = layer.ondrel();
        if (releaseAt >= 0) {
            if (t >= releaseAt) {
                layer.pressEnd();
                releaseAt = -1;
            } else {
                layer.pressMove(QPointF(uniform(-50, width + 50), uniform(-50, 700)));
            }
        } else if (t >= nextGesture) {
            if (layer.acceptsPointer()) {
                const QPointF foot(mascot.x, layer.floor() - mascot.rise());
                if (uniform(0, 1) < 0.5) {
                    layer.tap();
                } else if (layer.pressStart(foot + QPointF(uniform(-20, 20), -uniform(0, 60)))) {
                    releaseAt = t + uniform(0.2, 3);
                }
            }
            nextGesture = t + uniform(1, 20);
        }

        t += uniform(1.0 / 144, 0.12);
        layer.tick(t);
        ++frames;

        const OndrelPose& p = mascot.pose();
        const std::vector<double> values{p.yaw, p.hip.x, p.hip.y, p.withers.x, p.withers.y, p.arch, p.bend, p.roll,
                                         p.breath, p.squash, p.neck, p.headPitch, p.headYaw, p.headTilt, p.jaw,
                                         p.tongue, p.lids, p.ears[0], p.ears[1], p.alert, p.gaze, p.asleep, p.wag,
                                         p.walking, p.air, mascot.x, mascot.rise()};
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE(std::isfinite(values[i])) << "value " << i << " at " << t << ", " << activityName(mascot.activity);
        for (const LegPose& leg : p.legs)
            ASSERT_TRUE(std::isfinite(leg.paw.x) && std::isfinite(leg.paw.y) && std::isfinite(leg.paw.z) &&
                        std::isfinite(leg.pastern) && std::isfinite(leg.toe))
                << "at " << t;
        for (std::size_t i = 0; i < 7; ++i)
            ASSERT_TRUE(std::isfinite(p.tail.lift[i]) && std::isfinite(p.tail.swing[i])) << "at " << t;
        ASSERT_GE(p.yaw, 0) << "at " << t;
        ASSERT_LE(p.yaw, std::numbers::pi) << "at " << t;
        ASSERT_GE(mascot.x, 0) << "at " << t;
        ASSERT_LE(mascot.x, width) << "at " << t;
    }
    EXPECT_GT(frames, 20000);
}

}  // namespace
}  // namespace ondrel::app
