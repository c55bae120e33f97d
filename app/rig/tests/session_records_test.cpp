// The preset book's three listeners on a played engine and a virtual clock: the session timer,
// the MIDI controller record with the active preset's mappings, and the calibration record.
#include "app/rig/factory_presets.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "app/rig/tests/wait_until.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

// A well-formed engine line that holds no rig state. Tests deliver it to give the book's listeners
// another chance to run, so anything written afterwards was not caused by a new state.
const std::string meters = R"({"type":"meters","input_peak":0.5,"output_peak":0.25,"load":0.1})";

// The key active_snapshot is left out when no snapshot is given, rather than sent as null. The
// disabled devices default to an empty array, so each state names its whole set.
Json midiState(Json mappings, Json disabled = Json::array(), Json active = nullptr) {
    Json midi = {{"devices", Json::array()}, {"disabled", std::move(disabled)}, {"mappings", std::move(mappings)}};
    if (!active.is_null()) midi["active_snapshot"] = std::move(active);
    return midi;
}

// Returns the pointer the store hands out, null when there is no record. Comparing two such
// pointers tests identity, not content: a record written again with equal content would still fail
// the comparison.
JsonPtr data(MemoryPresetStore& store, const std::string& name) {
    return QCoro::waitFor(store.readData(name));
}

class SessionRecordsTest : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Built before any book, because makeBook dereferences it.
        gear = std::make_unique<GearList>(readLibrary());
        // The engine answers every request at the next flush.
        transport.script = [](const Json& request) {
            // The answer carries the request's own id. Tests that need the engine to report state
            // as well replace this script before they greet.
            return std::vector<std::string>{doneLine(request["id"].get<std::int64_t>())};
        };
    }

    // Not part of SetUp, so that a test can first fill the store or greet the rig; what the book
    // finds at its first sight depends on that order.
    void makeBook() {
        book = std::make_unique<PresetBook>(*rig, false, *gear, store);
        QObject::connect(book.get(), &PresetBook::changed, [this] { ++bookNotified; });
    }

    // The flush belongs to the delivery: requests that the line provokes are answered only then,
    // so callers can check the outcome straight away.
    void deliver(const std::string& line) {
        transport.deliver(line);
        transport.flush();
    }

    // The greeting with these capabilities, everything the book asks then answered.
    void greetWith(CapabilitiesOf capabilities, Json state = stateJson(1)) {
        transport.deliver(welcomeLine(capabilities, std::move(state)));
        transport.flush();
        // The done for request 1 is delivered by hand once the welcome has been flushed. The
        // second flush then carries the answers to whatever that sets off.
        transport.deliver(doneLine(1));
        transport.flush();
    }

    // Counting starts after the first from requests, which must not exceed the number sent, or the
    // start iterator would pass the end. The types are held in a local so that both iterators
    // belong to one vector.
    std::size_t countSent(std::string_view type, std::size_t from = 0) const {
        const std::vector<std::string> types = transport.sentTypes();
        return static_cast<std::size_t>(std::count(types.begin() + static_cast<std::ptrdiff_t>(from), types.end(), type));
    }

    // What was sent, without the requests of these types.
    std::vector<Json> sentBut(const std::vector<std::string>& types) const {
        std::vector<Json> out;
        for (const std::string& line : transport.sent) {
            Json request = Json::parse(line);
            // The order of sending is kept, so tests can check the sequence by index.
            if (std::find(types.begin(), types.end(), request["type"].get<std::string>()) == types.end())
                out.push_back(std::move(request));
        }
        return out;
    }

    // Starts the task, then lets one flush answer its requests. A task that is still running after
    // that flush counts as a failure, just like one that ended with false.
    bool apply(const Preset& preset) {
        auto outcome = collect(book->apply(preset));
        transport.flush();
        return outcome->done && outcome->value.value_or(false);
    }

    // Declared before the book, as is the store, so the book is destroyed first and does not
    // outlive the objects it was given.
    std::unique_ptr<GearList> gear;
    MemoryPresetStore store;
    std::unique_ptr<PresetBook> book;
    int bookNotified = 0;
};

