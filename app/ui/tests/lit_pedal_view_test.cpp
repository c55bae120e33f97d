// The lit pedal in a window (offscreen, software scene graph, drawn lighting): pixels at its
// parts, the footswitch and the lamp, pointer drags and keys on a knob, labels as plain text, and
// which painters repaint when one knob turns.
#include "app/ui/tests/lit_view_fixture.hpp"

#include <QSGRendererInterface>

namespace ondrel::app::testing {
namespace {

QPoint pointAt(double x, double y) {
    return QPoint(qRound(pedalAt.x() + x), qRound(pedalAt.y() + y));
}

TEST_F(LitViewTest, ADrawnPedalShowsItsPartsWhereTheLayoutPutsThem) {
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    greet({pedalJson({.finish = {{"color", "#3F7CAC"}}})});
    ASSERT_NE(showPedal(), nullptr);
    ASSERT_NE(pedalModel(), nullptr);
    EXPECT_EQ(pedalModel()->layout().controls.size(), 3u);
    const QImage shot = grab();
    saveShot(shot, "lit_pedal_drawn.png");

    // The enclosure in its blue paint; knob bodies dark at their centres.
    const QRgb face = shot.pixel(pointAt(20, 120));
    EXPECT_GT(qBlue(face), qRed(face) + 40);
    for (int i = 1; i <= 3; ++i) {
        const QRgb knob = shot.pixel(pointAt(172.0 / 4 * i, 47));
        EXPECT_LT(qGray(knob), 60) << "knob " << i;
    }
    // The lamp lit red at (W/2 − 7, F) and the chrome footswitch.
    const QRgb lamp = shot.pixel(pointAt(87, 188));
    EXPECT_GT(qRed(lamp), 160);
    EXPECT_GT(qRed(lamp), qGreen(lamp) + 50);
    EXPECT_GT(qGray(shot.pixel(pointAt(86, 256 - 8 - 24))), 150);
    // Around the pedal the window's black shows, but for the cast shadow.
    EXPECT_EQ(qGray(shot.pixel(pointAt(-40, 120))), 0);
}

TEST_F(LitViewTest, TheFootswitchOfABypassedPedalTurnsItOnAndItsLampIsDark) {
    greet({pedalJson({.bypassed = true})});
    ASSERT_NE(showPedal(), nullptr);
    auto* lamp = qobject_cast<LitLamp*>(itemNamed(QStringLiteral("lit-lamp")));
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(lamp->on());
    const QImage shot = grab();
    EXPECT_LT(qRed(shot.pixel(pointAt(87, 188))), 120);

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, pointAt(86, 256 - 8 - 24));
    settle();
    ASSERT_FALSE(transport.sent.empty());
    const Json last = transport.last();
    EXPECT_EQ(last["type"], "set_bypass");
    EXPECT_EQ(last["block"], 1);
    EXPECT_EQ(last["bypassed"], false);
}

TEST_F(LitViewTest, ADragSendsOneRequestPerMoveAndShowsThePendingValue) {
    greet({pedalJson({})});
    ASSERT_NE(showPedal(), nullptr);
    const QPoint centre = pointAt(43, 47);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, centre);
    std::vector<std::size_t> counts;
    for (int step = 1; step <= 12; ++step) {
        QTest::mouseMove(window.get(), centre - QPoint(0, 8 * step));
        counts.push_back(setControls().size());
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre - QPoint(0, 96));
    const std::vector<Json> sent = setControls();
    ASSERT_GE(sent.size(), 9u);
    // Once the drag has started, every move sends exactly one request.
    for (std::size_t i = 4; i < counts.size(); ++i) EXPECT_EQ(counts[i], counts[i - 1] + 1) << "move " << i;
    for (const Json& request : sent) {
        EXPECT_EQ(request["block"], 1);
        EXPECT_EQ(request["control"], 0);
    }
    EXPECT_DOUBLE_EQ(sent.back()["value"].get<double>(), 1.0);
    // The knob shows the pending value at once.
    settle();
    auto* painter = painterOf<LitKnobPainter>(0);
    ASSERT_NE(painter, nullptr);
    EXPECT_DOUBLE_EQ(painter->value(), 1.0);
}

TEST_F(LitViewTest, ArrowKeysStepTheFocusedKnob) {
    greet({pedalJson({.values = {0.5, 0.5, 0.5}})});
    ASSERT_NE(showPedal(), nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, pointAt(86, 47));
    settle();
    QTest::keyClick(window.get(), Qt::Key_Up);
    const std::vector<Json> sent = setControls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["control"], 1);
    EXPECT_NEAR(sent[0]["value"].get<double>(), 0.55, 1e-9);
}

TEST_F(LitViewTest, TurningOneKnobRepaintsOnlyItsPainter) {
    greet({pedalJson({})});
    ASSERT_NE(showPedal(), nullptr);
    std::vector<int> before;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(painterOf<LitKnobPainter>(i), nullptr);
        before.push_back(painterOf<LitKnobPainter>(i)->paints());
        EXPECT_GT(before.back(), 0);
    }
    auto* enclosure = qobject_cast<LitEnclosurePainter*>(itemNamed(QStringLiteral("lit-enclosure-painter")));
    ASSERT_NE(enclosure, nullptr);
    const int enclosurePaints = enclosure->paints();
    pedalModel()->setControl(1, 0.9);
    settle();
    (void)grab();
    EXPECT_EQ(painterOf<LitKnobPainter>(0)->paints(), before[0]);
    EXPECT_GT(painterOf<LitKnobPainter>(1)->paints(), before[1]);
    EXPECT_EQ(painterOf<LitKnobPainter>(2)->paints(), before[2]);
    EXPECT_EQ(enclosure->paints(), enclosurePaints);
}

TEST_F(LitViewTest, NamesAndLabelsArePlainText) {
    greet({pedalJson({.name = "<b>Fuzz</b> <img src=\"x\">", .controls = {"<i>Gain</i>"}})});
    ASSERT_NE(showPedal(), nullptr);
    std::vector<QString> shown;
    for (QQuickItem* text : itemsNamed(QStringLiteral("silkscreen-text"))) {
        EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
        shown.push_back(text->property("text").toString());
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), QStringLiteral("<I>GAIN</I>")), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), QStringLiteral("<B>FUZZ</B> <IMG SRC=\"X\">")), shown.end());
}

TEST_F(LitViewTest, AnUnnamedBlockIsCalledByItsId) {
    greet({pedalJson({.id = 7, .name = ""})});
    ASSERT_NE(showPedal(7), nullptr);
    EXPECT_EQ(pedalModel()->layout().labels.back().text, QStringLiteral("Block 7"));
    EXPECT_EQ(pedalModel()->paintColour().rgba(), 0xFFB8B8BCu);
}

}  // namespace
}  // namespace ondrel::app::testing
