// The meters come about thirty times a second. Each model that follows the rig controller passes a
// meters message on only through what shows the meters (or not at all), so that a still screen
// re-evaluates nothing; every other message still reaches all of the model's bindings.
#include "app/rig/tests/controller_fixture.hpp"
#include "app/ui/io_bar/io_bar.hpp"
#include "app/ui/io_bar/rig_tools.hpp"
#include "app/ui/looper_view/looper_view.hpp"
#include "app/ui/metronome_dialog/metronome_panel.hpp"
#include "app/ui/rack_view/rack_view.hpp"
#include "app/ui/rig_page/rig_page.hpp"
#include "app/ui/tools_page/tools_page.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ondrel::app {
namespace {

using testing::BlockOf;
using testing::ControllerTest;
using testing::stateJson;

struct Relay {
    const char* model;
    std::function<std::unique_ptr<QObject>(RigController&)> make;
    // The signal that notifies all but the meters.
    const char* rest;
    // The one that notifies what shows the meters, if the model shows any.
    const char* meters;
};

template <class M>
std::unique_ptr<QObject> following(RigController& rig, std::function<void(M&, RigController&)> hook) {
    auto model = std::make_unique<M>();
    hook(*model, rig);
    return model;
}

class MetersRelayTest : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        greet({}, stateJson(1, {{.id = 1, .controls = {0.2, 0.5}}}));
    }
    void meters(double level) {
        transport.deliver(R"({"type":"meters","input_peak":)" + std::to_string(level) +
                          R"(,"output_peak":0.25,"load":0.1,"position":0})");
    }
};

TEST_F(MetersRelayTest, aMetersMessageReachesOnlyWhatShowsTheMeters) {
    const Relay relays[] = {
        {"io bar", [](RigController& rig) { return following<IoBarModel>(rig, [](IoBarModel& m, RigController& r) { m.setRig(&r); }); },
         SIGNAL(changed()), SIGNAL(metersChanged())},
        {"rig tools", [](RigController& rig) { return following<RigToolsModel>(rig, [](RigToolsModel& m, RigController& r) { m.setRig(&r); }); },
         SIGNAL(changed()), nullptr},
        {"rig page", [](RigController& rig) { return following<RigPageModel>(rig, [](RigPageModel& m, RigController& r) { m.setController(&r); }); },
         SIGNAL(changed()), SIGNAL(levelsChanged())},
        {"rack", [](RigController& rig) { return following<RackModel>(rig, [](RackModel& m, RigController& r) { m.setController(&r); }); },
         SIGNAL(changed()), SIGNAL(peaksChanged())},
        {"rack module",
         [](RigController& rig) {
             return following<RackModuleModel>(rig, [](RackModuleModel& m, RigController& r) {
                 m.setController(&r);
                 m.setBlockId(1);
             });
         },
         SIGNAL(changed()), nullptr},
        {"looper",
         [](RigController& rig) {
             return following<LooperModel>(rig, [](LooperModel& m, RigController& r) {
                 m.setController(&r);
                 m.setBlockId(1);
             });
         },
         SIGNAL(changed()), nullptr},
        {"metronome", [](RigController& rig) { return following<MetronomePanelModel>(rig, [](MetronomePanelModel& m, RigController& r) { m.setRig(&r); }); },
         SIGNAL(changed()), nullptr},
        {"tools page", [](RigController& rig) { return following<ToolsPageModel>(rig, [](ToolsPageModel& m, RigController& r) { m.setRig(&r); }); },
         SIGNAL(rigChanged()), nullptr},
    };
    for (const Relay& relay : relays) {
        SCOPED_TRACE(relay.model);
        std::unique_ptr<QObject> model = relay.make(*rig);
        QSignalSpy rest(model.get(), relay.rest);
        std::unique_ptr<QSignalSpy> shown = relay.meters ? std::make_unique<QSignalSpy>(model.get(), relay.meters) : nullptr;
        meters(0.5);
        meters(0.6);
        EXPECT_EQ(rest.count(), 0);
        if (shown) {
            EXPECT_EQ(shown->count(), 2);
        }

        transport.deliver(testing::stateLine(stateJson(2, {{.id = 1, .controls = {0.3, 0.5}}})));
        EXPECT_GE(rest.count(), 1);
        if (shown) {
            EXPECT_GE(shown->count(), 3);  // what the meters make up may follow the state too
        }
    }
}

// Of a meters message the bar re-reads only what it moved: the load's fill, colour and tooltip
// when the load moved, the latency's texts and the player's clock not at all while they read the
// same; any other message re-reads everything.
TEST_F(MetersRelayTest, theBarReReadsOnlyWhatAMetersMessageMoved) {
    IoBarModel bar;
    bar.setRig(rig.get());
    QSignalSpy load(&bar, &IoBarModel::loadChanged);
    QSignalSpy delay(&bar, &IoBarModel::delayChanged);
    QSignalSpy position(&bar, &IoBarModel::positionChanged);
    QSignalSpy meters(&bar, &IoBarModel::metersChanged);
    struct Case {
        double load;
        int loads;  // loadChanged so far
    };
    const Case cases[] = {{0.1, 1}, {0.1, 1}, {0.1, 1}, {0.5, 2}, {0.5, 2}, {0.9, 3}, {0.1, 4}};
    int sent = 0;
    for (const Case& c : cases) {
        transport.deliver(R"({"type":"meters","input_peak":0.5,"output_peak":0.25,"load":)" + std::to_string(c.load) +
                          R"(,"position":0})");
        ++sent;
        SCOPED_TRACE(c.load);
        EXPECT_EQ(meters.count(), sent);
        EXPECT_EQ(load.count(), c.loads);
        EXPECT_EQ(delay.count(), 0);
        EXPECT_EQ(position.count(), 0);
    }
    EXPECT_DOUBLE_EQ(bar.cpuFill(), 0.1);
    transport.deliver(testing::stateLine(stateJson(2, {{.id = 1, .controls = {0.3, 0.5}}})));
    EXPECT_GE(load.count(), 5);
    EXPECT_GE(delay.count(), 1);
    EXPECT_GE(position.count(), 1);
}

