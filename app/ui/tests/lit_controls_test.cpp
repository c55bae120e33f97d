// The lit controls' rules: readings, steps, drags, the wheel, taps and keys of the knob; the
// selector lever's pick by height; the toggle switch.
#include "app/ui/lit/lit_knob.hpp"
#include "app/ui/lit/lit_lever.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

// Takes the first argument of each recorded emission, in the order sent, so a test can compare a
// whole gesture at once.
std::vector<double> sent(const QSignalSpy& spy) {
    std::vector<double> values;
    for (const QList<QVariant>& args : spy) values.push_back(args.at(0).toDouble());
    return values;
}

// A length mismatch ends only this helper, before the loop could index past the shorter list; the
// calling test runs on.
void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "value " << i;
}

// The spy is declared after the model because it needs the model's address. The constructor body
// runs when both exist, so the spy is already listening while the setters run.
struct Knob {
    explicit Knob(double value, bool decibels = false, QStringList stops = {}) {
        model.setValue(value);
        model.setDecibels(decibels);
        model.setStops(stops);
    }
    LitKnobModel model;
    QSignalSpy spy{&model, &LitKnobModel::valueChosen};
};

const QStringList humbucker{"Vintage", "Modern", "PAF"};

TEST(LitKnob, ReadingsByKind) {
    struct Case {
        double value;
        bool decibels;
        QStringList stops;
        const char* reading;
    };
    // Decibels read (value - 0.5) × 48, so 0.25 gives -12.0; a plain knob reads value × 10. With
    // three stops the value picks the nearest of 0, 0.5 and 1: 0.76 × 2 = 1.52 rounds to the last,
    // and values outside 0 to 1 take the end stop.
    for (const Case& c : {Case{0.25, true, {}, "-12.0 dB"}, Case{0, true, {}, "-24.0 dB"}, Case{1, true, {}, "24.0 dB"},
                          Case{0.5, true, {}, "0.0 dB"}, Case{0.37, false, {}, "3.7"}, Case{1, false, {}, "10.0"},
                          Case{0.76, false, humbucker, "PAF"}, Case{0.26, false, humbucker, "Modern"},
                          Case{-0.5, false, humbucker, "Vintage"}, Case{7, false, humbucker, "PAF"}}) {
        Knob knob(c.value, c.decibels, c.stops);
        EXPECT_EQ(knob.model.reading().toStdString(), c.reading) << c.value;
    }
    Knob labelled(0.5);
    labelled.model.setLabel(QStringLiteral("Gain"));
    EXPECT_EQ(labelled.model.tip(), QStringLiteral("Gain  5.0"));
    // One step on a plain knob is 0.05 of the range, which is 0.5 on the 0 to 10 scale.
    EXPECT_EQ(labelled.model.increased(), QStringLiteral("5.5"));
    EXPECT_EQ(labelled.model.decreased(), QStringLiteral("4.5"));
}

TEST(LitKnob, KeysStepAndHomeCentresADecibelKnobOnly) {
    Knob db(0.25, true);
    // The model sends a choice but keeps its own value until setValue. Both keys therefore start
    // from 0.25, and each moves 1/48, one decibel of the 48 dB span.
    EXPECT_TRUE(db.model.key(Qt::Key_Up));
    EXPECT_TRUE(db.model.key(Qt::Key_Left));
    EXPECT_TRUE(db.model.key(Qt::Key_Home));
    EXPECT_FALSE(db.model.key(Qt::Key_A));
    const std::vector<double> values = sent(db.spy);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_DOUBLE_EQ(values[0], 0.25 + 1.0 / 48);
    EXPECT_DOUBLE_EQ(values[1], 0.25 - 1.0 / 48);
    EXPECT_DOUBLE_EQ(values[2], 0.5);

    Knob plain(0.3);
    // An unhandled key returns false and sends nothing, so only the Right key's value is in the
    // spy.
    EXPECT_FALSE(plain.model.key(Qt::Key_Home));
    EXPECT_TRUE(plain.model.key(Qt::Key_Right));
    expectNear(sent(plain.spy), {0.35});

    // At an end a step that changes nothing sends nothing.
    Knob top(1.0);
    top.model.key(Qt::Key_Up);
    EXPECT_TRUE(top.spy.isEmpty());
    Knob stepped(0.5, false, humbucker);
    // One key press moves a whole stop: with three stops, 0.5 goes down to 0.
    stepped.model.key(Qt::Key_Down);
    EXPECT_EQ(sent(stepped.spy), std::vector<double>{0.0});
}