TEST_F(SessionRecordsTest, theSessionIsWrittenOneSecondAfterTheLastChangeWhileTheMetersFlow) {
    makeBook();
    greetWith({}, stateJson(1, {{.id = 1}}));
    // The first sight after the greeting is no change: nothing is pending.
    EXPECT_FALSE(book->savePending());
    deliver(stateLine(stateJson(2, {{.id = 1, .controls = {0.5}}})));
    EXPECT_TRUE(book->savePending());
    // Meters every 100 ms change nothing the session holds and do not push the save back.
    for (int tick = 0; tick < 9; ++tick) {
        // Nine ticks of 100 ms bring the clock to 900 ms after the change, so the store must still
        // be empty. The single step after the loop reaches 1000 ms and the session is written.
        clock.advance(Millis(100));
        deliver(meters);
    }
    EXPECT_EQ(QCoro::waitFor(store.readSession()), nullptr);
    clock.advance(Millis(100));
    transport.flush();
    const JsonPtr session = QCoro::waitFor(store.readSession());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ((*session)["setup"]["blocks"][0]["controls"][0]["value"], 0.5);

    // A second change restarts the timer from its own time; each change pushes it back.
    deliver(stateLine(stateJson(3, {{.id = 1, .controls = {0.7}}})));
    // The mute change comes 800 ms after the state. Another 800 ms makes 1600 ms since the state
    // but only 800 ms since the mute, so the first session, with tuner_mute true, is still stored.
    // The last 200 ms complete the second.
    clock.advance(Millis(800));
    rig->setTunerMute(false);
    clock.advance(Millis(800));
    EXPECT_EQ((*QCoro::waitFor(store.readSession()))["tuner_mute"], true);
    clock.advance(Millis(200));
    transport.flush();
    EXPECT_EQ((*QCoro::waitFor(store.readSession()))["tuner_mute"], false);
}

TEST_F(SessionRecordsTest, anOutputTrimIsKeptInTheSessionOnlyOnceTheUserKeepsIt) {
    const auto withOutput = [](std::int64_t revision, double db) {
        Json state = stateJson(revision, {{.id = 1}});
        state["rig"]["output_db"] = db;
        return state;
    };
    // Lets a full second pass so that a pending save is carried out, then reads the stored output.
    // With no session it gives -100, which matches neither expected value, so a missing write
    // fails the test.
    const auto savedOutput = [this] {
        clock.advance(Millis(1000));
        transport.flush();
        const JsonPtr session = QCoro::waitFor(store.readSession());
        return session ? (*session)["setup"]["output_db"].get<double>() : -100.0;
    };
    makeBook();
    greetWith({}, withOutput(1, 12.0));
    deliver(stateLine(withOutput(2, -1.0)));  // the engine holds the output down
    // The state delivered says -1, yet the session must keep the 12 from the greeting. Only
    // keepTrim makes the lower value the one to save, without a further state from the engine.
    EXPECT_EQ(savedOutput(), 12.0);
    rig->keepTrim();
    EXPECT_EQ(savedOutput(), -1.0);
}

TEST_F(SessionRecordsTest, aBookThatFirstSeesTheRigDuringAHoldWritesTheSessionOnceAPresetEndsIt) {
    // The book comes after the greeting, so its first sight of the rig falls in the held session.
    greetWith({}, stateJson(1));
    const std::string model = "00000000000000ff";
    const Json block = {{"asset", model}, {"bypassed", false}, {"oversampling", 1}, {"controls", Json::array()}};
    QCoro::waitFor(store.writeSession(record(
        {{"version", 1},
         {"setup", {{"input_db", 0.0}, {"output_db", 0.0}, {"blocks", Json::array({block})}}},
         {"tone3000", {{model, {{"tone_id", 12}, {"model_id", 34}, {"creator", "someone"}, {"license", "T3K"}}}}}})));
    makeBook();
    auto restoring = collect(book->restoreSession());
    // The restore is waited for with waitUntil, whereas a preset's application must be over after
    // one flush.
    ASSERT_TRUE(waitUntil([&] { return restoring->done; }));
    // The hold is a precondition: without it, the save after the preset would prove nothing about
    // a hold coming to an end.
    ASSERT_TRUE(book->sessionHeld());
    deliver(meters);

    Preset plain;
    plain.id = "plain1";
    plain.name = "Plain";
    plain.setup.blocks.push_back(SetupBlock{.asset = "00000000000000aa", .bypassed = false, .oversampling = 1,
                                            .controls = {}, .laws = {}, .learned = false});
    ASSERT_TRUE(apply(plain));
    EXPECT_FALSE(book->sessionHeld());
    // A line without any rig state is delivered after the hold has ended; a save must be pending
    // by then, with no further change from the engine.
    deliver(meters);
    EXPECT_TRUE(book->savePending());
    clock.advance(Millis(1000));
    transport.flush();
    const JsonPtr session = QCoro::waitFor(store.readSession());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ((*session)["preset"], "plain1");
}

