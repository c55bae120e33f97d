// Gear, the looper and the rack in a window (offscreen, software scene graph, drawn lighting):
// amplifiers at their drawn sizes with their panel knobs where the layout puts them, the looper
// in place of a looper block of any form, the preview, the failed outline, and the rack's
// modules, opening, and a knob turned without scrolling.
#include "app/ui/gear/gear.hpp"
#include "app/ui/lit/lit_amp.hpp"
#include "app/ui/looper_view/looper_view.hpp"
#include "app/ui/rack_view/rack_view.hpp"
#include "app/ui/tests/lit_view_fixture.hpp"

#include <QJSValue>
#include <QQmlContext>
#include <QQuickItem>
#include <QWheelEvent>

namespace ondrel::app::testing {
namespace {

// Each test feeds blocks to the simulated rig with greet(), shows a small QML scene through a
// helper here, then looks items up by object name and checks their geometry, their pixels or the
// messages they cause to be sent. The rig reaches QML as the context property testRig, which the
// helpers set before the scene is created because the scene's controller binding reads it. Input
// goes to the window as real mouse and wheel events at window coordinates, and settle() runs
// before the results are read. Outgoing traffic is read from the shared transport, so tests that
// compare counts note the count after showing the scene and before acting.
class GearViewTest : public LitViewTest {
  protected:
    // Places the gear at 60, 60, which is why the expected coordinates in these tests start from
    // 60. The default window has room for the widest gear drawn here, a combo of 570 that ends at
    // 630 of 700. The arguments fill %1 to %4 in order, and preview goes in as the QML words true
    // or false.
    QQuickItem* showGear(std::int64_t block, bool preview = false, QSize window_ = {700, 760}) {
        window->resize(window_);
        engine->rootContext()->setContextProperty(QStringLiteral("testRig"), rig.get());
        return show(QStringLiteral(R"(
            Item {
                width: %1; height: %2
                Gear {
                    objectName: "gear"
                    x: 60; y: 60
                    controller: testRig
                    block: %3
                    preview: %4
                }
            })")
                        .arg(window_.width())
                        .arg(window_.height())
                        .arg(block)
                        .arg(preview ? "true" : "false")
                        .toUtf8());
    }

    // The rack fills the whole window, so height sets how much of it shows at once. The width
    // stays at 420 in both the window and the QML item, and the two must be changed together.
    QQuickItem* showRack(int height = 600) {
        window->resize(420, height);
        engine->rootContext()->setContextProperty(QStringLiteral("testRig"), rig.get());
        return show(QStringLiteral(R"(
            Item {
                width: 420; height: %1
                RackView {
                    objectName: "rackView"
                    anchors.fill: parent
                    controller: testRig
                }
            })")
                        .arg(height)
                        .toUtf8());
    }

