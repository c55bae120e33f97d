// The io bar, the rig tools and the protocol log pane drawn offscreen: heights, widths, places
// and what shows before and after the engine's welcome.
#include "app/engine/mock_engine.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/io_bar/io_bar.hpp"
#include "app/ui/protocol_log/protocol_log.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::FakeTransport;

class IoBarView : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // Made before a test shows anything, so showWithRig has a rig to hand over; the engine has
        // sent no welcome yet.
        rig = std::make_unique<RigController>(engine, clock);
    }
    void TearDown() override {
        // The base class tears down first, so the rig is still alive while it does; items that
        // hold a pointer to the rig must not outlast it.
        ViewTest::TearDown();
        rig.reset();
    }
    // Wraps the given QML in an item with a theRig property, which the components bind to as
    // parent.theRig, so they must be direct children of the wrapper. They are created with a null
    // rig and get the real one just after, which makes them go through the change as well. Returns
    // null when the QML could not be made, so callers assert on it.
    QQuickItem* showWithRig(const QByteArray& qml) {
        QQuickItem* made = show("Item {\n    anchors.fill: parent\n    property QtObject theRig: null\n" + qml + "\n}\n");
        if (made) made->setProperty("theRig", QVariant::fromValue<QObject*>(rig.get()));
        settle();
        return made;
    }
    // Offers input mute, MIDI, a tuner and recording, but no takes and no clip, which is why the
    // tests expect no play button and an unseen takes menu.
    void welcome() {
        engine.deliver(testing::line(
            {{"type", "welcome"},
             {"protocol", 1},
             {"engine", "test engine"},
             {"capabilities", {{"formats", Json::array({"wav"})}, {"oversampling", Json::array({1})}, {"max_blocks", 8},
                               {"input_mute", true}, {"midi", true}, {"tuner", true}, {"recording_seconds", 30}}},
             {"state", testing::stateJson(1, {}, {{"sample_rate", 48000}, {"buffer_size", 128}})}}));
        settle();
    }
    // Searched among the items, so that a repeater's delegates are found too.
    static QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
        if (item == nullptr || item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = itemNamed(child, name)) return found;
        }
        return nullptr;
    }
    // A visible item that reads that text (a tooltip's), anywhere in the window.
    static QQuickItem* shownText(QQuickItem* item, const QString& text) {
        // An invisible item ends the search in its whole branch, since its children cannot be seen
        // either.
        if (item == nullptr || !item->isVisible()) return nullptr;
        if (item->property("text").toString() == text) return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = shownText(child, text)) return found;
        }
        return nullptr;
    }
    // Tells of visibility alone: an item with opacity 0 still counts as shown, so a place kept by
    // an unseen item needs its own check of the opacity.
    bool shown(const char* name) const {
        auto* item = itemNamed(root.get(), QString::fromLatin1(name));
        return item != nullptr && item->isVisible();
    }

    FakeTransport engine;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
};

