#include "ondrel-voice/pitch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "ondrel-voice/tests/voice_synth.hpp"

namespace ondrel::voice {
namespace {

using testing::SungTone;

TEST(PitchConfig, SizesFollowTheRate) {
    struct Case {
        std::uint32_t rate;
        std::size_t frame, hop, min_lag, max_lag;
    };
    const Case cases[] = {{8000, 512, 40, 5, 256},        {16000, 1024, 80, 10, 512},
                          {22050, 1024, 110, 14, 512},    {44100, 2048, 220, 29, 1024},
                          {48000, 4096, 240, 32, 2048},   {96000, 8192, 480, 64, 4096}};
    for (const Case& c : cases) {
        const PitchConfig config(c.rate);
        EXPECT_EQ(config.frame, c.frame) << c.rate;
        EXPECT_EQ(config.hop, c.hop) << c.rate;
        EXPECT_EQ(config.min_lag, c.min_lag) << c.rate;
        EXPECT_EQ(config.max_lag, c.max_lag) << c.rate;
        EXPECT_EQ(config.rate, c.rate);
        EXPECT_EQ(config.unvoiced_scale, 0.02);
        EXPECT_EQ(config.silence_db, 40.0);
    }
}

TEST(PitchConfig, PriorIsABetaDistributionThatSumsToOne) {
    const PitchConfig config(48000);
    EXPECT_NEAR(std::accumulate(config.prior.begin(), config.prior.end(), 0.0), 1.0, 1e-12);
    EXPECT_EQ(config.prior[99], 0.0);
    // Mean of the beta(2, 18) distribution, near 0.1; its mode at 1/18, between 0.05 and 0.06.
    double mean = 0;
    for (std::size_t i = 0; i < 100; ++i) mean += config.prior[i] * double(i + 1) / 100;
    EXPECT_NEAR(mean, 0.1, 0.002);
    EXPECT_EQ(std::max_element(config.prior.begin(), config.prior.end()) - config.prior.begin(), 5);
}

TEST(PitchBins, BinsOfTenCentsAbove60Hz) {
    EXPECT_EQ(pitch_bin(60.0), 0u);
    EXPECT_EQ(pitch_bin(1500.0), 557u);
    EXPECT_EQ(pitch_bin(120.0), 120u);
    EXPECT_EQ(pitch_bin(bin_hertz(300) * std::exp2(4.9 / 1200)), 300u);
    EXPECT_EQ(pitch_bin(bin_hertz(300) * std::exp2(5.1 / 1200)), 301u);
    EXPECT_DOUBLE_EQ(bin_hertz(120), 120.0);
}

TEST(TrackPitch, OnePointPerHop) {
    const PitchConfig config(48000);
    EXPECT_TRUE(track_pitch(config, {}).empty());
    const std::vector<float> one{0.5f};
    EXPECT_EQ(track_pitch(config, one).size(), 1u);
    const auto track = track_pitch(config, std::vector<float>(48000, 0.0f));
    ASSERT_EQ(track.size(), 200u);
    EXPECT_DOUBLE_EQ(track.back().time, 0.995);
    for (std::size_t k = 0; k < track.size(); ++k) {
        EXPECT_EQ(track[k].time, double(k * 240) / 48000.0);
        // Digital silence: nothing voiced anywhere.
        EXPECT_FALSE(track[k].hertz) << k;
        EXPECT_EQ(track[k].voicing, 0.0f) << k;
    }
}

TEST(TrackPitch, NonFiniteSamplesAreTakenAsZeros) {
    const PitchConfig config(44100);
    auto tone = testing::sing({.rate = 44100, .seconds = 0.4, .start_hertz = 200, .end_hertz = 200});
    auto broken = tone;
    for (std::size_t i = 3000; i < 3400; ++i) {
        const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
        broken[i] = bad[i % 3];
        tone[i] = 0.0f;
    }
    const auto expected = track_pitch(config, tone);
    const auto got = track_pitch(config, broken);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].hertz, expected[k].hertz) << k;
        EXPECT_EQ(got[k].voicing, expected[k].voicing) << k;
    }
    // A take of nothing but non-finite samples is silence.
    const std::vector<float> nans(4410, std::numeric_limits<float>::quiet_NaN());
    for (const PitchPoint& p : track_pitch(config, nans)) {
        EXPECT_FALSE(p.hertz);
        EXPECT_EQ(p.voicing, 0.0f);
    }
}

