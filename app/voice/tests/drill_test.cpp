#include "app/voice/drill.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Hands out the given draws in order (each checked against its bound).
class ScriptedRandom final : public DrillRandom {
public:
    explicit ScriptedRandom(std::deque<int> draws) : draws_(std::move(draws)) {}
    int below(int bound) override {
        EXPECT_FALSE(draws_.empty());
        if (draws_.empty()) return 0;
        const int draw = draws_.front();
        draws_.pop_front();
        EXPECT_LT(draw, bound);
        return draw;
    }
    std::size_t left() const { return draws_.size(); }

private:
    std::deque<int> draws_;
};

std::vector<std::int64_t> field(const std::vector<Json>& notes, const char* key) {
    std::vector<std::int64_t> values;
    for (const Json& note : notes) values.push_back(note.at(key).get<std::int64_t>());
    return values;
}

// A track of one sample every 50 ms from `from` to `to` (inclusive), each at the given pitch.
std::vector<PitchSample> trackOf(double from, double to, std::optional<double> midi) {
    std::vector<PitchSample> track;
    for (int i = 0; from + i * 0.05 <= to + 1e-9; ++i) track.push_back({midi, from + i * 0.05});
    return track;
}

TEST(Drill, planClampsPitchesAndPicksTheHighestOpenStringAtOrBelow) {
    const std::vector<Json> notes = Drill::plan({30, 52, 100}, 2);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(field(notes, "pitch"), (std::vector<std::int64_t>{40, 52, 88}));
    EXPECT_EQ(field(notes, "string"), (std::vector<std::int64_t>{0, 2, 5}));
    EXPECT_EQ(field(notes, "start"), (std::vector<std::int64_t>{0, 480, 960}));
    EXPECT_EQ(field(notes, "duration"), (std::vector<std::int64_t>{440, 440, 960}));
    EXPECT_EQ(field(notes, "velocity"), (std::vector<std::int64_t>{100, 100, 100}));
    // Exactly the five keys of a plain note, in the wire's order.
    for (const Json& note : notes) {
        std::vector<std::string> keys;
        for (const auto& item : note.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"start", "duration", "pitch", "velocity", "string"}));
    }
    EXPECT_EQ(writeCompact(notes[0]), R"({"start":0,"duration":440,"pitch":40,"velocity":100,"string":0})");

    struct Case { int midi; std::int64_t string; };
    for (const Case c : {Case{59, 4}, Case{58, 3}, Case{64, 5}, Case{63, 4}, Case{45, 1}, Case{44, 0}}) {
        EXPECT_EQ(Drill::plan({c.midi}, 3).front().at("string").get<std::int64_t>(), c.string) << c.midi;
    }
    EXPECT_EQ(Drill::plan({60}, 3).front().at("duration").get<std::int64_t>(), 1440);
    EXPECT_TRUE(Drill::plan({}, 2).empty());
}

