/*
 * Drives a RigController over a test transport: lines from the engine are handed in with deliver,
 * and what the controller sends is read back from transport.sent. The tests follow a session from
 * the greeting through state changes, replies, the log, the tuner and latency to voice and MIDI
 * messages. Greeting uses up request ids 1 (hello) and 2 (watch), so the first request of a
 * greeted test has id 3, and several checks rest on that. Time moves only when a test advances the
 * clock, and notified counts the controller's change notices.
 */
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/controller_fixture.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace ondrel::app::testing {
namespace {

using Greeting = ControllerTest;

TEST_F(Greeting, helloFirstThenWatchAfterItsDone) {
    // The hello goes out without the test asking for it, and nothing else may go with it.
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0], R"({"id":1,"type":"hello","protocol":1,"client":"ondrel_studio 1.0.0"})");
    EXPECT_FALSE(rig->capabilities());

    // The welcome fills in the capabilities but doesn't finish the hello. Only the done with the
    // hello's id does, and the watch waits for that.
    transport.deliver(welcomeLine({.midi = true}));
    EXPECT_EQ(transport.sent.size(), 1u);  // nothing before the hello's done
    ASSERT_TRUE(rig->capabilities());
    EXPECT_EQ(rig->engineName(), "test engine");

    transport.deliver(doneLine(1));
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[1],
              R"({"id":2,"type":"watch","meters":true,"tuner":false,"mute":true,"midi":true})");
}

TEST_F(Greeting, watchLeavesMidiOutWhenTheEngineOffersNone) {
    greet({.midi = false});
    ASSERT_EQ(transport.sent.size(), 2u);
    // Without MIDI the key is missing from the watch altogether, not sent as false.
    EXPECT_EQ(transport.sent[1], R"({"id":2,"type":"watch","meters":true,"tuner":false,"mute":true})");
}

// A refused hello ends the greeting: no watch follows.
TEST_F(Greeting, refusedHelloSendsNothingMoreAndLeavesItsDetail) {
    transport.deliver(refusedLine(1, "protocol", "this engine speaks protocol 2"));
    EXPECT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(rig->takeRefusal(), "this engine speaks protocol 2");
    // Taking the refusal empties it, so the same text isn't shown twice.
    EXPECT_EQ(rig->takeRefusal(), std::nullopt);
}

// A rig at revision 5 with block 7 holding two controls.
class Revision : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        prepare();
    }
    // Kept apart from SetUp so that a table of cases can start again from revision 5 for each row,
    // unaffected by the row before.
    void prepare() {
        start();
        greet({}, stateJson(5, {{.id = 7, .controls = {0.5, 0.2}}}));
        sentBefore = transport.sent.size();
    }
    double control(std::size_t index) const { return rig->state().rig.blocks.at(0).controls.at(index).value; }
    // True only if exactly one message was sent since prepare and it asks for the whole state, so
    // a second request would fail the check as well.
    bool askedForState() const {
        return transport.sent.size() == sentBefore + 1 && transport.last()["type"] == "get_state";
    }
    std::size_t sentBefore = 0;
};

// A control change says only what differs from the revision before it, so it fits only on a state
// exactly one behind. One further ahead means something was missed, and one that names an unknown
// block or control can't be placed; both ask for the whole state. An old or repeated revision is
// dropped silently.
TEST_F(Revision, controlOneAheadAppliesOthersAskOrAreIgnored) {
    struct Case {
        std::int64_t revision, block, control;
        bool applies, asksForState;
    };
    const Case cases[] = {
        {6, 7, 1, true, false},   // the next revision
        {7, 7, 1, false, true},   // a change was missed
        {5, 7, 1, false, false},  // already here
        {4, 7, 1, false, false},  // older
        {6, 99, 0, false, true},  // unknown block
        {6, 7, 2, false, true},   // control index beyond the block's controls
        {6, 7, -1, false, true},
    };
    for (const Case& c : cases) {
        prepare();
        transport.deliver(controlLine(c.revision, c.block, c.control, 0.9));
        // Packs the row into one number for the failure message: revision 6, block 7, control 1
        // gives 6071.
        SCOPED_TRACE(c.revision * 1000 + c.block * 10 + c.control);
        EXPECT_EQ(rig->state().revision, c.applies ? 6 : 5);
        EXPECT_DOUBLE_EQ(control(1), c.applies ? 0.9 : 0.2);
        EXPECT_DOUBLE_EQ(control(0), 0.5);
        // The change carries only a value, so the control's name must survive it.
        EXPECT_EQ(rig->state().rig.blocks[0].controls[1].name, "c1");
        EXPECT_EQ(askedForState(), c.asksForState);
        if (!c.asksForState) {
            EXPECT_EQ(transport.sent.size(), sentBefore);
        }
    }
}

