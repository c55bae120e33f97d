/*
 * Pins the JSON form of the records on their own: what fromJson requires or fills in, what toJson
 * leaves out, and how equality, hashing and copyWith behave. Literals pass through parse, and
 * formatErrorOf reports which of two exception types a read raised. Round trips write a record,
 * read it back and compare, so they rely on the record's own equality. Comparisons of dumped text
 * also fix the key order and the way numbers are written.
 */
#include "app/protocol/look.hpp"
#include "app/protocol/midi.hpp"
#include "app/protocol/records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_map>

namespace ondrel::app {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// Prefixes TypeError so a test can tell the two apart. FormatError marks a name that isn't known,
// TypeError a field that is missing or has the wrong JSON type. Other exceptions escape and fail
// the test.
std::string formatErrorOf(auto read) {
    try {
        read();
    } catch (const FormatError& e) {
        return e.what();
    } catch (const TypeError& e) {
        return std::string("type error: ") + e.what();
    }
    return "no error";
}

// The enumerator's own spelling, twosComplement, is refused. Null and numbers also end as unknown
// values, quoted as JSON text, and not as type errors.
TEST(Enumerations, strictLookupIsBySnakeCaseName) {
    EXPECT_EQ(parseMidiEncoding(Json("twos_complement")), MidiEncoding::twosComplement);
    EXPECT_EQ(parseMidiEncoding(Json("sign_magnitude")), MidiEncoding::signMagnitude);
    EXPECT_EQ(parseMidiKind(Json("cc14")), MidiKind::cc14);
    EXPECT_EQ(formatErrorOf([] { parseMidiEncoding(Json("twosComplement")); }), "unknown value `twosComplement`");
    EXPECT_EQ(formatErrorOf([] { parseFormat(Json()); }), "unknown value `null`");
    EXPECT_EQ(formatErrorOf([] { parseLoopAction(Json(3)); }), "unknown value `3`");
}

// Form and KnobModel have three outcomes: a known name gives its enumerator, null gives the
// default, and unknown text gives other. Weave has no default, so null gives nullopt.
TEST(Enumerations, tolerantLookupFallsBack) {
    EXPECT_EQ(parseForm(Json("combo_1x12")), Form::combo1x12);
    // The wire name has an underscore before the digits, unlike offset64 in the snake() test, so
    // the plain spelling counts as unknown.
    EXPECT_EQ(parseForm(Json("combo1x12")), Form::other);
    EXPECT_EQ(parseForm(Json()), Form::pedal);
    EXPECT_EQ(parseKnobModel(Json("chicken_head")), KnobModel::chickenHead);
    EXPECT_EQ(parseKnobModel(Json()), KnobModel::plain);
    EXPECT_EQ(parseKnobModel(Json("brass")), KnobModel::other);
    EXPECT_EQ(parseWeave(Json()), std::nullopt);
    EXPECT_EQ(parseWeave(Json("tweed")), Weave::other);
    EXPECT_EQ(parsePlaceKind(Json("switch")), PlaceKind::switch_);
    EXPECT_EQ(parsePlaceKind(Json(7)), PlaceKind::knob);
    // The trailing underscore exists because switch is a C++ keyword, and it must not reach the
    // wire.
    EXPECT_EQ(wireOf(PlaceKind::switch_), "switch");
    EXPECT_EQ(wireOf(Form::cabinet4x12), "cabinet_4x12");
}

// Fields at their default are not written, so the reader's defaults must match the writer's or a
// round trip would change the block.
TEST(SetupBlock, defaultsAreLeftOutAndReadBack) {
    SetupBlock bare{"aa", false, 1, {}, std::nullopt, false};
    EXPECT_EQ(bare.toJson().dump(), R"({"asset":"aa"})");
    SetupBlock read = SetupBlock::fromJson(parse(R"({"asset":"aa"})"));
    EXPECT_EQ(read, bare);
    EXPECT_EQ(std::hash<SetupBlock>{}(read), std::hash<SetupBlock>{}(bare));

    // Null counts as absent, but a value of the wrong type is an error and doesn't fall back.
    // Oversampling must be written as an integer, so 2.0 is refused, and asset has no default.
    EXPECT_FALSE(SetupBlock::fromJson(parse(R"({"asset":"aa","bypassed":null})")).bypassed);
    EXPECT_THROW(SetupBlock::fromJson(parse(R"({"asset":"aa","bypassed":"yes"})")), TypeError);
    EXPECT_THROW(SetupBlock::fromJson(parse(R"({"asset":"aa","oversampling":2.0})")), TypeError);
    EXPECT_THROW(SetupBlock::fromJson(parse(R"({"bypassed":true})")), TypeError);

    // Every field differs from its default, so each one has to survive being written and read.
    SetupBlock full{"bb", true, 4, {Control{"Gain", 3}}, "cc", true};
    EXPECT_EQ(SetupBlock::fromJson(full.toJson()), full);
    // A control value written as an integer reads as the same double.
    EXPECT_EQ(SetupBlock::fromJson(parse(R"({"asset":"bb","bypassed":true,"oversampling":4,)"
                                         R"("controls":[{"name":"Gain","value":3}],"laws":"cc","learned":true})")),
              full);
}

TEST(SetupBlock, controlsCompareInOrderAndNumerically) {
    SetupBlock ab{"aa", false, 1, {Control{"A", 1}, Control{"B", 2}}, std::nullopt, false};
    SetupBlock ba{"aa", false, 1, {Control{"B", 2}, Control{"A", 1}}, std::nullopt, false};
    EXPECT_FALSE(ab == ba);
    SetupBlock nan{"aa", false, 1, {Control{"A", std::nan("")}}, std::nullopt, false};
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(sameControls({Control{"A", 1}}, {Control{"A", 1}, Control{"B", 1}}));
    EXPECT_TRUE(sameControls({Control{"A", 0.0}}, {Control{"A", -0.0}}));
}

// Unlike SetupBlock, this writes its keys even at their defaults, yet it still reads an empty
// object.
TEST(RigSetup, emptySetupWritesEveryKey) {
    EXPECT_EQ(RigSetup{}.toJson().dump(), R"({"input_db":0.0,"output_db":0.0,"blocks":[]})");
    RigSetup read = RigSetup::fromJson(parse("{}"));
    EXPECT_EQ(read, RigSetup{});
    EXPECT_THROW(RigSetup::fromJson(parse(R"({"blocks":[1]})")), TypeError);
    EXPECT_THROW(RigSetup::fromJson(parse(R"({"blocks":{}})")), TypeError);
}

// An absent level and a level of 0.0 are different snapshots, so the writer must leave the key out
// instead of writing zero. The block's position is written even at 0, while its default fields are
// dropped.
TEST(Snapshot, absentLevelsStayAbsent) {
    Snapshot none{std::nullopt, std::nullopt, {SnapshotBlock{0, "aa", false, {}}}};
    EXPECT_EQ(none.toJson().dump(), R"({"blocks":[{"position":0,"asset":"aa"}]})");
    Snapshot read = Snapshot::fromJson(none.toJson());
    EXPECT_FALSE(read.inputDb);
    EXPECT_EQ(read, none);
    Snapshot zero{0.0, 0.0, none.blocks};
    EXPECT_FALSE(read == zero);
    EXPECT_EQ(Snapshot::fromJson(zero.toJson()), zero);
}

// Once the object is present, volume is required; only drop and keep_one fall back, to 0 and true.
TEST(Metronome, readsDefaultsAndCopies) {
    Metronome m = Metronome::fromJson(parse(R"({"on":true,"bpm":90,"beats":3,"unit":8,"volume":1})"));
    EXPECT_EQ(m, (Metronome{true, 90, 3, 8, 1, 0, true}));
    EXPECT_THROW(Metronome::fromJson(parse(R"({"on":true,"bpm":90,"beats":3,"unit":8})")), TypeError);
    EXPECT_EQ(Metronome::fromJson(m.toJson()), m);
    // Fields not named in the braces keep their value: bpm goes from 90 to 120 and keepOne turns
    // false, while beats stays 3.
    Metronome faster = m.copyWith({.bpm = 120, .keepOne = false});
    EXPECT_EQ(faster, (Metronome{true, 120, 3, 8, 1, 0, false}));
    // Unequal values may share a hash in general, so this pins only that these two do not.
    EXPECT_NE(std::hash<Metronome>{}(faster), std::hash<Metronome>{}(m));
}

TEST(MidiMapping, defaultsAreLeftOutAndReadBack) {
    MidiMapping m;
    m.source = MidiSource{"Pad", 0, MidiKind::cc, 0};
    m.target = MidiMetronome{};
    EXPECT_EQ(m.toJson().dump(), R"({"source":{"device":"Pad","channel":0,"kind":"cc"},"target":{"type":"metronome"}})");
    MidiMapping read = MidiMapping::fromJson(m.toJson());
    EXPECT_TRUE(read.toggle);
    // This is 1/128, which a double holds exactly, so comparing for equality is sound.
    EXPECT_EQ(read.step, 0.0078125);
    EXPECT_EQ(read.min, 0);
    EXPECT_EQ(read.max, 1);
    EXPECT_EQ(read, m);

    MidiMapping off = m.copyWith({.toggle = false});
    // Toggle defaults to true when read, so false has to be written or it would be lost.
    EXPECT_EQ(off.toJson()["toggle"], false);
    EXPECT_FALSE(off == m);
    EXPECT_EQ(MidiMapping::fromJson(off.toJson()), off);
    EXPECT_THROW(MidiMapping::fromJson(parse(R"({"target":{"type":"metronome"}})")), TypeError);
}

TEST(MidiTarget, equalByTypeAndFields) {
    MidiTarget a = MidiLoop{1, 0, LoopAction::play};
    MidiTarget b = MidiLoop{1, 0, LoopAction::play};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<MidiTarget>{}(a), std::hash<MidiTarget>{}(b));
    EXPECT_FALSE(MidiTarget(MidiMetronome{}) == MidiTarget(MidiTapTempo{}));
    // Both hold the number 1, so only the alternative tells them apart.
    EXPECT_FALSE(MidiTarget(MidiBypass{1}) == MidiTarget(MidiSnapshotRecall{1}));

