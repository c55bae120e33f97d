// The rig controller outliving its engine, on virtual time: simulated engines behind the engine
// supervisor stand in for engine hosts that end (the test ends one by telling its end) and new
// ones that start empty.
#include "app/engine/asset_id.hpp"
#include "app/engine/engine_supervisor.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/mock_session.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

class RigRevival : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        supervisor = std::make_unique<EngineSupervisor>(
            make(), [this]() -> QCoro::Task<std::unique_ptr<Transport>> {
                if (unstartable) throw ProcessStartError(unstartable);
                co_return make();
            },
            clock);
        rig = std::make_unique<RigController>(*supervisor, clock);
        pass(Millis{100});
        ASSERT_TRUE(rig->capabilities());
    }

    std::unique_ptr<Transport> make() {
        // The first engine holds a piece of gear of its own, which the app never had.
        auto engine = engines.empty() ? std::make_unique<MockEngine>(clock, std::vector<MockSeed>{ownGear})
                                      : std::make_unique<MockEngine>(clock);
        engine->setDelay(Millis{5});
        engines.push_back(engine.get());
        return engine;
    }
    MockEngine& engine() const { return *engines.back(); }
    // Three ends within the minute: no engine comes back by itself.
    void giveUp() {
        for (int end = 0; end < EngineSupervisor::allowedEnds; ++end) {
            endEngine();
            pass(Millis{1500});
        }
        ASSERT_EQ(rig->engineRun(), EngineRun::stopped);
        ASSERT_FALSE(rig->engineLive());
    }
    // The running engine ends as a killed host does: its lines stop.
    void endEngine() { emit engines.back()->ended(); }
    void pass(Millis span) {
        for (Millis at{0}; at < span; at += Millis{5}) clock.advance(Millis{5});
    }

    // A rig of a netlist pedal, a looper and a cabinet response, all put by the controller.
    void buildRig() {
        rig->add(fuzz);
        pass(Millis{100});
        rig->add(looper);
        pass(Millis{100});
        rig->add(cabinet);
        pass(Millis{100});
        ASSERT_EQ(rig->state().rig.blocks.size(), 3u);
    }

    // What the new engine holds is what the app shows: chain, controls, bypass, levels, metronome.
    void expectEngineHoldsMirror() {
        const RigState held = engine().state();
        const RigState& shown = rig->state();
        EXPECT_EQ(held.rig.setup(), shown.rig.setup());
        EXPECT_EQ(held.metronome.toJson(), shown.metronome.toJson());
        EXPECT_EQ(held.io.inputMuted, shown.io.inputMuted);
        EXPECT_EQ(held.io.cabinetsOff, shown.io.cabinetsOff);
    }

    VirtualClock clock;
    std::vector<MockEngine*> engines;  // every engine made, the running one last
    const char* unstartable = nullptr;
    std::unique_ptr<EngineSupervisor> supervisor;
    std::unique_ptr<RigController> rig;
    const LibraryItem fuzz{Form::pedal, Format::netlist, "Fuzz", fuzzNetlist};
    const LibraryItem looper{Form::pedal, Format::looper, "Looper", "looper"};
    const LibraryItem cabinet{Form::cabinet2x12, Format::wav, "Cab", silentWav(0.5)};
    const MockSeed ownGear{{.form = Form::pedal, .format = Format::netlist, .name = "Own", .text = "Own\nPown a b pos=0.5\n"}};
    // Counts the puts the app sends from now on.
    void countPuts() {
        QObject::connect(rig.get(), &RigController::logChanges, rig.get(), [this] {
            const LogEntry& entry = rig->log().back();
            if (entry.outgoing && entry.line.find("\"type\":\"put_asset\"") != std::string::npos) ++puts;
        });
    }
    std::size_t puts = 0;
};