TEST(InTime, planKeepsTheLastNoteWholeAndBeatsFillBarsOfFour) {
    const TimedMelody melody{{0, 1.5, 60}, {1.5, 2.5, 64}};
    const std::vector<Json> notes = InTime::plan(melody);
    EXPECT_EQ(field(notes, "start"), (std::vector<std::int64_t>{0, 720}));
    EXPECT_EQ(field(notes, "duration"), (std::vector<std::int64_t>{680, 1200}));
    EXPECT_EQ(field(notes, "string"), (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(notes[1].size(), 5u);

    EXPECT_EQ(InTime::beats({{0, 1, 60}, {1, 4, 62}}), 8);   // ends at 5
    EXPECT_EQ(InTime::beats({{0, 4, 60}, {4, 4, 62}}), 8);   // ends at exactly 8
    EXPECT_EQ(InTime::beats({{0, 1, 60}}), 4);
    EXPECT_EQ(InTime::beats({}), 0);
}

TEST(InTime, sungJudgesFromAQuarterOfTheNotePlusATenthToItsEnd) {
    // A note of 2 beats at beat 1, the answer starting at 10 s: it sounds from 10.75 s to 12.25 s
    // and is judged from 10.75 + 0.375 + 0.1 = 11.225 s on.
    const TimedNote note{1, 2, 60};
    const double judgedFrom = 11.225, end = 12.25;
    EXPECT_TRUE(InTime::sung(trackOf(judgedFrom, end, 60.1), note, 10));
    EXPECT_TRUE(InTime::sung(trackOf(judgedFrom, end, 72.0), note, 10));  // an octave up
    EXPECT_FALSE(InTime::sung(trackOf(judgedFrom, end, 61.0), note, 10));

    // Whatever is sung before the judged part (the attack) does not count against the note.
    std::vector<PitchSample> scooped = trackOf(10.75, judgedFrom - 0.01, 57.0);
    for (const PitchSample& s : trackOf(judgedFrom, end, 60.0)) scooped.push_back(s);
    EXPECT_TRUE(InTime::sung(scooped, note, 10));

    // Nor does what comes after the note's end.
    std::vector<PitchSample> late = trackOf(judgedFrom, end, 60.0);
    for (const PitchSample& s : trackOf(end + 0.05, end + 2, 65.0)) late.push_back(s);
    EXPECT_TRUE(InTime::sung(late, note, 10));

    // Silent for its second half: too few voiced samples.
    std::vector<PitchSample> half = trackOf(judgedFrom, 11.7, 60.0);
    for (const PitchSample& s : trackOf(11.75, end, std::nullopt)) half.push_back(s);
    EXPECT_FALSE(InTime::sung(half, note, 10));
    EXPECT_FALSE(InTime::sung({}, note, 10));
}

TEST(Drill, rhythmsFillWholeBars) {
    ScriptedRandom none({});
    EXPECT_EQ(rhythmOf(none, 5), (std::vector<double>{1, 1, 1, 1, 4}));
    EXPECT_EQ(rhythmOf(none, 3), (std::vector<double>{1, 1, 2}));
    EXPECT_EQ(rhythmOf(none, 1), (std::vector<double>{4}));
    EXPECT_EQ(rhythmOf(none, 8), (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(rhythmOf(none, 0).empty());

    const std::vector<std::vector<double>> six{{1, 1, 1, 1}, {2, 2, 2, 2}, {1, 1, 2, 4},
                                               {2, 1, 1, 4}, {1, 2, 1, 4}, {3, 1, 2, 2}};
    for (int draw = 0; draw < 6; ++draw) {
        ScriptedRandom random({draw});
        EXPECT_EQ(rhythmOf(random, 4), six[static_cast<std::size_t>(draw)]);
    }
    std::set<std::vector<double>> seen;
    SeededRandom seeded(11);
    for (int i = 0; i < 200; ++i) seen.insert(rhythmOf(seeded, 4));
    EXPECT_EQ(seen, (std::set<std::vector<double>>(six.begin(), six.end())));
}

TEST(Drill, timedPlacesNotesOneAfterAnother) {
    EXPECT_EQ(timed({60, 62, 64}, {1, 2, 1.5}),
              (TimedMelody{{0, 1, 60}, {1, 2, 62}, {3, 1.5, 64}}));
}

TEST(Drill, phraseWalksTheScaleWithoutRepeatingANote) {
    // Start on degree 2 (E above C), step −2 (C), +0 is drawn again, then +2 (E), +1 (F); the
    // fourth note's follower is drawn (+1) and not used.
    ScriptedRandom random({2, 0, 2, 4, 3, 3});
    EXPECT_EQ(phrase(random, 48), (std::vector<int>{52, 48, 52, 53}));
    EXPECT_EQ(random.left(), 0u);
    // At the bottom, steps below degree 0 are clamped, and a step that stays put is drawn again.
    ScriptedRandom bottom({0, 0, 1, 3, 0, 4, 1});
    EXPECT_EQ(phrase(bottom, 60), (std::vector<int>{60, 62, 60, 64}));
    EXPECT_EQ(bottom.left(), 0u);

    for (std::uint64_t seed = 1; seed <= 500; ++seed) {
        SeededRandom seeded(seed);
        const int root = 52 + static_cast<int>(seed % 9);
        const std::vector<int> notes = phrase(seeded, root);
        ASSERT_EQ(notes.size(), 4u);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_GE(notes[i], root);
            EXPECT_LE(notes[i], root + 16);
            if (i > 0) {
                EXPECT_NE(notes[i], notes[i - 1]) << "seed " << seed;
            }
        }
        EXPECT_LE(notes[0], root + 4);  // degrees 0, 1 or 2
    }
}

TEST(Drill, figuresAndIntervals) {
    EXPECT_EQ(figureFrom(Figure::majorArpeggio, 57), (std::vector<int>{57, 61, 64, 69, 64, 61, 57}));
    const std::vector<int> minor = figureFrom(Figure::minorScale, 48);
    EXPECT_EQ(minor.size(), 15u);
    EXPECT_EQ(minor.back(), 48);
    EXPECT_EQ(minor[7], 60);
    EXPECT_EQ(figureFrom(Figure::fiveNotes, 60), (std::vector<int>{60, 62, 64, 65, 67, 65, 64, 62, 60}));
    for (Figure figure : figures) {
        EXPECT_EQ(intervalsOf(figure).front(), 0);
        EXPECT_EQ(intervalsOf(figure).back(), 0);
    }
    EXPECT_EQ(semitonesOf(SungInterval::thirdMinor), 3);
    EXPECT_EQ(semitonesOf(SungInterval::fifth), 7);
    EXPECT_EQ(semitonesOf(SungInterval::sixth), 9);
    EXPECT_EQ(semitonesOf(SungInterval::octave), 12);
}

TEST(Drill, heldFoldsOctavesAndNeedsEnoughVoicedSamples) {
    // Eight samples in the last 0.4 s before now = 2.0.
    const auto steadyAt = [](double midi) { return trackOf(1.65, 2.0, midi); };
    EXPECT_TRUE(held(steadyAt(72.2), 60, 2.0, 1.0));
    EXPECT_TRUE(held(steadyAt(47.8), 60, 2.0, 1.0));
    EXPECT_TRUE(held(steadyAt(60.3), 60, 2.0, 1.0));
    EXPECT_FALSE(held(steadyAt(60.4), 60, 2.0, 1.0));
    EXPECT_TRUE(held(steadyAt(66.0), 66.2, 2.0, 1.0));  // a fractional target
    // Not enough time since the start.
    EXPECT_FALSE(held(steadyAt(60), 60, 2.0, 1.7));
    // Only five voiced samples: 5 < 5.6, however well they match.
    std::vector<PitchSample> few = steadyAt(60);
    for (std::size_t i = 0; i < 3; ++i) few[i].midi.reset();
    EXPECT_FALSE(held(few, 60, 2.0, 1.0));
    // Six voiced are enough.
    few[2].midi = 60;
    EXPECT_TRUE(held(few, 60, 2.0, 1.0));
    // 85 % on the target: one stray of eight passes (87.5 %), two do not (75 %).
    std::vector<PitchSample> stray = steadyAt(60);
    stray[0].midi = 62;
    EXPECT_TRUE(held(stray, 60, 2.0, 1.0));
    stray[1].midi = 62;
    EXPECT_FALSE(held(stray, 60, 2.0, 1.0));
    // Samples before since or older than the hold are left out.
    std::vector<PitchSample> older = trackOf(0.5, 1.5, 65.0);
    for (const PitchSample& s : steadyAt(60)) older.push_back(s);
    EXPECT_TRUE(held(older, 60, 2.0, 1.0));
    EXPECT_FALSE(held(steadyAt(60), 60, 2.0, 1.0, 0.8));  // 8 voiced < 11.2 over 0.8 s
}

TEST(Drill, steadyGivesTheMedianWhenMostValuesLieNearIt) {
    std::vector<PitchSample> track = trackOf(1.65, 2.0, 60.1);
    track[3].midi = 63;
    EXPECT_EQ(steady(track, 2.0, 1.0), 60.1);
    track[4].midi = 63;  // 6 of 8
    EXPECT_EQ(steady(track, 2.0, 1.0), std::nullopt);
    // Fewer than six voiced values, or too little time.
    std::vector<PitchSample> few = trackOf(1.65, 2.0, 55.0);
    for (std::size_t i = 0; i < 3; ++i) few[i].midi.reset();
    EXPECT_EQ(steady(few, 2.0, 1.0), std::nullopt);
    EXPECT_EQ(steady(trackOf(1.65, 2.0, 55.0), 2.0, 1.8), std::nullopt);
    // No octave folding: a sample an octave up is off the median.
    std::vector<PitchSample> octave = trackOf(1.65, 2.0, 55.0);
    octave[0].midi = 67;
    octave[1].midi = 67;
    EXPECT_EQ(steady(octave, 2.0, 1.0), std::nullopt);
    // An even count takes the upper of the middle two.
    std::vector<PitchSample> even = trackOf(1.65, 2.0, 55.0);
    for (std::size_t i = 0; i < 4; ++i) even[i].midi = 55.2;
    EXPECT_EQ(steady(even, 2.0, 1.0), 55.2);
}

TEST(Drill, noteNamesUseSharpsAndTheOctave) {
    struct Case { int midi; const char* name; };
    for (const Case c : {Case{69, "A4"}, Case{40, "E2"}, Case{61, "C#4"}, Case{60, "C4"}, Case{57, "A3"},
                         Case{0, "C-1"}, Case{127, "G9"}, Case{70, "A#4"}}) {
        EXPECT_EQ(noteName(c.midi), c.name) << c.midi;
    }
}

}  // namespace
}  // namespace ondrel::app::testing