    // Finding under b what was stored under a needs the hash and the equality to agree.
    std::unordered_map<MidiTarget, double> values;
    values[a] = 0.5;
    EXPECT_EQ(values.at(b), 0.5);

    for (const MidiTarget& t : {MidiTarget(MidiControl{2, 3}), MidiTarget(MidiSnapshotStep{-1}), a,
                                MidiTarget(MidiTapTempo{})})
        EXPECT_EQ(MidiTarget::fromJson(t.toJson()), t);
    // An unknown type is a FormatError, while a known type lacking a field is a TypeError that
    // names the key.
    EXPECT_EQ(formatErrorOf([] { MidiTarget::fromJson(parse(R"({"type":"volume"})")); }),
              "unknown MIDI target `volume`");
    EXPECT_EQ(formatErrorOf([] { MidiTarget::fromJson(parse(R"({"type":"control","position":1})")); }),
              "type error: missing \"control\"");
}

// The kind is written only when it isn't knob, but size is written even at its default of 1.
TEST(Place, readsDefaultsAndWritesKind) {
    Place p = Place::fromJson(parse(R"({"control":"Gain","x":1,"y":0.5})"));
    EXPECT_EQ(p.size, 1);
    EXPECT_EQ(p.kind, PlaceKind::knob);
    EXPECT_EQ(p.toJson().dump(), R"({"control":"Gain","x":1.0,"y":0.5,"size":1.0})");
    Place s = Place::fromJson(parse(R"({"control":"On","x":0,"y":0,"kind":"switch","label":"Power"})"));
    EXPECT_EQ(s.kind, PlaceKind::switch_);
    EXPECT_EQ(s.toJson()["kind"], "switch");
    EXPECT_TRUE(Place::listFromJson(Json()).empty());
    EXPECT_THROW(Place::listFromJson(parse(R"([1])")), TypeError);
}

