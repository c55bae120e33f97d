/*
 * Checks how a song's JSON becomes a song analysis, and how keys, chord names and scales are read
 * and spelt along the way. The small readers for key, chord, scale and beat unit are tested first,
 * since the later cases rely on their results and on their messages. The song cases start from one
 * valid eight-bar song and change a single part of it, so a failure points at that part. Errors
 * are compared as text, which makes the wording and the section or bar prefix part of what is
 * tested.
 */
#include "app/lessons/song_analysis.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ondrel::app {
namespace {

// Turns the outcome of a call into text so that one comparison covers both failure and success. A
// TypeError gets a prefix that tells it apart from a FormatError. An exception of another type is
// not caught here and fails the test itself.
std::string errorOf(auto read) {
    try {
        read();
    } catch (const FormatError& e) {
        return e.what();
    } catch (const TypeError& e) {
        return std::string("type error: ") + e.what();
    }
    return "no error";
}

// Goes through the JSON reader, as a key in a song document does, so reading and spelling are
// tested together.
SongKey keyOf(const char* name) { return SongKey::parse(Json(name)); }

// An eight-bar song in C with two sections, to be changed by each case.
Json song() {
    // Cases lean on details of this text: the tab states no tempo of its own, the verse has no
    // practice, the provider is padded with spaces, the slide `s` is in bar 1 and the `h` in bar
    // 6, and the tempo change at bar 6 falls inside the chorus.
    return Json::parse(R"({
        "key": "C",
        "rights": {"status": "own", "provider": "  Ondrel  "},
        "sections": [
            {"bar": 1, "title": "Verse", "chords": ["C", "G7"], "scale": {"root": "C", "pattern": "Major pentatonic"}},
            {"bar": 5, "title": "Chorus", "text": "Loud", "practice": {"tempo": {"unit": "4", "from": 60}, "reps": 3}}
        ],
        "tab": {"bars": ["6.0 6.0 5.2s 6.0", "6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0",
                         "6.0 6.0 6.0 6.0", "6.0h 6.0 6.0 6.0", "6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0"],
                "tempos": [{"bar": 6, "tempo": 100}]}
    })");
}

// The result is dropped, so a song that reads without trouble gives `no error` and shows up as a
// mismatch.
std::string songError(const Json& json) {
    return errorOf([&] { SongAnalysis::fromJson(json, "A song"); });
}

TEST(SongKey, chordsOfTheKey) {
    using Chords = std::vector<KeyChord>;
    EXPECT_EQ(keyOf("C").chords(), (Chords{{"C", "I"}, {"Dm", "ii"}, {"Em", "iii"}, {"F", "IV"}, {"G", "V"}, {"Am", "vi"},
                                           {"B°", "vii°"}}));
    // The minor key is the natural one: its fifth chord is Em, `v`, and its seventh is G, `VII`.
    EXPECT_EQ(keyOf("Am").chords(), (Chords{{"Am", "i"}, {"B°", "ii°"}, {"C", "III"}, {"Dm", "iv"}, {"Em", "v"}, {"F", "VI"},
                                            {"G", "VII"}}));
    // Input uses plain `#` and `b`, while names given back carry the signs ♯ and ♭.
    EXPECT_EQ(keyOf("F#m").chords()[0].chord, "F♯m");
    EXPECT_EQ(keyOf("F#m").tonicName(), "F♯");
    EXPECT_EQ(keyOf("Bb").chords()[3].chord, "E♭");
    SongKey ebm = keyOf("Ebm");
    EXPECT_TRUE(ebm.minor);
    // The tonic counts semitones from C and the letter counts note names from C: E flat is
    // semitone 3 but letter 2, E. Both are needed to tell it from D sharp, which has the same
    // semitone and letter 1.
    EXPECT_EQ(ebm.tonic, 3);
    EXPECT_EQ(ebm.letter, 2);
    // `rfind(text, 0) == 0` is a prefix test, so the list of keys that ends the message is not
    // repeated here.
    EXPECT_EQ(errorOf([] { keyOf("H"); }).rfind("a key of `H`: one of Cb, Gb,", 0), 0u);
    EXPECT_EQ(errorOf([] { SongKey::parse(Json()); }).rfind("a key of `null`: one of", 0), 0u);
}

