/*
 * Checks the measures taken at single moments of a take: window sizes, formant choice, harmonic
 * and noise ratios, and cepstral peak prominence. Signals come from a vowel synthesizer with known
 * formants, plain sines, silence and seeded noise, so the expected values follow from how each
 * signal was built. An FftPlanner is passed through the calls, and its transform count shows how
 * much work was shared between them. Several tests therefore use a fresh planner, since the count
 * accumulates over its lifetime.
 */
#include "ondrel-voice/timbre.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ondrel-voice/tests/vowel_synth.hpp"

namespace ondrel::voice {
namespace {

constexpr double timbre_two_pi = 2 * std::numbers::pi;

std::vector<Formant> list_of(std::initializer_list<double> hertz) {
    std::vector<Formant> list;
    for (double h : hertz) list.push_back({h, 100});
    return list;
}

std::vector<float> sine(std::uint32_t rate, double seconds, double hertz, double amplitude = 0.5) {
    std::vector<float> x(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(amplitude * std::sin(timbre_two_pi * hertz * double(i) / rate));
    return x;
}

TEST(ToneGeometry, WindowsAt48And44Kilohertz) {
    // 1920 samples are 40 ms, more than the four periods of 240 samples that 200 Hz would need. At
    // 50 Hz four periods are 3840 samples and take over; at 30 Hz they would be 6400, so the 100
    // ms limit applies.
    EXPECT_EQ(tone_frame_length(48000, 200), 1920u);
    EXPECT_EQ(subharmonic_length(48000, 200), 1920u);
    EXPECT_EQ(tone_frame_length(48000, 50), 3840u) << "four periods";
    EXPECT_EQ(tone_frame_length(48000, 30), 4800u) << "at most 100 ms";
    // The period is 240 samples: the window spans six of them, and the lags searched run from 0.9
    // to 1.1 periods.
    const HnrWindow hnr = hnr_window(48000, 200);
    EXPECT_EQ(hnr.length, 1440u);
    EXPECT_EQ(hnr.lo, 216u);
    EXPECT_EQ(hnr.hi, 264u);
    EXPECT_EQ(hnr_window(48000, 2000).length, 144u);
    // Six periods of 6 samples would be only 36, so the lower limit decides.
    EXPECT_EQ(hnr_window(48000, 8000).length, 64u) << "at least 64 samples";
    const CepstrumGrid at48 = cepstrum_grid(48000);
    EXPECT_EQ(at48.frame, 4096u);
    // The quefrency bounds are periods in samples: 48000 / 1000 Hz = 48 and 48000 / 60 Hz = 800.
    // At 44100 the same limits give 44 (rounded from 44.1) and 735.
    EXPECT_EQ(at48.q_lo, 48u);
    EXPECT_EQ(at48.q_hi, 800u);
    const CepstrumGrid at44 = cepstrum_grid(44100);
    EXPECT_EQ(at44.frame, 2048u);
    EXPECT_EQ(at44.q_lo, 44u);
    EXPECT_EQ(at44.q_hi, 735u);

    // The tone and subharmonic spectra of 1920 samples are padded to 8192 points.
    FftPlanner planner;
    const auto vowel = testing::all_pole_vowel({.seconds = 0.5, .hertz = 200});
    ASSERT_TRUE(measure_tone_frame(planner, vowel, 48000, 0.25, 200, 5500));
    EXPECT_TRUE(planner.planned(8192));
    // One transform for the tone spectrum and one for the subharmonic spectrum; the frame's other
    // measures must not add to the count.
    EXPECT_EQ(planner.transforms(), 2u);
}

TEST(ToneFrames, FormantPicks) {
    struct Case {
        std::vector<Formant> list;
        std::array<double, 4> want;  // 0: absent
    };
    // An empty slot does not shift the later ones: 1400 is too high for F1 and becomes F2, and
    // with 300 and 3300 F2 stays empty while 3300 still becomes F3. Peaks that suit no slot are
    // passed over, such as 100 below F1 or 800 straight after an F1 of 700.
    const Case cases[] = {
        {list_of({100, 700, 1200, 2600, 3500}), {700, 1200, 2600, 3500}},
        {list_of({1400, 2400, 4400}), {0, 1400, 2400, 4400}},
        {list_of({700, 800, 1500}), {700, 1500, 0, 0}},
        {list_of({}), {0, 0, 0, 0}},
        {list_of({300, 3300, 4300, 4900}), {300, 0, 3300, 4300}},
    };
    for (const Case& c : cases) {
        const auto picked = pick_formants(c.list);
        for (std::size_t i = 0; i < 4; ++i) {
            // Used only in the failure message; the check for an empty list keeps list[0] from
            // being read out of range.
            const double first = c.list.empty() ? 0 : c.list[0].hertz;
            EXPECT_EQ(picked[i] ? picked[i]->hertz : 0.0, c.want[i]) << "F" << i + 1 << " of the list from " << first;
        }
    }
}

TEST(ToneFrames, AVowelAndItsMeasures) {
    FftPlanner planner;
    const auto vowel = testing::all_pole_vowel({.seconds = 1.0, .hertz = 200});
    const auto frame = measure_tone_frame(planner, vowel, 48000, 0.5, 200, 5500);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->time, 0.5);
    EXPECT_EQ(frame->hertz, 200);
    ASSERT_TRUE(frame->f1 && frame->f2 && frame->f3);
    // The expected centres are the synthesizer's default resonators at 700, 1220 and 2600 Hz, with
    // a tolerance that widens with frequency.
    EXPECT_NEAR(frame->f1->hertz, 700, 50);
    EXPECT_NEAR(frame->f2->hertz, 1220, 60);
    EXPECT_NEAR(frame->f3->hertz, 2600, 130);
    ASSERT_TRUE(frame->h1h2_corrected);
    // The source's harmonics fall as 1/k: once the formants are taken out H1* − H2* is about 6 dB.
    EXPECT_NEAR(*frame->h1h2_corrected, 20 * std::log10(2.0), 1.5);
    EXPECT_TRUE(frame->h1a3);
    EXPECT_GT(frame->hnr, 30);
    EXPECT_LT(frame->subharmonics, -28);
    EXPECT_GT(frame->centroid, 500);
    EXPECT_GT(frame->ring_centre, 2000);
    EXPECT_LE(frame->ring_centre, 4000);

    // The source is scaled by 1 + 0.6·cos of half the fundamental's phase, so energy appears at
    // 100, 300, 500 Hz and so on between the harmonics of 200 Hz. The steady vowel has to stay
    // below the same -28 that this one has to exceed.
    const auto rough = testing::all_pole_vowel({.seconds = 1.0, .hertz = 200, .rough = 0.6});
    EXPECT_GT(subharmonic_ratio(planner, rough, 48000, 0.5, 200), -28) << "alternating periods are grainy";

    // Outside the take there is no frame.
    EXPECT_FALSE(measure_tone_frame(planner, vowel, 48000, 1.0, 200, 5500));
    EXPECT_FALSE(measure_tone_frame(planner, vowel, 48000, -0.01, 200, 5500));
    // The accepted times include 0 but not the take's end, 1.0 s.
    EXPECT_TRUE(measure_tone_frame(planner, vowel, 48000, 0.0, 200, 5500));
}

TEST(ToneFrames, APureToneHasALargeH1H2AndMissingFormantsOnlyRemoveTheirMeasures) {
    FftPlanner planner;
    const auto tone = sine(48000, 0.5, 200);
    const auto frame = measure_tone_frame(planner, tone, 48000, 0.25, 200, 5500);
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->h1h2, 40) << "H2 is the loudest bin of an empty window";
    // Whether a bare sine yields formants is left open; the test fixes only that the corrected
    // value exists exactly when both F1 and F2 do.
    EXPECT_EQ(frame->h1h2_corrected.has_value(), frame->f1 && frame->f2);
    if (!frame->f3) {
        EXPECT_FALSE(frame->h1a3);
    }
    EXPECT_GT(frame->hnr, 40);
}

TEST(ToneFrames, HarmonicsToNoise) {
    const std::vector<float> silent(48000, 0.0f);
    // Silence has no energy to divide by, and the result is defined as exactly 0.
    EXPECT_EQ(harmonics_to_noise(silent, 48000, 24000, 200), 0.0);
    // A tone of exactly 240 samples a period: the autocorrelation peaks at 1 and the HNR saturates.
    std::vector<float> periodic(48000);
    for (std::size_t i = 0; i < periodic.size(); ++i)
        periodic[i] = float(0.4 * std::sin(timbre_two_pi * double(i) / 240) +
                            0.2 * std::sin(2 * timbre_two_pi * double(i) / 240));
    EXPECT_NEAR(harmonics_to_noise(periodic, 48000, 24000, 200), 60, 0.5);
    // White noise is far from periodic.
    std::vector<float> noise(48000);
    // A fixed seed makes the noise the same on every run. The unsigned product wraps modulo 2^32,
    // and the division below maps it to about -0.5 to 0.5.
    std::uint32_t seed = 12345;
    for (float& x : noise) {
        seed = seed * 1664525u + 1013904223u;
        x = float(seed) / 4294967296.0f - 0.5f;
    }
    EXPECT_LT(harmonics_to_noise(noise, 48000, 24000, 200), 0);

    // One planner lent to many calls keeps each window's lag sums: every value is the one a call of
    // its own gives, whatever came before.
    FftPlanner planner;
    // 200, 200.02 and 199.97 Hz all have periods within 0.04 samples of 240, so a cache that took
    // them for the same window would show up here. 200 also comes back after 150 to test reuse,
    // and the comparison is exact.
    for (double f0 : {200.0, 200.02, 199.97, 150.0, 200.0, 623.0})
        for (const auto* take : {&periodic, &noise})
            EXPECT_EQ(harmonics_to_noise(planner, *take, 48000, 24000, f0), harmonics_to_noise(*take, 48000, 24000, f0))
                << f0;
}

TEST(ToneFrames, SubharmonicsNeedAPairBelowTheTopBand) {
    FftPlanner planner;
    // At 8 kHz the bands end at 3900 Hz: 1.5·2600 reaches it and no pair is counted.
    const auto high = sine(8000, 0.5, 2600);
    EXPECT_EQ(subharmonic_ratio(planner, high, 8000, 0.25, 2600), 0.0);
    // The samples are the same, but with f0 taken as 2500 the first pair lies at 1.5·2500 = 3750
    // Hz, below the band end.
    EXPECT_NE(subharmonic_ratio(planner, high, 8000, 0.25, 2500), 0.0);
}

TEST(Cpps, EmptyPeakRangesAndSharedGridFrames) {
    const auto vowel = testing::all_pole_vowel({.seconds = 1.0, .hertz = 200});
    FftPlanner planner;
    // The peak is sought between 48 and 800 samples. A period at 40 Hz is 1200 samples and at 1500
    // Hz 32, so both ranges are empty and give 0, while 200 Hz has its peak at 240.
    const std::vector<std::pair<double, double>> edges{{0.5, 40}, {0.5, 1500}, {0.5, 200}};
    const auto values = cepstral_peak_prominences(planner, vowel, 48000, edges);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_GT(values[2], 10) << "a clean periodic voice has a clear cepstral peak";
    EXPECT_EQ(planner.transforms(), 2u * 7) << "one grid frame per index, each a forward and an inverse";

    FftPlanner counting;
    const std::vector<std::pair<double, double>> pairs{{0.500, 200}, {0.520, 200}};
    const auto two = cepstral_peak_prominences(counting, vowel, 48000, pairs);
    // The moments are two 10 ms grid steps apart: 0.50 uses frames 47 to 53 and 0.52 uses 49 to
    // 55, and the five they share are computed once.
    EXPECT_EQ(counting.transforms(), 2u * 9) << "grid frames 47 to 55, not fourteen";
    EXPECT_NEAR(two[0], values[2], 1e-9);

    // Grid frames are dropped once the pairs have moved past them: a pair that goes back in time
    // makes its frames again, to the same values.
    FftPlanner going_back;
    const std::vector<std::pair<double, double>> back_and_forth{{0.5, 200}, {0.9, 200}, {0.5, 200}};
    const auto again = cepstral_peak_prominences(going_back, vowel, 48000, back_and_forth);
    // Seven frames for each of the three pairs, with none reused: 0.9 needs frames 87 to 93, by
    // which time 47 to 53 are gone.
    EXPECT_EQ(going_back.transforms(), 2u * 21);
    EXPECT_EQ(again[0], values[2]);
    EXPECT_EQ(again[2], values[2]);

    // Pairs near the take's start read frames before it as silence, and so do those past its end.
    FftPlanner late;
    // The take lasts 1 s, so the frames for 1.2 s hold nothing but silence and still must not give
    // an infinity or NaN.
    const std::vector<std::pair<double, double>> end{{0.99, 200}, {1.2, 200}};
    const auto past = cepstral_peak_prominences(late, vowel, 48000, end);
    EXPECT_TRUE(std::isfinite(past[0]));
    EXPECT_TRUE(std::isfinite(past[1]));

    FftPlanner early;
    const std::vector<std::pair<double, double>> start{{0.0, 200}};
    EXPECT_TRUE(std::isfinite(cepstral_peak_prominences(early, vowel, 48000, start)[0]));
    EXPECT_TRUE(cepstral_peak_prominences(early, vowel, 48000, {}).empty());
}

}  // namespace
}  // namespace ondrel::voice
