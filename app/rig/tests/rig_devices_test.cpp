/*
 * Checks how the rig controller handles the device side of a session: audio choices, levels and
 * output trims, clips and takes, the tuner and voice watches, calibration and MIDI mappings. A
 * fixture greets the controller with a made engine state; a test then calls the controller,
 * compares the JSON lines it sent and delivers the engine's lines by hand. A request therefore
 * stays pending until its test answers it, and the order of state lines and replies is part of
 * what is tested. Exact ids in the expected lines count on the greeting in the set up: the first
 * request after it carries id 3.
 */
#include "app/engine/asset_id.hpp"
#include "app/engine/wav.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/controller_fixture.hpp"

#include <gtest/gtest.h>

#include <QByteArray>

#include <functional>

namespace ondrel::app::testing {
namespace {

// Two input devices (the second chosen), 48 kHz with 256 frames, two inputs and one recorded take.
Json ioJson() {
    // The current devices are given by id and their names stand in the lists, so in1 leads to
    // Scarlett. The order of the inputs matters too: an empty port id is named after the first
    // one.
    return {
        {"input_devices",
         Json::array({{{"id", "in0"}, {"name", "Built-in"}}, {{"id", "in1"}, {"name", "Scarlett"}}})},
        {"input_device", "in1"},
        {"output_devices", Json::array({{{"id", "out0"}, {"name", "Speakers"}}})},
        {"output_device", "out0"},
        {"sample_rates", Json::array({44100, 48000})},
        {"sample_rate", 48000},
        {"buffer_sizes", Json::array({128, 256})},
        {"buffer_size", 256},
        {"inputs", Json::array({{{"id", "p1"}, {"name", "Input 1"}}, {{"id", "p2"}, {"name", "Input 2"}}})},
        {"takes", Json::array({{{"asset", "take1"}, {"name", "Take 1"}, {"seconds", 2.0}}})}};
}

class Devices : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        greetWith({.midi = true, .calibration = true});
    }
    // A test can call this again midway for other capabilities or another state. The count is
    // taken after the greeting, which keeps the greeting's own lines out of sentSince.
    void greetWith(CapabilitiesOf capabilities, Json io = ioJson(), Json midi = Json::object()) {
        start();
        greet(capabilities, stateJson(1, {}, std::move(io), std::move(midi)));
        sentBefore = transport.sent.size();
    }
    std::size_t sentSince() const { return transport.sent.size() - sentBefore; }
    std::size_t sentBefore = 0;
};

TEST_F(Devices, setAudioFillsWhatIsNotGivenFromTheState) {
    struct Case {
        const char* name;
        AudioChoice choice;
        std::string expected;
    };
    // The buffer size of 256 in the state is not carried over to another input device: in0 gives
    // 0, while naming the current in1 keeps 256. No reply or state arrives between the cases, so
    // each fills its gaps from the greeted state, and the 64 asked for in one does not show in the
    // next.
    const Case cases[] = {
        {"new input device",
         {.inputDevice = "in0"},
         R"("input_device":"in0","output_device":"out0","sample_rate":48000,"buffer_size":0)"},
        {"same devices",
         {.inputDevice = "in1", .outputDevice = "out0"},
         R"("input_device":"in1","output_device":"out0","sample_rate":48000,"buffer_size":256)"},
        {"new rate",
         {.sampleRate = 44100},
         R"("input_device":"in1","output_device":"out0","sample_rate":44100,"buffer_size":256)"},
        {"new output and size",
         {.outputDevice = "out9", .bufferSize = 64},
         R"("input_device":"in1","output_device":"out9","sample_rate":48000,"buffer_size":64)"},
        {"nothing",
         {},
         R"("input_device":"in1","output_device":"out0","sample_rate":48000,"buffer_size":256)"},
    };
    for (const Case& c : cases) {
        rig->setAudio(c.choice);
        EXPECT_EQ(transport.sent.back(),
                  R"({"id":)" + std::to_string(lastId()) + R"(,"type":"set_audio",)" + c.expected + "}")
            << c.name;
    }
}