// Color is written as null when unset, while unset trim such as panel or badge is left out.
TEST(Finish, missingFinishIsTheDefault) {
    Finish f = Finish::fromJson(Json());
    EXPECT_EQ(f.surface, Surface::paint);
    EXPECT_EQ(f.knob, KnobModel::plain);
    EXPECT_EQ(f.toJson().dump(), R"({"color":null,"surface":"paint","knob":"plain"})");
    EXPECT_EQ(Finish::fromJson(parse(R"({"surface":"chrome"})")).surface, Surface::other);
    Finish full = Finish::fromJson(parse(
        R"({"color":"#fff","surface":"matt","knob":"capped","panel":"p","grille":"g","thread":"t","weave":"fine","piping":"x","badge":"b"})"));
    EXPECT_EQ(full.toJson().dump(),
              R"({"color":"#fff","surface":"matt","knob":"capped","panel":"p","grille":"g","thread":"t","weave":"fine","piping":"x","badge":"b"})");
}

TEST(VoiceTarget, writesOnlyWhatItHolds) {
    EXPECT_EQ(VoiceTarget{}.toJson().dump(), "{}");
    // Only the period is set, yet first is written as 0.0. The reader refuses a beat without
    // first, so leaving it out would break the round trip.
    VoiceTarget beat{{}, std::nullopt, 0.5, std::nullopt};
    EXPECT_EQ(beat.toJson().dump(), R"({"beat":{"first":0.0,"period":0.5}})");
    VoiceTarget read = VoiceTarget::fromJson(parse(R"({"notes":[{"start":0,"end":1,"midi":60}],"beat":{"first":0.1,"period":0.5,"subdivision":3}})"));
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0].midi, 60);
    EXPECT_EQ(read.subdivision, 3);
    EXPECT_THROW(VoiceTarget::fromJson(parse(R"({"notes":[{"start":0,"end":1}]})")), TypeError);
    EXPECT_THROW(VoiceTarget::fromJson(parse(R"({"beat":{"period":0.5}})")), TypeError);
}

// Equality includes the kind, so a port and a clip with the same text differ. A missing kind is
// reported as the unknown source `null`, not as a type error.
TEST(Source, kindsAndErrors) {
    EXPECT_EQ(Source::fromJson(parse(R"({"kind":"clip","asset":"ab"})")), Source(ClipSource{"ab"}));
    EXPECT_EQ(Source::fromJson(Source(PortSource{"2"}).toJson()), Source(PortSource{"2"}));
    EXPECT_FALSE(Source(PortSource{"ab"}) == Source(ClipSource{"ab"}));
    EXPECT_EQ(formatErrorOf([] { Source::fromJson(parse(R"({"kind":"file"})")); }), "unknown source `file`");
    EXPECT_EQ(formatErrorOf([] { Source::fromJson(parse(R"({})")); }), "unknown source `null`");
}

}  // namespace
}  // namespace ondrel::app