// A whole state stands on its own, so it may skip revisions (5 to 9) and also replaces one of the
// same revision, where a control change would be ignored. Only an older one is dropped.
TEST_F(Revision, wholeStateReplacesAtTheSameRevisionAndNotBelow) {
    transport.deliver(stateLine(stateJson(5, {{.id = 8}})));
    ASSERT_EQ(rig->state().rig.blocks.size(), 1u);
    EXPECT_EQ(rig->state().rig.blocks[0].id, 8);
    transport.deliver(stateLine(stateJson(4, {})));
    EXPECT_EQ(rig->state().rig.blocks.size(), 1u);
    transport.deliver(stateLine(stateJson(9, {})));
    EXPECT_TRUE(rig->state().rig.blocks.empty());
    EXPECT_EQ(rig->state().revision, 9);
}

// While a set value awaits its reply, controlValue gives that value and not the engine's, so that
// a control being moved doesn't jump back to earlier values as their changes arrive.
TEST_F(Revision, pendingControlHoldsUntilTheReplyOfItsOwnRequest) {
    const Block block = rig->state().rig.blocks[0];
    rig->setControl(block, 1, 0.3);
    const std::int64_t first = lastId();
    EXPECT_EQ(transport.last()["type"], "set_control");
    rig->setControl(block, 1, 0.4);
    const std::int64_t second = lastId();
    EXPECT_DOUBLE_EQ(rig->controlValue(block, 1), 0.4);

    // The engine reports the first value, 0.3, after 0.4 was already set. The state takes it, but
    // the shown value must not go back.
    transport.deliver(controlLine(6, 7, 1, 0.3));
    EXPECT_DOUBLE_EQ(rig->controlValue(rig->state().rig.blocks[0], 1), 0.4);  // still the value just set
    // This answers the first request, while the held value belongs to the second, so it is not
    // released yet.
    transport.deliver(doneLine(first));
    EXPECT_DOUBLE_EQ(rig->controlValue(rig->state().rig.blocks[0], 1), 0.4);
    transport.deliver(controlLine(7, 7, 1, 0.4));
    // A refusal releases the value just as a done does; otherwise the control would go on showing
    // something the engine never took.
    transport.deliver(refusedLine(second, "unknown_control", "block 7 has no control 1"));
    // Revisions 6, 7 and 8 arrive without a gap, so each applies and no state is asked for in
    // between.
    transport.deliver(controlLine(8, 7, 1, 0.25));
    EXPECT_DOUBLE_EQ(rig->controlValue(rig->state().rig.blocks[0], 1), 0.25);  // the mirror shows again
}

// The notice comes with the call itself, before any answer, so that the new value can be shown
// straight away.
TEST_F(Revision, setControlNotifiesAtOnce) {
    const int before = notified;
    rig->setControl(rig->state().rig.blocks[0], 0, 0.1);
    EXPECT_EQ(notified, before + 1);
}

using Replies = ControllerTest;

