// Every message written byte for byte, the writing rules, and asset ids.
#include "ondrel-studio/protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ondrel::protocol {
namespace {

// Hand-built protocol records go through the writer and come out as JSON text, which the tests
// compare with literal strings, so a changed key order, a dropped key or a differently printed
// number fails. The builders at the top supply the records, and the expected text for the shared
// state sits beside its builder, so the two must change together. The large table test also marks
// which alternatives of Message its rows reach. Later tests vary one record at a time to pin down
// which keys are left out at their defaults, how reals and texts are printed, and whether written
// records parse back. The last test checks the ids computed from texts.
const float write_nan = std::numeric_limits<float>::quiet_NaN();
// JSON has no number for infinity or NaN, so the expected texts hold null wherever one of these
// two is written.
const float write_inf = std::numeric_limits<float>::infinity();

// Counterpart of the default Capabilities in the first table row. There the tuner and clips keys
// appear as false and the counts as 0, while voice, metronome, midi and the other later flags are
// missing, so setting them here is what brings their keys into the text.
Capabilities full_capabilities() {
    Capabilities c;
    // The formats are written in the order of this list, and the expected text in
    // StateIoAndCapabilitiesFlags repeats that order.
    c.formats = {Format::netlist, Format::schematic, Format::nam, Format::wav, Format::looper, Format::octaver,
                 Format::harmonizer, Format::humbucker, Format::p90, Format::laws};
    c.oversampling = {1, 2, 4, 8};
    c.max_blocks = 128;
    c.tuner = true;
    c.voice = true;
    c.clips = true;
    c.metronome = true;
    c.input_mute = true;
    c.calibration = true;
    c.guitar = true;
    c.guitar_transport = true;
    c.rig_presets = true;
    c.snapshots = true;
    c.recording_seconds = 600;
    c.voice_takes = 300;
    c.midi = true;
    c.backing = true;
    c.strikes = true;
    return c;
}

// A block with a filled layout and two controls, reused through small_state. Its values must agree
// with small_state_json, which spells out the same block as text.
Block built_block() {
    Block b;
    b.id = 7;
    b.name = "Fuzz \"Face\"";
    b.form = Form::pedal_mini;
    // A knob without a label: its JSON ends after size, with neither a kind nor a label key. The
    // switch in the last table row shows both keys.
    b.layout = {Place{"Gain", 0.5f, 0.25f, 1.0f, PlaceKind::knob, std::nullopt}};
    b.format = Format::netlist;
    b.asset = "00000000000000aa";
    b.oversampling = 2;
    // The NaN value comes out as null while the Level control stays in the list, so the positions
    // of the controls are unchanged.
    b.controls = {Control{"Gain", 0.5f}, Control{"Level", write_nan}};
    return b;
}

// Builds a fresh state on each call, so a test may alter its copy. Metronome, MIDI and the
// optional input settings keep their defaults and therefore have no keys in small_state_json.
RigState small_state() {
    RigState s;
    // This is 2 to the power 32, one above the largest 32-bit unsigned value; a writer that
    // narrowed revisions to 32 bits would print 0 here.
    s.revision = 4294967296ull;
    s.rig.input_db = -6.0f;
    s.rig.output_db = 0.0f;
    s.rig.blocks = {built_block()};
    s.io.input_devices = {Port{"in", "Input"}};
    s.io.input_device = "in";
    s.io.output_devices = {Port{"out", "Output"}};
    s.io.output_device = "out";
    s.io.sample_rates = {44100, 48000};
    s.io.sample_rate = 48000;
    s.io.buffer_sizes = {64, 128};
    s.io.buffer_size = 128;
    s.io.inputs = {Port{"1", "In 1"}, Port{"2", "In 2"}};
    // The source names the input port by its id, the "1" of the first entry in inputs, and is
    // written as a kind followed by a port key.
    s.io.source.kind = Source::Port{"1"};
    return s;
}

// The adjacent raw literals join into one text without line breaks. It is the bare state object,
// so the welcome and state rows wrap it in their own keys and add the closing brace.
const char* small_state_json =
    R"({"revision":4294967296,"rig":{"input_db":-6.0,"output_db":0.0,"blocks":[)"
    R"({"id":7,"name":"Fuzz \"Face\"","form":"pedal_mini","finish":{"color":null,"surface":"paint","knob":"plain"},)"
    R"("layout":[{"control":"Gain","x":0.5,"y":0.25,"size":1.0}],"format":"netlist","asset":"00000000000000aa",)"
    R"("bypassed":false,"oversampling":2,"controls":[{"name":"Gain","value":0.5},{"name":"Level","value":null}],)"
    R"("build":{"error":null,"warnings":[],"latency":0}}]},)"
    R"("io":{"input_devices":[{"id":"in","name":"Input"}],"input_device":"in",)"
    R"("output_devices":[{"id":"out","name":"Output"}],"output_device":"out","sample_rates":[44100,48000],)"
    R"("sample_rate":48000,"buffer_sizes":[64,128],"buffer_size":128,"inputs":[{"id":"1","name":"In 1"},{"id":"2","name":"In 2"}],)"
    R"("source":{"kind":"port","port":"1"},"clip_seconds":0.0,"playing":false,"looping":false,"recording":false,"takes":[]}})";