    // Rounded to whole pixels, since the mouse functions of QTest take a QPoint; a centre at a
    // half pixel moves by up to half a pixel.
    QPoint centreOf(QQuickItem* item) const {
        return rectOf(item).center().toPoint();
    }
};

// An amplifier with four controls, so its knobs are amp-control-0 to amp-control-3. The default
// finish is the orange that the head test looks for in the tolex.
Json ampJson(std::int64_t id, const char* form, Json finish = {{"color", "#D9661F"}}) {
    return pedalJson({.id = id, .name = "Plexi", .form = form, .controls = {"Gain", "Bass", "Middle", "Treble"},
                      .finish = std::move(finish)});
}

TEST_F(GearViewTest, AHeadDrawnWithItsPanelKnobsWhereTheLayoutPutsThem) {
    greet({ampJson(1, "head")});
    ASSERT_NE(showGear(1), nullptr);
    QQuickItem* gear = itemNamed(QStringLiteral("gear"));
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->size(), QSizeF(440, 178));
    const QImage shot = grab();
    saveShot(shot, "gear_head.png");
    // The panel of the head: 11 in, 78 high at the bottom; four knobs of radius 16 in slots of 89.
    const QPointF panel = QPointF(60 + 11, 60 + 178 - 11 - 78);
    // The panel starts at 71, 149, so the knob centres fall at x = 167.5, 256.5, 345.5 and 434.5,
    // all at y = 182. The comparison is exact: a change of slot width or margin in the layout has
    // to be made here too.
    for (int i = 0; i < 4; ++i) {
        QQuickItem* knob = itemNamed(QStringLiteral("amp-control-%1").arg(i));
        ASSERT_NE(knob, nullptr);
        const QPointF centre = panel + QPointF(52 + 89 * (i + 0.5), 78.0 / 2 - 6);
        EXPECT_EQ(rectOf(knob).center(), centre) << i;
        EXPECT_EQ(knob->width(), 32);
        // The knob's dark skirt against the cream panel.
        EXPECT_LT(qGray(shot.pixel((centre + QPointF(0, 13)).toPoint())), 120) << i;
    }
    // A point 72 down a panel 78 high lies below the knobs, which end at 39 − 6 + 16 = 49, so it
    // samples the panel and not a skirt.
    EXPECT_GT(qGray(shot.pixel((panel + QPointF(200, 72)).toPoint())), 200);
    // The tolex above the panel, orange.
    const QRgb tolex = shot.pixel(60 + 300, 60 + 40);
    // The finish #D9661F has red 217 and blue 31, a difference of 186. Asking for only 100 leaves
    // room for the drawn lighting to shift the shade.
    EXPECT_GT(qRed(tolex), qBlue(tolex) + 100);
    // The lamp is lit (the amp is on).
    auto* lamp = qobject_cast<LitLamp*>(itemNamed(QStringLiteral("amp-lamp")));
    ASSERT_NE(lamp, nullptr);
    EXPECT_TRUE(lamp->on());
}

// The form alone decides the size, the grille and whether a panel shows: both blocks come from
// ampJson with the same controls and finish.
TEST_F(GearViewTest, AComboAndACabinetShowTheirGrillesAndSpeakers) {
    greet({ampJson(1, "combo_2x12"), ampJson(2, "cabinet_4x12")});
    ASSERT_NE(showGear(1), nullptr);
    EXPECT_EQ(itemNamed(QStringLiteral("gear"))->size(), QSizeF(570, 392));
    QImage shot = grab();
    saveShot(shot, "gear_combo_2x12.png");
    // Combo panel knobs: slots (548 − 62 − 34) / 4 = 113 wide.
    QQuickItem* first = itemNamed(QStringLiteral("amp-control-0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rectOf(first).center(), QPointF(60 + 11 + 52 + 56.5, 60 + 11 + 33));
    // The grille: two speakers, darker at their centres than the cloth between them.
    const double grilleTop = 60 + 98;
    // With the grille from y = 158 and 283 high, the speaker sample is at 208, 320 and the cloth
    // sample at 345, 429. A quarter of the inner width of 548 is the middle of the left speaker,
    // and half of it is the gap between the two.
    const double grilleHeight = 392 - 22 - 87;
    const QRgb speaker = shot.pixel(qRound(60 + 11 + 548 / 4.0), qRound(grilleTop + grilleHeight / 2 + 20));
    const QRgb between = shot.pixel(qRound(60 + 11 + 548 / 2.0), qRound(grilleTop + grilleHeight - 12));
    EXPECT_LT(qGray(speaker), qGray(between));

    // Both blocks are in the rig from the one greet(), so the second scene only needs another
    // block id.
    ASSERT_NE(showGear(2), nullptr);
    EXPECT_EQ(itemNamed(QStringLiteral("gear"))->size(), QSizeF(450, 440));
    shot = grab();
    saveShot(shot, "gear_cabinet_4x12.png");
    const std::vector<QQuickItem*> grilles = itemsNamed(QStringLiteral("amp-grille-painter"));
    // One painter draws all the speakers, so the count is one item and the number four is its
    // property. The count would also fail if the combo's grille were still found after the second
    // showGear().
    ASSERT_EQ(grilles.size(), 1u);
    EXPECT_EQ(grilles[0]->property("speakers").toInt(), 4);
    // The panel item must exist even for a cabinet, since the result of the lookup is used
    // directly; it is hidden, not left out.
    EXPECT_EQ(itemNamed(QStringLiteral("amp-panel"))->isVisible(), false);
}

// The format "looper" wins over the form "pedal": the gear takes the looper's size and view, and
// the pedal's footswitch is not created. The block menu belongs to the gear and stays.
TEST_F(GearViewTest, ALooperOfAPedalFormIsTheLooper) {
    greet({pedalJson({.id = 4, .name = "", .form = "pedal", .format = "looper", .controls = {"Level 1", "Feedback 1"}})});
    ASSERT_NE(showGear(4), nullptr);
    EXPECT_EQ(itemNamed(QStringLiteral("gear"))->size(), QSizeF(560, 256));
    EXPECT_NE(itemNamed(QStringLiteral("looper-view")), nullptr);
    EXPECT_EQ(itemNamed(QStringLiteral("lit-footswitch")), nullptr);
    EXPECT_NE(itemNamed(QStringLiteral("block-menu")), nullptr);
}

// A looper's level bar on a board that scrolls sideways, in the drag source that moves the block:
// a drag along the bar sets the level as far as it goes, and the wheel moves it as it moves a knob.
TEST_F(GearViewTest, ALoopersLevelBarIsDraggedAndWheeledOnABoardThatScrolls) {
    greet({pedalJson({.id = 4, .name = "", .form = "pedal", .format = "looper", .controls = {"Level 1", "Feedback 1"}})});
    // The scene is written out here because showGear() has neither a Flickable nor a Movable. The
    // content is twice as wide as the view, so a sideways drag could be taken by the scrolling or
    // by the block's own move as well as by the bar.
    window->resize(700, 400);
    engine->rootContext()->setContextProperty(QStringLiteral("testRig"), rig.get());
    ASSERT_NE(show(R"(
        Flickable {
            width: 700; height: 400
            contentWidth: 1400
            flickableDirection: Flickable.HorizontalFlick
            Movable {
                x: 60; y: 60; width: 560; height: 256
                controller: testRig
                blockId: 4
                Gear { objectName: "gear"; controller: testRig; block: 4 }
            }
        })"),
              nullptr);
    QQuickItem* level = itemNamed(QStringLiteral("loop-level-0"));
    ASSERT_NE(level, nullptr);
    const QRectF bar = rectOf(level);
    const int y = qRound(bar.center().y());
    const int from = qRound(bar.left() + 0.2 * bar.width());
    // Counted after the scene is up, so that only what the drag itself sends is measured.
    const std::size_t before = setControls().size();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(from, y));
    // Eight steps of 0.075 cover 0.6 of the bar, from 0.2 to 0.8 of its width. Small steps with a
    // wait between them give a parent item the chance to take over the drag, which a single jump
    // to the end might not show.
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(window.get(), QPoint(from + qRound(step * 0.075 * bar.width()), y));
        QTest::qWait(10);
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(from + qRound(0.6 * bar.width()), y));
    settle();
    const std::vector<Json> dragged = setControls();
    // More than one new message is required, so a value set by the press alone does not pass as a
    // drag.
    ASSERT_GT(dragged.size(), before + 1) << "the drag moved nothing";
    EXPECT_EQ(dragged.back()["control"], 0);
    // Start 0.2 plus travel 0.6 gives 0.8. A drag cut short by the board would leave a smaller
    // last value; the tolerance covers rounding to whole pixels.
    EXPECT_NEAR(dragged.back()["value"].get<double>(), 0.8, 0.03);

    const QPoint at = bar.center().toPoint();
    // An angle delta of 120 is one notch of an ordinary wheel, as Qt counts in eighths of a degree
    // and a notch is 15 degrees. One notch must send exactly one control change.
    QWheelEvent up(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &up);
    settle();
    const std::vector<Json> wheeled = setControls();
    ASSERT_EQ(wheeled.size(), dragged.size() + 1) << "the wheel moved nothing";
    EXPECT_EQ(wheeled.back()["control"], 0);
}

// The preview keeps an empty space where the menu would stand. Its footswitch and knobs are still
// drawn, so the test can click and drag them, and the count covers messages of every type, bypass
// as well as control changes.
TEST_F(GearViewTest, APreviewHasNoMenuAndTakesNoInput) {
    greet({pedalJson({.id = 1})});
    ASSERT_NE(showGear(1, true), nullptr);
    EXPECT_EQ(itemNamed(QStringLiteral("block-menu")), nullptr);
    EXPECT_NE(itemNamed(QStringLiteral("block-menu-space")), nullptr);
    const std::size_t before = transport.sent.size();
    QQuickItem* footswitch = itemNamed(QStringLiteral("lit-footswitch"));
    ASSERT_NE(footswitch, nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(footswitch));
    QQuickItem* knob = itemNamed(QStringLiteral("lit-control-0"));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, centreOf(knob));
    QTest::mouseMove(window.get(), centreOf(knob) - QPoint(0, 40));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centreOf(knob) - QPoint(0, 40));
    settle();
    EXPECT_EQ(transport.sent.size(), before);
}