TEST(SilenceGate, FortyDecibelsBelowThePeakIsSilence) {
    FrameAnalysis voiced_frame;
    voiced_frame.candidates = {{200, 180.0, 0.5}};
    voiced_frame.raised_bins = {200};
    voiced_frame.alternative = std::vector<PitchCandidate>{{80, 90.0, 0.5}};
    voiced_frame.voiced = 0.9;
    std::vector<FrameAnalysis> frames(3, voiced_frame);
    frames[0].power = 0.25;
    frames[1].power = 2.5e-5;  // exactly 10^-4 of the loudest
    frames[2].power = std::nextafter(2.5e-5, 0.0);
    gate_silence(frames, 0.25, 40.0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(frames[k].voiced, 0.9) << k;
        EXPECT_EQ(frames[k].candidates.size(), 1u) << k;
        EXPECT_TRUE(frames[k].alternative) << k;
    }
    EXPECT_EQ(frames[2].voiced, 0.0);
    EXPECT_TRUE(frames[2].candidates.empty());
    EXPECT_TRUE(frames[2].raised_bins.empty());
    EXPECT_FALSE(frames[2].alternative);
    EXPECT_EQ(frames[2].power, std::nextafter(2.5e-5, 0.0));
}

TEST(TrackPitch, AQuietStretchOfATakeIsGatedAgainstItsLoudestFrame) {
    const PitchConfig config(44100);
    auto loud = testing::sing({.rate = 44100, .seconds = 0.5, .start_hertz = 220, .end_hertz = 220, .amplitude = 0.5});
    auto quiet = testing::sing({.rate = 44100, .seconds = 0.5, .start_hertz = 220, .end_hertz = 220,
                                .amplitude = 0.5 * std::pow(10.0, -50.0 / 20)});
    loud.insert(loud.end(), quiet.begin(), quiet.end());
    const auto track = track_pitch(config, loud);
    // Well inside the quiet half every frame is gated: voicing 0.
    for (std::size_t k = 130; k < 200; ++k) EXPECT_EQ(track[k].voicing, 0.0f) << k;
    // Alone, the quiet tone is voiced.
    const auto alone = track_pitch(config, quiet);
    EXPECT_GT(alone[50].voicing, 0.5f);
    EXPECT_TRUE(alone[50].hertz);
}

struct AccuracyCase {
    std::string name;
    SungTone tone;
};

std::vector<AccuracyCase> accuracy_cases(std::uint32_t rate) {
    auto steady = [&](double hertz) {
        return SungTone{.rate = rate, .seconds = 0.6, .start_hertz = hertz, .end_hertz = hertz};
    };
    std::vector<AccuracyCase> cases;
    for (double hertz : {80.0, 110.0, 165.0, 220.0, 330.0, 440.0, 660.0, 880.0, 1000.0})
        cases.push_back({"steady " + std::to_string(int(hertz)), steady(hertz)});
    SungTone vibrato = steady(330);
    vibrato.seconds = 1.0;
    vibrato.vibrato_rate = 5.5;
    vibrato.vibrato_cents = 60;
    cases.push_back({"vibrato", vibrato});
    // Glides of an octave a second.
    cases.push_back({"glide up", {.rate = rate, .seconds = 2.0, .start_hertz = 150, .end_hertz = 600}});
    cases.push_back({"glide down", {.rate = rate, .seconds = 2.0, .start_hertz = 640, .end_hertz = 160}});
    SungTone odd = steady(196);
    odd.odd_gain = 0.6;  // odd harmonics 4.4 dB under their usual level
    cases.push_back({"weak odd harmonics", odd});
    SungTone weak = steady(247);
    weak.fundamental_gain = 0.1;  // the fundamental 20 dB down
    cases.push_back({"weak fundamental", weak});
    SungTone low_weak = steady(110);
    low_weak.fundamental_gain = 0.1;
    low_weak.formants = {500, 1500, 2500};
    cases.push_back({"weak fundamental, low", low_weak});
    return cases;
}