TEST_F(SessionRecordsTest, aBookClosedWhileItsSessionOptionsAreReadEndsItsRestoreUntouched) {
    // Declared before the book that uses it, so the store is still alive when the book is
    // destroyed and when the read ends.
    LateReadStore late;
    auto closing = std::make_unique<PresetBook>(*rig, false, *gear, late);
    auto restoring = collect(closing->restoreSession());
    // Destroys the book between the start of its restore and the end of the read. The outcome is
    // held by the test, so it can still be examined afterwards.
    closing.reset();
    EXPECT_TRUE(waitUntil([&] { return restoring->done; }));
    // The fallback is true, so a restore that ended without a value fails here too: it must have
    // returned false.
    EXPECT_FALSE(restoring->value.value_or(true));
}

TEST_F(SessionRecordsTest, forgetAllCancelsThePendingSave) {
    makeBook();
    greetWith({}, stateJson(1, {{.id = 1}}));
    deliver(stateLine(stateJson(2, {{.id = 1, .controls = {0.5}}})));
    ASSERT_TRUE(book->savePending());
    auto forgetting = startTask(book->forgetAll());
    transport.flush();
    ASSERT_TRUE(*forgetting);
    EXPECT_FALSE(book->savePending());
    // Twice the save delay, so a timer left running would have fired and put a session back into
    // the store that was just cleared.
    clock.advance(Millis(2000));
    EXPECT_EQ(QCoro::waitFor(store.readSession()), nullptr);
}

TEST_F(SessionRecordsTest, theStoredControllerRecordIsSentAndNotWrittenBack) {
    const Json learned = mappingJson({{"type", "bypass"}, {"position", 0}}, "controller", 5);
    const JsonPtr stored = std::make_shared<const Json>(
        Json{{"controller", Json::array({learned})}, {"disabled", Json::array({"Pad 2"})}});
    QCoro::waitFor(store.writeData("midi", stored));
    // The engine reports each change in its state before its "done", as the host does.
    transport.script = [learned](const Json& request) {
        const std::string type = request["type"].get<std::string>();
        std::vector<std::string> lines;
        if (type == "set_midi_map")
            lines.push_back(stateLine(stateJson(2, {}, Json::object(), midiState(Json::array({learned})))));
        // By this second state the mapping and the disabled device are both in place. The state
        // after set_midi_map still lacks the device, so the book sees a half-restored rig in
        // between.
        if (type == "set_midi_enabled")
            lines.push_back(stateLine(
                stateJson(3, {}, Json::object(), midiState(Json::array({learned}), Json::array({"Pad 2"})))));
        lines.push_back(doneLine(request["id"].get<std::int64_t>()));
        return lines;
    };
    makeBook();
    greetWith({.midi = true});
    // The record, in order: the controller's mappings, the disabled device, the snapshots.
    const std::vector<Json> sent = sentBut({"hello", "watch"});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["type"], "set_midi_map");
    EXPECT_EQ(sent[0]["set"], "controller");
    EXPECT_EQ(sent[0]["mappings"][0]["source"]["number"], 5);
    EXPECT_EQ(sent[1]["type"], "set_midi_enabled");
    EXPECT_EQ(sent[1]["device"], "Pad 2");
    EXPECT_EQ(sent[1]["enabled"], false);
    EXPECT_EQ(sent[2]["type"], "set_midi_snapshots");

    deliver(meters);
    // Compares contents, not pointers: the record must still hold the mapping and Pad 2, although
    // the first state reported no disabled device.
    EXPECT_EQ(*data(store, "midi"), *stored);
}

TEST_F(SessionRecordsTest, aControllerMappingReadBackAtStartIsNotWrittenAgain) {
    const Json learned = mappingJson({{"type", "bypass"}, {"position", 0}}, "controller", 5);
    const JsonPtr stored = std::make_shared<const Json>(Json{{"controller", Json::array({learned})}});
    QCoro::waitFor(store.writeData("midi", stored));
    transport.script = [learned](const Json& request) {
        std::vector<std::string> lines;
        if (request["type"] == "set_midi_map")
            lines.push_back(stateLine(stateJson(2, {}, Json::object(), midiState(Json::array({learned})))));
        lines.push_back(doneLine(request["id"].get<std::int64_t>()));
        return lines;
    };
    makeBook();
    greetWith({.midi = true});
    deliver(meters);
    // Compares pointers, so even an equal record written again would fail. The stored one has no
    // disabled key, and its absence must not count as a change either.
    EXPECT_EQ(data(store, "midi"), stored);
}