TEST(LitKnob, APlainDragCoversTheRangeIn160PixelsAndKeepsSendingAtTheEnd) {
    Knob knob(0.5);
    knob.model.startDrag();
    // Up is negative: 40 of 160 pixels add 0.25 to 0.5. The move to -100 would pass the end, yet
    // 1.0 is sent once more, unlike a key press at the end.
    knob.model.dragTo(-40);
    knob.model.setValue(0.75);
    knob.model.dragTo(-80);
    knob.model.setValue(1.0);  // the pending value comes back
    knob.model.dragTo(-100);
    EXPECT_EQ(sent(knob.spy), (std::vector<double>{0.75, 1.0, 1.0}));
}

TEST(LitKnob, ASteppedKnobMovesOneStopPerSixthOfTheRange) {
    Knob knob(0.0, false, humbucker);
    knob.model.startDrag();
    // A sixth of 160 pixels is about 26.7, so 20 is too short and 27 moves one stop; the gathered
    // distance then goes back to 0.
    knob.model.dragTo(-20);
    EXPECT_TRUE(knob.spy.isEmpty());
    knob.model.dragTo(-27);
    EXPECT_EQ(sent(knob.spy), std::vector<double>{0.5});
    EXPECT_EQ(knob.model.accumulated(), 0);
    // A new drag starts gathering afresh; at the last stop it still reports the last stop.
    knob.model.setValue(1.0);
    knob.model.startDrag();
    knob.model.dragTo(-30);
    EXPECT_EQ(sent(knob.spy), (std::vector<double>{0.5, 1.0}));
}

TEST(LitKnob, TheWheelTurnsByItsDeltaOver1500) {
    Knob knob(0.5);
    // 150 / 1500 = 0.1, and a positive delta lowers the value. No setValue comes between the
    // turns, so the second starts from 0.5 again and gives 0.7, not 0.6.
    knob.model.wheel(150);
    knob.model.wheel(-300);
    expectNear(sent(knob.spy), {0.4, 0.7});
}

TEST(LitKnob, TapsCycleStopsAndADoubleTapCentresPlainKnobs) {
    Knob stepped(0.0, false, humbucker);
    for (int i = 0; i < 3; ++i) {
        stepped.model.tap();
        // The choice is fed back as the rig would do, or every tap would start from 0 and send 0.5
        // again. From the last stop a tap wraps to the first.
        stepped.model.setValue(stepped.spy.last().at(0).toDouble());
    }
    EXPECT_EQ(sent(stepped.spy), (std::vector<double>{0.5, 1.0, 0.0}));
    // A double tap on a stepped knob sends nothing, so the count stays at the three taps.
    stepped.model.doubleTap();
    EXPECT_EQ(stepped.spy.size(), 3);

    Knob plain(0.9);
    // A single tap does nothing on a plain knob; the one value sent comes from the double tap.
    plain.model.tap();
    plain.model.doubleTap();
    EXPECT_EQ(sent(plain.spy), std::vector<double>{0.5});
}

TEST(LitSelector, ThePickFollowsTheHeightWithTheTopAsTheFirstOption) {
    LitSelectorModel lever;
    lever.setRadius(20);
    lever.setOptions({"A", "B", "C"});
    lever.setValue(0.5);
    EXPECT_EQ(lever.at(), 1);
    EXPECT_DOUBLE_EQ(lever.fraction(), 0.5);
    EXPECT_EQ(lever.option(), QStringLiteral("B"));
    QSignalSpy spy(&lever, &LitSelectorModel::valueChosen);
    // Heights run from 0 to twice the radius, here 40. The value stays 0.5 throughout, so the
    // centre picks the current option and stays silent, while 200 is held to the last option.
    lever.to(20);   // the centre: already there
    lever.to(0);    // the top
    lever.to(200);  // past the bottom
    EXPECT_EQ(sent(spy), (std::vector<double>{0.0, 1.0}));

    lever.setValue(3);  // clamped for display
    EXPECT_EQ(lever.at(), 2);
}

TEST(LitSwitch, ATapFlipsIt) {
    LitSwitchModel toggle;
    toggle.setLabel(QStringLiteral("Boost"));
    QSignalSpy spy(&toggle, &LitSwitchModel::valueChosen);
    // 0.5 already counts as on. A tap sends the opposite end, 0.0 or 1.0, and the label follows
    // only once setValue is called.
    toggle.setValue(0.5);
    EXPECT_TRUE(toggle.on());
    EXPECT_EQ(toggle.tip(), QStringLiteral("Boost  on"));
    toggle.tap();
    toggle.setValue(0.2);
    EXPECT_EQ(toggle.tip(), QStringLiteral("Boost  off"));
    toggle.tap();
    EXPECT_EQ(sent(spy), (std::vector<double>{0.0, 1.0}));
}

}  // namespace
}  // namespace ondrel::app