TEST_F(RigRevival, aNewEngineGetsTheWholeRigAndTheEditsMadeWithoutOne) {
    buildRig();
    const Block pedal = rig->state().rig.blocks[0];
    rig->setControl(pedal, 1, 0.7);
    rig->setBypass(rig->state().rig.blocks[2], true);
    rig->setLevels(-3.0, -6.0);
    rig->setInputMute(true);
    Metronome metronome = rig->state().metronome;
    metronome = metronome.copyWith({.on = true, .bpm = 132});
    rig->setMetronome(metronome);
    pass(Millis{100});
    ASSERT_TRUE(rig->state().rig.blocks[2].bypassed);

    // A request in flight when the engine ends fails at once instead of waiting for ever.
    PendingReply inFlight = rig->request(GetState{});
    endEngine();
    EXPECT_FALSE(rig->engineLive());
    EXPECT_EQ(rig->engineRun(), EngineRun::starting);
    bool lost = false;
    [](PendingReply reply, bool& lost) -> QCoro::Task<> {
        try {
            co_await reply;
        } catch (const ReplyLost&) {
            lost = true;
        }
    }(inFlight, lost);
    EXPECT_TRUE(lost);

    // Edits while no engine runs: the mirror shows them at once and they are done; a block that
    // is not there is refused as the engine would, and anything else fails at once.
    rig->setControl(rig->state().rig.blocks[0], 0, 0.9);
    PendingReply bypass = rig->setBypass(rig->state().rig.blocks[0], true);
    rig->place(rig->state().rig.blocks[2], 0);
    ASSERT_EQ(rig->state().rig.blocks[0].asset, cabinet.asset);
    EXPECT_DOUBLE_EQ(rig->state().rig.blocks[1].controls[0].value, 0.9);
    EXPECT_TRUE(rig->state().rig.blocks[1].bypassed);
    ASSERT_TRUE(bypass.isReady());
    EXPECT_TRUE(isDone(*bypass.reply()));
    Block gone = rig->state().rig.blocks[1];
    gone.id = 999;
    PendingReply nowhere = rig->setBypass(gone, false);
    ASSERT_TRUE(nowhere.isReady());
    ASSERT_TRUE(refusalOf(*nowhere.reply()));
    EXPECT_EQ(refusalOf(*nowhere.reply())->reason, Reason::unknownBlock);
    PendingReply asked = rig->request(Inspect{.asset = fuzz.asset});
    EXPECT_FALSE(asked.isReady());
    EXPECT_TRUE(asked.await_ready());  // lost: awaiting it throws at once
    const RigSetup shown = rig->state().rig.setup();

    pass(EngineSupervisor::restartDelay + Millis{500});
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_TRUE(rig->engineLive());
    EXPECT_EQ(rig->engineRun(), EngineRun::running);
    EXPECT_EQ(rig->revivals(), 1u);
    // The new engine confirms what was shown meanwhile, nothing else.
    EXPECT_EQ(rig->state().rig.setup(), shown);

    // The cabinet moved first, the pedal's two knobs and its bypass, the cabinet still bypassed.
    const auto& blocks = rig->state().rig.blocks;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].asset, cabinet.asset);
    EXPECT_TRUE(blocks[0].bypassed);
    EXPECT_EQ(blocks[1].asset, fuzz.asset);
    EXPECT_TRUE(blocks[1].bypassed);
    EXPECT_DOUBLE_EQ(blocks[1].controls[0].value, 0.9);
    EXPECT_DOUBLE_EQ(blocks[1].controls[1].value, 0.7);
    EXPECT_EQ(blocks[2].asset, looper.asset);
    EXPECT_DOUBLE_EQ(rig->state().rig.inputDb, -3.0);
    EXPECT_DOUBLE_EQ(rig->state().rig.outputDb, -6.0);
    EXPECT_TRUE(rig->state().io.inputMuted);
    EXPECT_TRUE(rig->state().metronome.on);
    EXPECT_DOUBLE_EQ(rig->state().metronome.bpm, 132.0);
    EXPECT_FALSE(rig->pendingLevels());
    expectEngineHoldsMirror();
}

TEST_F(RigRevival, aKnobSentAndNeverConfirmedStaysAsShownAndReachesTheNewEngine) {
    buildRig();
    engine().setDelay(Millis{1000});  // the engine ends before it answers
    const Block pedal = rig->state().rig.blocks[0];
    rig->setControl(pedal, 2, 0.15);
    rig->setLevels(-9.0, std::nullopt);
    pass(Millis{20});
    ASSERT_DOUBLE_EQ(rig->controlValue(pedal, 2), 0.15);
    endEngine();
    EXPECT_DOUBLE_EQ(rig->state().rig.blocks[0].controls[2].value, 0.15);
    EXPECT_DOUBLE_EQ(rig->state().rig.inputDb, -9.0);
    EXPECT_FALSE(rig->pendingLevels());
    pass(Millis{2000});
    ASSERT_TRUE(rig->engineLive());
    EXPECT_DOUBLE_EQ(rig->state().rig.blocks[0].controls[2].value, 0.15);
    EXPECT_DOUBLE_EQ(rig->state().rig.inputDb, -9.0);
    expectEngineHoldsMirror();
}

