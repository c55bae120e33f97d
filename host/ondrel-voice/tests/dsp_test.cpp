/*
 * Checks the signal steps from a raw take to harmonic levels and formants, mostly on inputs whose
 * results can be worked out by hand. The harmonic and band measures read a Spectrum, here filled
 * in directly. Linear prediction, root finding and the choice of formants among the roots are
 * tested one by one before formants() runs on a synthetic vowel. An FftPlanner keeps state between
 * calls, so some tests lend one planner to several calls and compare each result with a fresh
 * computation.
 */
#include "ondrel-voice/dsp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

#include "ondrel-voice/tests/vowel_synth.hpp"

namespace ondrel::voice {
namespace {

constexpr double dsp_two_pi = 2 * std::numbers::pi;

Spectrum flat(std::size_t bins, double level, double bin_hertz = 1.0) {
    return Spectrum{std::vector<double>(bins, level), bin_hertz};
}

TEST(Segments, ZerosOutsideTheTakeAndForNonFiniteSamples) {
    const std::vector<float> take{1, 2, std::nanf(""), 4, std::numeric_limits<float>::infinity(), 6};
    // The position given is the centre, and the cut starts length / 2 samples before it, rounded
    // down. Centre 1 with length 5 starts at -1, so the first value is a zero from before the
    // take, and the NaN at index 2 becomes 0.
    EXPECT_EQ(cut_segment(take, 1, 5), (std::vector<double>{0, 1, 2, 0, 4}));
    EXPECT_EQ(cut_segment(take, 5, 4), (std::vector<double>{4, 0, 6, 0}));
    EXPECT_EQ(cut_segment(take, 6, 4), (std::vector<double>{0, 6, 0, 0}));
    EXPECT_EQ(cut_segment(take, -10, 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(sample_index(std::nan(""), 48000), 0u);
    EXPECT_EQ(sample_index(-1, 48000), 0u);
    EXPECT_EQ(sample_index(0.5, 48000), 24000u);
}

TEST(PowerSpectrum, SizesAndTheFullScaleSine) {
    FftPlanner planner;
    struct Case {
        std::size_t length, size;
    };
    // The expected sizes are the smallest powers of two not below four times the length: 1920
    // needs 7680 and 1921 needs 7684, both giving 8192, while 2049 needs 8196 and gives 16384.
    // Length 0 still gives a transform of size 1 with a single bin.
    for (const auto [length, size] : {Case{1920, 8192}, Case{1921, 8192}, Case{2049, 16384}, Case{0, 1}}) {
        const std::vector<double> x(length, 0.0);
        const Spectrum s = power_spectrum(planner, x, 48000);
        EXPECT_EQ(s.levels.size(), size / 2 + 1) << length;
        EXPECT_DOUBLE_EQ(s.bin_hertz, 48000.0 / double(size)) << length;
        EXPECT_TRUE(planner.planned(size));
        // Zero power has no finite logarithm, so silence must read as this floor and not as minus
        // infinity, also for the empty input.
        for (double level : s.levels) EXPECT_EQ(level, -200.0) << length;
    }
    EXPECT_DOUBLE_EQ(power_spectrum(planner, std::vector<double>(1920), 48000).bin_hertz, 5.859375);

    // A full-scale sine on bin 200 of the 8192-point spectrum reads about 0 dB there; silence -200.
    std::vector<double> sine(1920);
    // This is 1171.875 Hz, the exact centre of a bin, so the peak loses no level by falling
    // between two bins.
    const double hertz = 200 * 5.859375;
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = std::sin(dsp_two_pi * hertz * double(i) / 48000);
    const Spectrum s = power_spectrum(planner, sine, 48000);
    EXPECT_NEAR(s.levels[200], 0.0, 0.05);
    EXPECT_LT(s.levels[1000], -60);
    EXPECT_DOUBLE_EQ(power_spectrum(planner, std::vector<double>(1920), 48000).levels[10], -200.0);
}

TEST(HarmonicPeaks, WindowsTiesAndTheLastBin) {
    // f0 = 8 Hz at 1 Hz a bin: harmonic 1 looks at bins 6 to 10.
    Spectrum eleven = flat(11, -50);
    eleven.levels[8] = 0;
    EXPECT_FALSE(harmonic_peak(eleven, 8, 1)) << "a window reaching the last bin gives no peak";
    Spectrum twelve = flat(12, -50);
    twelve.levels[8] = 0;
    // With one bin more the last is bin 11, so the window up to bin 10 ends before it.
    auto peak = harmonic_peak(twelve, 8, 1);
    ASSERT_TRUE(peak);
    EXPECT_EQ(peak->hertz, 8.0);
    EXPECT_EQ(peak->level, 0.0);
    twelve.levels[9] = 0;
    EXPECT_EQ(harmonic_peak(twelve, 8, 1)->hertz, 9.0) << "ties go to the higher bin";
    EXPECT_FALSE(harmonic_peak(flat(12, 0), 1, 1)) << "lo = hi: an empty window";

    // Harmonics of 10 Hz, peaks of equal level at 10 and 20 Hz: the higher harmonic wins.
    Spectrum wide = flat(100, -80);
    wide.levels[10] = -3;
    wide.levels[20] = -3;
    wide.levels[30] = -9;
    peak = strongest_harmonic(wide, 10, 1, 40);
    ASSERT_TRUE(peak);
    EXPECT_EQ(peak->hertz, 20.0);
    wide.levels[10] = 0;
    EXPECT_EQ(strongest_harmonic(wide, 10, 1, 2000)->hertz, 10.0) << "from 1 Hz it starts at the fundamental";
    EXPECT_EQ(strongest_harmonic(wide, 10, 25, 40)->hertz, 30.0);
    EXPECT_FALSE(strongest_harmonic(wide, 10, 1, 9)) << "a range below the first harmonic";
}

TEST(Bands, EnergiesAndCentroids) {
    const Spectrum silent = flat(100, -200);
    EXPECT_DOUBLE_EQ(band_energy(silent, 5, 4), -200.0) << "an empty band";
    // Both ends count, so bins 10 to 19 are ten bins. Their powers are added, not their decibels,
    // which lifts -200 dB by 10 to -190.
    EXPECT_NEAR(band_energy(silent, 10, 19), -200 + 10 * std::log10(10.0), 1e-9);
    Spectrum two = flat(100, -200);
    two.levels[10] = 0;
    two.levels[30] = 0;
    EXPECT_NEAR(band_energy(two, 0, 99), 10 * std::log10(2.0), 1e-9);
    EXPECT_NEAR(band_centroid(two, 0, 99), 20.0, 1e-9);
    EXPECT_NEAR(band_centroid(two, 0, 1000), 20.0, 1e-9) << "the upper end is kept within the bins";
    EXPECT_EQ(band_centroid(two, 50, 40), 0.0) << "an upper end below the lower one";
    // Minus infinity dB is zero power in every bin, so a weighted mean would be 0 / 0; the result
    // has to be 0 and not NaN.
    EXPECT_EQ(band_centroid(flat(10, -std::numeric_limits<double>::infinity()), 0, 9), 0.0);
}

TEST(Filters, LowpassTapsAndDecimation) {
    EXPECT_EQ(lowpass_taps(0.1, 1), std::vector<double>{1.0});
    for (std::size_t count : {3u, 33u, 41u}) {
        const auto taps = lowpass_taps(5500.0 / 48000, count);
        EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-12) << count;
        EXPECT_NEAR(taps.front(), taps.back(), 1e-15) << "symmetric";
    }
    const std::vector<double> x{1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> h{0.5, 0.5};
    // Each output averages two neighbours and the next starts two samples on: (1 + 2) / 2, (3 + 4)
    // / 2, (5 + 6) / 2.
    EXPECT_EQ(decimate(x, h, 2, 3), (std::vector<double>{1.5, 3.5, 5.5}));
}

TEST(LinearPrediction, DegenerateSignalsAndAKnownPole) {
    EXPECT_FALSE(linear_prediction(std::vector<double>(100, 0.0), 10));
    EXPECT_FALSE(linear_prediction(std::vector<double>(10, 1.0), 10)) << "order not below the length";
    // Order 0 is a valid request: the result is present but holds no coefficients, unlike the
    // empty optional for silence or for too high an order.
    EXPECT_EQ(linear_prediction(std::vector<double>(10, 1.0), 0)->size(), 0u);
    std::vector<double> decay(4000);
    for (std::size_t i = 0; i < decay.size(); ++i) decay[i] = std::pow(0.9, double(i));
    const auto a = linear_prediction(decay, 1);
    ASSERT_TRUE(a);
    // Each sample is 0.9 times the one before, so x[i] - 0.9 x[i - 1] = 0, and the coefficient
    // carries the sign it has in that form.
    EXPECT_NEAR((*a)[0], -0.9, 1e-6);
}

TEST(Roots, DurandKernerAndWhichRootsAreFormants) {
    // The leading 1 is left out and the rest runs from the higher power down, so {0, 1} stands for
    // z² + 0z + 1.
    const std::vector<double> x2_plus_1{0, 1};
    auto roots = polynomial_roots(x2_plus_1);
    ASSERT_EQ(roots.size(), 2u);
    std::sort(roots.begin(), roots.end(), [](auto a, auto b) { return a.imag() < b.imag(); });
    EXPECT_NEAR(std::abs(roots[0] - std::complex<double>(0, -1)), 0, 1e-9);
    EXPECT_NEAR(std::abs(roots[1] - std::complex<double>(0, 1)), 0, 1e-9);
    EXPECT_TRUE(polynomial_roots(std::vector<double>{}).empty());
    // (z - 2)(z - 3) = z² - 5z + 6.
    roots = polynomial_roots(std::vector<double>{-5, 6});
    std::sort(roots.begin(), roots.end(), [](auto a, auto b) { return a.real() < b.real(); });
    EXPECT_NEAR(roots[0].real(), 2, 1e-9);
    EXPECT_NEAR(roots[1].real(), 3, 1e-9);

    // Only the root above the real axis counts: at fs' = 12 kHz, ±i lie at 3000 Hz.
    const auto kept = formants_of_roots(polynomial_roots(x2_plus_1), 12000, 5500);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NEAR(kept[0].hertz, 3000, 1e-6);
    EXPECT_NEAR(kept[0].bandwidth, 0, 1e-6);

    // This turns a formant back into a root: the angle gives the frequency and the radius the
    // bandwidth. At 12 kHz a quarter turn is 3000 Hz, and a radius of 1 is a bandwidth of 0.
    auto root = [](double hertz, double bandwidth) {
        return std::polar(std::exp(-std::numbers::pi * bandwidth / 12000), dsp_two_pi * hertz / 12000);
    };
    const std::vector<std::complex<double>> edges{root(80, 100),   root(5460, 100), root(1000, 600),
                                                  root(2500, 599), root(800, 100),  root(5440, 100)};
    const auto picked = formants_of_roots(edges, 12000, 5500);
    ASSERT_EQ(picked.size(), 3u) << "80 Hz, ceiling - 40 Hz and 600 Hz wide are no formants";
    EXPECT_NEAR(picked[0].hertz, 800, 1e-6);
    EXPECT_NEAR(picked[1].hertz, 2500, 1e-6);
    EXPECT_NEAR(picked[1].bandwidth, 599, 1e-6);
    EXPECT_NEAR(picked[2].hertz, 5440, 1e-6);
}

TEST(Formants, OfAnAllPoleVowel) {
    for (std::uint32_t rate : {48000u, 44100u}) {
        const auto vowel = testing::all_pole_vowel({.rate = rate, .seconds = 0.5, .hertz = 120});
        // rate / 4 is the sample at 0.25 s, the middle of the half-second take, whichever of the
        // two rates is used.
        const auto found = formants(vowel, rate, std::int64_t(rate / 4), 5500);
        ASSERT_GE(found.size(), 3u) << rate;
        const double want[] = {700, 1220, 2600};
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(found[i].hertz, want[i], 0.05 * want[i]) << rate << " F" << i + 1;
        for (std::size_t i = 1; i < found.size(); ++i) EXPECT_LE(found[i - 1].hertz, found[i].hertz);
    }
    EXPECT_TRUE(formants(std::vector<float>(48000, 0.0f), 48000, 24000, 5500).empty()) << "silence";
}

TEST(Cepstrum, PeakAtThePeriodOfAPulseTrain) {
    FftPlanner planner;
    std::vector<double> pulses(4096, 0.0);
    for (std::size_t i = 0; i < pulses.size(); i += 200) pulses[i] = 1.0;
    const auto c = real_cepstrum(planner, pulses);
    ASSERT_EQ(c.size(), 4096u);
    std::size_t peak = 100;
    // The search leaves out the low end, where the cepstrum holds the broad shape of the spectrum,
    // and stops before 400, twice the period.
    for (std::size_t q = 100; q < 300; ++q)
        if (c[q] > c[peak]) peak = q;
    EXPECT_EQ(peak, 200u);
    EXPECT_EQ(planner.transforms(), 2u) << "one forward and one inverse transform";
    EXPECT_TRUE(planner.planned(4096));
}

// One planner lent to spectra of one transform size but of different lengths, with a cepstrum of
// that size between them, gives each the values a planner of its own gives: the zero padding a
// longer segment or the cepstrum wrote over is zero again.
TEST(PowerSpectrum, APlannerLentToManySpectraPadsEachAfresh) {
    std::vector<float> take(48000);
    std::uint32_t seed = 7;
    for (float& x : take) {
        seed = seed * 1664525u + 1013904223u;
        x = float(seed) / 4294967296.0f - 0.5f;
    }
    FftPlanner shared;
    // The order matters: 2000 samples before 1100 leave old values where the shorter segment needs
    // padding. 2048 only marks the turn of the cepstrum, whose 8192 samples span the whole
    // transform size before 1030 is tried.
    for (const std::size_t length : {2000u, 1100u, 2048u, 1030u}) {
        if (length == 2048u) {
            (void)real_cepstrum(shared, cut_segment(take, 12000, 8192));
            continue;
        }
        FftPlanner own;
        const Spectrum fresh = power_spectrum(own, cut_segment(take, 24000, length), 48000);
        EXPECT_EQ(power_spectrum(shared, cut_segment(take, 24000, length), 48000).levels, fresh.levels) << length;
        const PowerBins read = power_bins_of_take(shared, take, 24000, length, 48000);
        for (std::size_t k = 0; k < fresh.levels.size(); k += 97) EXPECT_EQ(read.level(k), fresh.levels[k]) << length << " bin " << k;
    }
}

TEST(Windows, KeptPerSizeAsHannWindowMakesThem) {
    FftPlanner planner;
    for (std::size_t n : {1920u, 7u, 1920u, 1u, 1441u}) {
        const std::vector<double> fresh = hann_window(n);
        const FftPlanner::Window& kept = planner.hann(n);
        EXPECT_EQ(kept.values, fresh) << n;
        // The comparison is exact, so the kept sum has to add the values from the front, as a
        // floating-point sum depends on its order.
        EXPECT_EQ(kept.sum, std::accumulate(fresh.begin(), fresh.end(), 0.0)) << n;
    }
    // Lag sums asked for in overlapping ranges are each the plain sum in rising i.
    const std::vector<double> w = hann_window(1441);
    // The third request covers lags 200 to 229 and shares 215 to 229 with the first. The last one
    // ends at lag 1440, where a single product is left, of the first and last window values.
    for (const auto& [first, count] : std::vector<std::pair<std::size_t, std::size_t>>{{215, 53}, {0, 1}, {200, 30}, {1439, 2}}) {
        const auto sums = planner.hann_lag_sums(1441, first, count);
        ASSERT_EQ(sums.size(), count);
        for (std::size_t j = 0; j < count; ++j) {
            double expected = 0;
            for (std::size_t i = 0; i + first + j < w.size(); ++i) expected += w[i] * w[i + first + j];
            EXPECT_EQ(sums[j], expected) << "lag " << first + j;
        }
    }
    // Neither windows nor lag sums may go through an FFT, whose rounding would differ from that of
    // the plain sums.
    EXPECT_EQ(planner.transforms(), 0u);
}

}  // namespace
}  // namespace ondrel::voice