// A bar or page that is not on screen leaves the meters for later: shown again, it reads them once.
TEST_F(MetersRelayTest, aHiddenViewTakesTheMetersUpWhenItShowsAgain) {
    IoBarModel bar;
    bar.setRig(rig.get());
    RigPageModel page;
    page.setController(rig.get());
    QSignalSpy barMeters(&bar, &IoBarModel::metersChanged);
    QSignalSpy pageLevels(&page, &RigPageModel::levelsChanged);
    bar.setShown(false);
    page.setShown(false);
    meters(0.5);
    meters(0.6);
    EXPECT_EQ(barMeters.count(), 0);
    EXPECT_EQ(pageLevels.count(), 0);
    bar.setShown(true);
    page.setShown(true);
    EXPECT_EQ(barMeters.count(), 1);
    EXPECT_EQ(pageLevels.count(), 1);
    EXPECT_DOUBLE_EQ(page.inputTile()["level"].toDouble(), 0.6);
    bar.setShown(false);
    bar.setShown(true);  // nothing came meanwhile
    EXPECT_EQ(barMeters.count(), 1);
}

// Meters at rest repeat the same peaks: the level tiles hear only of peaks that moved, so a still
// page re-evaluates nothing.
TEST_F(MetersRelayTest, theLevelTilesHearOnlyOfPeaksThatMoved) {
    RigPageModel page;
    page.setController(rig.get());
    QSignalSpy levels(&page, &RigPageModel::levelsChanged);
    meters(0.5);
    meters(0.5);
    EXPECT_EQ(levels.count(), 1);
    meters(0.6);
    EXPECT_EQ(levels.count(), 2);
    page.setShown(false);
    meters(0.7);
    meters(0.6);  // back to what the tiles show
    page.setShown(true);
    EXPECT_EQ(levels.count(), 3);
    EXPECT_DOUBLE_EQ(page.inputTile()["level"].toDouble(), 0.6);
}

// The engine's latency wavers by a period from one meters message to the next: the bar shows the
// largest figure of each second, so that its text stays still in between.
TEST_F(MetersRelayTest, theBarsLatencyHoldsTheLargestFigureOfEachSecond) {
    IoBarModel bar;
    bar.setRig(rig.get());
    const auto latency = [this](double waiting) {
        transport.deliver(R"({"type":"meters","input_peak":0,"output_peak":0,"load":0.1,"position":0,)"
                          R"("latency":{"input":1,"waiting":)" +
                          std::to_string(waiting) + R"(,"rig":0,"output":3}})");
    };
    latency(2.0);
    EXPECT_EQ(bar._delay(), "6.0 ms");
    latency(4.5);
    clock.advance(std::chrono::milliseconds(300));
    latency(2.0);
    clock.advance(std::chrono::milliseconds(300));
    latency(7.0);
    EXPECT_EQ(bar._delay(), "6.0 ms");  // still within the second
    meters(0.5);                          // one without the parts keeps the engine's figure
    EXPECT_EQ(bar._delay(), "6.0 ms");
    clock.advance(std::chrono::milliseconds(500));
    latency(2.0);
    EXPECT_EQ(bar._delay(), "11.0 ms");  // the second's largest
    clock.advance(std::chrono::milliseconds(1000));
    latency(2.0);
    EXPECT_EQ(bar._delay(), "6.0 ms");
}

// The metronome's circles show the engine's click: a meters message that moves it moves them, one
// that tells the same click again leaves them be.
TEST_F(MetersRelayTest, theMetronomesCirclesFollowTheClickAlone) {
    Json state = stateJson(2);
    state["metronome"] = {{"on", true}, {"bpm", 90}, {"beats", 4}, {"unit", 4}, {"volume", 0.5}};
    transport.deliver(testing::stateLine(state));
    MetronomePanelModel panel;
    panel.setRig(rig.get());
    QSignalSpy beats(&panel, &MetronomePanelModel::beatsChanged);
    QSignalSpy rest(&panel, &MetronomePanelModel::changed);
    const auto click = [this](int beat) {
        transport.deliver(R"({"type":"meters","input_peak":0,"output_peak":0,"load":0,"click":{"count":1,"beat":)" +
                          std::to_string(beat) + R"(,"heard":true}})");
    };
    click(1);
    click(1);
    EXPECT_EQ(beats.count(), 1);
    click(2);
    EXPECT_EQ(beats.count(), 2);
    EXPECT_TRUE(panel.beatCircles()[2].toMap()["filled"].toBool());
    EXPECT_EQ(rest.count(), 0);
}

}  // namespace
}  // namespace ondrel::app