TEST_F(SessionRecordsTest, aLearnedControllerMappingIsWrittenOnce) {
    makeBook();
    greetWith({.midi = true});
    EXPECT_EQ(data(store, "midi"), nullptr);  // the empty state before the reading is not written
    const Json learned = mappingJson({{"type", "bypass"}, {"position", 0}}, "controller", 9);
    deliver(stateLine(stateJson(2, {}, Json::object(), midiState(Json::array({learned})))));
    const JsonPtr written = data(store, "midi");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ((*written)["controller"][0]["source"]["number"], 9);
    EXPECT_EQ((*written)["disabled"], Json::array());
    deliver(meters);
    // A newer revision with the same mappings: the state is new but the record is not, so the
    // pointer from the first write must still be in the store.
    deliver(stateLine(stateJson(3, {}, Json::object(), midiState(Json::array({learned})))));
    EXPECT_EQ(data(store, "midi"), written);
}

TEST_F(SessionRecordsTest, anUnreadableControllerRecordIsNeitherSentNorOverwritten) {
    // The mapping's source is a number instead of an object, which makes the record unreadable.
    const JsonPtr stored = std::make_shared<const Json>(Json{{"controller", Json::array({{{"source", 3}}})}});
    QCoro::waitFor(store.writeData("midi", stored));
    makeBook();
    greetWith({.midi = true});
    EXPECT_EQ(countSent("set_midi_map"), 0u);
    const Json learned = mappingJson({{"type", "bypass"}, {"position", 0}}, "controller", 9);
    deliver(stateLine(stateJson(2, {}, Json::object(), midiState(Json::array({learned})))));
    // A mapping learned later does not replace the unreadable record, so what the user had stored
    // stays as it was.
    EXPECT_EQ(data(store, "midi"), stored);
}

TEST_F(SessionRecordsTest, theActiveUserPresetFollowsTheRigMappingsAndAFactoryPresetIsNotWritten) {
    makeBook();
    greetWith({.midi = true});
    Preset mine;
    mine.id = "mine";
    mine.name = "Mine";
    mine.setup.blocks.push_back(SetupBlock{.asset = "00000000000000aa", .bypassed = false, .oversampling = 1,
                                           .controls = {}, .laws = {}, .learned = false});
    QCoro::waitFor(store.write(std::make_shared<const Preset>(mine)));
    // The preset is stored and loaded before it is applied, so that the book has it among its own
    // presets when the mapping arrives.
    startTask(book->load());
    ASSERT_TRUE(apply(mine));
    const Json rigMapping = mappingJson(controlTarget(0), "rig", 3);
    deliver(stateLine(stateJson(2, {{.id = 1}}, Json::object(), midiState(Json::array({rigMapping})))));
    std::vector<PresetPtr> kept = QCoro::waitFor(store.readAll());
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(kept[0]->midi.size(), 1u);
    EXPECT_EQ(kept[0]->midi[0].source.number, 3);
    // The book's list must follow along with the store, or the two would disagree until the next
    // load.
    EXPECT_EQ(book->presets()[0].midi.size(), 1u);

    // A factory preset's mappings stay in the rig and the session: no stored preset under its id.
    const Preset& edge = book->factory().front();
    ASSERT_TRUE(isFactory(edge));
    ASSERT_TRUE(apply(edge));
    // The same mapping as before, now with a factory preset active. The store must still hold one
    // preset, and the mapping reaches the session once its second has passed.
    deliver(stateLine(stateJson(3, {{.id = 1}}, Json::object(), midiState(Json::array({rigMapping})))));
    kept = QCoro::waitFor(store.readAll());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->id, "mine");
    clock.advance(Millis(1000));
    transport.flush();
    const JsonPtr session = QCoro::waitFor(store.readSession());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ((*session)["preset"], edge.id);
    EXPECT_EQ((*session)["midi"][0]["source"]["number"], 3);
}