TEST(TrackPitch, SungTonesAreTrackedWithinFiveCents) {
    for (std::uint32_t rate : {44100u, 48000u}) {
        const PitchConfig config(rate);
        for (const AccuracyCase& c : accuracy_cases(rate)) {
            const auto samples = testing::sing(c.tone);
            const auto track = track_pitch(config, samples);
            std::vector<double> errors;
            std::size_t interior = 0;
            for (const PitchPoint& p : track) {
                // The first and last 60 ms see the take's edges.
                if (p.time < 0.06 || p.time > c.tone.seconds - 0.06) continue;
                ++interior;
                if (!p.hertz) continue;
                const double error = testing::cents_between(*p.hertz, testing::sung_hertz(c.tone, p.time));
                EXPECT_LT(std::abs(error), 300.0) << c.name << " at " << rate << " Hz, " << p.time << " s";
                errors.push_back(std::abs(error));
            }
            ASSERT_GT(errors.size(), interior * 95 / 100) << c.name << " at " << rate;
            std::nth_element(errors.begin(), errors.begin() + std::ptrdiff_t(errors.size() / 2), errors.end());
            EXPECT_LT(errors[errors.size() / 2], 5.0) << c.name << " at " << rate;
        }
    }
}

TEST(PitchFrame, CandidatesStayInRangeAndNeverOutweighTheVoicedValue) {
    for (std::uint32_t rate : {44100u, 48000u}) {
        const PitchConfig config(rate);
        PitchScratch scratch(config.frame);
        std::vector<std::vector<float>> signals;
        for (const AccuracyCase& c : accuracy_cases(rate)) signals.push_back(testing::sing(c.tone));
        // Noise and a tone below the range too.
        std::vector<float> noise(rate / 2);
        std::uint32_t state = 12345;
        for (float& x : noise) {
            state = state * 1664525u + 1013904223u;
            x = float(state >> 8) / float(1 << 24) - 0.5f;
        }
        signals.push_back(noise);
        signals.push_back(testing::sing({.rate = rate, .seconds = 0.5, .start_hertz = 40, .end_hertz = 40}));
        signals.push_back(testing::sing({.rate = rate, .seconds = 0.5, .start_hertz = 1400, .end_hertz = 1800}));
        for (const auto& signal : signals) {
            for (std::size_t start = 0; start + config.frame <= signal.size(); start += 7 * config.hop) {
                const auto frame = pitch_frame(config, std::span(signal).subspan(start, config.frame), scratch);
                EXPECT_GE(frame.voiced, 0.0);
                EXPECT_LE(frame.voiced, 1.0 + 1e-12);
                auto check = [&](const std::vector<PitchCandidate>& list) {
                    double sum = 0;
                    for (const PitchCandidate& c : list) {
                        EXPECT_GE(c.hertz, 60.0);
                        EXPECT_LE(c.hertz, 1500.0);
                        EXPECT_LE(c.bin, 557u);
                        EXPECT_EQ(c.bin, pitch_bin(c.hertz));
                        EXPECT_GT(c.weight, 0.0);
                        sum += c.weight;
                    }
                    EXPECT_LE(sum, frame.voiced + 1e-12);
                };
                check(frame.candidates);
                if (frame.alternative) check(*frame.alternative);
                for (std::uint64_t bin : frame.raised_bins) EXPECT_LE(bin, 557u);
            }
        }
    }
}

TEST(PitchFrame, ASilentFrameHasNothing) {
    const PitchConfig config(48000);
    PitchScratch scratch(config.frame);
    std::vector<float> frame(config.frame, 1e-6f);
    const auto analysis = pitch_frame(config, frame, scratch);
    EXPECT_TRUE(analysis.candidates.empty());
    EXPECT_EQ(analysis.voiced, 0.0);
    EXPECT_NEAR(analysis.power, 1e-12, 1e-15);
}

