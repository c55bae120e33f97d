// The rig controller against the simulated engine, on virtual time: every line waits 10 ms each
// way, so an answer comes 20 ms after its request.
#include "app/engine/mock_engine.hpp"
#include "app/engine/tests/mock_session.hpp"
#include "app/engine/wav.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

std::vector<std::string> outgoingTypes(const RigController& rig) {
    std::vector<std::string> types;
    for (const LogEntry& entry : rig.log()) {
        if (entry.outgoing) types.push_back(Json::parse(entry.line)["type"].get<std::string>());
    }
    return types;
}

TEST(RigControllerOnMockEngine, mirrorsEditsTakesAndMeters) {
    ensureQtApp();
    VirtualClock clock;
    MockEngine engine(clock, demoSeeds());
    engine.setDelay(Millis{10});
    RigController rig(engine, clock);
    int notified = 0;
    QObject::connect(&rig, &RigController::changed, [&] { ++notified; });
    QObject::connect(&rig, &RigController::metersChanged, [&] { ++notified; });

    clock.advance(Millis{19});
    EXPECT_FALSE(rig.capabilities());
    clock.advance(Millis{1});
    ASSERT_TRUE(rig.capabilities());
    EXPECT_EQ(rig.engineName(), "ondrel-studio mock");
    ASSERT_EQ(rig.state().rig.blocks.size(), 6u);
    EXPECT_EQ(outgoingTypes(rig), (std::vector<std::string>{"hello", "watch"}));

    // Watched meters flow on the engine's clock and notify each time.
    const int before = notified;
    clock.advance(Millis{200});
    EXPECT_GT(notified, before + 2);
    EXPECT_TRUE(rig.log().back().isMeters());

    // A knob: pending at once, the engine's value once its reply has come.
    const Block fuzz = rig.state().rig.blocks[0];
    ASSERT_EQ(fuzz.controls.size(), 3u);
    rig.setControl(fuzz, 0, 0.8);
    EXPECT_DOUBLE_EQ(rig.controlValue(fuzz, 0), 0.8);
    EXPECT_DOUBLE_EQ(rig.state().rig.blocks[0].controls[0].value, 0.3);
    clock.advance(Millis{20});
    EXPECT_DOUBLE_EQ(rig.state().rig.blocks[0].controls[0].value, 0.8);
    EXPECT_DOUBLE_EQ(rig.controlValue(rig.state().rig.blocks[0], 0), 0.8);

    // Gear the engine does not hold: add, put, add again, and the block is at the chosen place.
    const LibraryItem boost(Form::pedalMini, Format::netlist, "Boost",
                            "Boost\nV1 in 0 ac 1\nPgain a b pos=0.5\nR1 a b 1k\n");
    auto added = startTask(rig.add(boost, 1));
    clock.advance(Millis{100});
    ASSERT_TRUE(*added);
    ASSERT_EQ(rig.state().rig.blocks.size(), 7u);
    EXPECT_EQ(rig.state().rig.blocks[1].asset, boost.asset);
    std::vector<std::string> types = outgoingTypes(rig);
    EXPECT_EQ(std::vector<std::string>(types.end() - 3, types.end()),
              (std::vector<std::string>{"add_block", "put_asset", "add_block"}));
    EXPECT_EQ(rig.takeRefusal(), std::nullopt);

    // Inspecting gear the engine now holds asks once.
    auto built = collect(rig.inspect(boost));
    clock.advance(Millis{20});
    ASSERT_TRUE(built->done && built->value && *built->value);
    EXPECT_EQ((*built->value)->asset, boost.asset);

    // Moving and removing.
    rig.place(rig.state().rig.blocks[1], 0);
    clock.advance(Millis{20});
    EXPECT_EQ(rig.state().rig.blocks[0].asset, boost.asset);
    auto removed = startTask(rig.remove(rig.state().rig.blocks[0]));
    clock.advance(Millis{20});
    ASSERT_TRUE(*removed);
    EXPECT_EQ(rig.state().rig.blocks.size(), 6u);

    // A refused plain request shows its sentence.
    Block stranger = fuzz;
    stranger.id = 999;
    rig.setBypass(stranger, true);
    clock.advance(Millis{20});
    EXPECT_TRUE(rig.takeRefusal());

    // Levels pend until their reply.
    rig.setLevels(-4.5, std::nullopt);
    EXPECT_TRUE(rig.pendingLevels());
    clock.advance(Millis{20});
    EXPECT_FALSE(rig.pendingLevels());
    EXPECT_DOUBLE_EQ(rig.state().rig.inputDb, -4.5);

    // A loaded voice comes back as the take the engine made.
    const std::vector<double> samples(8000, 0.25);
    auto loaded = collect(rig.loadVoice("Reference", wavOf(samples, 8000)));
    clock.advance(Millis{20});
    ASSERT_TRUE(loaded->done && loaded->value && *loaded->value);
    EXPECT_EQ((*loaded->value)->name, "Reference");
    EXPECT_NEAR((*loaded->value)->seconds, 1.0, 1e-9);
    ASSERT_EQ(rig.sungTakes().size(), 1u);

    EXPECT_LE(rig.log().size(), RigController::logLimit);
}

}  // namespace
}  // namespace ondrel::app::testing