TEST_F(Replies, expectedRefusalIsTheCallersAndPlainOneBecomesTheRefusalText) {
    greet();
    // The true says that the caller deals with a refusal itself. It then finds it in the reply,
    // and nothing is left for takeRefusal.
    PendingReply expected = rig->request(GetAsset{.asset = "a"}, true);
    transport.deliver(refusedLine(lastId(), "unknown_asset", "no asset a: send it first"));
    ASSERT_TRUE(expected.isReady());
    ASSERT_TRUE(refusalOf(*expected.reply()));
    EXPECT_EQ(refusalOf(*expected.reply())->reason, Reason::unknownAsset);
    EXPECT_EQ(rig->takeRefusal(), std::nullopt);

    PendingReply plain = rig->request(GetAsset{.asset = "a"});
    EXPECT_FALSE(plain.isReady());
    transport.deliver(refusedLine(lastId(), "unknown_asset", "no asset a: send it first"));
    // The reply is ready here too; the refusal is also kept as text because nobody said they would
    // handle it.
    EXPECT_TRUE(plain.isReady());
    EXPECT_EQ(rig->takeRefusal(), "no asset a: send it first");
    EXPECT_EQ(rig->takeRefusal(), std::nullopt);
}

// Replies are matched by id and not by order: the answer to 4 completes b while a, with id 3, goes
// on waiting.
TEST_F(Replies, idsCountUpAndUnknownRepliesCompleteNothing) {
    greet();
    PendingReply a = rig->request(GetState{});
    PendingReply b = rig->request(GetState{});
    EXPECT_EQ(transport.sentJson(2)["id"], 3);
    EXPECT_EQ(transport.sentJson(3)["id"], 4);
    const int before = notified;
    transport.deliver(doneLine(99));
    transport.deliver(doneLine(2));  // the watch, already answered by nobody
    // Both lines are readable messages and so notify, even though no request is waiting for them.
    EXPECT_EQ(notified, before + 2);
    EXPECT_FALSE(a.isReady());
    transport.deliver(doneLine(4));
    EXPECT_TRUE(b.isReady());
    EXPECT_FALSE(a.isReady());
    transport.deliver(doneLine(4));  // a second answer is harmless
    EXPECT_TRUE(isDone(*b.reply()));
}

TEST_F(Replies, awaitingOperationSeesTheReplyAfterItsMessageIsHandled) {
    greet();
    // -1 means the coroutine hasn't resumed and -2 that it was refused; otherwise it holds the
    // revision seen on resuming.
    auto seen = std::make_shared<int>(-1);
    // The lambda captures nothing and takes what it needs as parameters. These are copied into the
    // coroutine's frame, while captures would stay in the lambda object and could be gone by the
    // time it resumes.
    auto wait = [](RigController& rig, std::shared_ptr<int> seen) -> QCoro::Task<> {
        PendingReply asking = rig.request(GetState{});
        const Reply reply = co_await asking;
        *seen = isDone(reply) ? static_cast<int>(rig.state().revision) : -2;
    };
    wait(*rig, seen);
    // The new state alone must not wake the coroutine. It resumes on the done, and by then it sees
    // revision 3.
    transport.deliver(stateLine(stateJson(3)));
    EXPECT_EQ(*seen, -1);
    transport.deliver(doneLine(lastId()));
    EXPECT_EQ(*seen, 3);
}

TEST_F(Replies, aCommandThatCannotBeWrittenIsNotSent) {
    greet();
    const std::size_t before = transport.sent.size();
    // JSON has no way to write NaN, so the command fails while being written, before anything is
    // sent or an id is taken.
    EXPECT_THROW(rig->request(SetLevels{.inputDb = std::nan(""), .outputDb = 0}), WriteError);
    EXPECT_EQ(transport.sent.size(), before);
    rig->request(GetState{});
    // The failed request would have had id 3, and the next one gets it instead.
    EXPECT_EQ(lastId(), 3);  // no id was used up
}

using Log = ControllerTest;

