/*
 * Checks the guitar plan made from a chord line, its tempo lookup and the JSON form of its notes.
 * The parser tests pin exact ticks, pitches and velocities: a bar is 1920 ticks with four strokes
 * of six notes, so note indices below follow from bar * 24 + stroke * 6 + string. Refusals are
 * compared by their full message, which makes the order of the checks visible.
 */
#include "app/accompaniment/guitar_plan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ondrel::app::accompaniment {
namespace {

// Catches FormatError alone, so another kind of exception still fails the test.
std::string parseError(std::string_view text, std::int64_t bpm = 100) {
    try {
        GuitarPlan::parse(text, bpm);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no error";
}

TEST(GuitarPlanParse, strumsFourDownstrokesABar) {
    const GuitarPlan plan = GuitarPlan::parse("Am | F | C | G", 100);
    EXPECT_EQ(plan.bpm(), 100);
    // 4 bars * 4 strokes * 6 strings.
    ASSERT_EQ(plan.notes().size(), 96u);
    EXPECT_FALSE(plan.beats());
    EXPECT_FALSE(plan.unit());
    EXPECT_TRUE(plan.tempos().empty());
    EXPECT_TRUE(plan.meters().empty());

    // The root 45 plus 0, 7, 12, 15, 19 and 24 semitones; the 15 is the minor third an octave up.
    const std::int64_t pitches[] = {45, 52, 57, 60, 64, 69};
    for (std::int64_t k = 0; k < 6; ++k) {
        const GuitarNote& note = plan.notes()[static_cast<std::size_t>(k)];
        // The strings start 7 ticks apart but end together at tick 420: string 5 starts at 35 and
        // lasts 385. That leaves 60 ticks of silence before the next stroke.
        EXPECT_EQ(note, (GuitarNote{7 * k, 420 - 7 * k, pitches[k], 100, k})) << k;
    }
    // Index 6 is the lowest string of the second stroke. Only the first stroke of the bar has
    // velocity 100; the second and fourth, checked here, have 82.
    const GuitarNote& second = plan.notes()[6];
    EXPECT_EQ(second.start, 480);
    EXPECT_EQ(second.velocity, 82);
    EXPECT_EQ(plan.notes()[18].start, 1440);
    EXPECT_EQ(plan.notes()[18].velocity, 82);
    // Index 24 opens the second bar, where the velocity is back at 100.
    const GuitarNote& f = plan.notes()[24];
    EXPECT_EQ(f.start, 1920);
    EXPECT_EQ(f.pitch, 41);
    EXPECT_EQ(f.string, 0);
    EXPECT_EQ(f.velocity, 100);
    // Bar 4, stroke 4, string 5: 5760 + 1440 + 35 = 7235.
    EXPECT_EQ(plan.notes().back().start, 3 * 1920 + 3 * 480 + 35);
}

TEST(GuitarPlanParse, rootsAndQualities) {
    // Roots lie in the octave from the low E, 40, to D#, 51, so F# is 42 but D# is not 39. The
    // third's 16 is a major third above the octave and 15 a minor one. String 2 holds the octave,
    // 12, which a seventh chord lowers to 10.
    struct Case {
        const char* chord;
        std::int64_t root;
        std::int64_t third;  // string 3 above the root
        std::int64_t fifth;  // string 2 above the root (the seventh's 10)
    } cases[] = {
        {"E", 40, 16, 12}, {"D#", 51, 16, 12}, {"Eb", 51, 16, 12}, {"c", 48, 16, 12}, {"C", 48, 16, 12},
        {"bb", 46, 16, 12}, {"Bb7", 46, 16, 10}, {"Am", 45, 15, 12}, {"F#m", 42, 15, 12}, {"g7", 43, 16, 10},
        {"Gb", 42, 16, 12}, {"Ab", 44, 16, 12}, {"B", 47, 16, 12}, {"Db", 49, 16, 12}, {"A#", 46, 16, 12},
    };
    for (const Case& c : cases) {
        const GuitarPlan plan = GuitarPlan::parse(c.chord, 100);
        ASSERT_EQ(plan.notes().size(), 24u) << c.chord;
        EXPECT_EQ(plan.notes()[0].pitch, c.root) << c.chord;
        EXPECT_EQ(plan.notes()[1].pitch, c.root + 7) << c.chord;
        EXPECT_EQ(plan.notes()[2].pitch, c.root + c.fifth) << c.chord;
        EXPECT_EQ(plan.notes()[3].pitch, c.root + c.third) << c.chord;
        EXPECT_EQ(plan.notes()[5].pitch, c.root + 24) << c.chord;
    }
    // The case of the root letter makes no difference to the plan.
    EXPECT_EQ(GuitarPlan::parse("c", 90), GuitarPlan::parse("C", 90));
}

// Some cases would fail two checks and show which comes first. Eleven chords ending in "Zz" report
// the count, and "Zz" at 401 BPM reports the tempo, so both come before the chord names. Of
// several chords, the first bad one is named: "C x", not "Zz". "BB" fails although "bb" is B flat,
// because the accidental must be lower case.
TEST(GuitarPlanParse, refusals) {
    struct Case {
        std::string text;
        std::int64_t bpm;
        std::string error;
    } cases[] = {
        {"Am7", 100, "Unsupported chord: Am7. Use C, Am, G7, F#, etc."},
        {"Cmaj7", 100, "Unsupported chord: Cmaj7. Use C, Am, G7, F#, etc."},
        {"H", 100, "Unsupported chord: H. Use C, Am, G7, F#, etc."},
        {"C#m7", 100, "Unsupported chord: C#m7. Use C, Am, G7, F#, etc."},
        {"BB", 100, "Unsupported chord: BB. Use C, Am, G7, F#, etc."},
        {"Cm | C x | Zz", 100, "Unsupported chord: C x. Use C, Am, G7, F#, etc."},
        // White keys spelled with the other accidental have no pitch class in the chord table.
        {"E#", 100, "Unsupported chord: E#. Use C, Am, G7, F#, etc."},
        {"b#m", 100, "Unsupported chord: b#m. Use C, Am, G7, F#, etc."},
        {"Cb", 100, "Unsupported chord: Cb. Use C, Am, G7, F#, etc."},
        {"fb7", 100, "Unsupported chord: fb7. Use C, Am, G7, F#, etc."},
        {"", 100, "Enter 1 to 10 chords separated by |, one per bar."},
        {"   ", 100, "Enter 1 to 10 chords separated by |, one per bar."},
        {"Am |", 100, "Enter 1 to 10 chords separated by |, one per bar."},
        {"C | | G", 100, "Enter 1 to 10 chords separated by |, one per bar."},
        {"C|C|C|C|C|C|C|C|C|C|C", 100, "Enter 1 to 10 chords separated by |, one per bar."},
        {"C|C|C|C|C|C|C|C|C|C|Zz", 100, "Enter 1 to 10 chords separated by |, one per bar."},
        {"C", 19, "Tempo must be between 20 and 400 BPM."},
        {"C", 401, "Tempo must be between 20 and 400 BPM."},
        {"Zz", 401, "Tempo must be between 20 and 400 BPM."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseError(c.text, c.bpm), c.error) << '"' << c.text << "\" at " << c.bpm;
    }
    // Tabs and line breaks around a chord are trimmed like spaces.
    EXPECT_EQ(parseError(" am\t|\nG7 "), "no error");
    // Ten chords are the most accepted: 10 * 24 = 240 notes.
    EXPECT_EQ(GuitarPlan::parse("C|C|C|C|C|C|C|C|C|C", 100).notes().size(), 240u);
    EXPECT_EQ(GuitarPlan::parse("C", 20).bpm(), 20);
    EXPECT_EQ(GuitarPlan::parse("C", 400).bpm(), 400);
}

TEST(GuitarPlan, bpmAtFollowsTheTempoChanges) {
    // Each tempo change is a BPM and a tick, and holds from that very tick on: 1919 still has 100,
    // 1920 has 90.
    const GuitarPlan plan = GuitarPlan::of(100, {}, 4, 4, {{90, 1920}, {120, 3840}}, {{3, 3840, 4}});
    EXPECT_EQ(plan.bpmAt(0), 100);
    EXPECT_EQ(plan.bpmAt(1919), 100);
    EXPECT_EQ(plan.bpmAt(1920), 90);
    EXPECT_EQ(plan.bpmAt(3839), 90);
    EXPECT_EQ(plan.bpmAt(3840), 120);
    EXPECT_EQ(plan.bpmAt(1'000'000), 120);
    EXPECT_EQ(plan.beats(), 4);
    EXPECT_EQ(plan.meters(), (std::vector<GuitarPlan::Meter>{{3, 3840, 4}}));
    // The last change in list order wins, not the latest tick.
    EXPECT_EQ(GuitarPlan::of(100, {}, {}, {}, {{90, 960}, {120, 0}}).bpmAt(2000), 120);
}

// Members at their defaults are left out of the JSON, and reading fills them in again, so both the
// short and the full note survive a round trip.
TEST(GuitarNote, jsonWritesOnlyWhatIsSet) {
    EXPECT_EQ(writeCompact(GuitarNote{0, 420, 45, 100, 0}.toJson()),
              R"({"start":0,"duration":420,"pitch":45,"velocity":100,"string":0})");
    const GuitarNote full{960, 240, 64, 90, 5, true, true, 30, -200, 100, 120};
    EXPECT_EQ(writeCompact(full.toJson()),
              R"({"start":960,"duration":240,"pitch":64,"velocity":90,"string":5,"mute":true,"legato":true,)"
              R"("vibrato":30,"bend_from":-200,"bend_to":100,"bend_ticks":120})");
    EXPECT_EQ(GuitarNote::fromJson(full.toJson()), full);
    EXPECT_EQ(GuitarNote::fromJson(GuitarNote{1, 2, 3, 4, 5}.toJson()), (GuitarNote{1, 2, 3, 4, 5}));
    // The string is required, and a number isn't taken for a flag: "mute":1 is refused like an
    // absent string.
    EXPECT_THROW(GuitarNote::fromJson(Json::parse(R"({"start":0,"duration":1,"pitch":40,"velocity":1})")), TypeError);
    EXPECT_THROW(GuitarNote::fromJson(Json::parse(R"({"start":0,"duration":1,"pitch":40,"velocity":1,"string":0,"mute":1})")),
                 TypeError);
}

}  // namespace
}  // namespace ondrel::app::accompaniment
