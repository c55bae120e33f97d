/*
 * Checks the path from a chord symbol to a playable shape: Chord::parse gives root and intervals,
 * and voicingOf finds frets for a given tuning and remembers the answer. The cache tests read the
 * voicingSearches counter before and after, since only the difference is theirs.
 */
#include "app/accompaniment/chords.hpp"

#include <gtest/gtest.h>

namespace ondrel::app::accompaniment {
namespace {

// MIDI pitches of the open strings from the lowest, E2 = 40, to the highest, E4 = 64.
const OpenStrings standard{40, 45, 50, 55, 59, 64};

// Keeps the two failures apart: "refused" for a symbol that doesn't parse, "none" for a chord
// without a shape.
std::string shapeOf(std::string_view symbol) {
    const std::optional<Chord> chord = Chord::parse(symbol);
    if (!chord) return "refused";
    const std::optional<Voicing> voicing = voicingOf(*chord, standard);
    return voicing ? voicing->toString() : "none";
}

TEST(Chords, ParsesRootsAndQualities) {
    const std::optional<Chord> fSharpMinor7 = Chord::parse(" F#m7 ");
    ASSERT_TRUE(fSharpMinor7);
    // Roots count semitones from C, so F# is 6. Below, Cb wraps down from 0 to 11 and B# up from
    // 11 to 0.
    EXPECT_EQ(fSharpMinor7->root, 6);
    EXPECT_EQ(fSharpMinor7->intervals, (std::vector<int>{0, 3, 7, 10}));
    EXPECT_EQ(fSharpMinor7->omittable, (std::vector<int>{7}));
    EXPECT_EQ(Chord::parse("Cb")->root, 11);
    EXPECT_EQ(Chord::parse("B#")->root, 0);
    EXPECT_EQ(Chord::parse("Bbmaj7")->intervals, (std::vector<int>{0, 4, 7, 11}));
    EXPECT_TRUE(Chord::parse("E5")->power());
    EXPECT_TRUE(Chord::parse("Gsus4")->omittable.empty());
    EXPECT_FALSE(Chord::parse("Adim")->power());
    // The list covers an unknown letter, a lower-case root, unlisted qualities, a slash bass,
    // empty text, trailing text and a double flat.
    for (const char* refused : {"Hm", "am", "Cm7b5", "C/E", "", "C#m7 x", "Cmaj", "Bbb"})
        EXPECT_FALSE(Chord::parse(refused)) << refused;
}

TEST(Chords, VoicingsInStandardTuning) {
    // Shapes read from the lowest string to the highest, with x for a string that isn't played.
    const std::pair<const char*, const char*> cases[] = {
        {"C", "x32010"}, {"Am", "x02210"}, {"E", "022100"},  {"D", "xx0232"},    {"B7", "x21202"},
        {"G", "320003"}, {"F", "133211"},  {"E5", "022xxx"}, {"Cmaj7", "x32000"},
    };
    for (const auto& [symbol, shape] : cases) EXPECT_EQ(shapeOf(symbol), shape) << symbol;
}

TEST(Chords, BarredShapeRefusesAnOpenStringUnderTheBar) {
    // F with the open A string (1, 0, 3, 2, 1, 1) would win on open strings; the bar at fret 1 on
    // the low string forbids it.
    EXPECT_NE(shapeOf("F"), "103211");
    EXPECT_EQ(shapeOf("F"), "133211");
}

TEST(Chords, NoShapeGivesNoneAndIsCachedToo) {
    // Six strings on E: the C of a C5 bass lies at fret 8 and its G at fret 3 or 15, never within
    // one hand's four frets of it.
    const OpenStrings allE{40, 40, 40, 40, 40, 40};
    const Chord power = *Chord::parse("C5");
    const std::uint64_t before = voicingSearches();
    EXPECT_FALSE(voicingOf(power, allE));
    EXPECT_FALSE(voicingOf(power, allE));
    // Two asks cost one search, so the cache must tell "no shape" from "not searched yet".
    EXPECT_EQ(voicingSearches(), before + 1);
}

TEST(Chords, FretsFromTenAreBracketed) {
    Voicing voicing{{std::nullopt, 10, 12, 12, 11, 9}};
    EXPECT_EQ(voicing.toString(), "x(10)(12)(12)(11)9");
}

TEST(Chords, SecondAskIsServedFromTheCache) {
    // No other test here uses this tuning, so the first ask has to search.
    const OpenStrings dropD{38, 45, 50, 55, 59, 64};
    const Chord chord = *Chord::parse("Dsus2");
    const std::uint64_t before = voicingSearches();
    const std::optional<Voicing> first = voicingOf(chord, dropD);
    EXPECT_EQ(voicingSearches(), before + 1);
    const std::optional<Voicing> second = voicingOf(chord, dropD);
    EXPECT_EQ(voicingSearches(), before + 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, searchVoicing(chord, dropD));
}

}  // namespace
}  // namespace ondrel::app::accompaniment
