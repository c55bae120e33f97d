/*
 * Exercises the timing measures of sung onsets: a pulse fitted to the onsets alone, their lead or
 * lag against a beat grid, and their errors against matched melody notes. Each result is optional,
 * so the tests separate a measure that is absent for lack of data from one that is present and
 * zero. The fixtures are evenly spaced times with a known constant delay, which makes the expected
 * milliseconds easy to derive by hand.
 */
#include "ondrel-voice/rhythm.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::voice {
namespace {

SungNote rhythm_sung(double start, double end) { return SungNote{std::nullopt, start, end, 0, 0, 0}; }

std::vector<double> every(double first, double step, int count) {
    std::vector<double> times;
    // Each time is computed from the index instead of by repeated addition, so rounding errors do
    // not build up along the list.
    for (int i = 0; i < count; ++i) times.push_back(first + step * i);
    return times;
}

TEST(Rhythm, APulseNeedsSixOnsets) {
    AnalysisTarget beats;
    beats.beats = every(0, 0.5, 8);
    const Rhythm five = rhythm_of(every(0.03, 0.5, 5), beats);
    EXPECT_EQ(five.onsets, 5u);
    EXPECT_FALSE(five.pulse);
    EXPECT_FALSE(five.steadiness);
    EXPECT_FALSE(five.deviation_ms);
    EXPECT_TRUE(five.ahead_behind_ms);

    const Rhythm six = rhythm_of(every(0.2, 0.5, 6), {});
    ASSERT_TRUE(six.steadiness && six.pulse && six.deviation_ms);
    EXPECT_NEAR(*six.steadiness, 1.0, 1e-9);
    EXPECT_NEAR(*six.pulse, 0.5, 0.001);
    EXPECT_NEAR(*six.deviation_ms, 0.0, 1e-6);
    EXPECT_FALSE(six.ahead_behind_ms);

    // Onsets that fit no period near their median interval.
    const Rhythm loose = rhythm_of(std::vector<double>{0, 0.3, 1.1, 1.35, 2.3, 2.5, 3.45}, {});
    ASSERT_TRUE(loose.steadiness);
    EXPECT_LT(*loose.steadiness, 0.6);
    EXPECT_FALSE(loose.pulse);
    EXPECT_FALSE(loose.deviation_ms);
    // Onsets all at one time: no period to try.
    const Rhythm same = rhythm_of(std::vector<double>(6, 1.0), {});
    // This holds only if the optional has a value: six onsets are enough for a steadiness, and
    // here it is 0 and not absent.
    EXPECT_EQ(same.steadiness, 0.0);
    EXPECT_FALSE(same.pulse);
}

TEST(Rhythm, AgainstTheBeatGrid) {
    AnalysisTarget target;
    target.beats = every(0, 0.5, 8);
    target.subdivision = 1;
    const Rhythm late = rhythm_of(every(0.53, 0.5, 5), target);
    EXPECT_NEAR(*late.ahead_behind_ms, 30.0, 1e-9);
    // Each onset is 30 ms after its beat, so once that shared delay is taken out no error is left.
    EXPECT_NEAR(*late.beat_error_ms, 0.0, 1e-9);

    EXPECT_EQ(beat_grid(std::vector<double>{0, 1, 2}, 2), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
    // A subdivision of 0 gives the beats themselves, as 1 would.
    EXPECT_EQ(beat_grid(std::vector<double>{0, 1}, 0), (std::vector<double>{0, 1}));
    EXPECT_EQ(beat_grid(std::vector<double>{0, 1}, 4).size(), 5u);
    // Halfway points with subdivision 2: an onset on the off-beat is on the grid.
    target.subdivision = 2;
    EXPECT_NEAR(*rhythm_of(std::vector<double>{0.75}, target).ahead_behind_ms, 0.0, 1e-9);
    target.subdivision = 0;
    // 0.75 lies halfway between the beats 0.5 and 1.0; the positive sign shows that a tie goes to
    // the earlier one.
    EXPECT_NEAR(*rhythm_of(std::vector<double>{0.75}, target).ahead_behind_ms, 250.0, 1e-9);

    target.beats = std::vector<double>{1.0};
    const Rhythm one = rhythm_of(every(0.5, 0.5, 3), target);
    EXPECT_FALSE(one.ahead_behind_ms);
    EXPECT_FALSE(one.beat_error_ms);
    target.beats = every(0, 0.5, 4);
    EXPECT_FALSE(rhythm_of({}, target).ahead_behind_ms);

    // The second value is written as 1.4 - 1.5 because the comparison is exact and that difference
    // is not the same double as -0.1.
    EXPECT_EQ(nearest_grid_offsets(std::vector<double>{1.25, 1.4}, std::vector<double>{1.0, 1.5}),
              (std::vector<double>{0.25, 1.4 - 1.5}));
    EXPECT_TRUE(nearest_grid_offsets(std::vector<double>{1.0}, {}).empty());
}

TEST(Rhythm, AgainstTheTargetMelody) {
    const std::vector<TargetNote> targets{{0, 1, 60}, {1, 2, 62}, {2, 3, 64}};
    const std::vector<SungNote> notes{rhythm_sung(0.05, 0.5), rhythm_sung(0.5, 1.0), rhythm_sung(1.01, 2),
                                      rhythm_sung(2.03, 3)};
    const std::vector<std::optional<NoteMatch>> matches{NoteMatch{0, -900}, NoteMatch{0, -900}, NoteMatch{1, -700},
                                                        NoteMatch{2, -500}};
    Rhythm rhythm;
    const auto errors = score_timing(rhythm, notes, matches, targets);
    ASSERT_EQ(errors.size(), 4u);
    // Pairs 0.05, 0.01, 0.03 (the second note on target 0 is left out): mean 0.03.
    EXPECT_NEAR(*rhythm.score_ahead_behind_ms, 30.0, 1e-9);
    // Around the mean the pairs deviate by 20, -20 and 0 ms; the root of (400 + 400) / (3 - 1) is
    // 20.
    EXPECT_NEAR(*rhythm.score_onset_error_ms, 20.0, 1e-9);
    EXPECT_NEAR(*errors[0], 20.0, 1e-9);
    EXPECT_FALSE(errors[1]);
    EXPECT_NEAR(*errors[2], -20.0, 1e-9);
    EXPECT_NEAR(*errors[3], 0.0, 1e-9);

    Rhythm single;
    // One matched pair is too few: its deviation from its own mean would be 0 whatever the singer
    // did.
    const std::vector<std::optional<NoteMatch>> one{NoteMatch{0, -900}, std::nullopt, std::nullopt, std::nullopt};
    const auto none = score_timing(single, notes, one, targets);
    EXPECT_FALSE(single.score_ahead_behind_ms);
    EXPECT_FALSE(single.score_onset_error_ms);
    EXPECT_FALSE(none[0]);
}

}  // namespace
}  // namespace ondrel::voice