TEST(ChordInKey, numeralsAndKeyMembership) {
    struct Case {
        const char* key;
        const char* name;
        const char* chord;
        const char* numeral;
        bool inKey;
    };
    // The numeral comes from the letter of the root, then a sign for its distance from the scale
    // note on that letter. In E flat, G# is therefore a raised third, `♯III`, though it sounds
    // like A♭, the `IV`. In C sharp, Cb lies two semitones under the tonic, hence the double flat.
    // Membership looks at the notes: D/F# and Caug leave C major, and E7 leaves A minor because of
    // its G sharp.
    const Case cases[] = {
        {"C", "G7", "G7", "V7", true},
        {"C", "Bm7b5", "Bm7b5", "viiø7", true},
        {"C", "Bø", "Bø", "viiø", true},
        {"C", "Bb", "B♭", "♭VII", false},
        {"C", "D/F#", "D/F♯", "II", false},
        {"C", "E5", "E5", "III5", true},
        {"C", "Cmaj7", "Cmaj7", "Imaj7", true},
        {"C", "Bdim", "Bdim", "vii°", true},
        {"C", "Caug", "Caug", "I+", false},
        {"C", "Dm7", "Dm7", "ii7", true},
        {"C", "F#m", "F♯m", "♯iv", false},
        {"C", "Gsus4", "Gsus4", "Vsus4", true},
        {"Am", "E7", "E7", "V7", false},
        {"Am", "G", "G", "VII", true},
        {"Am", "Em", "Em", "v", true},
        {"Eb", "Ab", "A♭", "IV", true},
        {"Eb", "G#", "G♯", "♯III", false},
        {"C#", "Cb", "C♭", "𝄫I", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.name);
        ChordInKey chord = ChordInKey::of(c.name, keyOf(c.key));
        EXPECT_EQ(chord.chord, c.chord);
        EXPECT_EQ(chord.numeral, c.numeral);
        EXPECT_EQ(chord.inKey, c.inKey);
    }
    // These fail on shape, so the whole name is quoted: a root outside A to G, an empty name, a
    // lower-case root, a missing or wrong bass, and two basses.
    for (const char* name : {"H7", "", "c", "D/", "D/H", "D/F#/A"})
        EXPECT_EQ(errorOf([&] { ChordInKey::of(name, keyOf("C")); }),
                  "`" + std::string(name) + "` is not a chord like `Em`, `B7`, `D/F#`");
    // Here the root is fine and the ending is unknown, so the message quotes the ending too. In
    // `Cm7b9` the `m` has already been taken as minor, which leaves `7b9`; in `Cmaj13` the `maj`
    // stays with the number.
    EXPECT_EQ(errorOf([] { ChordInKey::of("Cmaj13", keyOf("C")); }), "`Cmaj13`: `maj13` is not a chord we can name");
    EXPECT_EQ(errorOf([] { ChordInKey::of("Cm7b9", keyOf("C")); }), "`Cm7b9`: `7b9` is not a chord we can name");
}