TEST_F(RigRevival, editsWhileTheNewEngineIsGivenTheRigReachItToo) {
    buildRig();
    endEngine();
    pass(EngineSupervisor::restartDelay + Millis{5});
    ASSERT_EQ(engines.size(), 2u);
    ASSERT_FALSE(rig->engineLive());
    // The replay is under way: these come after the rig it was given.
    rig->setBypass(rig->state().rig.blocks[1], true);
    rig->remove(rig->state().rig.blocks[0]);
    pass(Millis{2000});
    ASSERT_TRUE(rig->engineLive());
    ASSERT_EQ(rig->state().rig.blocks.size(), 2u);
    EXPECT_EQ(rig->state().rig.blocks[0].asset, looper.asset);
    EXPECT_TRUE(rig->state().rig.blocks[0].bypassed);
    expectEngineHoldsMirror();
}

TEST_F(RigRevival, theAssetsKeptForTheNextEngineAreOnlyThoseTheRigStillNeeds) {
    buildRig();
    // A long session trying capture after capture: each put, added, and taken out again.
    for (int tried = 0; tried < 40; ++tried) {
        const LibraryItem capture{Form::pedal, Format::netlist, "Try", std::string(fuzzNetlist) + "R" +
                                                                          std::to_string(tried) + " a b 2k\n"};
        rig->add(capture);
        pass(Millis{60});
        ASSERT_EQ(rig->state().rig.blocks.size(), 4u) << tried;
        rig->remove(rig->state().rig.blocks.back());
        pass(Millis{60});
    }
    EXPECT_LE(rig->keptAssets(), 3u + 8u);
    endEngine();
    pass(Millis{2000});
    ASSERT_TRUE(rig->engineLive());
    ASSERT_EQ(rig->state().rig.blocks.size(), 3u);
    expectEngineHoldsMirror();
}

TEST_F(RigRevival, gearTheEngineHeldAlreadyIsGivenToTheNextEngineWhateverWayItCame) {
    GearList gear;
    MemoryPresetStore store;
    PresetBook book(*rig, false, gear, store);
    const LibraryItem chorus{Form::pedal, Format::netlist, "Chorus", "Chorus\nPrate a b pos=0.3\n"};
    const LibraryItem plexi{Form::head, Format::nam, "Plexi", "{\"plexi\":1}"};
    const LibraryItem jcm{Form::head, Format::nam, "JCM", "{\"jcm\":1}"};
    // The library's previews put every piece shown, a long row of others after these.
    for (const LibraryItem& item : {chorus, plexi, jcm}) rig->inspect(item);
    for (int other = 0; other < 20; ++other)
        rig->inspect(LibraryItem{Form::pedal, Format::netlist, "Other",
                                 std::string(fuzzNetlist) + "R" + std::to_string(other) + " a b 1k\n"});
    pass(Millis{300});

    // A preset of the amplifier with a snapshot of the other one, both kept in the preset: the
    // engine takes it without a put.
    Preset preset;
    preset.id = "amps";
    preset.name = "Amps";
    preset.setup = RigSetup{.inputDb = 0, .outputDb = -2, .blocks = {SetupBlock{.asset = plexi.asset}}};
    for (const LibraryItem& item : {plexi, jcm})
        preset.assets.put(item.asset, PresetAsset{.name = item.name, .form = item.form, .finish = item.finish,
                                                  .layout = item.layout, .format = item.format, .text = item.text});
    preset.snapshots = {NamedSnapshot{.name = "Lead",
                                      .snapshot = Snapshot{.blocks = {SnapshotBlock{.position = 0, .asset = jcm.asset}}}}};
    QCoro::waitFor(store.write(std::make_shared<const Preset>(preset)));
    QCoro::waitFor(book.load());
    countPuts();
    book.apply(preset);
    pass(Millis{200});
    ASSERT_EQ(rig->state().rig.blocks.size(), 1u);
    // The snapshot switches the capture the engine holds, and the chorus comes from the library.
    book.recall(0);
    pass(Millis{200});
    ASSERT_EQ(rig->state().rig.blocks[0].asset, jcm.asset);
    rig->add(chorus);
    pass(Millis{200});
    ASSERT_EQ(rig->state().rig.blocks.size(), 2u);
    EXPECT_EQ(puts, 0u) << "the engine held every piece";
    const RigSetup shown = rig->state().rig.setup();

    endEngine();
    pass(Millis{2000});
    ASSERT_TRUE(rig->engineLive());
    EXPECT_EQ(rig->revivals(), 1u);
    EXPECT_TRUE(rig->leftOut().empty());
    EXPECT_EQ(rig->state().rig.setup(), shown);
    expectEngineHoldsMirror();
    // What nothing uses any more is not kept: the previews, the amplifier switched away.
    EXPECT_TRUE(rig->keeps(chorus.asset));
    EXPECT_TRUE(rig->keeps(jcm.asset));
    EXPECT_LE(rig->keptAssets(), 3u);
}