TEST_F(Log, keepsTheLast400LinesWithItsOwnNotifier) {
    // The log has its own signal, so a view of the rig isn't refreshed for each line that passes.
    QSignalSpy lines(rig.get(), &RigController::logChanges);
    const int before = notified;
    for (int i = 0; i < 400; ++i) transport.deliver("line " + std::to_string(i));
    // With the hello, 401 lines: the first one is gone.
    ASSERT_EQ(rig->log().size(), 400u);
    EXPECT_EQ(rig->log().front().line, "line 0");
    EXPECT_FALSE(rig->log().front().outgoing);
    EXPECT_EQ(rig->log().back().line, "line 399");
    EXPECT_EQ(lines.count(), 400);
    EXPECT_EQ(notified, before);  // lines that are not messages notify nobody
}

TEST_F(Log, recordsBothDirectionsAndReadableLinesOnlyNotifyTheController) {
    ASSERT_EQ(rig->log().size(), 1u);
    EXPECT_TRUE(rig->log()[0].outgoing);
    const int before = notified;
    // No JSON, JSON that isn't an object, an unknown type, and a done without its id. All four go
    // into the log, which makes five lines with the hello, but they change nothing and notify
    // nobody.
    for (const char* bad : {"not json", "[1,2]", R"({"type":"nonsense"})", R"({"type":"done"})"})
        transport.deliver(bad);
    EXPECT_EQ(notified, before);
    EXPECT_EQ(rig->log().size(), 5u);
    EXPECT_EQ(rig->state().revision, 0);
    transport.deliver(R"({"type":"meters","input_peak":0.5,"output_peak":0.25,"load":0.1})");
    EXPECT_EQ(notified, before + 1);
    EXPECT_DOUBLE_EQ(rig->meters().inputPeak, 0.5);
}

// isMeters looks at the start of the raw text without parsing it. So a space, another key order or
// a longer type name makes it false, even where the JSON means the same.
TEST(LogEntry, metersLinesAreKnownByTheirFirstKey) {
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // argument at the comma inside the braces.
    EXPECT_TRUE((LogEntry{false, R"({"type":"meters","input_peak":0})"}.isMeters()));
    EXPECT_FALSE((LogEntry{false, R"({ "type":"meters"})"}.isMeters()));
    EXPECT_FALSE((LogEntry{false, R"({"type": "meters"})"}.isMeters()));
    EXPECT_FALSE((LogEntry{false, R"({"input_peak":0,"type":"meters"})"}.isMeters()));
    EXPECT_FALSE((LogEntry{false, R"({"type":"metersx"})"}.isMeters()));
    EXPECT_FALSE((LogEntry{false, R"({"type":"tuner"})"}.isMeters()));
}

class TunerHold : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        greet();
    }
    // Delivers a tuner line as the engine sends it: without a pitch or a strike the key is
    // missing, not null.
    void reading(std::optional<double> hertz, double level, std::optional<double> strike = std::nullopt) {
        Json json = {{"type", "tuner"}, {"level", level}};
        if (hertz) json["hertz"] = *hertz;
        if (strike) json["strike"] = *strike;
        transport.deliver(json.dump());
    }
};

// When the pitch drops out, the last one stays for two seconds while the level goes on following
// the new readings.
TEST_F(TunerHold, pitchHoldsForTwoSecondsWithTheNewLevel) {
    rig->watchTuner(true);
    reading(110.0, 0.5, 0.9);
    EXPECT_EQ(rig->tuner().hertz, 110.0);
    clock.advance(Millis{1500});
    reading(std::nullopt, 0.2, 0.4);
    EXPECT_EQ(rig->tuner().hertz, 110.0);
    EXPECT_DOUBLE_EQ(rig->tuner().level, 0.2);
    // The strike isn't held, and the one that came without a pitch isn't shown either.
    EXPECT_EQ(rig->tuner().strike, std::nullopt);
    // lastTuner is the reading as it came, without the hold.
    EXPECT_EQ(rig->lastTuner().hertz, std::nullopt);
    clock.advance(Millis{500});  // exactly 2 s: still held
    reading(std::nullopt, 0.1);
    EXPECT_EQ(rig->tuner().hertz, 110.0);
    // Now 2.5 s after the only real pitch. The held readings in between did not extend the hold.
    clock.advance(Millis{500});
    reading(std::nullopt, 0.05);
    EXPECT_EQ(rig->tuner().hertz, std::nullopt);
    EXPECT_DOUBLE_EQ(rig->tuner().level, 0.05);
}