// A level left out is taken from the pending pair if there is one and from the state otherwise.
// The first call fills output 0.0 from the state; the second fills input -6.0 from the pending
// pair, which the state does not hold yet.
TEST_F(Devices, levelsPendUntilTheirOwnReplyAndFillFromThePendingPair) {
    const int before = notified;
    rig->setLevels(-6.0, std::nullopt);
    const std::int64_t first = lastId();
    EXPECT_EQ(transport.last().dump(), R"({"id":3,"type":"set_levels","input_db":-6.0,"output_db":0.0})");
    rig->setLevels(std::nullopt, -3.0);
    const std::int64_t second = lastId();
    EXPECT_EQ(transport.last().dump(), R"({"id":4,"type":"set_levels","input_db":-6.0,"output_db":-3.0})");
    EXPECT_EQ(notified, before + 2);
    // The reply to the first request must not end the wait, since a newer pair is still
    // unanswered; the reply to the second one clears it.
    transport.deliver(doneLine(first));
    ASSERT_TRUE(rig->pendingLevels());
    EXPECT_EQ(*rig->pendingLevels(), (std::pair{-6.0, -3.0}));
    transport.deliver(doneLine(second));
    EXPECT_FALSE(rig->pendingLevels());
    rig->setLevels(std::nullopt, std::nullopt);  // from the mirror again
    EXPECT_EQ(transport.last().dump(), R"({"id":5,"type":"set_levels","input_db":0.0,"output_db":0.0})");
}

// The engine's state at a revision with an output level.
Json levelsState(std::int64_t revision, double outputDb) {
    Json state = stateJson(revision, {}, ioJson());
    state["rig"]["output_db"] = outputDb;
    return state;
}

// A trim holds two levels: the one the user chose and the one the engine lowered it to. It starts
// when a state lowers the output while no request of ours is open, and further drops change just
// the trimmed level. undoTrim, keepTrim or a whole new rig ends it.
TEST_F(Devices, aLowerOutputNobodyAskedForIsATrimThatStandsUntilTheUserSettlesIt) {
    rig->setLevels(std::nullopt, 12.0);
    transport.deliver(stateLine(levelsState(2, 12.0)));
    answerLast();
    EXPECT_FALSE(rig->outputTrim());  // the user's own level, answered

    // The engine holds the output down twice: one trim from the level the user chose.
    transport.deliver(stateLine(levelsState(3, -1.0)));
    ASSERT_TRUE(rig->outputTrim());
    EXPECT_EQ(*rig->outputTrim(), (OutputTrim{.chosen = 12.0, .trimmed = -1.0}));
    EXPECT_EQ(rig->takeTrim(), (OutputTrim{.chosen = 12.0, .trimmed = -1.0}));
    EXPECT_FALSE(rig->takeTrim());  // told once
    // The second drop, from -1.0 to -3.0, can be taken again because the trim has changed since it
    // was told. The chosen level stays 12.0 and does not move to -1.0.
    transport.deliver(stateLine(levelsState(4, -3.0)));
    EXPECT_EQ(rig->takeTrim(), (OutputTrim{.chosen = 12.0, .trimmed = -3.0}));
    EXPECT_EQ(rig->keptRig().outputDb, 12.0);
    EXPECT_EQ(rig->state().rig.outputDb, -3.0);

    // Back: the chosen level is sent and the trim is over.
    rig->undoTrim();
    EXPECT_EQ(transport.last()["type"], "set_levels");
    EXPECT_EQ(transport.last()["output_db"], 12.0);
    EXPECT_FALSE(rig->outputTrim());
    transport.deliver(stateLine(levelsState(5, 12.0)));
    answerLast();

    // Kept: the trimmed level becomes the user's.
    transport.deliver(stateLine(levelsState(6, -1.0)));
    ASSERT_TRUE(rig->outputTrim());
    rig->keepTrim();
    EXPECT_FALSE(rig->outputTrim());
    EXPECT_EQ(rig->keptRig().outputDb, -1.0);

    // An input level leaves a trim as it is; a preset's own levels end it.
    transport.deliver(stateLine(levelsState(7, -4.0)));
    // The kept -1.0 is now the chosen level, so the drop to -4.0 has opened a new trim. The
    // missing output is filled from the state and goes out as -4.0, not as the chosen -1.0, or an
    // input change would undo the trim.
    rig->setLevels(-6.0, std::nullopt);
    EXPECT_EQ(transport.last()["output_db"], -4.0);
    ASSERT_TRUE(rig->outputTrim());
    EXPECT_EQ(rig->outputTrim()->chosen, -1.0);
    answerLast();
    rig->request(SetRig{});
    EXPECT_FALSE(rig->outputTrim());
}