TEST_F(IoBarView, fortyHighWithTheTrailingControlLast) {
    ASSERT_TRUE(showWithRig(R"(
    IoBar { objectName: "bar"; width: parent.width; rig: parent.theRig
        Rectangle { objectName: "log-switch"; width: 30; height: 30; color: "red" } }
    RigTools { objectName: "tools"; y: 50; rig: parent.theRig })"));
    EXPECT_EQ(rectOf(find("bar")).height(), IoBarModel::height);
    EXPECT_TRUE(shown("io-connecting"));
    EXPECT_FALSE(shown("audio"));
    EXPECT_FALSE(shown("input-mute"));
    EXPECT_FALSE(find("tools")->isVisible());
    // The trailing control is placed at the far right of the 640 wide window even before the
    // welcome, when the connecting line is all that stands in front of it.
    const QRectF trailing = rectOf(find("log-switch"));
    EXPECT_GT(trailing.left(), rectOf(find("io-connecting")).right());
    EXPECT_EQ(trailing.right(), 640);

    welcome();
    EXPECT_FALSE(shown("io-connecting"));
    EXPECT_TRUE(shown("audio"));
    EXPECT_TRUE(shown("input-mute"));
    EXPECT_TRUE(shown("midi"));
    EXPECT_FALSE(shown("play"));
    EXPECT_EQ(rectOf(find("cpu")).size(), QSizeF(28, 3));
    // The controls that came with the welcome must fit in before the trailing one, and the bar's
    // height may not change with them.
    EXPECT_GT(rectOf(find("log-switch")).left(), rectOf(find("midi")).right());
    EXPECT_EQ(rectOf(find("bar")).height(), 40);
    EXPECT_TRUE(find("tools")->isVisible());
    EXPECT_TRUE(shown("tuner"));
    EXPECT_TRUE(shown("cabinets"));
    EXPECT_TRUE(shown("record"));
    // No take yet: the takes menu keeps its place, unseen and closed to the pointer.
    ASSERT_TRUE(shown("takes"));
    EXPECT_EQ(itemNamed(root.get(), QStringLiteral("takes"))->opacity(), 0);
    EXPECT_FALSE(itemNamed(root.get(), QStringLiteral("takes"))->isEnabled());
    // Nor does it tell of itself when the pointer rests there.
    QTest::mouseMove(window.get(), rectOf(itemNamed(root.get(), QStringLiteral("takes"))).center().toPoint());
    // A tooltip may come with a delay, so looking at once would prove nothing.
    QTest::qWait(700);
    EXPECT_EQ(shownText(window->contentItem(), QStringLiteral("Takes")), nullptr) << "a tooltip for no take";
    const QImage image = grab();
    EXPECT_FALSE(image.isNull());
}

// The bar as wide as its contents: whatever the latency reads, and while the sound is lost and
// when it comes back, the processor meter, the input mute and MIDI stand where they stood.
TEST_F(IoBarView, theControlsAfterTheStatusKeepTheirPlacesWhileTheLatencyAndTheSoundChange) {
    // One wide and one narrow screen, because the status text is shorter on the narrow one. The
    // rig is kept for the second round and welcomed again; the scene is new.
    for (const int screen : {1280, 500}) {
        ASSERT_TRUE(
            showWithRig(QStringLiteral("IoBar { objectName: \"bar\"; rig: parent.theRig; screenWidth: %1 }")
                            .arg(screen)
                            .toUtf8()));
        welcome();
        const auto places = [&] {
            std::vector<QRectF> out;
            for (const char* name : {"cpu", "input-mute", "midi"})
                out.push_back(rectOf(itemNamed(root.get(), QString::fromLatin1(name))));
            return out;
        };
        // Twice, a second apart: the bar holds the largest latency of its last second.
        const auto meters = [&](double latency, bool lost) {
            const Json line = {
                {"type", "meters"},
                {"input_peak", 0.0},
                {"output_peak", 0.0},
                {"load", 0.1},
                {"position", 0.0},
                {"recorded", 0.0},
                {"sound_lost", lost},
                {"latency", {{"input", latency}, {"waiting", 0.0}, {"rig", 0.0}, {"output", 0.0}}}};
            engine.deliver(testing::line(line));
            // Moves the virtual clock, so nothing really waits. The step takes the earlier
            // latencies out of the last second; without it, 123.4 would still be held when 9.3
            // arrives.
            clock.advance(Millis{2000});
            engine.deliver(testing::line(line));
            settle();
        };
        // The short text "5.3 ms" sets the places that the longer and the different texts are held
        // against.
        meters(5.3, false);
        const std::vector<QRectF> first = places();
        struct Case {
            double latency;
            bool lost;
            const char* reads;
        };
        // 123.4 is two digits longer than the first reading. With the sound lost, the latency of
        // 2.7 gives way to words, and the last case brings the figures back.
        for (const Case& c :
             {Case{123.4, false, "123.4 ms"}, Case{2.7, true, "no sound"}, Case{9.3, false, "ms"}}) {
            meters(c.latency, c.lost);
            const QString text =
                itemNamed(root.get(), QStringLiteral("io-status"))->property("text").toString();
            // Compared by its end, because the wide screen has the sample rate in front of the
            // latency.
            EXPECT_TRUE(text.endsWith(QLatin1String(c.reads))) << screen << ": " << text.toStdString();
            EXPECT_EQ(places(), first)
                << screen << ": moved at " << c.latency << (c.lost ? " ms, the sound lost" : " ms");
        }
        // Drops this round's scene, so the next round lays out a new bar instead of measuring the
        // old one.
        root.reset();
    }
}

TEST_F(IoBarView, theLogPaneStandsAtTheRightThreeHundredSixtyWide) {
    ASSERT_TRUE(showWithRig(R"(
    ProtocolLog { objectName: "pane"; anchors.right: parent.right; height: parent.height; rig: parent.theRig })"));
    const QRectF pane = rectOf(find("pane"));
    EXPECT_EQ(pane.width(), ProtocolLogModel::width);
    EXPECT_EQ(pane.right(), 640);
    EXPECT_FALSE(shown("log-delay"));  // not the simulated engine
    // One more line from the engine, to be found in the list with those logged before it.
    engine.deliver(testing::doneLine(1));
    settle();
    auto* list = find<QQuickItem>("log-lines");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 3);
}

// Built without the fixture, because that one talks to a FakeTransport and the delay control
// belongs to the simulated engine. The locals are destroyed in reverse order, so the pane goes
// before the rig, and the rig before its engine and clock.
TEST(ProtocolLogViewSimulated, theDelayControlShowsWithTheSimulatedEngine) {
    testing::ensureQtApp();
    QQmlEngine qml;
    // Has to come before the component is compiled, or its "import Ondrel" would not be found.
    registerQmlModule(qml);
    VirtualClock clock;
    MockEngine engine(clock);
    RigController rig(engine, clock);
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Ondrel\nProtocolLog { height: 300 }", QUrl("qrc:/test/Log.qml"));
    // The rig is set as an initial property, so it is in place before the pane's creation
    // completes; showWithRig instead starts with a null rig.
    std::unique_ptr<QObject> pane(component.createWithInitialProperties({{"rig", QVariant::fromValue<QObject*>(&rig)}}));
    ASSERT_TRUE(pane) << component.errorString().toStdString();
    auto* delay = pane->findChild<QQuickItem*>("log-delay");
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->isVisible());
    // The first choice is no delay, so the simulated engine starts without one being asked for.
    EXPECT_EQ(delay->property("currentIndex").toInt(), 0);
    EXPECT_EQ(delay->property("displayText").toString(), "0 ms");
}

}  // namespace
}  // namespace ondrel::app