TEST_F(RigRevival, aBlockTheNewEngineRefusesIsLeftOutToldAndNotWrittenOverTheSession) {
    buildRig();
    GearList gear;
    MemoryPresetStore store;
    PresetBook book(*rig, false, gear, store);
    // Gear the first engine had of its own, which the app was never given the text of.
    const std::string own = assetIdOf(ownGear.text);
    rig->request(AddBlock{.at = 1, .asset = own});
    pass(Millis{100});
    ASSERT_EQ(rig->state().rig.blocks.size(), 4u);
    rig->setBypass(rig->state().rig.blocks[2], true);
    pass(Millis{1200});
    const JsonPtr before = QCoro::waitFor(store.readSession());
    ASSERT_TRUE(before);
    ASSERT_EQ(RigSetup::fromJson(before->at("setup")).blocks.size(), 4u);

    endEngine();
    pass(Millis{2000});
    ASSERT_TRUE(rig->engineLive());
    // The rest of the rig plays; the mirror shows what the engine holds, and says what it lacks.
    ASSERT_EQ(rig->state().rig.blocks.size(), 3u);
    EXPECT_EQ(rig->state().rig.blocks[0].asset, fuzz.asset);
    EXPECT_EQ(rig->state().rig.blocks[1].asset, looper.asset);
    EXPECT_TRUE(rig->state().rig.blocks[1].bypassed);
    expectEngineHoldsMirror();
    ASSERT_EQ(rig->leftOut().size(), 1u);
    EXPECT_EQ(rig->leftOut()[0].name, "Own");
    EXPECT_EQ(rig->leftOut()[0].reason, Reason::unknownAsset);
    EXPECT_EQ(rig->leftOut()[0].why, "no asset " + own + ": send it first");

    // The session keeps the whole rig, through a second restart too, until the user changes something.
    pass(Millis{2000});
    EXPECT_EQ(*QCoro::waitFor(store.readSession()), *before);
    endEngine();
    pass(Millis{2000});
    ASSERT_TRUE(rig->engineLive());
    EXPECT_EQ(rig->leftOut().size(), 1u);
    EXPECT_EQ(*QCoro::waitFor(store.readSession()), *before);
    rig->setControl(rig->state().rig.blocks[0], 0, 0.4);
    EXPECT_TRUE(rig->leftOut().empty());
    pass(Millis{1500});
    const JsonPtr after = QCoro::waitFor(store.readSession());
    EXPECT_EQ(RigSetup::fromJson(after->at("setup")), rig->state().rig.setup());
}

TEST_F(RigRevival, aBlockAddedWithoutAnEngineIsShownAndTheRestartedEngineBuildsIt) {
    buildRig();
    giveUp();
    const LibraryItem drive{Form::pedal, Format::netlist, "Drive", "Drive\nV1 in 0 ac 1\nPgain a b pos=0.2\n"};
    rig->add(drive, 1);
    pass(Millis{10});
    // Put for the next engine (the first try is refused for want of it), then shown at once with
    // the controls its circuit names.
    const auto& blocks = rig->state().rig.blocks;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[1].asset, drive.asset);
    EXPECT_EQ(blocks[1].name, "Drive");
    ASSERT_EQ(blocks[1].controls.size(), 1u);
    rig->setControl(blocks[1], 0, 0.6);
    EXPECT_FALSE(rig->takeRefusal());
    supervisor->restart();
    pass(Millis{1000});
    ASSERT_TRUE(rig->engineLive());
    ASSERT_EQ(rig->state().rig.blocks.size(), 4u);
    EXPECT_EQ(rig->state().rig.blocks[1].asset, drive.asset);
    EXPECT_DOUBLE_EQ(rig->state().rig.blocks[1].controls[0].value, 0.6);
    expectEngineHoldsMirror();
}

