// The preset records and their JSON form (the preset file format).
#include "app/rig/presets.hpp"
#include "app/rig/store_failures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using ::testing::ElementsAre;

// A preset file's object with the keys every preset needs, plus the given ones.
Json presetFile(Json extra = Json::object()) {
    // Each block is an object inside an array, hence the triple braces: {{"asset", "..."}} is one
    // object and the outer pair makes it the only element of "blocks".
    Json file = {{"id", "kz3x9q0"},
                 {"name", "Lead"},
                 {"setup", {{"input_db", 0.0}, {"output_db", -6.0}, {"blocks", {{{"asset", "00000000000000aa"}}}}}}};
    // A key that the base already has is overwritten and a new one is added, so a test can spoil a
    // required key ({"id", 7}) as easily as add an optional one. No key can be removed this way.
    for (auto it = extra.begin(); it != extra.end(); ++it) file[it.key()] = it.value();
    return file;
}

// Gives the keys in the object's own iteration order, so ElementsAre checks the order they are
// written in and not just which ones are there.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Starts from the smallest readable preset and fills every part that toJson leaves out when empty.
// A new optional key belongs here too, or the round trip below won't cover it.
Preset fullPreset() {
    Preset preset = Preset::fromJson(presetFile());
    preset.notes = "Warm and loud";
    // The leading zeros of 0x00ACC1 matter: they show that the written colour is padded to six
    // digits. The second snapshot has no colour, for the case where the key is left out.
    preset.snapshots.push_back(NamedSnapshot{"Verse", Snapshot{-1.0, std::nullopt, {}}, 0x00ACC1});
    preset.snapshots.push_back(NamedSnapshot{"Solo", Snapshot{}, std::nullopt});
    preset.assets.put("00000000000000bb", PresetAsset{"Fuzz", Form::pedalMini, Finish{}, {}, Format::netlist, "* fuzz"});
    preset.toneReferences.put("00000000000000cc", ToneReference{12, 34, "someone", "CC-BY"});
    preset.hasLooper = true;
    // UTC and a millisecond part that isn't zero, so the text must end in ".123Z".
    preset.saved = QDateTime(QDate(2026, 1, 31), QTime(18, 4, 5, 123), Qt::UTC);
    MidiMapping mapping;
    mapping.source = MidiSource{"Pedal board", 1, MidiKind::cc, 11};
    mapping.target = MidiBypass{0};
    preset.midi.push_back(mapping);
    return preset;
}

// Pins the file format: key names, their order and the text form of the values. Reading the
// written JSON and writing it again must give the same JSON, so a field that only one direction
// handles shows up here.
TEST(PresetJson, WritesEveryKeyInFileOrderAndReadsItBack) {
    const Preset preset = fullPreset();
    const Json json = preset.toJson();
    EXPECT_THAT(keysOf(json), ElementsAre("version", "id", "name", "notes", "saved", "setup", "snapshots", "assets",
                                          "tone3000", "has_looper", "midi"));
    // The version depends on what the preset holds: this full one is written as 2, the bare one in
    // LeavesOutWhatIsEmpty as 1.
    EXPECT_EQ(json["version"], 2);
    EXPECT_EQ(json["saved"], "2026-01-31T18:04:05.123Z");
    EXPECT_THAT(keysOf(json["assets"]["00000000000000bb"]),
                ElementsAre("name", "form", "finish", "layout", "format", "text"));
    EXPECT_EQ(json["assets"]["00000000000000bb"]["form"], "pedal_mini");
    EXPECT_EQ(json["tone3000"]["00000000000000cc"],
              (Json{{"tone_id", 12}, {"model_id", 34}, {"creator", "someone"}, {"license", "CC-BY"}}));
    EXPECT_EQ(json["snapshots"][0]["colour"], "#00ACC1");
    // A snapshot without a colour has no key at all, not a null.
    EXPECT_FALSE(json["snapshots"][1].contains("colour"));

    const Preset back = Preset::fromJson(json);
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(back.saved, preset.saved);
    // QDateTime's == compares the moment and not how it is expressed, so the time spec needs its
    // own check.
    EXPECT_EQ(back.saved.timeSpec(), Qt::UTC);
}

