/*
 * Feeds single JSON lines to Message::fromLine and checks which kind of message comes out, which
 * fields fall back to defaults and which error text a bad line gives. Failing lines go through
 * errorOf, which turns a FormatError into its text. Good lines go through read, which unwraps the
 * variant to the type the test names. The tests share just these helpers and one constant literal,
 * so they can run in any order.
 */
#include "app/protocol/message.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

// Catches FormatError alone, so a TypeError or any other exception escapes and fails the test.
// This holds fromLine to reporting bad input as FormatError. A line that parses gives "no error",
// which matches none of the expected texts.
std::string errorOf(std::string_view line) {
    try {
        Message::fromLine(line);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no error";
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// doesn't scan the rest of the text.
bool startsWith(const std::string& text, std::string_view head) { return text.rfind(head, 0) == 0; }

// Throws when the line parses to a different alternative, so a wrong kind fails the test instead
// of dereferencing null. The result is a copy because the variant is local. A FormatError from
// fromLine passes straight through.
template <class T>
T read(std::string_view line) {
    Message message = Message::fromLine(line);
    const T* kind = std::get_if<T>(&message);
    if (!kind) throw std::runtime_error("another kind of message");
    return *kind;
}

// A state needs its rig even when the rig is empty: the failure table below has a state with only
// a revision, and it is refused.
constexpr const char* minimalState = R"({"revision":3,"rig":{}})";

TEST(Message, failuresCarryTheirTexts) {
    struct Case {
        const char* line;
        const char* error;  // exact text, or the head of "not a message: <error>"
        // True compares the whole text. False leaves the wording after the head open, since that
        // part comes from the inner error.
        bool exact;
    };
    // An absent type and a null type give the same text, because the error quotes the JSON value
    // found. Lines that are valid JSON but not objects give the bare "not a message". A missing or
    // mistyped field adds the inner error after a colon, while an unknown enumeration name keeps
    // its own text without that head. Integer fields are strict: "control":1.0 is refused although
    // the number is whole.
    const Case cases[] = {
        {"{}", "unknown message `null`", true},
        {R"({"type":null})", "unknown message `null`", true},
        {R"({"type":"hello"})", "unknown message `hello`", true},
        {R"({"type":5})", "unknown message `5`", true},
        {"[1,2]", "not a message", true},
        {"42", "not a message", true},
        {R"("done")", "not a message", true},
        {"null", "not a message", true},
        {R"({"type":"refused","request":1,"reason":"busy","detail":"x"})", "unknown value `busy`", true},
        {R"({"type":"refused","request":1,"detail":"x"})", "unknown value `null`", true},
        {R"({"type":"asset","asset":"ab","name":"n","text":"t"})", "unknown value `null`", true},
        {R"({"type":"meters","input_peak":0,"output_peak":0,"loops":[{"block":1,"track":0,"state":"idle","seconds":0,"position":0}],"load":0})",
         "unknown value `idle`", true},
        {R"({"type":"midi_learned","mapping":{"source":{"device":"d","channel":0,"kind":"cc"},"target":{"type":"pan"}}})",
         "unknown MIDI target `pan`", true},
        {R"({"type":"control","revision":4,"block":1,"control":1.0,"value":1})", "not a message: ", false},
        {R"({"type":"control","revision":4,"block":1,"control":0})", "not a message: ", false},
        {R"({"type":"meters","input_peak":0,"output_peak":0})", "not a message: ", false},
        {R"({"type":"meters","input_peak":0,"output_peak":0,"load":null})", "not a message: ", false},
        {R"({"type":"done","request":"1"})", "not a message: ", false},
        {R"({"type":"voice_take","take":1,"seconds":1,"peaks":[],"gaps":[[0.5]]})", "not a message: ", false},
        {R"({"type":"voice_take","take":1,"seconds":1,"peaks":[],"gaps":[0.5]})", "not a message: ", false},
        {R"({"type":"voice_take","take":1,"seconds":1,"peaks":["x"]})", "not a message: ", false},
        {R"({"type":"state","state":{"revision":1}})", "not a message: ", false},
        {R"({"type":"state","state":{"revision":1,"rig":{"blocks":[{"id":1,"asset":"a"}]}}})", "unknown value `null`", true},
    };
    for (const Case& c : cases) {
        // Every row fails at the same source line, so the trace is what tells which input was at
        // fault.
        SCOPED_TRACE(c.line);
        std::string error = errorOf(c.line);
        // For a head-only row the size check matters too: "not a message: " with nothing after it
        // would match the head but carry no cause.
        if (c.exact)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_TRUE(startsWith(error, c.error) && error.size() > std::string_view(c.error).size()) << error;
    }
}

// Malformed text keeps the JSON reader's own error, without the "not a message" head. The inputs
// are a cut-off object, a number beyond the range of a double, both alone and inside a message,
// and a string holding byte 0xff, which is never valid in UTF-8.
TEST(Message, textThatIsNotJsonFailsWithTheReadersError) {
    for (std::string_view line : {std::string_view("{\"type\":"), std::string_view("1e400"),
                                  std::string_view("{\"type\":\"done\",\"request\":1e999}"),
                                  std::string_view("\"\xff\"")}) {
        std::string error = errorOf(line);
        // Needed before the next check: a line that parsed would give "no error", which also
        // doesn't start with "not a message".
        EXPECT_NE(error, "no error") << line;
        EXPECT_FALSE(startsWith(error, "not a message")) << line;
    }
}

// An integer literal is accepted for a double field, so value 1 reads as 1.0. The reverse is
// refused, as the 1.0 given for control in the failure table shows.
TEST(Message, controlValueReadsAsDouble) {
    ControlMoved moved = read<ControlMoved>(R"({"type":"control","revision":4,"block":9,"control":1,"value":1})");
    EXPECT_EQ(moved.revision, 4);
    EXPECT_EQ(moved.block, 9);
    EXPECT_EQ(moved.control, 1);
    EXPECT_EQ(moved.value, 1.0);
}

// The unknown key "extra" is ignored rather than refused, so a sender can add fields without
// breaking this reader. Load has no default: leaving it out or sending null fails in the table
// above.
TEST(Message, bareMetersReadWithDefaults) {
    Meters m = read<Meters>(R"({"type":"meters","input_peak":0.5,"output_peak":0.25,"load":0.1,"extra":[1]})");
    EXPECT_EQ(m.inputPeak, 0.5);
    EXPECT_EQ(m.outputPeak, 0.25);
    EXPECT_EQ(m.load, 0.1);
    EXPECT_EQ(m.position, 0);
    EXPECT_EQ(m.recorded, 0);
    EXPECT_FALSE(m.outputPeakRight);
    EXPECT_FALSE(m.voicePosition);
    EXPECT_FALSE(m.backingPosition);
    EXPECT_TRUE(m.loops.empty());
    // These three hold nested records that are reached with an arrow, so code must test them for
    // presence first.
    EXPECT_FALSE(m.click);
    EXPECT_FALSE(m.latency);
    EXPECT_FALSE(m.guitar);
}

TEST(Message, fullMetersRead) {
    Meters m = read<Meters>(
        R"({"type":"meters","input_peak":1,"output_peak":1,"output_peak_right":0.5,"load":0.2,"position":3,"recorded":2,)"
        R"("voice_position":1.5,"backing_position":4,"loops":[{"block":2,"track":1,"state":"overdubbing","seconds":8,"position":1}],)"
        R"("click":{"count":5,"beat":1,"heard":true,"ago":0.01},"latency":{"input":1,"waiting":2,"rig":0.5,"output":1},)"
        R"("guitar":{"tick":480,"ended":false}})");
    EXPECT_EQ(m.outputPeakRight, 0.5);
    // ASSERT stops the test here if the list is empty. With EXPECT it would go on to index a
    // missing element.
    ASSERT_EQ(m.loops.size(), 1u);
    EXPECT_EQ(m.loops[0].state, LoopState::overdubbing);
    ASSERT_TRUE(m.click && m.latency && m.guitar);
    EXPECT_EQ(m.click->ago, 0.01);
    EXPECT_EQ(m.latency->rig, 0.5);
    EXPECT_EQ(m.guitar->tick, 480);
}

// Null and a missing key both mean that no pitch was found. The level still reads, so a message
// without a pitch is valid and not an error.
TEST(Message, absentPitchIsNone) {
    EXPECT_FALSE(read<Tuner>(R"({"type":"tuner","hertz":null,"level":0.1})").hertz);
    EXPECT_FALSE(read<Tuner>(R"({"type":"tuner","level":0.1})").hertz);
    Tuner t = read<Tuner>(R"({"type":"tuner","hertz":110,"level":0.1,"strike":0.5})");
    EXPECT_EQ(t.hertz, 110.0);
    EXPECT_EQ(t.strike, 0.5);
    Voice v = read<Voice>(R"({"type":"voice","voicing":0.9,"level":0.3})");
    EXPECT_FALSE(v.hertz);
    EXPECT_EQ(v.voicing, 0.9);
    EXPECT_FALSE(v.clock);
    EXPECT_EQ(read<Voice>(R"({"type":"voice","voicing":0.9,"level":0.3,"clock":2.5})").clock, 2.5);
}

// The wire name unknown_asset maps to unknownAsset. The match is strict, so a reason with no
// enumerator, such as "busy", fails the whole message instead of reading as some fallback.
TEST(Message, refusedReadsItsReason) {
    Refused r = read<Refused>(R"({"type":"refused","request":8,"reason":"unknown_asset","detail":"no asset ab: send it first"})");
    EXPECT_EQ(r.request, 8);
    EXPECT_EQ(r.reason, Reason::unknownAsset);
    EXPECT_EQ(r.detail, "no asset ab: send it first");
    EXPECT_EQ(read<Done>(R"({"type":"done","request":2})").request, 2);
}

// A missing list reads as empty. Each gap takes its first two numbers and ignores the rest, so
// [0.5,1.25,9] becomes the pair 0.5 and 1.25, while [0.5] is too short and is refused in the
// failure table.
TEST(Message, voiceTakeGaps) {
    EXPECT_TRUE(read<VoiceTake>(R"({"type":"voice_take","take":1,"seconds":2,"peaks":[0.5,1]})").gaps.empty());
    VoiceTake t = read<VoiceTake>(
        R"({"type":"voice_take","take":1,"seconds":2,"peaks":[0.5],"name":"A","gaps":[[0.5,1.25,9]],"asset":"ab"})");
    ASSERT_EQ(t.gaps.size(), 1u);
    // The outer parentheses keep the macro from splitting the braced pair at its comma.
    EXPECT_EQ(t.gaps[0], (std::pair<double, double>{0.5, 1.25}));
    EXPECT_EQ(t.name, "A");
    EXPECT_EQ(t.asset, "ab");
}

// Absent and unknown looks differ: with no form the asset is a pedal, but the unrecognised form
// "amp" reads as other. Format gets no such leniency, and an asset message without one is refused.
TEST(Message, assetWithoutLookIsAPedal) {
    AssetMessage a = read<AssetMessage>(R"({"type":"asset","asset":"ab","name":"Fuzz","format":"nam","text":"{}"})");
    EXPECT_EQ(a.form, Form::pedal);
    EXPECT_EQ(a.finish.surface, Surface::paint);
    EXPECT_EQ(a.finish.knob, KnobModel::plain);
    EXPECT_TRUE(a.layout.empty());
    EXPECT_EQ(a.format, Format::nam);
    EXPECT_EQ(read<AssetMessage>(R"({"type":"asset","asset":"ab","name":"F","form":"amp","format":"wav","text":""})").form,
              Form::other);
}

// The report stays raw JSON, so its key order and the 3.0 come back unchanged. The styles are
// parsed into records, so writing them normalises: profile false is added, empty placements are
// left out, and 1 becomes 1.0.
TEST(Message, voiceReportKeepsTheReportAndReadsStandings) {
    VoiceReport r = read<VoiceReport>(
        R"({"type":"voice_report","take":2,"report":{"version":1,"seconds":3.0},)"
        R"("styles":[{"style":"pop"},{"style":"jazz","profile":true,"placements":[{"measure":"vibrato","value":1,"percentile":50,"verdict":"typical","weight":2}]}]})");
    EXPECT_EQ(r.report.dump(), R"({"version":1,"seconds":3.0})");
    ASSERT_EQ(r.styles.size(), 2u);
    EXPECT_FALSE(r.styles[0].profile);
    EXPECT_TRUE(r.styles[0].placements.empty());
    EXPECT_EQ(r.styles[0].toJson().dump(), R"({"style":"pop","profile":false})");
    EXPECT_EQ(r.styles[1].toJson().dump(),
              R"({"style":"jazz","profile":true,"placements":[{"measure":"vibrato","value":1.0,"percentile":50.0,"verdict":"typical","weight":2.0}]})");
}

// A source may omit its number, as the activity line does. The replaced target is optional and is
// tested before it is dereferenced.
TEST(Message, midiMessagesRead) {
    MidiLearned learned = read<MidiLearned>(
        R"({"type":"midi_learned","mapping":{"source":{"device":"Pad","channel":1,"kind":"note","number":36},"target":{"type":"bypass","position":0}},)"
        R"("replaced":{"type":"tap_tempo"}})");
    EXPECT_EQ(learned.mapping.source, (MidiSource{"Pad", 1, MidiKind::note, 36}));
    ASSERT_TRUE(learned.replaced);
    // Wrapping in MidiTarget gives both sides the same variant type, so the alternative is
    // compared as well as its fields.
    EXPECT_EQ(*learned.replaced, MidiTarget(MidiTapTempo{}));
    MidiActivity activity = read<MidiActivity>(
        R"({"type":"midi_activity","source":{"device":"Pad","channel":0,"kind":"cc"},"value":64})");
    EXPECT_EQ(activity.value, 64.0);
    EXPECT_FALSE(activity.pickup);
}

// Capabilities the engine doesn't mention read as false or 0, as midi and voice_takes do here.
TEST(Message, welcomeReadsCapabilitiesAndABareState) {
    Welcome w = read<Welcome>(
        R"({"type":"welcome","protocol":1,"engine":"ondrel-studio-host 1.0.0",)"
        R"("capabilities":{"formats":["netlist","nam","wav"],"oversampling":[1,2,4,8],"max_blocks":128,"tuner":true,"recording_seconds":300},)"
        R"("state":{"revision":0,"rig":{}}})");
    EXPECT_EQ(w.engine, "ondrel-studio-host 1.0.0");
    EXPECT_EQ(w.capabilities.formats, (std::vector<Format>{Format::netlist, Format::nam, Format::wav}));
    EXPECT_EQ(w.capabilities.maxBlocks, 128);
    EXPECT_TRUE(w.capabilities.tuner);
    EXPECT_FALSE(w.capabilities.midi);
    EXPECT_EQ(w.capabilities.recordingSeconds, 300);
    EXPECT_EQ(w.capabilities.voiceTakes, 0);
    // The rest of this line is well formed, so the error comes from the list: one unknown format
    // refuses the whole welcome.
    EXPECT_EQ(errorOf(R"({"type":"welcome","protocol":1,"engine":"e","capabilities":{"formats":["midi"],"oversampling":[],"max_blocks":1},"state":{"revision":0,"rig":{}}})"),
              "unknown value `midi`");
}

TEST(Message, bareStateReadsDefaults) {
    // The std::string wrapper is needed because two character pointers can't be added. The view
    // passed to read stays valid because the joined string lives until the end of the full
    // statement.
    RigState s = read<StateMessage>(std::string(R"({"type":"state","state":)") + minimalState + "}").state;
    EXPECT_EQ(s.revision, 3);
    EXPECT_EQ(s.rig.inputDb, 0);
    EXPECT_TRUE(s.rig.blocks.empty());
    // Fields in order are on, bpm, beats, unit, volume, drop and keepOne. With no metronome key
    // the whole default record is used.
    EXPECT_EQ(s.metronome, (Metronome{false, 100, 4, 4, 0.5, 0, true}));
    EXPECT_TRUE(s.midi.isEmpty());
    EXPECT_TRUE(s.io.inputDevices.empty());
    EXPECT_EQ(s.io.inputDevice, "");
    EXPECT_FALSE(s.io.inputDbu);
    EXPECT_EQ(s.io.sampleRate, 0);
    // A source always has a kind, so a missing one becomes a port rather than a clip.
    EXPECT_EQ(s.io.source, Source(PortSource{""}));
    EXPECT_TRUE(s.io.takes.empty());
}

// Id, asset and format are given and the rest defaults. Format can't be dropped: the failure table
// has a block without one, refused as `null`.
TEST(Message, bareBlockReadsDefaults) {
    Block b = read<Inspected>(R"({"type":"inspected","block":{"id":4,"format":"humbucker","asset":"ab"}})").block;
    EXPECT_EQ(b.id, 4);
    EXPECT_EQ(b.name, "");
    EXPECT_EQ(b.form, Form::pedal);
    EXPECT_EQ(b.format, Format::humbucker);
    EXPECT_FALSE(b.bypassed);
    EXPECT_EQ(b.oversampling, 1);
    EXPECT_TRUE(b.controls.empty());
    EXPECT_FALSE(b.laws);
    // Build reads as a record with no error even when its key is absent, so it can be used without
    // a presence check.
    EXPECT_FALSE(b.build.error);
    EXPECT_TRUE(b.build.warnings.empty());
    EXPECT_EQ(b.build.latency, 0);
    EXPECT_FALSE(b.build.stereo);
}

// Gives nearly every field a value other than its default, so a key that was read under the wrong
// name would show up as a default.
TEST(Message, fullStateReads) {
    RigState s = read<StateMessage>(
        R"({"type":"state","state":{"revision":12,"rig":{"input_db":-1,"output_db":2,"blocks":[)"
        R"({"id":7,"name":"Muff","form":"pedal_double","format":"netlist","asset":"ab","bypassed":true,"oversampling":4,)"
        R"("controls":[{"name":"Sustain","value":0.5}],"laws":"cd","learned":true,"build":{"error":"bad","warnings":["w"],"latency":12,"stereo":true,"learned":3}}]},)"
        R"("io":{"input_devices":[{"id":"a","name":"A"}],"input_device":"a","input_muted":true,"cabinets_off":true,"input_dbu":11.5,)"
        R"("output_devices":[],"output_device":"b","sample_rates":[44100,48000],"sample_rate":48000,"buffer_sizes":[64,128],"buffer_size":128,)"
        R"("inputs":[{"id":"1","name":"Input 1"}],"source":{"kind":"clip","asset":"ef"},"clip_seconds":4.5,"playing":true,"looping":true,"recording":true,)"
        R"("takes":[{"asset":"gh","name":"Take","seconds":3}]},)"
        R"("metronome":{"on":true,"bpm":120,"beats":3,"unit":8,"volume":1,"drop":0.5,"keep_one":false},)"
        R"("midi":{"devices":[{"name":"Pad","input":true,"output":false}],"disabled":["Keys"],"mappings":[],"active_snapshot":2}}})")
                     .state;
    ASSERT_EQ(s.rig.blocks.size(), 1u);
    // Refers into s, which is a local copy of the message's state and outlives this reference.
    const Block& b = s.rig.blocks[0];
    EXPECT_EQ(b.form, Form::pedalDouble);
    EXPECT_EQ(b.controls[0].value, 0.5);
    EXPECT_EQ(b.build.error, "bad");
    // The key "learned" appears twice: as a flag on the block and as a number inside build. This
    // checks the inner one.
    EXPECT_EQ(b.build.learned, 3);
    EXPECT_EQ(s.io.sampleRates, (std::vector<std::int64_t>{44100, 48000}));
    EXPECT_EQ(s.io.inputs[0].name, "Input 1");
    EXPECT_EQ(s.io.source, Source(ClipSource{"ef"}));
    EXPECT_EQ(s.io.takes[0].seconds, 3.0);
    EXPECT_EQ(s.io.inputDbu, 11.5);
    EXPECT_EQ(s.metronome.drop, 0.5);
    EXPECT_EQ(s.midi.devices[0], (MidiDevice{"Pad", true, false}));
    EXPECT_EQ(s.midi.activeSnapshot, 2);
    // The mappings list is empty here, so isEmpty has to look at more than the mappings.
    EXPECT_FALSE(s.midi.isEmpty());
}

}  // namespace
}  // namespace ondrel::app