TEST(DipOperations, NearestDipAndRefinement) {
    const PitchConfig config(8000);  // min_lag 5, max_lag 256
    std::vector<double> d(257, 1.0);
    // A parabola around 100.25: d(τ) = (τ − 100.25)² / 100.
    for (std::size_t t = 90; t <= 110; ++t) d[t] = (double(t) - 100.25) * (double(t) - 100.25) / 100;
    EXPECT_EQ(nearest_dip(5, 256, d, 101), 100u);
    EXPECT_EQ(nearest_dip(5, 256, d, 96), 97u);  // the search stays within 2 % of the target
    EXPECT_FALSE(nearest_dip(5, 256, d, 300));   // wholly past max_lag − 1
    EXPECT_FALSE(nearest_dip(5, 256, d, 2));     // wholly below min_lag
    EXPECT_FALSE(nearest_dip(5, 256, d, std::numeric_limits<double>::quiet_NaN()));
    const auto [lag, depth] = refine_dip(config, d, 98);  // two descent steps reach 100
    EXPECT_NEAR(lag, 100.25, 1e-9);
    EXPECT_NEAR(depth, 0.0, 1e-9);
    // Equal values: the smallest lag.
    std::vector<double> flat(257, 0.5);
    EXPECT_EQ(nearest_dip(5, 256, flat, 50), 49u);
    const auto pitch = lag_to_pitch(config, d, 100);
    ASSERT_TRUE(pitch);
    EXPECT_NEAR(pitch->second, 8000 / 100.25, 1e-6);
    EXPECT_EQ(pitch->first, pitch_bin(8000 / 100.25));
}

TEST(HarmonicVerdict, JudgesTheOddHarmonicsOfATrialFundamental) {
    const PitchConfig config(48000);
    PitchScratch scratch(config.frame);
    auto frame_of = [&](const SungTone& tone) {
        auto samples = testing::sing(tone);
        return std::vector<float>(samples.begin() + 4800, samples.begin() + 4800 + std::ptrdiff_t(config.frame));
    };
    const auto full = frame_of({.rate = 48000, .seconds = 0.5, .start_hertz = 200, .end_hertz = 200});
    // At the true period the odd harmonics are there; an octave below, its odd harmonics are missing.
    EXPECT_EQ(harmonic_verdict(full, 48000, 240.0, scratch), OddHarmonics::present);
    EXPECT_EQ(harmonic_verdict(full, 48000, 480.0, scratch), OddHarmonics::weak);
    // Above 1333 Hz there are at most three odd harmonics below 4 kHz.
    const auto high = frame_of({.rate = 48000, .seconds = 0.5, .start_hertz = 1400, .end_hertz = 1400});
    EXPECT_EQ(harmonic_verdict(high, 48000, 48000.0 / 1400, scratch), OddHarmonics::sparse);
    EXPECT_EQ(harmonic_verdict(high, 48000, 48000.0 / 3000, scratch), OddHarmonics::undecided);  // H < 2
    EXPECT_EQ(harmonic_verdict(std::span(full).first(100), 48000, 240.0, scratch), OddHarmonics::undecided);
}

TEST(HarmonicVerdict, TheFrameAnalysisReadsTheSameWindowedSpectrum) {
    // The frame analysis works its harmonic check's bins out of the frame's own spectrum instead of
    // transforming the windowed frame: the bins it read match the windowed frame's transform.
    for (std::uint32_t rate : {8000u, 44100u, 48000u}) {
        const PitchConfig config(rate);
        PitchScratch scratch(config.frame);
        for (double hertz : {110.0, 200.0, 640.0}) {
            const auto samples = testing::sing({.rate = rate, .seconds = 0.5, .start_hertz = hertz, .end_hertz = hertz});
            const std::span frame = std::span(samples).subspan(rate / 10, config.frame);
            pitch_frame(config, frame, scratch);
            const std::size_t read = scratch.harmonic_bins;
            ASSERT_GT(read, 0u) << rate << " " << hertz << ": the octave checks ran";
            const std::vector<std::complex<float>> derived(scratch.harmonic_spectrum, scratch.harmonic_spectrum + read);
            harmonic_verdict(frame, rate, double(rate) / hertz, scratch);
            float loudest = 0;
            for (std::size_t b = 0; b < read; ++b) loudest = std::max(loudest, std::abs(scratch.harmonic_spectrum[b]));
            for (std::size_t b = 0; b < read; ++b)
                EXPECT_NEAR(std::abs(derived[b] - scratch.harmonic_spectrum[b]), 0.0f, 1e-5f * loudest)
                    << rate << " " << hertz << " bin " << b;
        }
    }
}

}  // namespace
}  // namespace ondrel::voice
