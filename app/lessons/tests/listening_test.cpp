// Judging played notes from tuner readings, bar by bar.
#include "app/lessons/listening.hpp"
#include "app/lessons/tests/run_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace ondrel::app::testing {
namespace {

using V = std::optional<NoteHeard>;
constexpr auto R = NoteHeard::right;
constexpr auto W = NoteHeard::wrong;
constexpr auto O = NoteHeard::off;
constexpr auto M = NoteHeard::missed;

double hz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

struct Reading {
    double at;
    std::optional<double> hertz;
    double level = 0.5;
};

// Readings every `every` clicks from `from` up to (not including) `to`, at the pitch `pitchAt`
// gives for the position (none: no pitch).
std::vector<Reading> readings(double from, double to, const std::function<std::optional<double>(double)>& pitchAt,
                              double every = 0.1) {
    std::vector<Reading> out;
    for (int i = 0;; ++i) {
        const double at = from + i * every;
        if (at >= to - 1e-9) break;
        const std::optional<double> midi = pitchAt(at);
        out.push_back({at, midi ? std::optional<double>(hz(*midi)) : std::nullopt});
    }
    return out;
}

bool hearAll(TabListening& listening, const std::vector<Reading>& list, double rate = 1.0) {
    bool judged = false;
    for (const Reading& r : list) judged = listening.hear(r.hertz, r.at, rate, r.level) || judged;
    return judged;
}

std::string text(const BarHeard& bar) {
    std::ostringstream out;
    out << bar;
    return out.str();
}

// Four quarter notes on the G string: G3, A3, B3, C4.
const char* const scale = R"({"bars":["3.0 3.2 3.4 3.5"]})";
const double scalePitch[] = {55, 57, 59, 60};

TEST(TabListening, aBarPlayedInTuneAndInTimeIsClean) {
    TabListening listening(tabOf(scale), false);
    EXPECT_EQ(listening.expected(0, 0), 55.0);
    EXPECT_EQ(listening.expected(0, 3), 60.0);
    EXPECT_FALSE(listening.expected(0, 4));
    // Slightly flat but within 50 cents, and on past the end of the tab (no jump).
    EXPECT_FALSE(hearAll(listening, readings(0, 4, [](double at) { return scalePitch[int(at)] - 0.3; })));
    EXPECT_TRUE(hearAll(listening, readings(4, 4.5, [](double) { return 55.0; })));
    ASSERT_TRUE(listening.bars().contains(0));
    const BarHeard& bar = listening.bars().at(0);
    EXPECT_EQ(bar, (BarHeard{{R, R, R, R}}));
    EXPECT_TRUE(bar.clean());
    EXPECT_EQ(bar.notes(), 4);
    EXPECT_EQ(listening.lastBar(), 0);
    EXPECT_EQ(text(bar), "BarHeard(rightrightrightright)");
}

TEST(TabListening, halfTheReadingsInTuneIsWrongAndNoReadingIsMissed) {
    struct Case {
        int inTune;  // of four readings in the first step
        V verdict;
    };
    for (const Case c : {Case{2, W}, Case{3, R}, Case{4, R}, Case{1, W}, Case{0, M}}) {
        SCOPED_TRACE(c.inTune);
        TabListening listening(tabOf(scale), false);
        std::vector<Reading> list;
        for (int i = 0; i < 4; ++i) {
            const double at = i * 0.25;
            if (c.inTune == 0) {
                list.push_back({at, std::nullopt, i == 0 ? 0.5 : 0.2});  // an onset by level, no pitch
            } else {
                list.push_back({at, hz(i < c.inTune ? 55 : 62)});
            }
        }
        hearAll(listening, list);
        hearAll(listening, readings(1, 5, [](double at) { return scalePitch[int(at) % 4]; }));
        ASSERT_TRUE(listening.bars().contains(0));
        EXPECT_EQ(listening.bars().at(0).verdicts[0], c.verdict) << text(listening.bars().at(0));
    }
}

TEST(TabListening, chordsTiesAndBendsAreNotJudged) {
    TabListening listening(tabOf(R"({"bars":["3.0+2.1 3.2 3.2t 3.4b","3.0+2.1 - 2.1+1.0 -"]})"), false);
    hearAll(listening, readings(0, 9, [](double at) { return at < 1 ? 55 : 57; }));
    ASSERT_TRUE(listening.bars().contains(0));
    EXPECT_EQ(listening.bars().at(0), (BarHeard{{std::nullopt, R, std::nullopt, std::nullopt}}));
    EXPECT_EQ(listening.bars().at(0).notes(), 1);
    EXPECT_EQ(text(listening.bars().at(0)), "BarHeard(-right--)");
    EXPECT_FALSE(listening.bars().contains(1));  // only chords and rests
    EXPECT_FALSE(listening.expected(1, 0));
}

TEST(TabListening, aBarLeftBeforeItsLastStepIsNotJudged) {
    TabListening listening(tabOf(R"({"bars":["3.0 3.2 3.4 3.5","3.0 3.2 3.4 3.5"]})"), false);
    // Stopped early in bar 1, while bar 0 is still open for late onsets.
    EXPECT_FALSE(hearAll(listening, readings(0, 4.2, [](double at) { return scalePitch[int(at) % 4]; })));
    EXPECT_TRUE(listening.close());
    EXPECT_TRUE(listening.bars().contains(0));
    EXPECT_FALSE(listening.bars().contains(1));
    EXPECT_FALSE(listening.close());
}

TEST(TabListening, withStrikesAPickedNoteNeedsAStrikeAndALegatoNoteMayUseAPitchChange) {
    // A picked G3 then a hammered A3, each with its pitch from its start.
    const char* const hammer = R"({"bars":["3.0 3.2h - -"]})";
    struct Case {
        bool strikes;
        std::vector<double> struck;
        BarHeard heard;
    };
    const Case cases[] = {
        {false, {}, BarHeard{{R, R, std::nullopt, std::nullopt}}},
        {true, {}, BarHeard{{O, R, std::nullopt, std::nullopt}}},
        {true, {0.05}, BarHeard{{R, R, std::nullopt, std::nullopt}}},
        {true, {0.15}, BarHeard{{O, R, std::nullopt, std::nullopt}}},  // beyond the strike tolerance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.struck) + (c.strikes ? " strikes" : ""));
        TabListening listening(tabOf(hammer), c.strikes);
        for (double at : c.struck) listening.struck(at);
        hearAll(listening, readings(0, 4.5, [](double at) -> std::optional<double> {
                    if (at < 1) return 55;
                    if (at < 2) return 57;
                    return std::nullopt;
                }));
        ASSERT_TRUE(listening.bars().contains(0));
        EXPECT_EQ(listening.bars().at(0), c.heard) << text(listening.bars().at(0));
    }
}

TEST(TabListening, anOnsetNearerAnotherStruckStepDoesNotCount) {
    // Sixteenths at 240 bpm: steps at 0, 0.25, 0.5 and 0.75, each in tune from its start; the
    // strikes alone say when a note was picked (tolerance 0.2 clicks).
    const char* const sixteenths = R"({"bars":["3.0/4 3.2/4 3.4/4 3.5/4 -*3","3.0 - - -"]})";
    struct Case {
        double strike;  // of the second note
        V second;
    };
    for (const Case c : {Case{0.25, R}, Case{0.35, R}, Case{0.40, O}, Case{0.375, R}, Case{0.15, R}, Case{0.05, O}}) {
        SCOPED_TRACE(c.strike);
        TabListening listening(tabOf(sixteenths), true);
        listening.mark(std::nullopt, -1.0, 4.0, 0.0);  // the rate the strike tolerance is taken at
        for (double struck : {0.0, 0.5, 0.75, c.strike}) listening.struck(struck);
        std::vector<Reading> list;
        for (int i = 0; i < 180; ++i) {
            const double at = i * 0.025;
            list.push_back({at, hz(at < 0.25 ? 55 : at < 0.5 ? 57 : at < 0.75 ? 59 : 60)});
        }
        hearAll(listening, list, 4.0);
        ASSERT_TRUE(listening.bars().contains(0));
        EXPECT_EQ(listening.bars().at(0).verdicts[1], c.second) << text(listening.bars().at(0));
    }
}

TEST(TabListening, aJumpBackJudgesWhatWasPlayedAndCarriesTheLastOnsets) {
    // Two bars of the same note: each note starts with a rise of the level.
    const char* const repeated = R"({"bars":["3.0 3.0 3.0 3.0","3.0 3.0 3.0 3.0"]})";
    const auto note = [](int tenth) { return Reading{tenth * 0.1, hz(55), tenth % 10 == 0 ? 0.5 : 0.1}; };
    for (const bool struckEarly : {true, false}) {
        SCOPED_TRACE(struckEarly);
        TabListening listening(tabOf(repeated), false);
        std::vector<Reading> list;
        for (int i = 0; i < 78; ++i) list.push_back(note(i));
        if (struckEarly) list.push_back({7.85, hz(55), 0.5});  // the loop's first note, picked early
        list.push_back({7.95, hz(55), 0.1});
        hearAll(listening, list);
        EXPECT_FALSE(listening.bars().contains(1));
        // Back to bar 1 (a loop): bar 1 was played to its last step, so it is judged now.
        EXPECT_TRUE(listening.hear(hz(55), 4.0, 1.0, 0.1));
        EXPECT_EQ(listening.bars().at(1), (BarHeard{{R, R, R, R}}));
        std::vector<Reading> again;
        for (int i = 41; i < 90; ++i) again.push_back(note(i));
        hearAll(listening, again);
        // The onset carried over from 7.85 to 3.90 puts the loop's first note in time.
        EXPECT_EQ(listening.bars().at(1).verdicts[0], struckEarly ? V(R) : V(O)) << text(listening.bars().at(1));
    }
}

TEST(TabListening, aTuningThatIsNoNoteLeavesTheStepsUnjudged) {
    TabListening listening(tabOf(R"({"tuning":["E2","A2","D3","H3","B3","E4"],"bars":["3.0 4.2 3.4 3.5"]})"), false);
    EXPECT_FALSE(listening.expected(0, 0));
    EXPECT_EQ(listening.expected(0, 1), 52.0);
    hearAll(listening, readings(0, 4.5, [](double at) { return at < 1 ? 45.0 : 52.0; }));
    ASSERT_TRUE(listening.bars().contains(0));
    EXPECT_EQ(listening.bars().at(0), (BarHeard{{std::nullopt, R, std::nullopt, std::nullopt}}));
}

TEST(TabListening, smallWaversAndCloseOnsetsMakeNoNewOnset) {
    // The second note wavers 40 cents above the first: in tune, but no onset of its own.
    TabListening listening(tabOf(R"({"bars":["3.0 3.0 3.4 -"]})"), false);
    hearAll(listening, readings(0, 4.5, [](double at) -> std::optional<double> {
                if (at < 1) return 55;
                if (at < 2) return 55.4;
                return 59;
            }));
    EXPECT_EQ(listening.bars().at(0), (BarHeard{{R, O, R, std::nullopt}}));
}

}  // namespace
}  // namespace ondrel::app::testing