// Sets only the source and the target. The remaining members keep their defaults, which the writer
// leaves out, so a mapping made here prints as those two objects alone until a test changes more.
MidiMapping write_mapping(MidiTarget target) {
    MidiMapping m;
    m.source = MidiSource{"Pad", 0, MidiKind::cc, 7};
    m.target = target;
    return m;
}

// Fills the plain readings and the three optional ones. Loops, click, latency, guitar and clock
// stay unset, and callers add them afterwards when a row needs their keys.
Meters meters(float input_peak, float output_peak, std::optional<float> right, float load, float position,
              float recorded, std::optional<float> voice, std::optional<float> backing) {
    Meters m;
    m.input_peak = input_peak;
    m.output_peak = output_peak;
    // An empty optional removes the key altogether, whereas a value that is present but not finite
    // keeps the key and prints null.
    m.output_peak_right = right;
    m.load = load;
    m.position = position;
    m.recorded = recorded;
    m.voice_position = voice;
    m.backing_position = backing;
    return m;
}

// One table row: a message and the exact text it must produce, with no line ending in it.
struct Line {
    Message message;
    std::string expected;
};

// Collects the rows first and compares them in one loop at the end, which also records the variant
// index of each message. A new alternative of Message therefore needs a row here, or the final
// check fails.
TEST(ProtocolWrite, EveryMessageWritesByteForByte) {
    std::vector<Line> rows;

    rows.push_back({Welcome{PROTOCOL, "ondrel-studio 0.1.0", Capabilities{}, small_state()},
                    std::string(R"({"type":"welcome","protocol":1,"engine":"ondrel-studio 0.1.0",)") +
                        R"("capabilities":{"formats":[],"oversampling":[],"max_blocks":0,"tuner":false,"clips":false,"recording_seconds":0},)" +
                        R"("state":)" + small_state_json + "}"});
    rows.push_back({Done{5}, R"({"type":"done","request":5})"});
    rows.push_back({Refused{9, Reason::unknown_block, "no block has the id 9"},
                    R"({"type":"refused","request":9,"reason":"unknown_block","detail":"no block has the id 9"})"});
    rows.push_back({StateMessage{small_state()}, std::string(R"({"type":"state","state":)") + small_state_json + "}"});
    rows.push_back({ControlMoved{4294967296ull, 3, 1, 0.25f},
                    R"({"type":"control","revision":4294967296,"block":3,"control":1,"value":0.25})"});
    rows.push_back({meters(0.5f, 0.25f, std::nullopt, 0.125f, 1.0f, 0.0f, std::nullopt, std::nullopt),
                    R"({"type":"meters","input_peak":0.5,"output_peak":0.25,"load":0.125,"position":1.0,"recorded":0.0})"});
    {
        // The infinite load becomes null in the text. The right peak and both optional positions
        // are given, so their keys appear, in contrast to the row before.
        Meters m = meters(0.5f, 0.25f, 0.75f, write_inf, 1.0f, 2.0f, 3.5f, 4.0f);
        // An empty loop list leaves out the loops key, as the previous row shows. With entries
        // present, even the empty track is written in full, with zero seconds and position.
        m.loops = {LoopMeter{3, 0, LoopState::empty, 0.0f, 0.0f}, LoopMeter{3, 1, LoopState::overdubbing, 2.5f, 1.25f}};
        // The click has no age here, so its object stops after heard; the next block gives 0.5 and
        // gains an ago key.
        m.click = Click{12, 3, false, std::nullopt};
        m.latency = Latency{1.5f, 2.5f, 0.0f, 3.0f};
        m.guitar = GuitarMeter{960, true};
        rows.push_back({m, R"({"type":"meters","input_peak":0.5,"output_peak":0.25,"output_peak_right":0.75,"load":null,)"
                           R"("position":1.0,"recorded":2.0,"voice_position":3.5,"backing_position":4.0,)"
                           R"("loops":[{"block":3,"track":0,"state":"empty","seconds":0.0,"position":0.0},)"
                           R"({"block":3,"track":1,"state":"overdubbing","seconds":2.5,"position":1.25}],)"
                           R"("click":{"count":12,"beat":3,"heard":false},)"
                           R"("latency":{"input":1.5,"waiting":2.5,"rig":0.0,"output":3.0},"guitar":{"tick":960,"ended":true}})"});
    }
    {
        // In a default Meters the two peaks, load, position and recorded are still written as 0.0,
        // so a reader can count on those five keys.
        Meters m;
        m.click = Click{1, 0, true, 0.5f};
        rows.push_back({m, R"({"type":"meters","input_peak":0.0,"output_peak":0.0,"load":0.0,"position":0.0,"recorded":0.0,)"
                           R"("click":{"count":1,"beat":0,"heard":true,"ago":0.5}})"});
        // The audio clock goes last, in full double precision: two hours on it still tell samples apart.
        m.clock = 7200.000125;
        // Near 7200 neighbouring floats lie about 0.0005 apart, so a clock passed through a float
        // would lose the 0.000125 and print 7200.0.
        rows.push_back({m, R"({"type":"meters","input_peak":0.0,"output_peak":0.0,"load":0.0,"position":0.0,"recorded":0.0,)"
                           R"("click":{"count":1,"beat":0,"heard":true,"ago":0.5},"clock":7200.000125})"});
    }
    // A missing pitch is written as an explicit null, unlike strike and the two clocks, whose keys
    // disappear when they are empty.
    rows.push_back({Tuner{std::nullopt, 0.5f, std::nullopt, std::nullopt, std::nullopt}, R"({"type":"tuner","hertz":null,"level":0.5})"});
    // A strike of 0.0 is a value and keeps its key; the writer has to test whether the optional is
    // filled, not whether the number is zero.
    rows.push_back({Tuner{440.0f, 0.5f, 0.0f, std::nullopt, std::nullopt}, R"({"type":"tuner","hertz":440.0,"level":0.5,"strike":0.0})"});
    rows.push_back({Tuner{440.0f, 0.5f, 0.25f, 12.5, 12.3},
                    R"({"type":"tuner","hertz":440.0,"level":0.5,"strike":0.25,"clock":12.5,"strike_clock":12.3})"});
    rows.push_back({Voice{std::nullopt, 0.25f, 0.5f, std::nullopt}, R"({"type":"voice","hertz":null,"voicing":0.25,"level":0.5})"});
    rows.push_back({Voice{220.5f, 1.0f, 0.5f, std::nullopt}, R"({"type":"voice","hertz":220.5,"voicing":1.0,"level":0.5})"});
    rows.push_back({Voice{220.5f, 1.0f, 0.5f, 12.25},
                    R"({"type":"voice","hertz":220.5,"voicing":1.0,"level":0.5,"clock":12.25})"});
    // The peaks key stays as an empty array, while an empty name, gap list and asset lose their
    // keys.
    rows.push_back({VoiceTake{1, 0.0f, {}, std::nullopt, {}, std::nullopt},
                    R"({"type":"voice_take","take":1,"seconds":0.0,"peaks":[]})"});
    // A NaN among the peaks prints as null in its place, so the entries after it keep their index.
    // A gap is written as a two-element array of its start and end values.
    rows.push_back(
        {VoiceTake{2, 3.5f, {0.5f, write_nan, 1.0f}, "Take 2", {{0.5f, 1.25f}}, "0123456789abcdef"},
         R"({"type":"voice_take","take":2,"seconds":3.5,"peaks":[0.5,null,1.0],"name":"Take 2",)"
         R"("gaps":[[0.5,1.25]],"asset":"0123456789abcdef"})"});
    {
        // The keys go in as pitch, notes, duration, Upper and come out sorted by byte value: Upper
        // leads because capitals precede small letters in ASCII. The nested z, a, m likewise
        // become a, m, z, while the array keeps its order.
        wire::Object report;
        report.emplace_back("pitch", wire::Value(wire::Object{{"z", 1}, {"a", -2}, {"m", 0.5}}));
        report.emplace_back("notes", wire::Value(wire::Array{wire::Value(), wire::Value(true), wire::Value("x\n")}));
        report.emplace_back("duration", wire::Value(std::numeric_limits<double>::infinity()));
        // 1e300 is far above the float maximum of about 3.4e38, so report numbers have to stay
        // doubles right through to the text.
        report.emplace_back("Upper", wire::Value(1e300));
        VoiceReport r{4, wire::Value(std::move(report)), {}};
        // A style without a profile ends after that flag and has no placements key. In the second
        // style the NaN value prints as null, and a placement without a verdict drops that key.
        r.styles = {StyleStanding{"pop", false, {}},
                    StyleStanding{"jazz", true,
                                  {StylePlacement{"pitch.drift", 0.1, 50.0, std::nullopt, 1.0},
                                   StylePlacement{"tone", std::nan(""), 99.5, "high", 0.25}}}};
        rows.push_back({std::move(r),
                        R"({"type":"voice_report","take":4,"report":{"Upper":1e300,"duration":null,"notes":[null,true,"x\n"],)"
                        R"("pitch":{"a":-2,"m":0.5,"z":1}},"styles":[{"style":"pop","profile":false},)"
                        R"({"style":"jazz","profile":true,"placements":[{"measure":"pitch.drift","value":0.1,"percentile":50.0,"weight":1.0},)"
                        R"({"measure":"tone","value":null,"percentile":99.5,"verdict":"high","weight":0.25}]}]})"});
        // With no styles the key is left out, yet an empty report is still written as an empty
        // object.
        rows.push_back({VoiceReport{5, wire::Value(wire::Object{}), {}}, R"({"type":"voice_report","take":5,"report":{}})"});
    }
    rows.push_back({MidiLearned{write_mapping(MidiTarget{MidiTarget::Control{0, 1}}), std::nullopt},
                    R"({"type":"midi_learned","mapping":{"source":{"device":"Pad","channel":0,"kind":"cc","number":7},)"
                    R"("target":{"type":"control","position":0,"control":1}}})"});
    // Targets without parameters consist of their type alone. The replaced key appears because a
    // second target is given; the row above passes none and lacks it.
    rows.push_back(
        {MidiLearned{write_mapping(MidiTarget{MidiTarget::TapTempo{}}), MidiTarget{MidiTarget::Metronome{}}},
         R"({"type":"midi_learned","mapping":{"source":{"device":"Pad","channel":0,"kind":"cc","number":7},)"
         R"("target":{"type":"tap_tempo"}},"replaced":{"type":"metronome"}})"});
    // The number 0 of this note source is left out of its text, so a reader has to take a missing
    // number as 0. Channel 0 in the neighbouring rows is written out.
    rows.push_back({MidiActivity{MidiSource{"Pad", 9, MidiKind::note, 0}, 1.0f, std::nullopt},
                    R"({"type":"midi_activity","source":{"device":"Pad","channel":9,"kind":"note"},"value":1.0})"});
    rows.push_back({MidiActivity{MidiSource{"Pad", 0, MidiKind::program, 5}, 0.5f, 0.25f},
                    R"({"type":"midi_activity","source":{"device":"Pad","channel":0,"kind":"program","number":5},"value":0.5,"pickup":0.25})"});
    {
        Block b;
        b.id = 0;
        b.name = "Cab";
        b.form = Form::cabinet_4x12;
        b.format = Format::wav;
        b.asset = "a";
        b.laws = "l";
        // Fills the whole build result. The stereo and learned keys inside build are extras that
        // vanish at their defaults, while error, warnings and latency are written in both variants
        // of this block.
        b.build = Build{"the file is not a WAV file", {"clipped", "mono"}, 64, true, 12};
        rows.push_back({Inspected{b}, R"({"type":"inspected","block":{"id":0,"name":"Cab","form":"cabinet_4x12",)"
                                      R"("finish":{"color":null,"surface":"paint","knob":"plain"},"layout":[],"format":"wav","asset":"a",)"
                                      R"("bypassed":false,"oversampling":1,"controls":[],"laws":"l",)"
                                      R"("build":{"error":"the file is not a WAV file","warnings":["clipped","mono"],"latency":64,"stereo":true,"learned":12}}})"});
        // This learned flag belongs to the block and is separate from the learned count in its
        // build. It is written just before build, where the laws key stood in the previous row.
        b.learned = true;
        b.laws.reset();
        b.build = Build{};
        rows.push_back({Inspected{b}, R"({"type":"inspected","block":{"id":0,"name":"Cab","form":"cabinet_4x12",)"
                                      R"("finish":{"color":null,"surface":"paint","knob":"plain"},"layout":[],"format":"wav","asset":"a",)"
                                      R"("bypassed":false,"oversampling":1,"controls":[],"learned":true,)"
                                      R"("build":{"error":null,"warnings":[],"latency":0}}})"});
    }
    // A default Finish still writes color as null plus surface and knob; panel, grille and the
    // other optional parts stay out.
    rows.push_back({AssetMessage{"id", "Laws", Form::pedal, Finish{}, {}, Format::laws, "law text"},
                    R"({"type":"asset","asset":"id","name":"Laws","form":"pedal","finish":{"color":null,"surface":"paint","knob":"plain"},)"
                    R"("layout":[],"format":"laws","text":"law text"})"});
    {
        // Sets the optional parts that the default finish omits, so this row fixes the order of
        // the complete finish object.
        Finish f;
        f.color = "#102030";
        f.surface = Surface::other;
        f.knob = KnobModel::aluminium;
        f.panel = "#1";
        f.grille = "#2";
        f.thread = "#3";
        f.weave = Weave::diamond;
        f.piping = "#4";
        f.badge = "#5";
        // The switch gains kind and label after size, and the infinite x of the second place
        // becomes null. In the text the quotes and the tab are escaped but the slash is not.
        AssetMessage a{"id",
                       "",
                       Form::other,
                       f,
                       {Place{"A", 0.0f, 1.0f, 0.5f, PlaceKind::switch_, "Boost"},
                        Place{"B", write_inf, 0.1f, 1.0f, PlaceKind::knob, std::nullopt}},
                       Format::nam,
                       "{\"a\":1}\t/"};
        rows.push_back({a, R"({"type":"asset","asset":"id","name":"","form":"other","finish":{"color":"#102030","surface":"other",)"
                           R"("knob":"aluminium","panel":"#1","grille":"#2","thread":"#3","weave":"diamond","piping":"#4","badge":"#5"},)"
                           R"("layout":[{"control":"A","x":0.0,"y":1.0,"size":0.5,"kind":"switch","label":"Boost"},)"
                           R"({"control":"B","x":null,"y":0.1,"size":1.0}],"format":"nam","text":"{\"a\":1}\t/"})"});
    }

    // One flag per alternative of the Message variant, sized from the type itself, so the list
    // grows along with the variant.
    std::vector<bool> seen(std::variant_size_v<Message>, false);
    for (const Line& row : rows) {
        EXPECT_EQ(to_json_line(row.message), row.expected);
        seen[row.message.index()] = true;
    }
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "no line for message " << i;
}

// Uses the overload that writes into a caller's string. It must replace the old contents rather
// than append to them.
TEST(ProtocolWrite, AKeptBufferTakesEachLineWhole) {
    std::string line = "left over from before";
    const Message big = StateMessage{small_state()};
    // The long state goes in before the short reply, so a write that failed to shorten the string
    // would leave the tail of the state behind the second message.
    to_json_line(big, line);
    EXPECT_EQ(line, to_json_line(big));
    to_json_line(Done{5}, line);
    EXPECT_EQ(line, R"({"type":"done","request":5})");
    // A line longer than any kept buffer is written whole too.
    AssetMessage asset{"id", "n", Form::pedal, Finish{}, {}, Format::wav, std::string(3u << 20, 'A')};
    const std::string long_line = to_json_line(asset);
    // The keys, punctuation and short values around the text take 149 bytes, and the text has
    // 3145728, which makes 3145877. A line break added by the writer would make this one byte too
    // long.
    EXPECT_EQ(long_line.size(), 3u * 1024 * 1024 + 149);
    EXPECT_EQ(to_json_line(Done{6}), R"({"type":"done","request":6})");
}

TEST(ProtocolWrite, StateLeavesOutADefaultMetronomeAndAnEmptyMidiPart) {
    RigState s = small_state();
    s.rig.blocks.clear();
    const std::string plain = to_json_line(StateMessage{s});
    EXPECT_EQ(plain.find("metronome"), std::string::npos);
    EXPECT_EQ(plain.find("midi"), std::string::npos);

    // The sum is exactly 0.5, the default volume, so assigning it must not bring the metronome
    // into the state.
    s.metronome.volume = -0.0f + 0.5f;
    EXPECT_EQ(to_json_line(StateMessage{s}).find("metronome"), std::string::npos);
    // Works on a copy of the state, so one change does not carry over into the next check. It cuts
    // from the key to the first closing brace, which is enough because the metronome object has no
    // nested objects; a missing key gives an empty string.
    const auto metronome_of = [&](auto change) {
        RigState t = s;
        change(t.metronome);
        const std::string line = to_json_line(StateMessage{t});
        const auto at = line.find("\"metronome\":");
        return at == std::string::npos ? std::string() : line.substr(at, line.find('}', at) - at + 1);
    };
    // One field away from its default brings out the whole metronome with its seven fields, not
    // just the changed one.
    EXPECT_EQ(metronome_of([](Metronome& m) { m.keep_one = false; }),
              R"("metronome":{"on":false,"bpm":100.0,"beats":4,"unit":4,"volume":0.5,"drop":0.0,"keep_one":false})");
    EXPECT_EQ(metronome_of([](Metronome& m) { m.on = true; }),
              R"("metronome":{"on":true,"bpm":100.0,"beats":4,"unit":4,"volume":0.5,"drop":0.0,"keep_one":true})");
    EXPECT_EQ(metronome_of([](Metronome& m) { m.drop = 0.01f; }),
              R"("metronome":{"on":false,"bpm":100.0,"beats":4,"unit":4,"volume":0.5,"drop":0.01,"keep_one":true})");
    // A NaN tempo counts as a change from the default, so the object is written, with null for
    // bpm.
    EXPECT_EQ(metronome_of([](Metronome& m) { m.bpm = write_nan; }),
              R"("metronome":{"on":false,"bpm":null,"beats":4,"unit":4,"volume":0.5,"drop":0.0,"keep_one":true})");

    // Relies on midi being the last key of the state. The search starts at the comma before it;
    // the length leaves off that comma and the two braces that close the state and the message,
    // hence the 3.
    const auto midi_of = [&](Midi midi) {
        RigState t = s;
        t.midi = std::move(midi);
        const std::string line = to_json_line(StateMessage{t});
        const auto at = line.find(",\"midi\":");
        return at == std::string::npos ? std::string() : line.substr(at + 1, line.size() - at - 3);
    };
    EXPECT_EQ(midi_of(Midi{{MidiDevice{"Pad", true, false}}, {}, {}, std::nullopt}),
              R"("midi":{"devices":[{"name":"Pad","input":true,"output":false}]})");
    // Snapshot index 0 is written because the optional is filled. That alone is enough to bring
    // out the midi object, while its three empty lists stay out.
    EXPECT_EQ(midi_of(Midi{{}, {}, {}, 0u}), R"("midi":{"active_snapshot":0})");
    EXPECT_EQ(midi_of(Midi{{}, {"Pad", "Keys"}, {write_mapping(MidiTarget{MidiTarget::Bypass{2}})}, 3u}),
              R"("midi":{"disabled":["Pad","Keys"],"mappings":[{"source":{"device":"Pad","channel":0,"kind":"cc","number":7},)"
              R"("target":{"type":"bypass","position":2}}],"active_snapshot":3})");
}

TEST(ProtocolWrite, StateIoAndCapabilitiesFlags) {
    RigState s;
    // The muted, cabinets and dBu settings get keys only when set, and their place is between the
    // input device and the output devices.
    s.io.input_muted = true;
    s.io.cabinets_off = true;
    s.io.input_dbu = 4.0f;
    // A clip source names its recording under an asset key, where a port source uses port.
    s.io.source.kind = Source::Clip{"clip1"};
    s.io.playing = true;
    s.io.takes = {Take{"t1", "Take 1", 1.5f}};
    EXPECT_EQ(to_json_line(StateMessage{s}),
              R"({"type":"state","state":{"revision":0,"rig":{"input_db":0.0,"output_db":0.0,"blocks":[]},)"
              R"("io":{"input_devices":[],"input_device":"","input_muted":true,"cabinets_off":true,"input_dbu":4.0,)"
              R"("output_devices":[],"output_device":"","sample_rates":[],"sample_rate":0,"buffer_sizes":[],"buffer_size":0,)"
              R"("inputs":[],"source":{"kind":"clip","asset":"clip1"},"clip_seconds":0.0,"playing":true,"looping":false,)"
              R"("recording":false,"takes":[{"asset":"t1","name":"Take 1","seconds":1.5}]}}})");

    // Searches for the capabilities part alone, so the engine name and the state around it do not
    // matter. On failure the complete line is printed.
    const std::string caps = to_json_line(Welcome{PROTOCOL, "e", full_capabilities(), RigState{}});
    EXPECT_NE(caps.find(R"("capabilities":{"formats":["netlist","schematic","nam","wav","looper","octaver","harmonizer",)"
                        R"("humbucker","p90","laws"],"oversampling":[1,2,4,8],"max_blocks":128,"tuner":true,"voice":true,)"
                        R"("clips":true,"metronome":true,"input_mute":true,"calibration":true,"guitar":true,"guitar_transport":true,)"
                        R"("rig_presets":true,"snapshots":true,"recording_seconds":600,"voice_takes":300,"midi":true,)"
                        R"("backing":true,"strikes":true},)"),
              std::string::npos)
        << caps;
}

// Starts from a mapping at its defaults and changes members step by step. The same object is
// carried along, so each expectation depends on the assignments above it.
TEST(ProtocolWrite, MidiMappingsLeaveOutExactlyTheirDefaults) {
    MidiMapping m = write_mapping(MidiTarget{MidiTarget::Loop{2, 0, LoopAction::undo}});
    // Ends after the target, with the mapping still open. The two braces added later close the
    // mapping and the message, and extra keys go in between.
    const std::string head = R"({"type":"midi_learned","mapping":{"source":{"device":"Pad","channel":0,"kind":"cc","number":7},)"
                             R"("target":{"type":"loop","position":2,"track":0,"action":"undo"})";
    EXPECT_EQ(to_json_line(MidiLearned{m, std::nullopt}), head + "}}");
    // Negative zero compares equal to the default 0, so min stays out of the text; a comparison of
    // bits would have written it.
    m.min = -0.0f;
    m.toggle = true;
    EXPECT_EQ(to_json_line(MidiLearned{m, std::nullopt}), head + "}}");
    m.set = MidiSet::controller;
    m.min = write_nan;
    m.max = 0.5f;
    m.encoding = MidiEncoding::sign_magnitude;
    m.step = 0.0078125001f;  // the same float as the default step
    m.toggle = false;
    m.dim = 1;
    EXPECT_EQ(to_json_line(MidiLearned{m, std::nullopt}),
              head + R"(,"set":"controller","min":null,"max":0.5,"encoding":"sign_magnitude","toggle":false,"dim":1}})");
    // A step that really differs appears between encoding and toggle, while dim set back to 0
    // disappears again.
    m.step = 0.01f;
    m.dim = 0;
    EXPECT_EQ(to_json_line(MidiLearned{m, std::nullopt}),
              head + R"(,"set":"controller","min":null,"max":0.5,"encoding":"sign_magnitude","step":0.01,"toggle":false}})");
    const MidiTarget targets[] = {MidiTarget{MidiTarget::Snapshot{3}}, MidiTarget{MidiTarget::SnapshotStep{-1}}};
    EXPECT_EQ(to_json_line(MidiLearned{write_mapping(targets[0]), targets[1]}),
              R"({"type":"midi_learned","mapping":{"source":{"device":"Pad","channel":0,"kind":"cc","number":7},)"
              R"("target":{"type":"snapshot","index":3}},"replaced":{"type":"snapshot_step","delta":-1}})");
}

// Checks that a float is printed with the fewest digits that read back to the same float, and with
// at least one decimal place when no exponent is used.
TEST(ProtocolWrite, RealsInTheirShortestForm) {
    struct Row {
        float x;
        const char* text;
    };
    // 123456789 is stored as 123456792, since floats lie 8 apart there, and 123456790 is the
    // shorter text that still leads back to it. The rows also fix where exponents begin: 1e-6 is
    // written out but 1e-7 is not, and 9.999999e12 is written out but 1e13 is not.
    const Row rows[] = {
        {0.0f, "0.0"},           {-0.0f, "-0.0"},         {1.0f, "1.0"},           {0.1f, "0.1"},
        {0.25f, "0.25"},         {-3.5f, "-3.5"},         {1e-7f, "1e-7"},         {1e-6f, "0.000001"},
        {1.5e-6f, "0.0000015"},  {1e13f, "1e13"},         {9.999999e12f, "9999999000000.0"},
        {1.5e13f, "1.5e13"},     {100.0f, "100.0"},       {123456789.0f, "123456790.0"},
        {3.4028235e38f, "3.4028235e38"},                  {1e-45f, "1e-45"},       {1.17549435e-38f, "1.1754944e-38"},
        {-12.375f, "-12.375"},   {0.3f, "0.3"},           {16777216.0f, "16777216.0"},
        {write_nan, "null"},           {write_inf, "null"},           {-write_inf, "null"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(to_json_line(ControlMoved{0, 0, 0, row.x}),
                  std::string(R"({"type":"control","revision":0,"block":0,"control":0,"value":)") + row.text + "}");
    }
}

TEST(ProtocolWrite, TextsEscapeOnlyQuotesBackslashesAndControlCharacters) {
    // The literal is split after \x01 because a hex escape takes in as many hex digits as follow,
    // and the next letter, f, would be read as one of them.
    const std::string detail = "a\nb\"c\\d\te\x01" "f\x1f/\b\f\r\x7f caf\xC3\xA9";
    EXPECT_EQ(to_json_line(Refused{1, Reason::bad_asset, detail}),
              R"({"type":"refused","request":1,"reason":"bad_asset","detail":"a\nb\"c\\d\te\u0001f\u001f/\b\f\r)"
              "\x7f caf\xC3\xA9\"}");
    // Long texts take the word-at-a-time path; escapes at every offset.
    for (std::size_t at = 0; at < 40; ++at) {
        std::string text(40, 'x');
        text[at] = '"';
        // For offset 3 this gives three x, the escaped quote and 36 x, all between the outer
        // quotes.
        std::string expected = "\"" + std::string(at, 'x') + "\\\"" + std::string(39 - at, 'x') + "\"";
        std::string out;
        wire::Writer(out).text(text);
        EXPECT_EQ(out, expected) << at;
    }
}

TEST(ProtocolWrite, EveryReasonAndLoopStateByName) {
    // The names follow the numeric order of the enumerators, because the loop casts its index to
    // Reason. A new or moved enumerator means changing both this list and the loop bound.
    const char* reasons[] = {"protocol", "unknown_block", "unknown_asset", "unknown_control", "bad_asset", "unsupported", "full"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(to_json_line(Refused{1, static_cast<Reason>(i), "x"}),
                  std::string(R"({"type":"refused","request":1,"reason":")") + reasons[i] + R"(","detail":"x"})");
    }
    const char* states[] = {"empty", "recording", "playing", "overdubbing", "stopped"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(name_of(static_cast<LoopState>(i)), states[i]);
}

TEST(ProtocolWrite, WrittenRecordsReadBack) {
    // Metronomes that pass is_valid, and every format, survive writing and reading.
    const Metronome metronomes[] = {Metronome{}, Metronome{true, 20.0f, 1, 2, 0.0f, 1.0f, false},
                                    Metronome{false, 123.456f, 16, 16, 0.3f, 0.1f, true}};
    // Each metronome must pass is_valid before it is written. The values 123.456, 0.3 and 0.1 have
    // no exact binary form, so equality after parsing shows that the printed digits lead back to
    // the same floats.
    for (const Metronome& m : metronomes) {
        ASSERT_TRUE(m.is_valid());
        std::string json;
        wire::Writer w(json);
        write(w, m);
        // The writer is finished before its string is spliced into the request below.
        w.finish();
        auto r = parse_request(R"({"id":1,"type":"set_metronome","metronome":)" + json + "}");
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_TRUE(std::get<Command::SetMetronome>(r->command.kind).metronome == m) << json;
    }
    // Ten is the number of formats, listed in full_capabilities, and the cast relies on their
    // values running from 0 to 9.
    for (int i = 0; i < 10; ++i) {
        const auto format = static_cast<Format>(i);
        AssetMessage a{"id", "n", Form::pedal, Finish{}, {}, format, "t"};
        const std::string line = to_json_line(a);
        const auto at = line.find("\"format\":");
        // The key with its colon is 9 characters long, so the cut runs from there to the next
        // comma and keeps the quotes, for example "wav" with both of them. It depends on another
        // key following format.
        const std::string name = line.substr(at + 9, line.find(',', at) - at - 9);
        auto r = parse_request(R"({"id":1,"type":"put_asset","asset":"id","text":"t","format":)" + name + "}");
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(std::get<Command::PutAsset>(r->command.kind).format, format);
    }
}

TEST(AssetId, Fnv1a64AsSixteenLowerCaseHexDigits) {
    struct Row {
        std::string text;
        const char* id;
    };
    // The id of "aa" begins with 0, so the hex text must be padded to sixteen digits. The last row
    // hashes the two UTF-8 bytes of one accented letter.
    const Row rows[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"aa", "089c4307b54596b7"},
        {"foobar", "85944171f73967e8"},
        {"\xC3\xA9", "0ac21707b7181e01"},
    };
    for (const Row& row : rows) EXPECT_EQ(asset_id(row.text), row.id) << row.text;
    // A text carried with a JSON escape has the id of the same text carried raw.
    auto escaped = parse_request(R"({"id":1,"type":"load_voice","name":"caf\u00e9","wav":""})");
    // An ordinary literal, so that \xC3\xA9 becomes two real bytes; the request above carries the
    // same letter as a JSON escape, which the parser has to decode to those bytes for the ids to
    // agree.
    auto raw = parse_request("{\"id\":1,\"type\":\"load_voice\",\"name\":\"caf\xC3\xA9\",\"wav\":\"\"}");
    ASSERT_TRUE(escaped.ok() && raw.ok());
    EXPECT_EQ(asset_id(std::get<Command::LoadVoice>(escaped->command.kind).name),
              asset_id(std::get<Command::LoadVoice>(raw->command.kind).name));
}

}  // namespace
}  // namespace ondrel::protocol