// The clock stands still in this test, so a pitch that outlived the stop would still be within its
// two seconds and would show up again at the end.
TEST_F(TunerHold, unwatchedTunerOnlyKeepsTheLastReadingAndStoppingClearsIt) {
    reading(82.4, 0.5);
    EXPECT_EQ(rig->tuner().hertz, std::nullopt);
    EXPECT_EQ(rig->lastTuner().hertz, 82.4);
    rig->watchTuner(true);
    reading(82.4, 0.5);
    rig->watchTuner(false);
    EXPECT_EQ(rig->tuner().hertz, std::nullopt);
    EXPECT_DOUBLE_EQ(rig->tuner().level, 0);
    rig->watchTuner(true);
    reading(std::nullopt, 0.3);  // the hold starts afresh after a stop
    EXPECT_EQ(rig->tuner().hertz, std::nullopt);
}

using Latencies = ControllerTest;

// The estimate is two buffers plus the blocks that aren't bypassed: 2 x 128 + 64 = 320 samples,
// about 6.67 ms at 48 kHz. The bypassed block's 1000 samples don't count, and a sample rate of 0
// is taken as 48000.
TEST_F(Latencies, estimatedFromBuffersAndBlocksUnlessTheMetersSay) {
    for (std::int64_t rate : {48000, 0}) {
        start();
        greet({}, stateJson(1, {{.id = 1, .latency = 64}, {.id = 2, .bypassed = true, .latency = 1000}},
                            {{"sample_rate", rate}, {"buffer_size", 128}}));
        EXPECT_NEAR(rig->latencyMs(), (256000.0 + 64000.0) / 48000.0, 1e-9) << rate;
    }
    transport.deliver(R"({"type":"meters","input_peak":0,"output_peak":0,"load":0,)"
                      R"("latency":{"input":1.5,"waiting":0.5,"rig":1.25,"output":2}})");
    // Once the meters carry latencies, their sum replaces the estimate: 1.5 + 0.5 + 1.25 + 2.
    EXPECT_DOUBLE_EQ(rig->latencyMs(), 5.25);
}

using Messages = ControllerTest;