namespace ondrel::app {
namespace {

// Assigning a record, or a vector of them, to a Json value must give the same form as toJson():
// the block drops its defaults, the metronome keeps all its keys, and the integer -3 comes out as
// -3.0.
TEST(Records, nestInLargerJsonThroughTheirOwnForm) {
    Json preset = Json::object();
    preset["name"] = "Clean";
    preset["setup"] = RigSetup{0, -3, {SetupBlock{"aa", true, 1, {}, std::nullopt, false}}};
    preset["metronome"] = Metronome{};
    preset["targets"] = std::vector<MidiTarget>{MidiBypass{0}, MidiTapTempo{}};
    EXPECT_EQ(preset.dump(),
              R"({"name":"Clean","setup":{"input_db":0.0,"output_db":-3.0,"blocks":[{"asset":"aa","bypassed":true}]},)"
              R"("metronome":{"on":false,"bpm":100.0,"beats":4,"unit":4,"volume":0.5,"drop":0.0,"keep_one":true},)"
              R"("targets":[{"type":"bypass","position":0},{"type":"tap_tempo"}]})");
    EXPECT_EQ(RigSetup::fromJson(preset["setup"]), (RigSetup{0, -3, {SetupBlock{"aa", true, 1, {}, std::nullopt, false}}}));
}

}  // namespace
}  // namespace ondrel::app