// Notes, tone references, the looper flag and MIDI mappings disappear when empty, while snapshots
// and assets stay as an empty array and an empty object. "saved" is written although the file had
// none, because reading fills in a time.
TEST(PresetJson, LeavesOutWhatIsEmpty) {
    const Json json = Preset::fromJson(presetFile()).toJson();
    EXPECT_THAT(keysOf(json), ElementsAre("version", "id", "name", "saved", "setup", "snapshots", "assets"));
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["snapshots"], Json::array());
    EXPECT_EQ(json["assets"], Json::object());
    EXPECT_EQ(Preset::fromJson(presetFile()).notes, "");
}

TEST(PresetJson, SnapshotColours) {
    // Each row holds the colour in the file, the number read from it and the text written back. An
    // empty optional with a null text means the colour is dropped and no key is written. Fewer
    // than six digits are read as a plain hex number, so "#ACC1" is 0x00ACC1 and comes back as
    // "#00ACC1"; lower case comes back in capitals.
    const struct {
        Json colour;
        std::optional<std::uint32_t> read;
        const char* written;
    } cases[] = {
        {"#e53935", 0xE53935, "#E53935"},
        {"#E53935", 0xE53935, "#E53935"},
        {"#00acc1", 0x00ACC1, "#00ACC1"},
        {"#ACC1", 0x00ACC1, "#00ACC1"},
        {"#0", 0, "#000000"},
        {"E53935", std::nullopt, nullptr},
        {"#", std::nullopt, nullptr},
        {"#12345G", std::nullopt, nullptr},
        {"#-12345", std::nullopt, nullptr},
        {"#1000000", std::nullopt, nullptr},  // above 0xFFFFFF
        {"#FFFFFFFFFFFFFFFFFFFF", std::nullopt, nullptr},
        {0xE53935, std::nullopt, nullptr},  // not a text
        {nullptr, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour.dump());
        Json entry = {{"name", "A"}, {"snapshot", {{"blocks", Json::array()}}}};
        // The null row stands for a file without the key, so nothing is added for it.
        if (!c.colour.is_null()) entry["colour"] = c.colour;
        const NamedSnapshot snapshot = NamedSnapshot::fromJson(entry);
        // An unreadable colour is no error: the snapshot is still read, only without a colour.
        // This differs from most wrong kinds, which throw a TypeError.
        EXPECT_EQ(snapshot.colour, c.read);
        const Json written = snapshot.toJson();
        if (c.written) {
            EXPECT_EQ(written["colour"], c.written);
        }
        else EXPECT_FALSE(written.contains("colour"));
    }
}

TEST(PresetJson, Versions) {
    EXPECT_EQ(Preset::fromJson(presetFile()).id, "kz3x9q0");  // no "version" reads as 1
    EXPECT_EQ(Preset::fromJson(presetFile({{"version", 1}})).name, "Lead");
    EXPECT_EQ(Preset::fromJson(presetFile({{"version", 2}})).name, "Lead");
    // Caught by hand because the message is checked too. ADD_FAILURE covers the case where nothing
    // is thrown, which would otherwise pass unnoticed.
    try {
        Preset::fromJson(presetFile({{"version", 3}}));
        ADD_FAILURE() << "version 3 was read";
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "this preset is of version 3 and this app reads up to 2");
    }
}