TEST_F(GearViewTest, AFailedBlockIsOutlinedAndTheMenuOpens) {
    Json broken = ampJson(1, "head");
    // The failure comes from the error text in the block's build result; the rack test marks its
    // failed block in the same way.
    broken["build"] = {{"latency", 0}, {"error", "bad netlist"}};
    greet({broken});
    ASSERT_NE(showGear(1), nullptr);
    QQuickItem* outline = itemNamed(QStringLiteral("gear-failed"));
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isVisible());
    // The outline covers the full drawn size of the head, the same 440 × 178 as for one that
    // built.
    EXPECT_EQ(outline->size(), QSizeF(440, 178));
    EXPECT_TRUE(itemNamed(QStringLiteral("gear-error"))->isVisible());
    // The menu stands 12 from the right and 12 from the top.
    QQuickItem* menu = itemNamed(QStringLiteral("block-menu"));
    ASSERT_NE(menu, nullptr);
    // That is x = 458 and y = 72 in the window, for a button of 30 × 26.
    EXPECT_EQ(rectOf(menu), QRectF(60 + 440 - 12 - 30, 60 + 12, 30, 26));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(menu));
    settle();
    EXPECT_TRUE(menu->property("menu").value<QObject*>()->property("opened").toBool());
}

TEST_F(GearViewTest, TheLooperFollowsItsMeters) {
    greet({pedalJson({.id = 4, .name = "", .form = "pedal", .format = "looper",
                      .controls = {"Level 1", "Feedback 1", "Level 2", "Feedback 2"}, .bypassed = true})});
    ASSERT_NE(showGear(4), nullptr);
    // Delivered as a line of JSON text, the way a message from the engine arrives. Only tracks 0
    // and 1 are reported; track 2 is left out on purpose and must read as empty.
    transport.deliver(Json({{"type", "meters"}, {"input_peak", 0}, {"output_peak", 0}, {"load", 0},
                            {"loops", {{{"block", 4}, {"track", 0}, {"state", "recording"}, {"seconds", 9.5}, {"position", 0}},
                                       {{"block", 4}, {"track", 1}, {"state", "playing"}, {"seconds", 4}, {"position", 1}}}}})
                           .dump());
    settle();
    saveShot(grab(), "looper_view.png");
    auto* ring = qobject_cast<LooperRing*>(itemNamed(QStringLiteral("loop-ring-0")));
    ASSERT_NE(ring, nullptr);
    // Track 0 reports position 0, so the ring of a recording track cannot come from the position.
    // The expected 3/16 equals (9.5 − 8) / 8, the part of a second turn when one turn is 8
    // seconds.
    EXPECT_DOUBLE_EQ(ring->progress(), 3.0 / 16);
    EXPECT_EQ(itemNamed(QStringLiteral("loop-status-0"))->property("text").toString(), "RECORDING\n9.5 s");
    EXPECT_EQ(itemNamed(QStringLiteral("loop-status-2"))->property("text").toString(), "EMPTY");
    EXPECT_EQ(qobject_cast<LooperRing*>(itemNamed(QStringLiteral("loop-ring-2")))->sweep(), 0);
    // The half opacity comes from the block being bypassed, not from the state of its tracks.
    EXPECT_DOUBLE_EQ(itemNamed(QStringLiteral("looper-view"))->opacity(), 0.5);
    // Bypassed, it still acts: the big button records, the first small button of a playing track stops.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(itemNamed(QStringLiteral("loop-0"))));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(itemNamed(QStringLiteral("loop-first-1"))));
    // An empty track's small buttons do nothing.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(itemNamed(QStringLiteral("loop-clear-2"))));
    settle();
    // Each loop message becomes its action and track number, such as "record0", and other message
    // types are skipped. Comparing the whole list checks the order and also proves that the click
    // on track 2 sent nothing.
    std::vector<std::string> actions;
    for (const std::string& line : transport.sent) {
        const Json json = Json::parse(line);
        if (json["type"] == "loop") actions.push_back(json["action"].get<std::string>() + std::to_string(json["track"].get<int>()));
    }
    // Track 0 is already recording, and its big button still sends "record".
    EXPECT_EQ(actions, (std::vector<std::string>{"record0", "stop1"}));
}