TEST_F(Devices, aLowerOutputWhileLevelsOfOursAreUnansweredIsNoTrim) {
    struct Case {
        const char* name;
        std::function<void(RigController&)> ask;
    };
    const Case cases[] = {
        {"set_levels", [](RigController& r) { r.setLevels(std::nullopt, -9.0); }},
        {"set_rig", [](RigController& r) { r.request(SetRig{}); }},
        {"set_snapshot", [](RigController& r) { r.request(SetSnapshot{}); }},
    };
    std::int64_t revision = 2;
    for (const Case& c : cases) {
        transport.deliver(stateLine(levelsState(revision++, 6.0)));
        // Settles the level first, so that a trim seen below could come only from the drop from
        // 6.0 to -9.0.
        rig->keepTrim();
        c.ask(*rig);
        transport.deliver(stateLine(levelsState(revision++, -9.0)));
        EXPECT_FALSE(rig->outputTrim()) << c.name;
        // Answered before the next case, or this open request would excuse the drop there as well.
        answerLast();
    }
}

// A port is named after the state's inputs, or by its bare id if the state does not list it. A
// clip is looked up among the loaded clips and the recorded takes, and an id found in neither gets
// a plain label.
TEST_F(Devices, sourceNames) {
    rig->loadClip("Riff", wavOf(std::vector<double>{0.0, 0.5}, 8000));
    const std::string clip = transport.last()["asset"].get<std::string>();
    struct Case {
        Source source;
        std::string expected;
    };
    const Case cases[] = {
        {PortSource{""}, "Input 1"}, {PortSource{"p2"}, "Input 2"},   {PortSource{"p7"}, "p7"},
        {ClipSource{clip}, "Riff"},  {ClipSource{"take1"}, "Take 1"}, {ClipSource{"unknown"}, "Audio file"},
    };
    for (const Case& c : cases) EXPECT_EQ(rig->sourceName(c.source), c.expected);
    greetWith({}, Json::object());
    EXPECT_EQ(rig->sourceName(PortSource{""}), "Input");
}

// The file must be with the engine before the source can name it, so set_source is not sent until
// the put is answered, and the task ends with the second reply. The asset id is made from the
// base64 text, not from the raw bytes, and both requests carry the same one.
TEST_F(Devices, loadClipPutsTheFileThenChoosesIt) {
    const std::vector<std::uint8_t> wav = wavOf(std::vector<double>{0.0, 0.25, -0.25}, 8000);
    auto done = startTask(rig->loadClip("Backing", wav));
    const Json put = transport.last();
    const std::string base64 =
        QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()))
            .toBase64()
            .toStdString();
    EXPECT_EQ(put["type"], "put_asset");
    EXPECT_EQ(put["asset"], assetIdOf(base64));
    EXPECT_EQ(put["name"], "Backing");
    EXPECT_EQ(put["form"], "pedal");
    EXPECT_EQ(put["format"], "wav");
    EXPECT_EQ(put["text"], base64);
    EXPECT_EQ(put["finish"]["surface"], "paint");
    EXPECT_EQ(put["finish"]["knob"], "plain");
    answerLast();
    EXPECT_EQ(transport.last().dump(), R"({"id":4,"type":"set_source","source":{"kind":"clip","asset":")" +
                                           assetIdOf(base64) + R"("}})");
    EXPECT_FALSE(*done);
    answerLast();
    EXPECT_TRUE(*done);
}