// A missing time and a text that is no time both read as the present moment. A value that isn't a
// text is a TypeError instead, as the broken files below show.
TEST(PresetJson, SavedTimes) {
    // Taken before reading, so the filled-in time can be held between this moment and a second one
    // taken afterwards, without knowing it exactly.
    const QDateTime before = QDateTime::currentDateTime();
    for (const Json& saved : {Json(), Json("yesterday")}) {
        SCOPED_TRACE(saved.dump());
        Json file = presetFile();
        if (!saved.is_null()) file["saved"] = saved;
        const Preset preset = Preset::fromJson(file);
        EXPECT_GE(preset.saved, before);
        EXPECT_LE(preset.saved, QDateTime::currentDateTime());
    }
    // Times are written with exactly three decimals: missing ones are filled with zeros and
    // further ones cut off, so .123456 becomes .123. An offset is converted to UTC:
    // 20:04:05.5+02:00 is written as 18:04:05.500Z. A date alone is midnight local time.
    const struct {
        const char* read;
        const char* written;
    } cases[] = {
        {"2026-01-31T18:04:05.123Z", "2026-01-31T18:04:05.123Z"},
        {"2026-01-31T18:04:05Z", "2026-01-31T18:04:05.000Z"},
        {"2026-01-31T18:04:05.123456Z", "2026-01-31T18:04:05.123Z"},
        {"2026-01-31T20:04:05.5+02:00", "2026-01-31T18:04:05.500Z"},
        {"2026-01-31T18:04:05.120", "2026-01-31T18:04:05.120"},  // local time: no Z
        {"2026-01-31", "2026-01-31T00:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        EXPECT_EQ(Preset::fromJson(presetFile({{"saved", c.read}})).toJson()["saved"], c.written);
    }
    // Seven milliseconds must be padded to .007; unpadded they would read back as .7, which is
    // 700.
    const QDateTime local(QDate(2026, 6, 1), QTime(9, 30, 0, 7), Qt::LocalTime);
    EXPECT_EQ(savedText(local), "2026-06-01T09:30:00.007");
}

TEST(PresetJson, WrongKindsAndMissingKeysAreTypeErrors) {
    // Each entry has one thing wrong: the file is an array, a key holds the wrong kind, or a
    // nested object lacks a key it needs. The snapshots lack first "snapshot" and then "name", the
    // asset lacks "text", and the tone reference lacks "license".
    const Json broken[] = {
        Json::array(),
        presetFile({{"id", 7}}),
        presetFile({{"setup", "none"}}),
        presetFile({{"snapshots", {{{"name", "A"}}}}}),
        presetFile({{"snapshots", {{{"snapshot", Json::object()}}}}}),
        presetFile({{"assets", {{"00000000000000bb", {{"name", "x"}, {"format", "netlist"}}}}}}),
        presetFile({{"tone3000", {{"00000000000000cc", {{"tone_id", 1}, {"model_id", 2}, {"creator", "c"}}}}}}),
        presetFile({{"has_looper", "yes"}}),
        presetFile({{"version", "2"}}),
        presetFile({{"saved", 5}}),
    };
    for (const Json& file : broken) {
        SCOPED_TRACE(file.dump());
        EXPECT_THROW(Preset::fromJson(file), TypeError);
    }
    // presetFile can only add or overwrite, so a missing key has to be erased afterwards.
    Json missingId = presetFile();
    missingId.erase("id");
    EXPECT_THROW(Preset::fromJson(missingId), TypeError);
    // "tape" is of the right kind, a text, but names no known format, so it is a FormatError and
    // not a TypeError.
    EXPECT_THROW(Preset::fromJson(presetFile({{"assets", {{"0b", {{"format", "tape"}, {"text", "x"}}}}}})), FormatError);
}

// The asset ending in ff comes first in the file and must stay first; sorting by key would put aa
// ahead of it. The unknown key "surprise" is ignored, and a missing name or layout reads as empty.
TEST(PresetJson, ReadsKeptAssetsInFileOrderWithDefaults) {
    const Preset preset = Preset::fromJson(presetFile(
        {{"assets", {{"00000000000000ff", {{"format", "wav"}, {"text", "UklGRg=="}}}, {"00000000000000aa", {{"name", "Amp"}, {"form", "head"}, {"format", "netlist"}, {"text", "* amp"}}}}},
         {"surprise", true}}));
    ASSERT_EQ(preset.assets.size(), 2u);
    EXPECT_EQ(preset.assets.begin()->first, "00000000000000ff");
    const PresetAsset& wav = preset.assets.begin()->second;
    EXPECT_EQ(wav.name, "");
    EXPECT_EQ(wav.format, Format::wav);
    EXPECT_TRUE(wav.layout.empty());

    // The asset's id is only the key it is kept under, so put has to be given it again to build
    // the command.
    const PutAsset put = preset.assets.find("00000000000000aa")->put("00000000000000aa");
    EXPECT_EQ(put.asset, "00000000000000aa");
    EXPECT_EQ(put.name, "Amp");
    EXPECT_EQ(put.format, Format::netlist);
    EXPECT_EQ(put.text, "* amp");
}

// Fields that aren't named in the argument keep their values, and the copy gets no new saved time.
TEST(PresetRecords, CopyWithKeepsNotesAndSaved) {
    const Preset preset = fullPreset();
    const Preset copy = preset.copyWith({.id = "other", .name = "Renamed", .hasLooper = false});
    EXPECT_EQ(copy.id, "other");
    EXPECT_EQ(copy.name, "Renamed");
    EXPECT_FALSE(copy.hasLooper);
    EXPECT_EQ(copy.notes, preset.notes);
    EXPECT_EQ(copy.saved, preset.saved);
    EXPECT_EQ(copy.assets, preset.assets);

    const NamedSnapshot snapshot = preset.snapshots[0];
    // An empty colour given on purpose removes the colour, while leaving the field out, as in the
    // rename below, keeps it. The two must stay distinct.
    EXPECT_EQ(snapshot.copyWith({.colour = std::optional<std::uint32_t>{}}).colour, std::nullopt);
    EXPECT_EQ(snapshot.copyWith({.colour = 0xE53935u}).colour, 0xE53935u);
    EXPECT_EQ(snapshot.copyWith({.name = "Chorus"}).colour, 0x00ACC1u);
}

}  // namespace
}  // namespace ondrel::app

