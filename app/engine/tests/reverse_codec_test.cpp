/*
 * Checks that requests and messages survive the trip through their one-line JSON form in both
 * directions. The round-trip tests write a value, read the line, and compare the variant
 * alternative and the rewritten text, so no field-by-field equality is needed. Other tests start
 * from hand-written lines to pin what the text comparison cannot show: defaults for absent keys,
 * numbers beyond a double's range, and failure texts. The last tests fix which keys the writers
 * leave out, and that a number that is not finite is refused.
 */
#include "app/engine/reverse_codec.hpp"

#include "app/protocol/tests/request_samples.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

// Turns the outcome of a read into text: the exception's message, or the marker "(read)" when
// nothing was thrown. Just FormatError is caught, so an exception of another type leaves this
// function and fails the calling test. The marker must differ from each real failure text.
std::string failureOf(std::string_view line) {
    try {
        // The request read is dropped; what counts here is whether reading throws.
        requestFromLine(line);
    } catch (const FormatError& e) {
        // what() belongs to the exception, so the text is copied into the returned string before
        // the exception goes away.
        return e.what();
    }
    return "(read)";
}

// Every request line the app writes reads back as a command that writes the same line again.
TEST(ReverseCodec, everyRequestTheAppWritesReadsBack) {
    for (const RequestSample& sample : requestSamples()) {
        // A fixed id of 7 goes in, so a reader that lost the id would show up in the first check
        // below.
        const std::string line = Request{7, sample.command}.toLine();
        const Request read = requestFromLine(line);
        EXPECT_EQ(read.id, 7) << sample.name;
        // The index tells which alternative the variant holds, so a line read as the wrong command
        // type fails here.
        EXPECT_EQ(read.command.index(), sample.command.index()) << sample.name;
        // The fields are compared through the text: a value changed by reading would change the
        // rewritten line.
        EXPECT_EQ(read.toLine(), line) << sample.name;
    }
}

// std::get throws when the variant holds another alternative, so these lines also check that the
// type key picked the right command.
TEST(ReverseCodec, missingOptionalKeysReadAsTheirDefaults) {
    const auto watch = std::get<Watch>(requestFromLine(R"({"id":1,"type":"watch","meters":true})").command);
    EXPECT_TRUE(watch.meters);
    EXPECT_FALSE(watch.tuner || watch.mute || watch.voice || watch.midi);

    const auto guitar = std::get<PlayGuitar>(
        requestFromLine(R"({"id":1,"type":"play_guitar","bpm":90,"notes":[],"through_rig":true})").command);
    EXPECT_EQ(guitar.from, 0);
    EXPECT_TRUE(guitar.tempos.empty() && guitar.signatures.empty());
    EXPECT_FALSE(guitar.muteInput);
    // An input of "mixed" gives the same result as leaving the key out: the input is not muted.
    const auto mixed = std::get<PlayGuitar>(
        requestFromLine(
            R"({"id":1,"type":"play_guitar","bpm":90,"notes":[],"through_rig":true,"input":"mixed"})")
            .command);
    EXPECT_FALSE(mixed.muteInput);

    // An explicit null is accepted for looping and reads as false, instead of failing as a wrong
    // type.
    EXPECT_FALSE(
        std::get<LoopGuitar>(requestFromLine(R"({"id":1,"type":"loop_guitar","looping":null})").command)
            .looping);
    // The midi_learn line has no set, which must read as the rig's set.
    const auto learn = std::get<MidiLearn>(
        requestFromLine(R"({"id":1,"type":"midi_learn","target":{"type":"metronome"}})").command);
    EXPECT_EQ(learn.set, MidiSet::rig);
    const auto asset = std::get<PutAsset>(
        requestFromLine(R"({"id":1,"type":"put_asset","asset":"ab","format":"wav","text":"x"})").command);
    EXPECT_EQ(asset.name, "");
    EXPECT_EQ(asset.form, Form::pedal);
    EXPECT_TRUE(asset.layout.empty());
}