TEST_F(Devices, playerAndTakes) {
    rig->setPlayer(true, std::nullopt);
    EXPECT_EQ(transport.last().dump(), R"({"id":3,"type":"set_player","playing":true,"looping":false})");
    // The asset arrives as a line of its own and the done reply then closes the request. Its text
    // is base64, and fetchTake gives the decoded bytes: four characters without padding make three
    // bytes.
    auto bytes = collect(rig->fetchTake(Take{"take1", "Take 1", 2.0}));
    EXPECT_EQ(transport.last().dump(), R"({"id":4,"type":"get_asset","asset":"take1"})");
    transport.deliver(line({{"type", "asset"},
                            {"asset", "take1"},
                            {"name", "Take 1"},
                            {"form", "pedal"},
                            {"format", "wav"},
                            {"text", "AAEC"}}));
    answerLast();
    ASSERT_TRUE(bytes->done && bytes->value && *bytes->value);
    EXPECT_EQ(**bytes->value, (std::vector<std::uint8_t>{0, 1, 2}));
}

// The user's mute setting and the mute a tuner watch asks for are separate, and the watch's value
// overrides the setting while the watch lasts. Each message carries the full watch, with a mute
// that is false left out of it.
TEST_F(Devices, tunerMuteAndWatching) {
    int before = notified;
    rig->setTunerMute(false);
    EXPECT_EQ(notified, before + 1);
    EXPECT_EQ(sentSince(), 0u);  // not watched: nothing sent
    rig->setTunerMute(false);
    EXPECT_EQ(notified, before + 1);

    before = notified;
    rig->watchTuner(true, true);
    EXPECT_EQ(transport.last().dump(),
              R"({"id":3,"type":"watch","meters":true,"tuner":true,"mute":true,"midi":true})");
    rig->watchTuner(true, true);
    EXPECT_EQ(sentSince(), 1u);
    rig->setTunerMute(true);  // the override still rules the watch
    EXPECT_EQ(transport.last().dump(),
              R"({"id":4,"type":"watch","meters":true,"tuner":true,"mute":true,"midi":true})");
    // The override is false here while the user's setting is true, and the override wins, so mute
    // is missing. Ending the tuner watch drops the override, and the setting comes back as true.
    rig->watchTuner(true, false);
    EXPECT_EQ(transport.last().dump(), R"({"id":5,"type":"watch","meters":true,"tuner":true,"midi":true})");
    rig->watchTuner(false);
    EXPECT_EQ(transport.last().dump(),
              R"({"id":6,"type":"watch","meters":true,"tuner":false,"mute":true,"midi":true})");
    EXPECT_EQ(notified, before + 1);  // only the mute change notified

    rig->watchVoice(true);
    EXPECT_EQ(transport.last().dump(),
              R"({"id":7,"type":"watch","meters":true,"tuner":false,"mute":true,"voice":true,"midi":true})");
    rig->watchVoice(true);
    transport.deliver(R"({"type":"voice","hertz":200,"voicing":1,"level":0.5})");
    // Ending the watch also drops the last reading, so the 200 hertz are gone. The six requests
    // are ids 3 to 8; the repeated calls added none.
    rig->watchVoice(false);
    EXPECT_EQ(rig->voice().hertz, std::nullopt);
    EXPECT_EQ(sentSince(), 6u);
}