namespace ondrel::app {
namespace {

// A preset object with `blocks` set-up blocks and `snapshots` snapshots of `snapshotBlocks` blocks.
Json presetHolding(std::size_t blocks, std::size_t snapshots, std::size_t snapshotBlocks = 1) {
    Json setupBlocks = Json::array();
    for (std::size_t i = 0; i < blocks; ++i) setupBlocks.push_back({{"asset", "00000000000000aa"}});
    Json named = Json::array();
    for (std::size_t s = 0; s < snapshots; ++s) {
        Json positions = Json::array();
        // Positions count up from 0, so 129 blocks also name position 128, which is outside the
        // rig.
        for (std::size_t i = 0; i < snapshotBlocks; ++i)
            positions.push_back({{"position", static_cast<std::int64_t>(i)}, {"asset", "00000000000000aa"}});
        named.push_back({{"name", "S"}, {"snapshot", {{"blocks", positions}}}});
    }
    return {{"version", 1}, {"id", "p"}, {"name", "Big"}, {"setup", {{"blocks", setupBlocks}}}, {"snapshots", named}};
}

// Each bound is tried at its last allowed value and one past it. A refusal must carry the right
// kind and the exact English text, including which block or snapshot is at fault, counted from 1.
TEST(PresetBounds, CountsUpToTheirBoundsReadAndOneMoreIsRefusedWithWhatIsWrong) {
    struct Case {
        Json preset;
        std::optional<PresetProblem::Kind> problem;
        std::string english;
    };
    // Overwrites or adds one key in the first block of the set-up or of the first snapshot, in a
    // preset that otherwise reads.
    auto withBlock = [](const char* key, Json value, bool inSnapshot) {
        Json preset = presetHolding(1, 1);
        if (inSnapshot)
            preset["snapshots"][0]["snapshot"]["blocks"][0][key] = std::move(value);
        else
            preset["setup"]["blocks"][0][key] = std::move(value);
        return preset;
    };
    // A snapshot may name positions that the set-up has no block for: with one block, 128 snapshot
    // blocks still read, up to position 127. With 129 the count is reported and not the position
    // 128 that comes with it.
    const Case cases[] = {
        {presetHolding(1, maxPresetSnapshots), std::nullopt, ""},
        {presetHolding(1, maxPresetSnapshots + 1), PresetProblem::Kind::snapshots,
         "this preset holds 513 snapshots, more than the 512 a preset may hold"},
        {presetHolding(maxPresetBlocks, 0), std::nullopt, ""},
        {presetHolding(maxPresetBlocks + 1, 0), PresetProblem::Kind::blocks,
         "this preset holds 129 blocks, more than the 128 a rig may hold"},
        {presetHolding(1, 2, maxPresetBlocks), std::nullopt, ""},
        {presetHolding(1, 2, maxPresetBlocks + 1), PresetProblem::Kind::snapshotBlocks,
         "snapshot 1 of this preset names 129 blocks, more than the 128 a rig may hold"},
        {withBlock("oversampling", 8, false), std::nullopt, ""},
        {withBlock("oversampling", -8, false), PresetProblem::Kind::oversampling,
         "block 1 of this preset has the oversampling -8: it may be 1, 2, 4 or 8"},
        {withBlock("oversampling", 3, false), PresetProblem::Kind::oversampling,
         "block 1 of this preset has the oversampling 3: it may be 1, 2, 4 or 8"},
        {withBlock("position", 127, true), std::nullopt, ""},
        {withBlock("position", -5, true), PresetProblem::Kind::position,
         "snapshot 1 of this preset names the position -5, outside the rig"},
        {withBlock("position", 128, true), PresetProblem::Kind::position,
         "snapshot 1 of this preset names the position 128, outside the rig"},
    };
    for (const Case& c : cases) {
        if (!c.problem) {
            // The dump is cut to 200 characters, as the largest presets here would flood the
            // output.
            EXPECT_NO_THROW((void)Preset::fromJson(c.preset)) << c.preset.dump().substr(0, 200);
            continue;
        }
        try {
            (void)Preset::fromJson(c.preset);
            ADD_FAILURE() << "read: " << c.english;
        } catch (const PresetProblem& problem) {
            EXPECT_EQ(problem.kind, *c.problem);
            EXPECT_EQ(std::string(problem.what()), c.english);
        }
    }
}

TEST(PresetBounds, TheProblemIsToldInTheUsersLanguage) {
    // After the kind come the value found, the bound and the place. Place 0 is for problems of the
    // whole preset; the oversampling below has no bound to tell and passes 0, with its block as
    // the place.
    const PresetProblem many(PresetProblem::Kind::snapshots, 100000, 512, 0);
    EXPECT_EQ(StoreNotices(false).problem(many),
              "This preset holds 100000 snapshots, more than the 512 a preset may hold. Nothing was changed.");
    // The flag selects French.
    EXPECT_EQ(StoreNotices(true).problem(many),
              "Ce preset contient 100000 instantanés, plus que les 512 qu’un preset peut contenir. Rien n’a changé.");
    const PresetProblem factor(PresetProblem::Kind::oversampling, -8, 0, 2);
    EXPECT_EQ(StoreNotices(false).problem(factor),
              "Block 2 of this preset has the oversampling -8: it may be 1, 2, 4 or 8. Nothing was changed.");
    EXPECT_EQ(StoreNotices(true).problem(factor),
              "Le bloc 2 de ce preset a le suréchantillonnage -8 : il peut être 1, 2, 4 ou 8. Rien n’a changé.");
}

}  // namespace
}  // namespace ondrel::app