TEST_F(SessionRecordsTest, aSnapshotRecalledByTheControllerBecomesTheActiveOne) {
    makeBook();
    greetWith({.midi = true});
    // Taken after the greeting, so that only notifications caused by the recalled snapshot are
    // counted.
    const int before = bookNotified;
    deliver(stateLine(stateJson(2, {}, Json::object(), midiState(Json::array(), Json::array(), 1))));
    EXPECT_EQ(book->activeSnapshot(), 1);
    EXPECT_GT(bookNotified, before);
}

TEST_F(SessionRecordsTest, calibrationsAreReadOnceAndWrittenWhenTheyChange) {
    // The entry whose value is not a number is skipped and the other one is still read: Scarlett
    // becomes 4.0 and Odd is dropped.
    QCoro::waitFor(store.writeData("calibration", std::make_shared<const Json>(
                                                      Json{{"interfaces", {{"Scarlett", 4}, {"Odd", "loud"}}}})));
    const JsonPtr stored = data(store, "calibration");
    makeBook();
    greetWith({.calibration = true});
    EXPECT_EQ(rig->calibrations(), (std::map<std::string, double>{{"Scarlett", 4.0}}));
    deliver(meters);
    // Dropping Odd while reading does not count as a change, so the stored record keeps it until a
    // real change replaces the whole record below.
    EXPECT_EQ(data(store, "calibration"), stored);  // read back, not written again
    rig->setCalibrations({{"Scarlett", 4.0}, {"Zoom", -2}});
    deliver(meters);
    EXPECT_EQ(data(store, "calibration")->dump(), R"({"interfaces":{"Scarlett":4.0,"Zoom":-2.0}})");

    // After forgetAll the empty calibrations are the state compared with.
    startTask(book->forgetAll());
    transport.flush();
    // Equal to the state after forgetAll, so nothing is written and the record keeps both
    // interfaces. Compared with the earlier two, it would have been written as empty. The next
    // call differs and is written.
    rig->setCalibrations({});
    deliver(meters);
    EXPECT_EQ(data(store, "calibration")->dump(), R"({"interfaces":{"Scarlett":4.0,"Zoom":-2.0}})");
    rig->setCalibrations({{"Scarlett", 4.0}});
    deliver(meters);
    EXPECT_EQ(data(store, "calibration")->dump(), R"({"interfaces":{"Scarlett":4.0}})");
}

TEST_F(SessionRecordsTest, aCalibrationRecordThatIsNotAnObjectIsLeftAlone) {
    QCoro::waitFor(store.writeData("calibration", std::make_shared<const Json>(Json{{"interfaces", 3}})));
    const JsonPtr stored = data(store, "calibration");
    makeBook();
    // Set before the greeting, so the test can tell that reading the bad record leaves the rig's
    // calibrations in place instead of clearing them.
    rig->setCalibrations({{"Kept", 1.5}});
    greetWith({.calibration = true});
    EXPECT_EQ(rig->calibrations(), (std::map<std::string, double>{{"Kept", 1.5}}));
    rig->setCalibrations({{"Kept", 2.5}});
    deliver(meters);
    // The change to 2.5 is not stored: a record that could not be read is not overwritten, even by
    // a later valid change.
    EXPECT_EQ(data(store, "calibration"), stored);
}

TEST_F(SessionRecordsTest, theSessionOptionsAreReadByLoadAndWrittenWhenSet) {
    // Holds only one of the two options; the one left out must read as false after the load.
    QCoro::waitFor(store.writeData("session_options", std::make_shared<const Json>(Json{{"restore", false}})));
    makeBook();
    startTask(book->load());
    EXPECT_FALSE(book->restoreAtStart());
    EXPECT_FALSE(book->startEmptyNext());
    // Written at once, without advancing the clock, and together with the option that was loaded,
    // so setting one does not lose the other.
    book->setStartEmptyNext(true);
    EXPECT_EQ(data(store, "session_options")->dump(), R"({"restore":false,"empty_next":true})");
    // A value that is not a flag stops the reading there; the options after it keep their values.
    QCoro::waitFor(store.writeData("session_options",
                                   std::make_shared<const Json>(Json{{"restore", "yes"}, {"empty_next", false}})));
    startTask(book->load());
    EXPECT_FALSE(book->restoreAtStart());
    // The record says false here, but the reading stopped at the value before it, so the true set
    // earlier remains.
    EXPECT_TRUE(book->startEmptyNext());
}

}  // namespace
}  // namespace ondrel::app::testing
