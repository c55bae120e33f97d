#include "ondrel-studio/live_voice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ondrel-voice/tests/voice_synth.hpp"

namespace ondrel::engine {
namespace {

constexpr double two_pi = 2 * 3.141592653589793;

// A voice-like tone: a few harmonics falling as 1/k.
std::vector<float> voice_tone(double hertz, double rate, double seconds, double amplitude = 0.25) {
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double sum = 0;
        for (int k = 1; k <= 8; ++k) sum += std::sin(two_pi * k * hertz * double(i) / rate) / k;
        out[i] = float(amplitude * sum / 2);
    }
    return out;
}

// An estimate and the input sample it describes, counted from the first sample pushed.
struct Placed {
    protocol::Voice voice;
    double sample = 0;
};

// Pushes in ticks of 33 ms; the estimates that came, each placed where its age puts it.
std::vector<Placed> run_placed(LiveVoice& voice, const std::vector<float>& samples, double rate) {
    std::vector<Placed> out;
    const std::size_t tick = std::size_t(rate * 0.033);
    for (std::size_t at = 0; at + tick <= samples.size(); at += tick) {
        if (auto v = voice.push(std::span(samples).subspan(at, tick)))
            out.push_back({v->voice, double(at + tick) - double(v->age)});
    }
    return out;
}

std::vector<protocol::Voice> run_voice(LiveVoice& voice, const std::vector<float>& samples, double rate) {
    std::vector<protocol::Voice> out;
    for (const Placed& p : run_placed(voice, samples, rate)) out.push_back(p.voice);
    return out;
}

#if ONDREL_WITH_VOICE
TEST(LiveVoice, GivesTheVoiceOfTheInputForThePreparedRate) {
    for (double rate : {44100.0, 48000.0}) {
        LiveVoice voice;
        voice.prepare(rate);
        // A sung tone, looped three times as a clip source plays it.
        const auto rate_hz = std::uint32_t(rate);
        const auto sung = voice::testing::sing({.rate = rate_hz, .seconds = 2.0, .start_hertz = 220, .end_hertz = 220});
        const std::vector<float> loop(sung.begin() + std::ptrdiff_t(rate_hz), sung.end());
        std::vector<float> input;
        for (int i = 0; i < 3; ++i) input.insert(input.end(), loop.begin(), loop.end());
        const auto estimates = run_voice(voice, input, rate);
        ASSERT_GT(estimates.size(), 80u) << rate;
        for (std::size_t i = 3; i < estimates.size(); ++i) {
            ASSERT_TRUE(estimates[i].hertz) << rate << " " << i;
            EXPECT_NEAR(1200 * std::log2(*estimates[i].hertz / 220), 0, 5) << rate << " " << i;
            EXPECT_GT(estimates[i].voicing, 0.5f);
            EXPECT_GT(estimates[i].level, 0.05f);
        }
        // Silence: no pitch, but estimates still come.
        const auto quiet = run_voice(voice, std::vector<float>(std::size_t(rate), 0.0f), rate);
        ASSERT_FALSE(quiet.empty());
        EXPECT_FALSE(quiet.back().hertz);
        EXPECT_EQ(quiet.back().level, 0.0f);
    }
}

// Where a sung note begins and ends, the estimates' places say so: a reading is told at the sound
// it describes, not at the later moment its frame completed.
TEST(LiveVoice, EachEstimateIsPlacedAtTheSoundItDescribes) {
    const double rate = 48000;
    LiveVoice voice;
    voice.prepare(rate);
    std::vector<float> input(24000, 0.0f);
    const auto tone = voice_tone(220, rate, 1.0);
    input.insert(input.end(), tone.begin(), tone.end());
    input.resize(input.size() + 24000, 0.0f);
    const auto placed = run_placed(voice, input, rate);
    ASSERT_GT(placed.size(), 40u);
    std::optional<double> first_voiced, last_voiced;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(placed[i].sample, placed[i - 1].sample);
        }
        if (!placed[i].voice.hertz) continue;
        if (!first_voiced) first_voiced = placed[i].sample;
        last_voiced = placed[i].sample;
    }
    ASSERT_TRUE(first_voiced && last_voiced);
    // Within about two of the analyser's 5 ms hops of the note's edges (24 000 and 72 000), where
    // the moment each estimate came lies 4 032 samples or more after what it describes.
    EXPECT_NEAR(*first_voiced, 24000, 500);
    EXPECT_NEAR(*last_voiced, 72000, 500);
}

TEST(LiveVoice, RestartForgetsWhatWasPushed) {
    const double rate = 48000;
    LiveVoice voice;
    voice.prepare(rate);
    const auto samples = voice_tone(330, rate, 0.5);
    ASSERT_FALSE(run_voice(voice, samples, rate).empty());
    voice.restart();
    // A fresh analyser needs 4032 samples at 48 kHz before its first estimate.
    EXPECT_FALSE(voice.push(std::span(samples).first(4031)));
    EXPECT_TRUE(voice.push(std::span(samples).subspan(4031, 1)));
    // prepare for another rate makes a fresh one too.
    voice.prepare(44100);
    EXPECT_FALSE(voice.push(std::span(samples).first(2415)));
    EXPECT_TRUE(voice.push(std::span(samples).subspan(2415, 1)));
}
#endif

TEST(LiveVoice, GivesNothingWithoutAUsableRate) {
    const auto samples = voice_tone(220, 48000, 0.3);
    LiveVoice unprepared;
    EXPECT_TRUE(run_voice(unprepared, samples, 48000).empty());
    for (double rate : {0.0, -48000.0, 0.5, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        LiveVoice voice;
        voice.prepare(rate);
        EXPECT_TRUE(run_voice(voice, samples, 48000).empty()) << rate;
    }
}

}  // namespace
}  // namespace ondrel::engine