TEST_F(GearViewTest, AnEmptyRackAndAFullOne) {
    greet({});
    ASSERT_NE(showRack(), nullptr);
    EXPECT_NE(itemNamed(QStringLiteral("rack-input")), nullptr);
    EXPECT_NE(itemNamed(QStringLiteral("rack-output")), nullptr);
    QQuickItem* add = itemNamed(QStringLiteral("rack-add"));
    ASSERT_NE(add, nullptr);
    // No block is in the rig, yet the button reads as full: what it shows here depends on whether
    // the view has been given an add function, not on a count of blocks.
    EXPECT_TRUE(add->property("text").toString().endsWith("RIG FULL"));
    EXPECT_FALSE(add->isEnabled());
    QQuickItem* rackView = itemNamed(QStringLiteral("rackView"));
    // An empty JavaScript function is enough to enable the button, since the test never presses
    // it.
    rackView->setProperty("add", QVariant::fromValue(engine->evaluate(QStringLiteral("(function () {})"))));
    settle();
    EXPECT_TRUE(add->property("text").toString().endsWith("ADD BLOCK"));
    EXPECT_TRUE(add->isEnabled());
}

TEST_F(GearViewTest, ARackOfThreeModulesOpensOneAtATimeAndAKnobDoesNotScroll) {
    Json failed = pedalJson({.id = 2, .name = "Fuzz", .controls = {"Fuzz"}});
    failed["build"] = {{"latency", 0}, {"error", "bad netlist"}};
    // Three cases side by side: block 1 works, block 2 failed to build, and block 7 is bypassed
    // and has no name. The ids are not consecutive, so a mix-up of id and position would show.
    greet({pedalJson({.id = 1, .name = "Drive", .finish = {{"color", "#3F7CAC"}}}), failed,
           pedalJson({.id = 7, .name = "", .form = "head", .bypassed = true})});
    ASSERT_NE(showRack(360), nullptr);
    const QImage shot = grab();
    saveShot(shot, "rack_three.png");
    auto* rackView = qobject_cast<QQuickItem*>(itemNamed(QStringLiteral("rackView")));
    auto* model = rackView->property("model").value<RackModel*>();
    ASSERT_NE(model, nullptr);
    for (std::int64_t id : {1, 2, 7}) EXPECT_NE(itemNamed(QStringLiteral("rack-strip-%1").arg(id)), nullptr) << id;
    // Looks the module up by block id at each call and uses the result unchecked, so it may be
    // called only for modules on show.
    const auto moduleOf = [&](int id) {
        return itemNamed(QStringLiteral("rack-module-%1").arg(id))->property("model").value<RackModuleModel*>();
    };
    // A block without a name is shown under its id.
    EXPECT_EQ(moduleOf(7)->name(), "BLOCK 7");
    EXPECT_FALSE(moduleOf(7)->lit());
    EXPECT_FALSE(moduleOf(2)->lit());
    EXPECT_TRUE(moduleOf(1)->lit());
    // The failed module's rail has the danger border.
    std::vector<QQuickItem*> rails = itemsNamed(QStringLiteral("rack-rail"));
    int failedRails = 0;
    // Each comparison adds 0 or 1, so this counts the rails with a border 2 wide. The border is a
    // grouped property, which is read as an object of its own.
    for (QQuickItem* rail : rails) failedRails += rail->property("border").value<QObject*>()->property("width").toInt() == 2;
    EXPECT_EQ(failedRails, 1);

    // The power button of a bypassed block switches it on.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(itemNamed(QStringLiteral("rack-power-7"))));
    settle();
    // Read straight after the click has settled, because any later message would replace it as the
    // last one.
    const Json last = transport.last();
    EXPECT_EQ(last["type"], "set_bypass");
    EXPECT_EQ(last["block"], 7);
    EXPECT_EQ(last["bypassed"], false);

    // Tapping a head opens its module; another head moves the opening; the same head closes it.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(itemNamed(QStringLiteral("rack-strip-2"))) - QPoint(60, 0));
    settle();
    EXPECT_EQ(model->openBlock(), 2);
    EXPECT_NE(itemNamed(QStringLiteral("rack-failure")), nullptr);
    // The text joins the block's name and its build error with a colon.
    EXPECT_EQ(itemNamed(QStringLiteral("rack-failure"))->property("text").toString(), "Fuzz: bad netlist");
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(itemNamed(QStringLiteral("rack-strip-1"))) - QPoint(60, 0));
    settle();
    // Opening block 1 closes block 2 in the same step, as the model holds a single open block.
    EXPECT_EQ(model->openBlock(), 1);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(itemNamed(QStringLiteral("rack-strip-1"))) - QPoint(60, 0));
    settle();
    // −1 stands for no open module.
    EXPECT_EQ(model->openBlock(), -1);
    // Opened again because the knob dragged below belongs to the open module.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(itemNamed(QStringLiteral("rack-strip-1"))) - QPoint(60, 0));
    settle();
    ASSERT_EQ(model->openBlock(), 1);

    // A knob dragged upwards turns and the rack stays where it was.
    QQuickItem* knob = itemNamed(QStringLiteral("rack-control-0"));
    ASSERT_NE(knob, nullptr);
    const double contentY = rackView->property("contentY").toDouble();
    // The press point is measured from the control's top left corner, not from its centre, so a
    // change to the control's layout may need new offsets here.
    const QPoint at = rectOf(knob).topLeft().toPoint() + QPoint(33, 24);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, at);
    // Six moves of 10 up make 60, the point where the button is released. An upward drag is also
    // what would scroll the rack, so this is the gesture in which the two could conflict.
    for (int step = 1; step <= 6; ++step) {
        QTest::mouseMove(window.get(), at - QPoint(0, 10 * step));
        QTest::qWait(10);
    }
    // Checked while the button is still down: the model is held only between press and release.
    EXPECT_TRUE(model->held());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at - QPoint(0, 60));
    settle();
    EXPECT_FALSE(model->held());
    EXPECT_DOUBLE_EQ(rackView->property("contentY").toDouble(), contentY);
    EXPECT_FALSE(setControls().empty());
    // The rack must accept scrolling again once the knob is let go.
    EXPECT_TRUE(rackView->property("interactive").toBool());

}

}  // namespace
}  // namespace ondrel::app::testing
