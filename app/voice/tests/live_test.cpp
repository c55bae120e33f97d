#include "app/voice/live.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>

#if ONDREL_APP_CROSS_TEST && ONDREL_WITH_VOICE
#include "ondrel-voice/live.hpp"
#include "ondrel-voice/pitch.hpp"
#include "ondrel-voice/tests/voice_synth.hpp"
#endif

namespace ondrel::app::testing {
namespace {

// Feeds samples every step seconds over [from, to).
void sing(LiveVoice& voice, double from, double to, const std::function<std::optional<double>(double)>& pitch,
          double step = 0.05) {
    for (int i = 0; from + i * step < to - 1e-9; ++i) {
        const double t = from + i * step;
        voice.hear({pitch(t), t});
    }
}

std::function<std::optional<double>(double)> pitchAt(std::optional<double> midi) {
    return [midi](double) { return midi; };
}

TEST(LiveVoice, shortGapsKeepThePhraseAndLongOnesEndIt) {
    LiveVoice voice;
    EXPECT_EQ(voice.phrase(), 0);
    voice.hear({std::nullopt, 0.5});  // nothing voiced yet
    sing(voice, 1.0, 2.0, pitchAt(60));     // last voiced sample at 1.95
    EXPECT_NEAR(voice.phrase(), 0.95, 1e-9);
    sing(voice, 2.0, 2.2, pitchAt(std::nullopt));  // unvoiced up to 2.15: a gap shorter than 0.3 s
    voice.hear({60.0, 2.2});
    EXPECT_NEAR(voice.phrase(), 1.2, 1e-9);
    EXPECT_NEAR(voice.longest(), 1.2, 1e-9);

    voice.hear({std::nullopt, 2.45});  // 0.25 s after the last voiced: still the phrase
    voice.hear({60.0, 2.5});
    EXPECT_NEAR(voice.phrase(), 1.5, 1e-9);
    voice.hear({std::nullopt, 2.75});
    voice.hear({std::nullopt, 2.5 + 0.3});  // 0.3 s: the phrase ends
    EXPECT_EQ(voice.phrase(), 0);
    EXPECT_NEAR(voice.longest(), 1.5, 1e-9);
    voice.hear({62.0, 3.0});
    voice.hear({62.0, 3.5});
    EXPECT_NEAR(voice.phrase(), 0.5, 1e-9);
    EXPECT_NEAR(voice.longest(), 1.5, 1e-9);
}

TEST(LiveVoice, rangeGrowsFromNotesHeldForAtLeastThreeTenthsOfASecond) {
    LiveVoice voice;
    sing(voice, 0, 0.3, pitchAt(55.2));  // 0 … 0.25: shorter than 0.3 s
    EXPECT_EQ(voice.lowest(), std::nullopt);
    EXPECT_EQ(voice.highest(), std::nullopt);
    voice.hear({55.3, 0.3});  // now 0.3 s long: median 55.2 rounds to 55
    EXPECT_EQ(voice.lowest(), 55);
    EXPECT_EQ(voice.highest(), 55);

    // A glide that leaves where the note began by more than half a semitone starts a new note:
    // 55.6 stays in the note begun at 55.2, 55.9 starts another, at first too short to count.
    voice.hear({55.6, 0.35});
    voice.hear({55.9, 0.4});
    sing(voice, 0.45, 0.65, pitchAt(56.0));
    EXPECT_EQ(voice.highest(), 55);
    sing(voice, 0.65, 0.8, pitchAt(56.0));  // 0.4 … 0.75
    EXPECT_EQ(voice.highest(), 56);
    EXPECT_EQ(voice.lowest(), 55);

    // An unvoiced sample ends the note.
    sing(voice, 0.8, 0.95, pitchAt(67.0));
    voice.hear({std::nullopt, 0.95});
    sing(voice, 1.0, 1.25, pitchAt(67.0));
    EXPECT_EQ(voice.highest(), 56);
    sing(voice, 1.25, 1.4, pitchAt(67.0));
    EXPECT_EQ(voice.highest(), 67);
    sing(voice, 2.0, 2.5, pitchAt(48.4));
    EXPECT_EQ(voice.lowest(), 48);
    EXPECT_EQ(rangeName(*voice.lowest(), *voice.highest()), "C3\u2013G4");

    voice.reset();
    EXPECT_EQ(voice.lowest(), std::nullopt);
    EXPECT_EQ(voice.longest(), 0);
    EXPECT_EQ(voice.vibrato(), std::nullopt);
}

TEST(LiveVoice, vibratoRateAndExtentOfTheLastStretch) {
    const auto vibrato = [](double rate, double cents) {
        return [=](double t) -> std::optional<double> {
            return 60 + cents / 100 * std::sin(2 * std::numbers::pi * rate * t + 0.3);
        };
    };
    LiveVoice voice;
    sing(voice, 0, 1.6, vibrato(5, 50));
    ASSERT_TRUE(voice.vibrato().has_value());
    EXPECT_NEAR(voice.vibrato()->rate, 5, 0.3);
    EXPECT_NEAR(voice.vibrato()->extent, 50, 4);

    // A slower, narrower vibrato on a rising line: the trend is taken out first.
    LiveVoice rising;
    sing(rising, 0, 1.6, [&](double t) { return *vibrato(4, 30)(t) + 0.2 * t; });
    ASSERT_TRUE(rising.vibrato().has_value());
    EXPECT_NEAR(rising.vibrato()->rate, 4, 0.4);
    EXPECT_NEAR(rising.vibrato()->extent, 30, 4);

    // A steady note wavering within ±10 cents has none.
    LiveVoice still;
    sing(still, 0, 1.6, vibrato(5, 8));
    EXPECT_EQ(still.vibrato(), std::nullopt);

    // Too short a stretch, a note change of more than 150 cents, and an unvoiced sample: none.
    LiveVoice brief;
    sing(brief, 0, 1.3, vibrato(5, 50));
    EXPECT_EQ(brief.vibrato(), std::nullopt);
    LiveVoice jump;
    sing(jump, 0, 1.6, [&](double t) { return *vibrato(5, 50)(t) + (t > 0.8 ? 4 : 0); });
    EXPECT_EQ(jump.vibrato(), std::nullopt);
    voice.hear({std::nullopt, 1.6});
    EXPECT_EQ(voice.vibrato(), std::nullopt);
}

// The page reads the engine's latest pitch every 50 ms or a little later, and the engine has a
// new one about every 33 ms: readings come late, unevenly, now and then twice the same. A 5.5 Hz
// vibrato of ±50 cents still reads as 5.5 Hz and ±50 cents.
TEST(LiveVoice, vibratoReadFromUnevenLateReadings) {
    std::uint32_t seed = 7;
    const auto uniform = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        std::vector<double> ticks;  // when the engine's pitch was taken
        for (double t = uniform() * 0.03; t < 3.0; t += 0.025 + 0.017 * uniform()) ticks.push_back(t);
        const double phase = uniform() * 6.3;
        LiveVoice voice;
        std::size_t latest = 0;
        for (double now = 0.05; now < 3.0; now += 0.05 + 0.015 * uniform()) {
            while (latest + 1 < ticks.size() && ticks[latest + 1] <= now) ++latest;
            const double sung = ticks[latest];
            voice.hear({60 + 0.5 * std::sin(2 * std::numbers::pi * 5.5 * sung + phase), now});
        }
        ASSERT_TRUE(voice.vibrato().has_value());
        EXPECT_NEAR(voice.vibrato()->rate, 5.5, 0.3);
        EXPECT_NEAR(voice.vibrato()->extent, 50, 5);
    }
}

#if ONDREL_APP_CROSS_TEST && ONDREL_WITH_VOICE
// The engine's tracker gives each pitch as the mean over half its analysis frame; the app knows
// that span from the engine's sample rate alone.
TEST(LiveVoice, theReadingSpanIsTheEnginesTrackerSpan) {
    for (const std::uint32_t rate : {8000u, 16000u, 22050u, 44100u, 48000u, 96000u})
        EXPECT_DOUBLE_EQ(pitchReadingSpan(rate), voice::PitchConfig(rate).analysed_seconds()) << rate;
    EXPECT_EQ(pitchReadingSpan(0), 0.0);
}

// A held note with a vibrato, sung into the engine's live analyser, which gets the samples every
// 33 ms or so, read by the page every 50 ms or a little later: the live tool reads the vibrato's
// rate and its swing, ± half the width, though each reading is the tracker's mean over 43 ms
// (48 kHz) or 23 ms (44.1 kHz) of sound.
TEST(LiveVoice, aVibratoSungIntoTheEnginesAnalyserReadsItsRateAndSwing) {
    struct Case {
        std::uint32_t rate;
        double hertz, cents;  // rate of the vibrato, and its peak deviation
    };
    std::vector<Case> cases;
    for (double hertz : {4.5, 5.5, 7.0})
        for (double cents : {30.0, 50.0, 100.0}) cases.push_back({48000, hertz, cents});
    cases.push_back({44100, 5.5, 50.0});
    std::uint32_t seed = 11;
    const auto uniform = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz: " + std::to_string(c.hertz) + " Hz ±" + std::to_string(c.cents));
        const std::vector<float> sung = ondrel::voice::testing::sing({.rate = c.rate, .seconds = 4.0,
                                                                      .start_hertz = 220, .end_hertz = 220,
                                                                      .vibrato_rate = c.hertz,
                                                                      .vibrato_cents = c.cents});
        voice::LiveAnalyser engine(c.rate);
        std::size_t pushed = 0;
        std::optional<double> latest;  // the engine's last voice message, in hertz
        double tick = 0.033;
        LiveVoice live;
        live.setReadingSpan(pitchReadingSpan(c.rate));
        for (double now = 0.05; now < 4.0; now += 0.05 + 0.015 * uniform()) {
            for (; tick <= now; tick += 0.03 + 0.006 * uniform()) {
                const auto upTo = std::min(sung.size(), static_cast<std::size_t>(tick * c.rate));
                if (const auto estimate = engine.push(std::span(sung).subspan(pushed, upTo - pushed)))
                    latest = estimate->hertz;
                pushed = upTo;
            }
            if (now < 0.5) continue;  // the note has begun
            live.hear({latest ? std::optional(12 * std::log2(*latest / 440) + 69) : std::nullopt, now});
        }
        ASSERT_TRUE(live.vibrato().has_value());
        EXPECT_NEAR(live.vibrato()->rate, c.hertz, 0.3);
        EXPECT_NEAR(live.vibrato()->extent, c.cents, 0.1 * c.cents);
    }
}
#endif

TEST(LiveVoice, rangeNameJoinsWithAnEnDash) {
    EXPECT_EQ(rangeName(48, 67), "C3\u2013G4");
    EXPECT_EQ(rangeName(61, 61), "C#4\u2013C#4");
}

}  // namespace
}  // namespace ondrel::app::testing