// A double ends near 1.8e308. A literal beyond that, such as -1e400, is valid JSON and must read
// as infinity with its sign kept, instead of failing the line.
TEST(ReverseCodec, aNumberTooLargeForADoubleReadsAsInfinite) {
    const auto control = std::get<SetControl>(
        requestFromLine(R"({"id":1,"type":"set_control","block":1,"control":0,"value":-1e400})").command);
    EXPECT_EQ(control.value, -std::numeric_limits<double>::infinity());
    // Digits inside a string must stay text. The escaped quote before 9e999 checks that the string
    // is not taken to end there, which would make the rest look like an overflowing number.
    const auto asset =
        std::get<GetAsset>(requestFromLine(R"({"id":1,"type":"get_asset","asset":"1e400 \"9e999"})").command);
    EXPECT_EQ(asset.asset, "1e400 \"9e999");
    // Both edges of the range: the largest finite double must not tip over into infinity, and
    // 2e-400, far below the smallest double above zero, becomes 0.
    const auto levels = std::get<SetLevels>(
        requestFromLine(
            R"({"id":1,"type":"set_levels","input_db":1.7976931348623157e308,"output_db":2e-400})")
            .command);
    EXPECT_EQ(levels.inputDb, std::numeric_limits<double>::max());
    EXPECT_EQ(levels.outputDb, 0.0);
}

TEST(ReverseCodec, unreadableLinesFailWithTheirTexts) {
    struct Case {
        const char* line;
        const char* failure;  // the text, or its prefix when it ends in ": "
    };
    // Each line breaks one thing, so its text points at one cause. An id of 1.0 is refused
    // although it equals 1, and an absent type is named `null` in the text.
    const Case cases[] = {
        {R"([1])", "not a request"},
        {R"(3)", "not a request"},
        {R"({"type":"get_state"})", "not a request: "},
        {R"({"id":1.0,"type":"get_state"})", "not a request: "},
        {R"({"id":1,"type":"dance"})", "unknown command `dance`"},
        {R"({"id":1})", "unknown command `null`"},
        {R"({"id":1,"type":"set_midi_map","mappings":[]})", "unknown value `null`"},
        {R"({"id":1,"type":"loop","block":1,"track":0,"action":"spin"})", "unknown value `spin`"},
        {R"({"id":1,"type":"set_source","source":{"kind":"line"}})", "unknown source `line`"},
        {R"({"id":1,"type":"midi_learn","target":{"type":"knob"}})", "unknown MIDI target `knob`"},
        {R"({"id":1,"type":"set_bypass","block":1})", "not a request: "},
        {R"({"id":1,"type":"set_bypass","block":"1","bypassed":true})", "not a request: "},
        // Unsigned on the wire: the engine host cannot read these lines, so neither does this side.
        {R"({"id":-1,"type":"get_state"})", "not a request: "},
        {R"({"id":1,"type":"add_block","at":-1,"asset":"ab"})", "not a request: "},
        {R"({"id":1,"type":"move_block","block":1,"to":-2})", "not a request: "},
        {R"({"id":1,"type":"set_control","block":1,"control":-1,"value":0.5})", "not a request: "},
        {R"({"id":1,"type":"loop","block":1,"track":-1,"action":"play"})", "not a request: "},
        {R"({"id":1,"type":"set_snapshot","snapshot":{"blocks":[{"position":-1,"asset":"a"}]}})",
         "not a request: "},
        {R"({"id":1,"type":"set_snapshot","snapshot":{"blocks":[]},"index":-1})", "not a request: "},
        {R"({"id":1,"type":"midi_learn","target":{"type":"bypass","position":-3}})", "not a request: "},
    };
    for (const Case& c : cases) {
        const std::string failure = failureOf(c.line);
        const std::string expected = c.failure;
        // An expected text ending in ": " is a prefix: what follows it is left open, so the test
        // does not depend on the wording of the detail. Other texts must match in full.
        if (expected.ends_with(": "))
            EXPECT_TRUE(failure.starts_with(expected)) << c.line << " -> " << failure;
        else
            EXPECT_EQ(failure, expected) << c.line;
    }
    // A line cut off in the middle must also end as a FormatError; its text is not pinned.
    EXPECT_NE(failureOf("{\"id\":"), "(read)");
}