// recordVoice gives a reply just when it sends something. A false before any recording changes
// nothing, and neither does a second true, although the engine has not answered the first.
TEST_F(Devices, recordVoiceOnlyWhenItChanges) {
    EXPECT_FALSE(rig->recordVoice(false));
    const int before = notified;
    auto reply = rig->recordVoice(
        true, VoiceTarget{.notes = {{0.0, 1.0, 60.0}}, .first = 0.5, .period = 0.5, .subdivision = 2});
    ASSERT_TRUE(reply);
    EXPECT_EQ(transport.last()["type"], "record_voice");
    EXPECT_EQ(transport.last()["recording"], true);
    EXPECT_TRUE(transport.last().contains("target"));
    EXPECT_EQ(notified, before + 1);
    EXPECT_FALSE(rig->recordVoice(true));
    EXPECT_EQ(sentSince(), 1u);
}

// Whether a take is playing is read from the meters: with a voice_position clearing sends
// stop_voice, and after meters without one the same call sends nothing. While recording, the call
// leaves the takes as they are.
TEST_F(Devices, clearVoiceTakesKeepsThemWhileRecordingAndStopsPlaybackFirst) {
    transport.deliver(R"({"type":"voice_take","take":1,"seconds":1,"peaks":[],"name":"loaded"})");
    rig->recordVoice(true);
    rig->clearVoiceTakes();
    EXPECT_EQ(rig->sungTakes().size(), 1u);
    rig->recordVoice(false);

    transport.deliver(R"({"type":"meters","input_peak":0,"output_peak":0,"load":0,"voice_position":0.4})");
    const int before = notified;
    const std::size_t sent = transport.sent.size();
    rig->clearVoiceTakes();
    EXPECT_TRUE(rig->sungTakes().empty());
    EXPECT_EQ(transport.sent.size(), sent + 1);
    EXPECT_EQ(transport.last()["type"], "stop_voice");
    EXPECT_EQ(notified, before + 1);

    transport.deliver(R"({"type":"meters","input_peak":0,"output_peak":0,"load":0})");
    rig->clearVoiceTakes();
    EXPECT_EQ(transport.sent.size(), sent + 1);
}

// The done reply carries no take, so the controller looks among the takes that arrived before it,
// by name first: take 4 is Aria although take 5 is newer. A refusal gives a null take, while a
// done reply with no take to give is an error.
TEST_F(Devices, loadVoiceFindsItsTake) {
    const std::vector<std::uint8_t> wav = wavOf(std::vector<double>{0.1}, 8000);
    auto loaded = collect(rig->loadVoice("Aria", wav));
    const Json sent = transport.last();
    EXPECT_EQ(sent["type"], "load_voice");
    EXPECT_EQ(sent["name"], "Aria");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(sent["wav"].get<std::string>())).size(), 46);
    transport.deliver(R"({"type":"voice_take","take":4,"seconds":1,"peaks":[],"name":"Aria"})");
    transport.deliver(R"({"type":"voice_take","take":5,"seconds":1,"peaks":[],"name":"Other"})");
    answerLast();
    ASSERT_TRUE(loaded->done && loaded->value && *loaded->value);
    EXPECT_EQ((*loaded->value)->take, 4);
    // The controller's own take, not a copy: what its user sets on it shows in sungTakes.
    EXPECT_EQ(loaded->value->get(), rig->sungTakes()[0].get());

    // Refused: the detail shows although the request was expected.
    auto refused = collect(rig->loadVoice("Big", wav));
    transport.deliver(refusedLine(lastId(), "full", "8 takes at most"));
    ASSERT_TRUE(refused->done);
    EXPECT_EQ(*refused->value, nullptr);
    EXPECT_EQ(rig->takeRefusal(), "8 takes at most");

    // Done without a take of that name: the newest of all.
    auto other = collect(rig->loadVoice("Nameless", wav));
    answerLast();
    ASSERT_TRUE(other->done && other->value && *other->value);
    EXPECT_EQ((*other->value)->take, 5);

    // Done and no take at all: an error.
    greetWith({});
    auto none = collect(rig->loadVoice("Lost", wav));
    answerLast();
    ASSERT_TRUE(none->done);
    EXPECT_TRUE(none->error);
}