TEST_F(Messages, eachReadableMessageNotifiesOnceAndUpdatesItsPart) {
    // Both mappings listen to the same source, controller number 7, but belong to different sets,
    // so the pickup below has to choose between them.
    greet({.midi = true},
          stateJson(1, {}, Json::object(),
                    {{"mappings", Json::array({mappingJson(controlTarget(0), "rig", 7),
                                               mappingJson(controlTarget(3), "controller", 7)})}}));
    const int before = notified;
    const std::vector<std::string> lines = {
        R"({"type":"voice","hertz":220,"voicing":0.8,"level":0.4})",
        R"({"type":"voice_take","take":3,"seconds":2.5,"peaks":[0.1,0.2],"gaps":[[0.5,1.0]],"asset":"t3"})",
        R"({"type":"voice_report","take":3,"report":{"notes":[]},"styles":[{"style":"pop","profile":true}]})",
        R"({"type":"inspected","block":{"id":0,"format":"nam","asset":"cap1","build":{"error":"too big"}}})",
        R"({"type":"asset","asset":"cap1","name":"Capture","form":"pedal","format":"nam","text":"abc"})",
        R"({"type":"midi_activity","source":{"device":"Pad","channel":0,"kind":"cc","number":7},"value":0.5,"pickup":0.25})",
    };
    for (const std::string& l : lines) transport.deliver(l);
    // One notice for each message, even where a message changes several things, as the MIDI
    // activity does with the time seen and the pickup.
    EXPECT_EQ(notified, before + static_cast<int>(lines.size()));

    EXPECT_EQ(rig->voice().hertz, 220.0);
    ASSERT_EQ(rig->sungTakes().size(), 1u);
    const SungTake& take = *rig->sungTakes()[0];
    EXPECT_EQ(take.take, 3);
    EXPECT_EQ(take.asset, "t3");
    EXPECT_EQ(take.gaps, (std::vector<std::pair<double, double>>{{0.5, 1.0}}));
    ASSERT_TRUE(take.report);
    // The styles come beside the report in the message and are added to it as its last key.
    EXPECT_EQ(take.report->report().dump(), R"({"notes":[],"styles":[{"style":"pop","profile":true}]})");
    // Inspected blocks are kept by asset, since the block's id is 0 here.
    ASSERT_TRUE(rig->inspected().contains("cap1"));
    EXPECT_EQ(rig->inspected().at("cap1").build.error, "too big");
    ASSERT_TRUE(rig->lastAsset());
    EXPECT_EQ(rig->lastAsset()->text, "abc");
    EXPECT_EQ(rig->midiSeen().at("Pad"), clock.now());
    // The first mapping with that source (the rig's, at position 0) takes the pickup.
    ASSERT_EQ(rig->pickups().size(), 1u);
    EXPECT_DOUBLE_EQ(rig->pickups().at(MidiControl{0, 0}), 0.25);

    clock.advance(Millis{40});
    transport.deliver(
        R"({"type":"midi_activity","source":{"device":"Pad","channel":0,"kind":"cc","number":9},"value":1})");
    // The device still counts as seen, even though nothing is mapped to number 9.
    EXPECT_EQ(rig->pickups().size(), 1u);  // no mapping: left as it is
    EXPECT_EQ(rig->midiSeen().at("Pad"), Millis{40});
    // Activity without a pickup means that the control has caught up with its value, so the entry
    // goes away.
    transport.deliver(
        R"({"type":"midi_activity","source":{"device":"Pad","channel":0,"kind":"cc","number":7},"value":1})");
    EXPECT_TRUE(rig->pickups().empty());
}

// A take that comes with a name wasn't sung just now, so it leaves the recording running; one
// without a name ends it.
TEST_F(Messages, namelessTakeEndsTheRecordingAndReportsWithoutStylesStayAsSent) {
    greet();
    rig->recordVoice(true);
    EXPECT_TRUE(rig->recordingVoice());
    transport.deliver(R"({"type":"voice_take","take":1,"seconds":1,"peaks":[],"name":"loaded"})");
    EXPECT_TRUE(rig->recordingVoice());
    transport.deliver(R"({"type":"voice_take","take":2,"seconds":1,"peaks":[]})");
    EXPECT_FALSE(rig->recordingVoice());
    // The report goes to the take with its number, not to the latest or the first one.
    transport.deliver(R"({"type":"voice_report","take":2,"report":{"a":1}})");
    EXPECT_FALSE(rig->sungTakes()[0]->report);
    ASSERT_TRUE(rig->sungTakes()[1]->report);
    EXPECT_EQ(rig->sungTakes()[1]->report->report().dump(), R"({"a":1})");
}

// The learn message carries only the target; the chosen set isn't sent. The mapping that comes
// back ends the learn and can be taken once, like a refusal.
TEST_F(Messages, learnedMappingEndsTheLearnAndIsTakenOnce) {
    greet({.midi = true});
    rig->learnMidi(MidiBypass{1}, MidiSet::rig);
    EXPECT_TRUE(rig->learning());
    EXPECT_EQ(transport.last().dump(),
              R"({"id":3,"type":"midi_learn","target":{"type":"bypass","position":1}})");
    transport.deliver(
        line({{"type", "midi_learned"}, {"mapping", mappingJson({{"type", "bypass"}, {"position", 1}})}}));
    EXPECT_FALSE(rig->learning());
    const auto learned = rig->takeLearned();
    ASSERT_TRUE(learned);
    EXPECT_TRUE((learned->mapping.target == MidiTarget{MidiBypass{1}}));
    EXPECT_FALSE(rig->takeLearned());
}

}  // namespace
}  // namespace ondrel::app::testing