// Written out and read back, a message writes the same line again.
void expectRoundTrip(const Message& message, const char* what) {
    // Writing comes first, so the message must hold finite numbers; otherwise messageToLine throws
    // before anything is compared.
    const std::string line = messageToLine(message);
    const Message read = Message::fromLine(line);
    EXPECT_EQ(read.index(), message.index()) << what;
    EXPECT_EQ(messageToLine(read), line) << what;
}

// A block with values in the fields that a default block leaves out when written, such as learned
// and laws, so that the round trip covers those keys too.
Block fullBlock() {
    Block b;
    b.id = 3;
    b.name = "Fuzz";
    b.form = Form::combo2x12;
    b.finish.color = "#102030";
    b.layout = {Place{"Drive", 0.5, 0.25, 1, PlaceKind::selector, "D"}};
    b.format = Format::netlist;
    b.asset = "00000000000000aa";
    b.bypassed = true;
    b.oversampling = 4;
    b.controls = {Control{"Drive", 0.25}};
    b.laws = "00000000000000bb";
    b.learned = true;
    b.build = Build{"it broke", {"hot"}, 44, true, 2};
    return b;
}

// The metronome and the MIDI part are filled on purpose: a default state is written without them,
// and their reading would then go untested.
RigState fullState() {
    RigState s;
    s.revision = 9;
    // A filled block stands beside a default one, so both written forms occur in the same list.
    s.rig = Rig{-3, 1.5, {fullBlock(), Block{}}};
    s.io.inputDevices = {{"usb", "USB"}};
    s.io.inputDevice = "usb";
    s.io.inputMuted = true;
    s.io.cabinetsOff = true;
    s.io.inputDbu = 11.5;
    s.io.sampleRates = {48000};
    s.io.sampleRate = 48000;
    s.io.source = ClipSource{"cc"};
    s.io.takes = {Take{"dd", "Take 1", 2.0}};
    s.metronome.on = true;
    s.midi.devices = {MidiDevice{"Pad", true, false}};
    s.midi.disabled = {"Keys"};
    s.midi.activeSnapshot = 2;
    return s;
}

TEST(ReverseCodec, everyMessageKindReadsBackAsWritten) {
    Capabilities caps;
    caps.formats = {Format::nam, Format::laws};
    caps.oversampling = {1, 2};
    caps.maxBlocks = 128;
    caps.voice = caps.snapshots = caps.strikes = true;
    caps.voiceTakes = 120;
    // The values are matched to members by position, so a change in the order of the struct's
    // members changes what this sample means.
    Meters meters{0.5,
                  0.25,
                  0.125,
                  0.1,
                  1.5,
                  2.5,
                  3.0,
                  4.0,
                  {LoopMeter{2, 1, LoopState::overdubbing, 2.0, 0.5}},
                  Click{3, 1, false, 0.04},
                  Latency{1, 2, 3, 4},
                  GuitarMeter{480, true},
                  false,
                  8.5};
    MidiMapping mapping;
    mapping.source = MidiSource{"Pad", 9, MidiKind::note, 36};
    mapping.target = MidiLoop{1, 0, LoopAction::play};
    // The first of each pair is just a label for failure output. Meters appears twice, once with
    // its optional parts filled and once without, because the two are written with different keys.
    const std::pair<const char*, Message> messages[] = {
        {"welcome", Welcome{1, "mock", caps, fullState()}},
        {"done", Done{4}},
        {"refused", Refused{4, Reason::unknownControl, "block 1 has no control 9"}},
        {"state", StateMessage{fullState()}},
        {"control", ControlMoved{10, 3, 0, 1.0}},
        {"meters", meters},
        {"bare meters", Meters{0.5,
                               0.25,
                               std::nullopt,
                               0.1,
                               0,
                               0,
                               std::nullopt,
                               std::nullopt,
                               {},
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               false,
                               std::nullopt}},
        {"tuner", Tuner{110.0, 0.3, 0.7, 6.5, 6.25}},
        {"voice", Voice{std::nullopt, 0.0, 0.01, std::nullopt}},
        {"voice_take", VoiceTake{2, 3.48, {0.01, 0.3}, "Take", {{0.5, 1.25}}, "ee"}},
        {"voice_report", VoiceReport{2, Json{{"version", 1}}, {StyleStanding{"pop", false, {}}}}},
        {"inspected", Inspected{fullBlock()}},
        {"asset", AssetMessage{"aa", "Amp", Form::head, Finish{}, {}, Format::nam, "{}"}},
        {"midi_learned", MidiLearned{mapping, MidiTarget{MidiTapTempo{}}}},
        {"midi_activity", MidiActivity{mapping.source, 0.5, 0.25}},
    };
    for (const auto& [what, message] : messages) expectRoundTrip(message, what);
}

