#include "ondrel-voice/dynamics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ondrel::voice {
namespace {

SungNote dynamics_sung(double start, double end) { return SungNote{std::nullopt, start, end, 0, 0, 0}; }

// A fine level track every 5 ms from 5 ms on, at `level(t)`.
std::vector<std::pair<double, double>> fine_track(double seconds, double (*level)(double)) {
    std::vector<std::pair<double, double>> track;
    for (int k = 0; 0.005 * (k + 1) <= seconds; ++k) track.emplace_back(0.005 * (k + 1), level(0.005 * (k + 1)));
    return track;
}

TEST(Dynamics, Phrases) {
    EXPECT_EQ(phrases_of(std::vector{dynamics_sung(0, 1), dynamics_sung(1.29, 2)}).size(), 1u);
    const auto two =
        phrases_of(std::vector{dynamics_sung(0, 1), dynamics_sung(1.3, 2), dynamics_sung(2.1, 2.5)});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], (std::pair{1.3, 2.5}));
    EXPECT_TRUE(phrases_of({}).empty());
}

TEST(Dynamics, AudibleBreaths) {
    // A loud coarse level everywhere: only gaps of 0.15 to 2 s are examined.
    std::vector<std::pair<double, double>> coarse;
    for (int k = 0; k < 400; ++k) coarse.emplace_back(0.025 * k, -20.0);
    using P = std::vector<std::pair<double, double>>;
    EXPECT_EQ(audible_breaths(P{{0, 1}, {1.14, 2}}, coarse, -60.0), 0u);
    EXPECT_EQ(audible_breaths(P{{0, 1}, {3.1, 4}}, coarse, -60.0), 0u);
    EXPECT_EQ(audible_breaths(P{{0, 1}, {2, 3}}, coarse, -60.0), 1u);
    EXPECT_EQ(audible_breaths(P{{0, 1}, {2, 3}}, coarse, std::nullopt), 0u);
    // Exactly 10 dB above the floor is not enough.
    EXPECT_EQ(audible_breaths(P{{0, 1}, {2, 3}}, coarse, -30.0), 0u);
    EXPECT_EQ(audible_breaths(P{{0, 1}, {2, 3}}, coarse, -30.5), 1u);
    // The 30 ms next to each phrase do not count.
    std::vector<std::pair<double, double>> edges{{1.02, 0.0}, {1.98, 0.0}, {1.5, -60.0}};
    EXPECT_EQ(audible_breaths(P{{0, 1}, {2, 3}}, edges, -60.0), 0u);
}

TEST(Dynamics, NoteOnsets) {
    const auto steady = fine_track(4, [](double) { return -20.0; });
    const auto onsets = note_onsets(std::vector{dynamics_sung(0.02, 0.22), dynamics_sung(0.27, 1.0),
                                                dynamics_sung(1.5, 1.69), dynamics_sung(2, 3)},
                                    steady);
    ASSERT_EQ(onsets.size(), 4u);
    ASSERT_TRUE(onsets[0]);
    EXPECT_EQ(onsets[0]->before_db, -120.0 + 20.0);  // 40 ms before a start at 20 ms is before the take
    EXPECT_FALSE(onsets[1]);  // 50 ms after the note before
    EXPECT_FALSE(onsets[2]);  // shorter than 0.2 s
    ASSERT_TRUE(onsets[3]);
    EXPECT_EQ(onsets[3]->rise_ms, 0.0);  // already within 3 dB 0.15 s before the start
    EXPECT_EQ(onsets[3]->before_db, 0.0);

    // A rise from −80 dB over 50 ms at 1 s to −20 dB: −40 dB is passed at 1.035 s, −23 dB at 1.05 s.
    const auto rising = fine_track(3, [](double t) { return t < 1.0 ? -80.0 : t < 1.05 ? -80.0 + 1200.0 * (t - 1.0) : -20.0; });
    const auto rise = note_onsets(std::vector{dynamics_sung(1.0, 2.0)}, rising);
    ASSERT_TRUE(rise[0] && rise[0]->rise_ms);
    EXPECT_NEAR(*rise[0]->rise_ms, 15.0, 1e-6);
    EXPECT_EQ(rise[0]->before_db, -60.0);
    // Never within 3 dB before 0.1 s after the start: no rise time.
    const auto slow = fine_track(3, [](double t) { return t < 1.099 ? -80.0 : -20.0; });
    const auto none = note_onsets(std::vector{dynamics_sung(1.0, 2.0), dynamics_sung(2.2, 2.3)}, slow);
    ASSERT_TRUE(none[0]);
    EXPECT_FALSE(none[0]->rise_ms);
}

TEST(Dynamics, ASilentTake) {
    const std::vector<float> silence(48000, 0.0f);
    const auto result = dynamics_of({}, silence, 48000, {}, {}, -120.0, {});
    EXPECT_FALSE(result.section.range);
    EXPECT_EQ(result.section.phrases, 0u);
    EXPECT_EQ(result.section.audible_breaths, 0u);
    EXPECT_FALSE(result.section.longest_phrase);
    EXPECT_FALSE(result.section.onset_rise_ms);
    EXPECT_TRUE(result.phrases.empty());
}

TEST(Dynamics, TheLoudnessRangeWhileSinging) {
    // 1 s at one level, 1 s 12 dB quieter; the pitch points say voiced throughout.
    std::vector<float> samples(96000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float((i < 48000 ? 0.4 : 0.1) * std::sin(2 * 3.141592653589793 * 1000.0 * double(i) / 48000));
    std::vector<PitchPoint> points;
    for (int i = 0; i < 400; ++i) points.push_back(PitchPoint{1000.0, 0.005 * i, 1});
    const auto range = loudness_range(samples, 48000, points);
    ASSERT_TRUE(range);
    EXPECT_NEAR(*range, 20 * std::log10(4.0), 0.1);
    std::vector<PitchPoint> unvoiced(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) unvoiced[i].time = points[i].time;
    EXPECT_FALSE(loudness_range(samples, 48000, unvoiced));
}

}  // namespace
}  // namespace ondrel::voice