TEST_F(Devices, playAndStopVoice) {
    const SungTake take(3, 1.0);
    rig->playVoice(take, 0.5, 2.0);
    EXPECT_EQ(transport.last().dump(),
              R"({"id":3,"type":"play_voice","take":3,"from":0.5,"to":2.0,"looping":false})");
    rig->stopVoice();
    EXPECT_EQ(transport.last().dump(), R"({"id":4,"type":"stop_voice"})");
}

// ---- calibration ----

TEST_F(Devices, calibrationFollowsTheCurrentInputDevice) {
    EXPECT_EQ(rig->inputDeviceName(), "Scarlett");
    EXPECT_EQ(rig->calibration(), std::nullopt);

    auto done = startTask(rig->setCalibration(12.5));
    EXPECT_EQ(rig->calibrations().at("Scarlett"), 12.5);
    EXPECT_EQ(transport.last().dump(), R"({"id":3,"type":"set_calibration","input_dbu":12.5})");
    EXPECT_TRUE(rig->calibrating());
    // A difference that arises while one request runs is left for the next call.
    auto second = startTask(rig->setCalibration(14.0));
    EXPECT_TRUE(*second);
    EXPECT_EQ(sentSince(), 1u);
    const int before = notified;
    Json io = ioJson();
    // The state now holds the 12.5 that was asked for, while the stored value is already 14.0. The
    // end of the first request does not send this difference; followCalibration below does.
    io["input_dbu"] = 12.5;
    transport.deliver(stateLine(stateJson(2, {}, io)));
    answerLast();
    EXPECT_TRUE(*done);
    EXPECT_FALSE(rig->calibrating());
    EXPECT_EQ(notified, before + 3);  // the state message, its done, then the end of the request

    auto next = startTask(rig->followCalibration());
    EXPECT_EQ(transport.last().dump(), R"({"id":4,"type":"set_calibration","input_dbu":14.0})");
    io["input_dbu"] = 14.0;
    transport.deliver(stateLine(stateJson(3, {}, io)));
    answerLast();
    EXPECT_TRUE(*next);

    // Already in step: nothing sent, nobody notified.
    const int settled = notified;
    auto same = startTask(rig->followCalibration());
    EXPECT_TRUE(*same);
    EXPECT_EQ(sentSince(), 2u);
    EXPECT_EQ(notified, settled);

    // Clearing sends the request without a level.
    auto cleared = startTask(rig->setCalibration(std::nullopt));
    EXPECT_EQ(transport.last().dump(), R"({"id":5,"type":"set_calibration"})");
    answerLast();
    EXPECT_TRUE(*cleared);
    EXPECT_FALSE(rig->calibrations().contains("Scarlett"));
}

// There are two reasons to send nothing. Without the capability the value is still stored for the
// device; without a known device there is no name to store it under, and the map stays as it was.
TEST_F(Devices, calibrationNeedsADeviceAndTheCapability) {
    greetWith({.calibration = false});
    auto done = startTask(rig->setCalibration(10.0));
    EXPECT_TRUE(*done);
    EXPECT_EQ(rig->calibrations().at("Scarlett"), 10.0);
    EXPECT_EQ(sentSince(), 0u);

    Json io = ioJson();
    io["input_device"] = "gone";
    greetWith({.calibration = true}, io);
    rig->setCalibrations({{"Scarlett", 3.0}});
    EXPECT_EQ(rig->inputDeviceName(), std::nullopt);
    EXPECT_EQ(rig->calibration(), std::nullopt);
    auto nothing = startTask(rig->setCalibration(10.0));
    EXPECT_TRUE(*nothing);
    EXPECT_EQ(rig->calibrations(), (std::map<std::string, double>{{"Scarlett", 3.0}}));
    EXPECT_EQ(sentSince(), 0u);
}