TEST(ReverseCodec, writersLeaveOutWhatReadsBackAsTheDefault) {
    const Meters bare{0.5,          0.25, std::nullopt, 0.1,          0,           0, std::nullopt,
                      std::nullopt, {},   std::nullopt, std::nullopt, std::nullopt, false, std::nullopt};
    // Comparing the whole text pins the key order as well. The zeros of position and recorded are
    // written, while empty optionals, the empty loop list and the false flag are not.
    EXPECT_EQ(
        messageToLine(bare),
        R"({"type":"meters","input_peak":0.5,"output_peak":0.25,"load":0.1,"position":0.0,"recorded":0.0})");
    // An absent hertz is written as null, unlike the other three absent values, which have no key
    // at all.
    EXPECT_EQ(messageToLine(Tuner{std::nullopt, 0.01, std::nullopt, std::nullopt, std::nullopt}),
              R"({"type":"tuner","hertz":null,"level":0.01})");
    EXPECT_FALSE(
        std::get<Tuner>(Message::fromLine(messageToLine(Tuner{std::nullopt, 0.01, std::nullopt, std::nullopt, std::nullopt}))).hertz);

    // A default state loses its metronome and midi keys when written, and reading must bring back
    // equal defaults from their absence.
    RigState plain;
    const Json state = toJson(plain);
    EXPECT_FALSE(state.contains("metronome"));
    EXPECT_FALSE(state.contains("midi"));
    const RigState back = RigState::fromJson(state);
    EXPECT_EQ(back.metronome, Metronome{});
    EXPECT_TRUE(back.midi.isEmpty());

    Block block;
    block.asset = "aa";
    const Json written = toJson(block);
    // Not every default is left out: bypassed and oversampling are written even when untouched.
    EXPECT_TRUE(written.contains("bypassed") && written.contains("oversampling"));
    EXPECT_FALSE(written.contains("learned") || written.contains("laws"));
    EXPECT_EQ(written["build"].dump(), R"({"error":null,"warnings":[],"latency":0})");

    Capabilities none;
    // The tuner and clips flags are written when false, whereas voice, snapshots and strikes are
    // left out.
    EXPECT_EQ(
        toJson(none).dump(),
        R"({"formats":[],"oversampling":[],"max_blocks":0,"tuner":false,"clips":false,"recording_seconds":0})");
}

// JSON has no form for infinity, so the writer throws. Reading can still produce one from an
// overflowing literal, and such a value cannot be written out again.
TEST(ReverseCodec, aNumberThatIsNotFiniteCannotBeWritten) {
    EXPECT_THROW(messageToLine(ControlMoved{1, 1, 0, std::numeric_limits<double>::infinity()}), WriteError);
}

}  // namespace
}  // namespace ondrel::app