TEST(SongScale, rootsAndPatterns) {
    SongScale scale = SongScale::fromJson(Json::parse(R"({"root":"F#","pattern":"Natural minor"})"));
    // Roots are semitones from C: F sharp is 6, and B flat, written below with the ♭ sign, is 10.
    EXPECT_EQ(scale.root, 6);
    EXPECT_EQ(scale.notes(), (std::vector<std::string>{"F♯", "G♯", "A", "B", "C♯", "D", "E"}));
    EXPECT_EQ(SongScale::fromJson(Json::parse(R"({"root":"B♭","pattern":"Blues scale"})")).root, 10);
    // One message serves every bad scale below, whether the root has an octave, the pattern is not
    // listed, a field is absent or the root is a number.
    const std::string message =
        "a scale is a `root` such as `E` and a `pattern`: Major scale, Natural minor, Major pentatonic, Minor pentatonic, "
        "Major triad, Minor triad, Dorian, Phrygian, Lydian, Mixolydian, Locrian, Blues scale";
    for (const char* json : {R"({"root":"E2","pattern":"Dorian"})", R"({"root":"E","pattern":"All notes"})",
                             R"({"root":"E"})", R"({"root":4,"pattern":"Dorian"})", R"({"pattern":"Dorian"})"})
        EXPECT_EQ(errorOf([&] { SongScale::fromJson(Json::parse(json)); }), message) << json;
}

// Six, nine or twelve beats over 4, 8 or 16 are felt in threes, so the unit is dotted and one step
// longer: three eighths make `4.`. A signature of 3/8 is too short for that and 6/2 is left out,
// so both fall back to `4`.
TEST(SongAnalysis, beatUnits) {
    EXPECT_EQ(beatUnit(6, 8), "4.");
    EXPECT_EQ(beatUnit(9, 8), "4.");
    EXPECT_EQ(beatUnit(12, 8), "4.");
    EXPECT_EQ(beatUnit(6, 4), "2.");
    EXPECT_EQ(beatUnit(6, 16), "8.");
    EXPECT_EQ(beatUnit(3, 8), "4");
    EXPECT_EQ(beatUnit(6, 2), "4");
    EXPECT_EQ(beatUnit(4, 4), "4");
}

TEST(SongAnalysis, readsSectionsAndPractice) {
    SongAnalysis analysis = SongAnalysis::fromJson(song(), "A song");
    EXPECT_EQ(analysis.key.name, "C");
    EXPECT_EQ(analysis.rights, SongRights::own);
    EXPECT_EQ(analysis.provider, "Ondrel");
    EXPECT_EQ(analysis.holder, "");
    EXPECT_EQ(analysis.sound, "");
    EXPECT_EQ(analysis.tab.fifths(), 0);
    ASSERT_EQ(analysis.sections.size(), 2u);
    const SongSection& verse = analysis.sections[0];
    const SongSection& chorus = analysis.sections[1];
    // Bars are counted from 1 in the JSON and from 0 here, with both ends included. A section runs
    // up to the bar before the next one, and the last runs to the end of the tab: bars 1 and 5 of
    // 8 give 0 to 3 and 4 to 7.
    EXPECT_EQ(verse.first, 0);
    EXPECT_EQ(verse.last, 3);
    EXPECT_EQ(chorus.first, 4);
    EXPECT_EQ(chorus.last, 7);
    EXPECT_EQ(chorus.text, "Loud");
    EXPECT_EQ(analysis.tab.sections()[1].name, "Chorus");
    ASSERT_EQ(verse.chords.size(), 2u);
    EXPECT_EQ(verse.chords[1].numeral, "V7");
    ASSERT_TRUE(verse.scale.has_value());
    EXPECT_EQ(verse.scale->notes(), (std::vector<std::string>{"C", "D", "E", "G", "A"}));
    EXPECT_FALSE(chorus.scale.has_value());
    using Bars = std::optional<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(verse.exercise.bars, (Bars{{0, 3}}));
    EXPECT_EQ(chorus.exercise.bars, (Bars{{4, 7}}));
    EXPECT_EQ(verse.exercise.unit, "4");
    EXPECT_EQ(verse.exercise.from, 80.0);  // the tab's own tempo
    EXPECT_EQ(verse.exercise.reps, 8);
    EXPECT_EQ(chorus.exercise.from, 60.0);
    EXPECT_EQ(chorus.exercise.reps, 3);
    EXPECT_EQ(chorus.exercise.title, "Chorus");
    // The exercise keeps the whole tab and limits itself through `bars`, so the section names are
    // still there, unlike in an excerpt.
    EXPECT_EQ(chorus.exercise.tab.sections()[1].name, "Chorus");
    EXPECT_EQ(analysis.whole.title, "A song");
    EXPECT_EQ(analysis.whole.reps, 1);
    EXPECT_FALSE(analysis.whole.bars.has_value());
    EXPECT_EQ(analysis.whole.barsPlayed().size(), 8u);
    EXPECT_EQ(analysis.whole.tab.fifths(), 0);
    // The order is not that of the song, where the `s` comes first.
    EXPECT_EQ(analysis.techniques(), "hs");
    EXPECT_EQ(analysis.beat(), "4");

    // An excerpt counts its bars from its own start: the tempo change at index 5 moves to 5 - 4 =
    // 1. The chorus begins before that change, so it opens at 80.
    Tab chorusTab = analysis.excerpt(chorus);
    EXPECT_EQ(chorusTab.bars().size(), 4u);
    EXPECT_EQ(chorusTab.tempo(), 80.0);
    ASSERT_EQ(chorusTab.tempos().size(), 1u);
    EXPECT_EQ(chorusTab.tempos()[0].bar, 1);
    EXPECT_TRUE(chorusTab.sections().empty());
    EXPECT_TRUE(chorusTab.bars()[1].steps[0].notes[0].letters == "h");
    // The change at bar 6 lies past the verse and must not be carried into it.
    EXPECT_EQ(analysis.excerpt(verse).tempos().size(), 0u);
}

TEST(SongAnalysis, compoundMeterPracticesInDottedQuarters) {
    Json json = song();
    // Each bar is one note held for six clicks. The new tab has two bars, so the chorus has to
    // move to bar 2, and its practice is removed because a stated unit of `4` would hide the
    // default.
    json["tab"] = Json::parse(R"({"beats":6,"unit":8,"bars":["6.0*6","6.0*6"],"tempos":[{"bar":2,"tempo":120}]})");
    json["sections"][1]["bar"] = 2;
    json["sections"][1].erase("practice");
    SongAnalysis analysis = SongAnalysis::fromJson(json, "Jig");
    EXPECT_EQ(analysis.beat(), "4.");
    EXPECT_EQ(analysis.sections[1].exercise.unit, "4.");
    Tab second = analysis.excerpt(analysis.sections[1]);
    // The tempo change falls on the first bar of the excerpt, so it becomes the starting tempo and
    // leaves no change in the list.
    EXPECT_EQ(second.tempo(), 120.0);
    EXPECT_EQ(second.beats(), 6);
    EXPECT_EQ(second.unit(), 8);
    EXPECT_TRUE(second.tempos().empty());
}

TEST(SongAnalysis, readingErrors) {
    struct Case {
        std::function<void(Json&)> change;
        std::string message;
    };
    // Errors found in a section are prefixed with its title, and errors in the tab with the bar
    // number. A missing key is read as null and reported as such.
    const std::vector<Case> cases = {
        {[](Json& j) { j["key"] = "H"; }, keyMessage("H")},
        {[](Json& j) { j.erase("key"); }, keyMessage("null")},
        {[](Json& j) { j.erase("rights"); }, "a song states its rights (LES-006.6)"},
        {[](Json& j) { j["rights"] = "own"; }, "a song states its rights (LES-006.6)"},
        {[](Json& j) { j["rights"]["status"] = "stolen"; }, "rights of `stolen`: own, licensed or public-domain"},
        {[](Json& j) { j["rights"]["provider"] = "   "; }, "a song names who provides it (LES-006.6)"},
        {[](Json& j) { j["rights"].erase("provider"); }, "a song names who provides it (LES-006.6)"},
        {[](Json& j) { j["sections"] = Json::array(); }, "a song with no section"},
        {[](Json& j) { j["sections"][0]["bar"] = 2; }, "the first section of a song is at bar 1"},
        {[](Json& j) { j["tab"]["sections"] = Json::array(); }, "a song names its sections in `sections`, not in its tablature"},
        {[](Json& j) { j["tab"]["key"] = "Am"; }, "a song in C with a tablature in Am"},
        {[](Json& j) { j["sections"][1]["bar"] = 9; }, "section `Chorus` at bar 9 of 8"},
        {[](Json& j) { j["sections"][1]["chords"] = Json::array({"C", "X"}); },
         "section `Chorus`: `X` is not a chord like `Em`, `B7`, `D/F#`"},
        {[](Json& j) { j["sections"][0]["chords"] = Json::array({"C13b9"}); },
         "section `Verse`: `C13b9`: `13b9` is not a chord we can name"},
        {[](Json& j) { j["sections"][0]["scale"] = Json::parse(R"({"root":"E","pattern":"Ionian"})"); },
         "section `Verse`: a scale is a `root` such as `E` and a `pattern`: Major scale, Natural minor, Major pentatonic, "
         "Minor pentatonic, Major triad, Minor triad, Dorian, Phrygian, Lydian, Mixolydian, Locrian, Blues scale"},
        {[](Json& j) { j["tab"]["bars"][2] = "6.0"; }, "bar 3: a bar of 4 clicks holds 1.00: `6.0`"},
        {[](Json& j) { j["sections"][1]["practice"]["tempo"]["unit"] = "3"; },
         "section `Chorus`: a tempo in `3`: 2, 4, 8 or dotted, `4.`"},
        {[](Json& j) { j["sections"][1]["practice"]["reps"] = 0; }, "section `Chorus`: an exercise with no repetition"},
        {[](Json& j) { j["sections"][1]["practice"]["tempo"]["to"] = 40; }, "section `Chorus`: a target tempo below the start"},
    };
    for (const Case& c : cases) {
        // A fresh song for each case keeps one change from leaking into the next.
        Json json = song();
        c.change(json);
        EXPECT_EQ(songError(json), c.message);
    }
    // For values of the wrong JSON kind just the prefix is compared, not the text that follows it.
    for (auto change : std::vector<std::function<void(Json&)>>{
             [](Json& j) { j.erase("tab"); }, [](Json& j) { j["sections"][1] = "Chorus"; },
             [](Json& j) { j["sections"][1].erase("title"); }, [](Json& j) { j["sections"][0]["chords"] = Json::array({7}); }}) {
        Json json = song();
        change(json);
        EXPECT_EQ(songError(json).rfind("type error: ", 0), 0u) << json.dump();
    }
    // The tab may repeat the key when it agrees with the song, the counterpart of the C and Am
    // conflict above.
    Json minor = song();
    minor["key"] = "Am";
    minor["tab"]["key"] = "Am";
    EXPECT_EQ(SongAnalysis::fromJson(minor, "").key.minor, true);
    EXPECT_EQ(parseSongRights(Json("public-domain")), SongRights::publicDomain);
    EXPECT_EQ(parseSongRights(Json("licensed")), SongRights::licensed);
}

TEST(SongAnalysis, overlayTranslatesTextsOnly) {
    Json original = song();
    original["sound"] = "Bright";
    original["rights"]["holder"] = "Someone";
    // Mixes text that may be translated with values that must stay: key, rights status, bar,
    // chords and tab. The sections are matched by position, and the third has no partner in the
    // original.
    Json translation = Json::parse(R"({"sound":"Clair","key":"D","rights":{"holder":"Quelqu'un","status":"licensed","note":7},
        "sections":["Couplet",{"title":"Refrain","text":"Fort","bar":3,"chords":["D"]},{"title":"Extra"}],
        "tab":{"bars":["6.0"]}})");
    Json laid = SongAnalysis::overlay(original, translation);
    EXPECT_EQ(laid["sound"], "Clair");
    EXPECT_EQ(laid["key"], "C");
    EXPECT_EQ(laid["rights"]["holder"], "Quelqu'un");
    EXPECT_EQ(laid["rights"]["status"], "own");
    EXPECT_FALSE(laid["rights"].contains("note"));
    EXPECT_EQ(laid["sections"].size(), 2u);
    // A bare string is not a section object, so `Couplet` changes nothing, not even the title.
    EXPECT_EQ(laid["sections"][0], original["sections"][0]);
    EXPECT_EQ(laid["sections"][1]["title"], "Refrain");
    EXPECT_EQ(laid["sections"][1]["text"], "Fort");
    EXPECT_EQ(laid["sections"][1]["bar"], 5);
    EXPECT_EQ(laid["tab"], original["tab"]);

    Json soundOnly = SongAnalysis::overlay(original, Json::parse(R"({"sound":"Doux"})"));
    Json expected = original;
    expected["sound"] = "Doux";
    EXPECT_EQ(soundOnly, expected);
    // A translation that is not an object leaves the song as it was.
    EXPECT_EQ(SongAnalysis::overlay(original, Json("text")), original);
}

}  // namespace
}  // namespace ondrel::app