// ---- MIDI ----

class Mappings : public Devices {
  protected:
    // Calls the base set up and not that of Devices, so that the session is greeted once, with
    // these mappings.
    void SetUp() override {
        ControllerTest::SetUp();
        // The last argument is the number of a mapping's source, by which the tests tell mappings
        // apart. The bypass of position 0 stands in both sets, as 1 in the controller set and as 2
        // in the rig set.
        const Json mappings = Json::array({
            mappingJson({{"type", "bypass"}, {"position", 0}}, "controller", 1),
            mappingJson({{"type", "bypass"}, {"position", 0}}, "rig", 2),
            mappingJson(controlTarget(1), "rig", 3),
            mappingJson({{"type", "metronome"}}, "controller", 4),
        });
        greetWith({.midi = true}, ioJson(), {{"mappings", mappings}});
    }
};

// Splitting the list by set keeps its order, so the controller set holds numbers 1 and 4. For a
// target mapped in both sets the rig set's mapping is the one found.
TEST_F(Mappings, lookUpBySetAndByTarget) {
    ASSERT_EQ(rig->midiMappings(MidiSet::rig).size(), 2u);
    EXPECT_EQ(rig->midiMappings(MidiSet::controller)[1].source.number, 4);
    const auto bypass = rig->mappingFor(MidiBypass{0});
    ASSERT_TRUE(bypass);
    EXPECT_EQ(bypass->set, MidiSet::rig);
    EXPECT_EQ(rig->mappingFor(MidiMetronome{})->source.number, 4);
    EXPECT_FALSE(rig->mappingFor(MidiTapTempo{}));
}

// Each message carries what remains of one set. The metronome is in the controller set, which
// keeps one mapping; the bypass is in both sets and takes two messages, the rig set first; the tap
// tempo is in neither and sends nothing.
TEST_F(Mappings, forgetSendsEachSetThatHeldTheTarget) {
    rig->forgetMidi(MidiMetronome{});
    ASSERT_EQ(sentSince(), 1u);
    EXPECT_EQ(transport.last()["set"], "controller");
    EXPECT_EQ(transport.last()["mappings"].size(), 1u);

    rig->forgetMidi(MidiBypass{0});
    ASSERT_EQ(sentSince(), 3u);
    EXPECT_EQ(transport.sentJson(transport.sent.size() - 2)["set"], "rig");
    EXPECT_EQ(transport.sentJson(transport.sent.size() - 2)["mappings"].size(), 1u);
    EXPECT_EQ(transport.last()["set"], "controller");

    rig->forgetMidi(MidiTapTempo{});
    EXPECT_EQ(sentSince(), 3u);
}

// A cancel sends nothing when no learning is under way. Otherwise it ends the learning state at
// once, without waiting for the engine's reply.
TEST_F(Mappings, learnAndCancel) {
    rig->cancelMidiLearn();
    EXPECT_EQ(sentSince(), 0u);
    rig->learnMidi(MidiControl{1, 2}, MidiSet::controller);
    EXPECT_EQ(
        transport.last().dump(),
        R"({"id":3,"type":"midi_learn","target":{"type":"control","position":1,"control":2},"set":"controller"})");
    const int before = notified;
    rig->cancelMidiLearn();
    EXPECT_EQ(transport.last().dump(), R"({"id":4,"type":"midi_learn_cancel"})");
    EXPECT_FALSE(rig->learning());
    EXPECT_EQ(notified, before + 1);
    rig->setMidiEnabled("Pad", false);
    EXPECT_EQ(transport.last().dump(),
              R"({"id":5,"type":"set_midi_enabled","device":"Pad","enabled":false})");
}

}  // namespace
}  // namespace ondrel::app::testing
