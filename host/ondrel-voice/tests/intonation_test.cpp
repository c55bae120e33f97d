/*
 * Tests how sung notes are judged against pitch, either the nearest step of the equal-tempered
 * scale or the notes of a target melody. intonation_of finds the offset common to the notes,
 * reports it as the tuning and measures each note's error from it; with a target it also matches
 * notes by their overlap in time and allows for a shift by octaves. The helpers for intervals and
 * repeated pitches are called directly on hand-made values, and their results are also checked in
 * the section.
 */
#include "ondrel-voice/intonation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ondrel::voice {
namespace {

SungNote intonation_sung(double start, double end, double cents) {
    return SungNote{std::nullopt, start, end, cents, 0, 0};
}

IntonationResult measure(const std::vector<SungNote>& notes, const AnalysisTarget& target = {}, double seconds = 5) {
    return intonation_of(notes, {}, target, seconds, {});
}

TEST(Intonation, TuningAndErrorsAgainstTheTemperedGrid) {
    const auto one = measure({intonation_sung(0, 1, 0)});
    EXPECT_EQ(one.section.notes, 1u);
    EXPECT_NEAR(*one.section.tuning, 0, 1e-12);
    EXPECT_NEAR(one.errors[0], 0, 1e-12);
    EXPECT_NEAR(*one.section.mean_error, 0, 1e-12);
    EXPECT_EQ(*one.section.within_25, 1.0);
    EXPECT_EQ(one.octave_shift, 0.0);

    const auto sharp =
        measure({intonation_sung(0, 1, 30), intonation_sung(1, 1.5, 230), intonation_sung(2, 4, -170)});
    // The notes lie 30 cents above 0, 200 and -200, so the whole deviation is a common offset and
    // no error is left.
    EXPECT_NEAR(*sharp.section.tuning, 30, 1e-9);
    for (double e : sharp.errors) EXPECT_NEAR(e, 0, 1e-9);
    // 60 cents sharp is nearer to 40 cents flat of the next pitch up.
    const auto sixty = measure({intonation_sung(0, 1, 60), intonation_sung(1.2, 2, 160)});
    EXPECT_NEAR(*sixty.section.tuning, -40, 1e-9);
    for (double e : sixty.errors) EXPECT_NEAR(e, 0, 1e-9);

    // Fast and slow notes, within 25 and 50.
    const auto mixed = measure({intonation_sung(0, 0.2, 0), intonation_sung(1, 2, 0),
                                intonation_sung(3, 4, 0), intonation_sung(5, 6, 40)});
    EXPECT_TRUE(mixed.section.fast_error);
    EXPECT_TRUE(mixed.section.slow_error);
    // A note of 0.25 s no longer counts as fast, while the one of 0.2 s above does.
    EXPECT_FALSE(measure({intonation_sung(0, 0.25, 0)}).section.fast_error);
}

TEST(Intonation, IntervalsNearAndFar) {
    const std::vector<std::optional<NoteMatch>> none(2);
    struct Case {
        double next_start, interval;
        std::size_t pairs;
        double error;
    };
    // The gap between notes must stay below 1 s: a start at 2.0 comes a full second after the end
    // at 1 and gives no pair, a start at 1.99 does. The error is a size without a sign, so 150 and
    // -150 both give 50.
    for (const Case& c : {Case{2.0, 140, 0, 0}, Case{1.99, 140, 1, 40}, Case{1.99, 150, 1, 50}, Case{1.5, -150, 1, 50}}) {
        const std::vector<SungNote> notes{intonation_sung(0, 1, 0),
                                          intonation_sung(c.next_start, 3, c.interval)};
        const auto pairs = interval_errors(notes, none);
        ASSERT_EQ(pairs.size(), c.pairs) << c.next_start;
        if (c.pairs) {
            EXPECT_NEAR(pairs[0].second, c.error, 1e-9) << c.interval;
        }
    }
    // Each pair holds an interval and its error. A step of 50 cents is the least that counts as up
    // or down; 49 either way belongs to neither.
    const std::vector<std::pair<double, double>> intervals{{50, 1}, {49, 2}, {-49, 3}, {-50, 4}};
    EXPECT_EQ(directed_interval_errors(intervals, true), std::vector<double>{1});
    EXPECT_EQ(directed_interval_errors(intervals, false), std::vector<double>{4});
    // Matched notes are measured against the target interval.
    const std::vector<SungNote> notes{intonation_sung(0, 1, 0), intonation_sung(1, 2, 180)};
    const std::vector<std::optional<NoteMatch>> matched{NoteMatch{0, 0}, NoteMatch{1, 200}};
    EXPECT_NEAR(interval_errors(notes, matched)[0].second, 20, 1e-9);
    // The steps are 150 up and then 100 - 150 = -50, just enough to count as down.
    const auto section =
        measure({intonation_sung(0, 1, 0), intonation_sung(1.2, 2, 150), intonation_sung(2.2, 3, 100)})
            .section;
    EXPECT_TRUE(section.interval_up);
    EXPECT_TRUE(section.interval_down);
}

TEST(Intonation, AgainstATargetMelody) {
    // Sung an octave low, 5 cents sharp and 5 flat.
    AnalysisTarget target;
    target.notes = std::vector<TargetNote>{{0, 1, 69}, {1, 2, 71}};
    const auto low = measure({intonation_sung(0, 1, -1195), intonation_sung(1, 2, -1005)}, target);
    // Targets 69 and 71 stand for 0 and 200 cents. The notes lie 1195 and 1205 below them, nearest
    // to one octave, and the matches are given in the shifted octave: 0 - 1200 and 200 - 1200.
    EXPECT_EQ(low.octave_shift, -1200.0);
    ASSERT_TRUE(low.matches[0] && low.matches[1]);
    EXPECT_EQ(low.matches[0]->cents, -1200.0);
    EXPECT_EQ(low.matches[1]->cents, -1000.0);
    // The offset is the (upper) median difference: 5; the errors are measured from it.
    EXPECT_NEAR(*low.section.tuning, 5, 1e-9);
    EXPECT_NEAR(low.errors[0], 0, 1e-9);
    EXPECT_NEAR(low.errors[1], -10, 1e-9);
    EXPECT_EQ(*low.section.score_matched, 1.0);

    // Two notes on one target count it once; an equal overlap goes to the later target.
    target.notes = std::vector<TargetNote>{{0, 2, 69}, {5, 6, 70}};
    const auto both = measure({intonation_sung(0, 1, 0), intonation_sung(1, 2, 0)}, target);
    EXPECT_EQ(both.matches[0]->index, 0u);
    EXPECT_EQ(both.matches[1]->index, 0u);
    EXPECT_EQ(*both.section.score_matched, 0.5);
    target.notes = std::vector<TargetNote>{{0, 1, 69}, {1, 2, 71}};
    const auto between = measure({intonation_sung(0.5, 1.5, 150), intonation_sung(4, 5, 0)}, target);
    EXPECT_EQ(between.matches[0]->index, 1u);
    EXPECT_FALSE(between.matches[1]);

    // No note: score_matched 0 and nothing else.
    const auto silent = measure({}, target);
    EXPECT_EQ(*silent.section.score_matched, 0.0);
    EXPECT_FALSE(silent.section.tuning);
    EXPECT_FALSE(silent.section.mean_error);
    EXPECT_FALSE(silent.section.precision);
    EXPECT_EQ(silent.section.repeated, 0u);
    EXPECT_EQ(silent.section.notes, 0u);
    const auto nothing = measure({});
    EXPECT_FALSE(nothing.section.score_matched);
    EXPECT_FALSE(nothing.section.spread);
    target.notes = std::vector<TargetNote>{};
    // A target melody without notes still counts as a target, so the score is 0, neither absent as
    // it is without a target nor 0 / 0.
    EXPECT_EQ(*measure({intonation_sung(0, 1, 0)}, target).section.score_matched, 0.0);
}

TEST(Intonation, DriftNeedsALongTake) {
    const std::vector<SungNote> notes{intonation_sung(0, 1, 0), intonation_sung(3, 4, 10),
                                      intonation_sung(6, 7, 20), intonation_sung(8, 8.9, 30)};
    // The same four rising notes give no drift in a take of 9 s but a positive one in 10.5 s.
    // Three notes are too few even in 20 s.
    EXPECT_FALSE(measure(notes, {}, 9).section.drift);
    const auto drifting = measure(notes, {}, 10.5).section;
    ASSERT_TRUE(drifting.drift);
    EXPECT_GT(*drifting.drift, 0);
    EXPECT_FALSE(
        measure({intonation_sung(0, 1, 0), intonation_sung(3, 4, 10), intonation_sung(6, 7, 20)}, {}, 20)
            .section.drift);
}

TEST(Intonation, PrecisionOfRepeatedPitches) {
    const double sharp = 1200 * std::log2(446.0 / 440.0);
    const auto twice = measure({intonation_sung(0, 1, 0), intonation_sung(2, 3, sharp)}).section;
    ASSERT_TRUE(twice.precision);
    // Two values s apart each lie s / 2 from their mean, and with n - 1 = 1 as the divisor this
    // gives s / sqrt(2): about 23.45 cents becomes 16.58.
    EXPECT_NEAR(*twice.precision, sharp / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(*twice.precision, 16.58, 0.01);
    EXPECT_EQ(twice.repeated, 1u);

    const auto [none, groups] = repeat_precision(std::vector<std::pair<double, double>>{{69, 69}, {70, 70}});
    EXPECT_FALSE(none);
    EXPECT_EQ(groups, 0u);
    // Keys group by their whole MIDI note, in order of first appearance.
    const auto [pooled, counted] =
        repeat_precision(std::vector<std::pair<double, double>>{{69.2, 69.0}, {70, 70.1}, {68.9, 69.1}, {70, 69.9}});
    EXPECT_EQ(counted, 2u);
    // The first number of a pair picks the group and the second is measured. 69.0 and 69.1 are 10
    // cents apart, with squared deviations adding up to 50; 70.1 and 69.9 are 20 apart, adding up
    // to 200. The divisor 2 is the sum of n - 1 over both groups.
    EXPECT_NEAR(*pooled, std::sqrt((50.0 + 200.0) / 2.0), 1e-9);
}

TEST(Intonation, SpreadAttackReleaseAndSustain) {
    std::vector<SungNote> notes{intonation_sung(0, 0.24, 0), intonation_sung(1, 2, 0)};
    notes[0].attack = 5;
    notes[1].attack = -20;
    notes[0].spread = 3;
    notes[1].spread = 7;
    const std::vector<std::optional<double>> releases{std::nullopt, -30.0};
    const auto section = intonation_of(notes, {}, {}, 5, releases).section;
    // The note of 0.24 s is too short to give an attack, so its 5 is left out, though its spread
    // still counts below.
    EXPECT_EQ(section.attack->count, 1u);
    EXPECT_EQ(section.attack->median, -20.0);
    EXPECT_EQ(section.spread->count, 2u);
    // The missing release of the first note is skipped, not counted as 0.
    EXPECT_EQ(section.release->median, -30.0);
    EXPECT_FALSE(section.sustain_slope);
}

}  // namespace
}  // namespace ondrel::voice
