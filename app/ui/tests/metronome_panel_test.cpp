// The metronome panel without a window: tap tempo, the beat of a time signature, the tempo steps
// and slider, the signature steps, the beat circles and the random mute's texts; the requests go
// to a fake engine on a virtual clock. Then the panel drawn offscreen at two widths.
#include "app/rig/tests/controller_fixture.hpp"
#include "app/ui/metronome_dialog/metronome_dialog.hpp"
#include "app/ui/metronome_dialog/metronome_panel.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ondrel::app {
namespace {

using namespace std::chrono_literals;
using Micros = TapTempo::Micros;

// Checks the metronome panel from its arithmetic outwards. Tap tempo and beat conversion are
// tested as plain functions of their input. The model tests greet a fake engine with a metronome
// state, call the model and read the last request sent. Shown values come from delivered states,
// so a test that wants to see a change in the texts delivers a new state itself. The last test
// loads the real QML over a controller and measures its items.
TEST(TapTempoTest, tapsGiveTheTempoOfTheLastSixWithinTwoSeconds) {
    TapTempo taps;
    EXPECT_FALSE(taps.tap(Micros(0)));
    // One tap gives no interval, so no tempo; the second gives 60 / 0.5 s = 120.
    EXPECT_EQ(taps.tap(Micros(500'000)), 120);
    // Seven taps keep the last six: 5 × 60 / (time from the second to the seventh tap).
    TapTempo seven;
    // The first gap is 1 s and the others 0.4 s, so the result shows which taps count. The last
    // six span 1.0 s to 3.0 s: 5 × 60 / 2 = 150. Had the tap at 0 stayed, it would be 6 × 60 / 3 =
    // 120.
    const std::int64_t at[] = {0, 1'000'000, 1'400'000, 1'800'000, 2'200'000, 2'600'000, 3'000'000};
    std::optional<double> tempo;
    for (std::int64_t t : at) tempo = seven.tap(Micros(t));
    EXPECT_EQ(seven.taps().size(), 6u);
    EXPECT_EQ(tempo, 150);
    // Fast taps are clamped to 400; a pause of more than 2 s starts over.
    TapTempo fast;
    fast.tap(Micros(0));
    // A gap of 0.1 s would be 600 a minute before the clamp.
    EXPECT_EQ(fast.tap(Micros(100'000)), 400);
    // The previous tap was at 100'000, so this gap is 2'000'001 µs, one past the limit. The late
    // tap is kept as the first of a new series, hence the size of 1.
    EXPECT_FALSE(fast.tap(Micros(2'100'001)));
    EXPECT_EQ(fast.taps().size(), 1u);
    TapTempo slow;
    // With gaps of 4 s each tap starts over, so none of the five gives a tempo.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(slow.tap(Micros(i * 4'000'000))) << i;
    // Exactly 2 s later still counts (20 is the slowest).
    TapTempo edge;
    edge.tap(Micros(0));
    EXPECT_EQ(edge.tap(Micros(2'000'000)), 30);
}

TEST(MetronomeBeatTest, compoundMetersCountDottedBeats) {
    // The bpm counts quarter notes whatever the signature; beatTempo and bpmFor convert between it
    // and the beat that is shown.
    auto of = [](std::int64_t beats, std::int64_t unit, double bpm = 180) {
        Metronome metronome;
        metronome.beats = beats;
        metronome.unit = unit;
        metronome.bpm = bpm;
        return metronome;
    };
    EXPECT_EQ(MetronomeBeat::beat(of(4, 4)), "4");
    EXPECT_EQ(MetronomeBeat::beat(of(3, 8)), "4");
    // A dotted beat spans three units: three eighths are a dotted quarter, three quarters a dotted
    // half, three sixteenths a dotted eighth. The meters here that do not count this way read as a
    // quarter, 3/8 and 6/2 among them.
    EXPECT_EQ(MetronomeBeat::beat(of(6, 8)), "4.");
    EXPECT_EQ(MetronomeBeat::beat(of(6, 4)), "2.");
    EXPECT_EQ(MetronomeBeat::beat(of(12, 16)), "8.");
    EXPECT_EQ(MetronomeBeat::beat(of(6, 2)), "4");
    // A dotted quarter is 1.5 quarters: 180 / 1.5 = 120, and back 80 × 1.5 = 120.
    EXPECT_DOUBLE_EQ(MetronomeBeat::beatTempo(of(6, 8)), 120);
    EXPECT_DOUBLE_EQ(MetronomeBeat::bpmFor(of(6, 8), 80), 120);
    // The beat tempo is rounded before it is converted: 79.6 becomes 80, then 120. Rounding
    // afterwards would give 119.
    EXPECT_DOUBLE_EQ(MetronomeBeat::bpmFor(of(6, 8), 79.6), 120);
    // A dotted half is three quarters, so 300 would be 900; the result is clamped to 20 to 400 in
    // quarters.
    EXPECT_DOUBLE_EQ(MetronomeBeat::bpmFor(of(6, 4), 300), 400);
    EXPECT_DOUBLE_EQ(MetronomeBeat::bpmFor(of(4, 4), 3), 20);
}

class MetronomePanelTest : public testing::ControllerTest {
  protected:
    // Clearing what was sent after the greeting leaves just the model's own requests for the
    // checks. The rig must exist before the model is given its pointer.
    void greetWith(Json metronome) {
        Json state = testing::stateJson(1);
        state["metronome"] = std::move(metronome);
        greet({}, std::move(state));
        transport.sent.clear();
        model.setRig(rig.get());
    }
    static Json metronomeJson(std::int64_t beats = 4, std::int64_t unit = 4, double bpm = 100, bool on = true,
                              double drop = 0) {
        return {{"on", on}, {"bpm", bpm}, {"beats", beats}, {"unit", unit}, {"volume", 0.5}, {"drop", drop}, {"keep_one", true}};
    }
    // Reads the most recent request, so a check has to follow its call before another request goes
    // out.
    Json sentMetronome() const { return transport.last()["metronome"]; }
    MetronomePanelModel model;
};

TEST_F(MetronomePanelTest, tappingSendsTheTempoFromTheSecondTap) {
    greetWith(metronomeJson(6, 8, 180));
    EXPECT_EQ(model.tempoHeading(), "TEMPO (♩.)");
    EXPECT_EQ(model.bpmText(), "120");
    // The limits of 20 and 400 quarters in dotted quarters: 20 / 1.5 = 13.333 and 400 / 1.5 =
    // 266.667.
    EXPECT_NEAR(model.sliderFrom(), 13.333, 1e-3);
    EXPECT_NEAR(model.sliderTo(), 266.667, 1e-3);
    EXPECT_DOUBLE_EQ(model.sliderValue(), 120);

    model.tap();
    EXPECT_TRUE(transport.sent.empty());
    // 60 / 0.75 s = 80 dotted quarters, sent as 80 × 1.5 = 120 quarters.
    clock.advance(750ms);  // 80 dotted quarters a minute
    model.tap();
    EXPECT_EQ(transport.last()["type"], "set_metronome");
    EXPECT_DOUBLE_EQ(sentMetronome()["bpm"].get<double>(), 120);
    EXPECT_EQ(sentMetronome()["beats"], 6);  // the rest as shown
    // After a pause of more than 2 s the first tap sends nothing.
    transport.sent.clear();
    clock.advance(2001ms);
    model.tap();
    EXPECT_TRUE(transport.sent.empty());
    // The slider sends the bpm of its beats.
    model.slide(100);
    // 100 dotted quarters × 1.5 = 150.
    EXPECT_DOUBLE_EQ(sentMetronome()["bpm"].get<double>(), 150);
}

TEST_F(MetronomePanelTest, stepsStayWithinTheLimits) {
    greetWith(metronomeJson(4, 4, 100));
    EXPECT_EQ(model.tempoHeading(), "TEMPO");
    model.step(1);
    EXPECT_DOUBLE_EQ(sentMetronome()["bpm"].get<double>(), 101);
    // Counts from the delivered 100, not from the 101 just requested, since no new state has come:
    // 100 − 5 = 95.
    model.step(-5);
    EXPECT_DOUBLE_EQ(sentMetronome()["bpm"].get<double>(), 95);
    start();
    greetWith(metronomeJson(1, 4, 400));
    model.setRig(rig.get());
    // At the limit a step still sends a request, with the bpm held at 400. The beat count differs:
    // at one beat, fewer() sends nothing.
    model.step(1);
    EXPECT_DOUBLE_EQ(sentMetronome()["bpm"].get<double>(), 400);
    EXPECT_FALSE(model.canFewer());
    EXPECT_TRUE(model.canMore());
    transport.sent.clear();
    model.fewer();
    EXPECT_TRUE(transport.sent.empty());
    model.more();
    EXPECT_EQ(sentMetronome()["beats"], 2);
    start();
    greetWith(metronomeJson(16, 4));
    model.setRig(rig.get());
    EXPECT_TRUE(model.canFewer());
    EXPECT_FALSE(model.canMore());
    model.setUnit(8);
    EXPECT_EQ(sentMetronome()["unit"], 8);
    transport.sent.clear();
    // A unit the panel does not accept is dropped without a request, not replaced by a near one.
    model.setUnit(3);
    EXPECT_TRUE(transport.sent.empty());
    model.toggle();
    EXPECT_EQ(sentMetronome()["on"], false);
}

TEST_F(MetronomePanelTest, theClickedBeatIsLitOnlyWhileOn) {
    // Beats count from 0, so this click lights the second circle.
    const std::optional<Click> clickOf1 = Click{.count = 5, .beat = 1, .heard = true, .ago = std::nullopt};
    Metronome metronome;
    metronome.on = true;
    std::vector<BeatLook> looks = beatLooks(metronome, clickOf1, darkPalette);
    // The beat count is the default of Metronome, four.
    ASSERT_EQ(looks.size(), 4u);
    EXPECT_TRUE(looks[1].filled);
    EXPECT_EQ(looks[1].fill, 0xFF59C79Eu);
    // A lit circle has a fill and no ring.
    EXPECT_EQ(looks[1].ring, 0u);
    EXPECT_FALSE(looks[0].filled);
    // The first beat has a colour of its own, as ring when unlit and as fill when lit; the other
    // unlit beats take the palette's outline.
    EXPECT_EQ(looks[0].ring, 0xFFFFB84Au);
    EXPECT_EQ(looks[2].ring, darkPalette.outline);
    EXPECT_EQ(beatLooks(metronome, Click{.count = 4, .beat = 0, .heard = true, .ago = std::nullopt}, darkPalette)[0].fill, 0xFFFFB84Au);
    // A click that was muted leaves its circle unfilled and marks the beat with the danger ring
    // instead.
    const BeatLook muted = beatLooks(metronome, Click{.count = 6, .beat = 2, .heard = false, .ago = std::nullopt}, darkPalette)[2];
    EXPECT_FALSE(muted.filled);
    EXPECT_EQ(muted.ring, darkPalette.danger);
    // The same click lights nothing once the metronome is off, so a click left over from before
    // does not stay lit.
    metronome.on = false;
    for (const BeatLook& look : beatLooks(metronome, clickOf1, darkPalette)) EXPECT_FALSE(look.filled);
}

TEST_F(MetronomePanelTest, theRandomMuteReadsItsChances) {
    greetWith(metronomeJson(4, 4, 100, true, 0));
    EXPECT_EQ(model.dropText(), "0%");
    EXPECT_EQ(model.chanceLine(), "Every click is heard.");
    model.setDrop(0.35);
    EXPECT_DOUBLE_EQ(sentMetronome()["drop"].get<double>(), 0.35);
    // Revision 2 follows the 1 of the greeting and carries the new drop, which the texts below
    // then show.
    transport.deliver(testing::stateLine([&] {
        Json state = testing::stateJson(2);
        state["metronome"] = metronomeJson(4, 4, 100, true, 0.35);
        return state;
    }()));
    EXPECT_EQ(model.dropText(), "35%");
    EXPECT_EQ(model.chanceLine(), "Each click has 35 in 100 chances of being left out: keep the time through the gaps.");
    // Volumes above 1 are clamped before they are sent.
    model.setVolume(1.5);
    EXPECT_DOUBLE_EQ(sentMetronome()["volume"].get<double>(), 1.0);
    model.setKeepOne(false);
    EXPECT_EQ(sentMetronome()["keep_one"], false);
}

class MetronomePanelViewTest : public testing::ViewTest {
  protected:
    testing::FakeTransport transport;
    VirtualClock clock;
};

TEST_F(MetronomePanelViewTest, thePanelTakesTheWidthItIsGiven) {
    RigController rig(transport, clock);
    transport.deliver(testing::welcomeLine({}, [] {
        Json state = testing::stateJson(1);
        state["metronome"] = {{"on", false}, {"bpm", 100}, {"beats", 1}, {"unit", 4},
                              {"volume", 0.5}, {"drop", 0}, {"keep_one", true}};
        return state;
    }()));
    // One width on each side of 400, below which the panel is narrow.
    for (int width : {380, 480}) {
        window->resize(width, 900);
        ASSERT_NE(show(QByteArray(R"(
            Rectangle {
                width: )") + QByteArray::number(width) + R"(; height: 900
                color: Look.surface
                property QtObject rig: null
                MetronomePanel { objectName: "panel"; anchors.fill: parent; rig: parent.rig }
            })"),
                  nullptr);
        // The panel is created with a null rig and gets the real one through its binding, so it
        // has to cope with both.
        root->setProperty("rig", QVariant::fromValue<QObject*>(&rig));
        settle();
        auto* model = find("panel")->property("model").value<MetronomePanelModel*>();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->narrow(), width < 400);
        for (const char* name : {"metronome-on", "metronome-bpm", "metronome-tempo", "metronome-tap", "metronome-beats",
                                 "metronome-unit", "metronome-volume", "metronome-drop", "metronome-keep-one"}) {
            QQuickItem* item = find(name);
            ASSERT_NE(item, nullptr) << name;
            // Half a pixel is allowed for rounding in the layout.
            EXPECT_LE(rectOf(item).right(), width + 0.5) << name << " at " << width;
        }
        EXPECT_EQ(find("metronome-beats-fewer")->width(), width < 400 ? 44 : 48);
        EXPECT_EQ(find("metronome-step--5")->width(), 48);
        // The state has one beat, the lowest count, so fewer is disabled and more is not.
        EXPECT_FALSE(find("metronome-beats-fewer-button")->isEnabled());
        EXPECT_TRUE(find("metronome-beats-more-button")->isEnabled());
        // Delegates of repeaters are found through the item tree.
        std::function<QQuickItem*(QQuickItem*, const QString&)> search = [&](QQuickItem* item, const QString& name) -> QQuickItem* {
            // Depth first, and the first match wins. The lambda is held in a std::function because
            // it calls itself.
            if (item->objectName() == name) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = search(child, name)) return found;
            return nullptr;
        };
        QQuickItem* beat = search(root.get(), QStringLiteral("beat-0"));
        ASSERT_NE(beat, nullptr);
        EXPECT_EQ(beat->width(), 22);
        EXPECT_EQ(search(root.get(), QStringLiteral("beat-1")), nullptr);  // one beat in the bar
        EXPECT_LE(rectOf(search(root.get(), QStringLiteral("metronome-unit-16"))).right(), width + 0.5);
        grab().save(QStringLiteral(ONDREL_BIN_DIR "/metronome_panel_%1.png").arg(width));
        // Drops this pass's items before the next width is loaded, and before the local rig they
        // point to goes at the end of the test.
        root.reset();
    }
}

}  // namespace
}  // namespace ondrel::app