TEST_F(RigRevival, theSessionKeepsWhatWasEditedWhileNoEngineRuns) {
    buildRig();
    GearList gear;
    MemoryPresetStore store;
    PresetBook book(*rig, false, gear, store);
    rig->setBypass(rig->state().rig.blocks[0], true);
    pass(Millis{1200});
    giveUp();
    rig->setBypass(rig->state().rig.blocks[0], false);
    rig->setControl(rig->state().rig.blocks[0], 1, 0.25);
    rig->place(rig->state().rig.blocks[2], 0);
    pass(Millis{1200});
    // Written from the mirror, the fuzz's text kept for the next engine standing in for its answer.
    const JsonPtr saved = QCoro::waitFor(store.readSession());
    ASSERT_TRUE(saved);
    const RigSetup setup = RigSetup::fromJson(saved->at("setup"));
    EXPECT_EQ(setup, rig->state().rig.setup());
    ASSERT_EQ(setup.blocks.size(), 3u);
    EXPECT_EQ(setup.blocks[0].asset, cabinet.asset);
    EXPECT_FALSE(setup.blocks[1].bypassed);
    EXPECT_TRUE(saved->at("assets").contains(fuzz.asset));

    // The engine started again confirms it: the session written after it holds the same rig.
    supervisor->restart();
    pass(Millis{2500});
    ASSERT_TRUE(rig->engineLive());
    const JsonPtr again = QCoro::waitFor(store.readSession());
    EXPECT_EQ(RigSetup::fromJson(again->at("setup")), setup);
}

TEST_F(RigRevival, aRecordingVoiceTakeEndsWithTheEngineAndNoPartialTakeIsKept) {
    rig->watchVoice(true);
    pass(Millis{50});
    ASSERT_TRUE(rig->recordVoice(true));
    pass(Millis{200});
    ASSERT_TRUE(rig->recordingVoice());
    const std::size_t takes = rig->sungTakes().size();
    endEngine();
    EXPECT_FALSE(rig->recordingVoice());
    pass(Millis{2000});
    EXPECT_TRUE(rig->engineLive());
    EXPECT_FALSE(rig->recordingVoice());
    EXPECT_EQ(rig->sungTakes().size(), takes);
}

TEST_F(RigRevival, threeEndsWithinAMinuteStopTheRestartsUntilTheUserAsks) {
    buildRig();
    // Ends further apart than the window keep coming back by themselves.
    for (int end = 0; end < 2; ++end) {
        endEngine();
        pass(Millis{2000});
        ASSERT_TRUE(rig->engineLive()) << end;
    }
    pass(EngineSupervisor::endWindow);
    endEngine();
    pass(Millis{2000});
    ASSERT_TRUE(rig->engineLive());
    const std::size_t made = engines.size();

    // Two more within the minute make three: no new engine comes by itself.
    endEngine();
    pass(Millis{2000});
    ASSERT_TRUE(rig->engineLive());
    endEngine();
    pass(Millis{10000});
    EXPECT_EQ(engines.size(), made + 1);
    EXPECT_FALSE(rig->engineLive());
    EXPECT_EQ(rig->engineRun(), EngineRun::stopped);

    // The edits of that time wait for the engine the user starts.
    rig->setBypass(rig->state().rig.blocks[0], true);
    supervisor->restart();
    pass(Millis{1000});
    EXPECT_EQ(engines.size(), made + 2);
    EXPECT_TRUE(rig->engineLive());
    EXPECT_TRUE(rig->state().rig.blocks[0].bypassed);
    expectEngineHoldsMirror();
}

TEST_F(RigRevival, anEngineThatCannotStartSaysWhyAndStartsOnRequest) {
    buildRig();
    unstartable = "execve: Permission denied";
    endEngine();
    pass(Millis{2000});
    EXPECT_EQ(rig->engineRun(), EngineRun::unstartable);
    EXPECT_EQ(rig->transport().failure(), QStringLiteral("execve: Permission denied"));
    EXPECT_FALSE(rig->engineLive());
    // The app goes on without sound: edits are held, questions fail at once.
    rig->setControl(rig->state().rig.blocks[0], 0, 0.1);
    EXPECT_DOUBLE_EQ(rig->controlValue(rig->state().rig.blocks[0], 0), 0.1);

    unstartable = nullptr;
    supervisor->restart();
    pass(Millis{1000});
    EXPECT_TRUE(rig->engineLive());
    EXPECT_TRUE(supervisor->failure().isEmpty());
    EXPECT_DOUBLE_EQ(rig->state().rig.blocks[0].controls[0].value, 0.1);
    expectEngineHoldsMirror();
}

TEST_F(RigRevival, anEngineEndingWhileItIsGivenTheRigLeavesTheNextOneToFinish) {
    buildRig();
    endEngine();
    pass(EngineSupervisor::restartDelay + Millis{5});
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_FALSE(rig->engineLive());
    endEngine();  // before the rig was back
    pass(Millis{2000});
    ASSERT_EQ(engines.size(), 3u);
    EXPECT_TRUE(rig->engineLive());
    ASSERT_EQ(rig->state().rig.blocks.size(), 3u);
    expectEngineHoldsMirror();
}

}  // namespace
}  // namespace ondrel::app::testing
