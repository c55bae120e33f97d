/*
 * Tests guitar playback from tick arithmetic up to rendered sound. Notes are packed into a shared,
 * constant performance, handed to a GuitarPlayer and rendered in chunks; the tests then measure
 * the pitch of the output or ask the player for its position, beats and voices. Most expected
 * numbers rest on one scale: 480 ticks make a quarter note, so at 120 bpm and 48000 Hz a tick
 * lasts 50 samples. StringVoice is also started directly, without a player, where its delay and
 * detune are checked.
 */
#include "ondrel-studio/guitar.hpp"

#include "shifter_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ondrel::engine {
namespace {

constexpr double guitar_rate = 48000;

GuitarNote guitar_note(std::uint32_t start, std::uint32_t duration, std::uint8_t pitch, std::uint8_t string) {
    // Zero-initialised, so bends and vibrato are off unless a test sets them afterwards.
    GuitarNote n{};
    n.start = start;
    n.duration = duration;
    n.pitch = pitch;
    n.velocity = 100;
    n.string = string;
    return n;
}

GuitarPerformanceRef guitar_performance(std::vector<GuitarNote> notes, std::uint16_t bpm = 120,
                                        std::vector<protocol::GuitarTempo> tempos = {},
                                        std::vector<protocol::GuitarSignature> signatures = {}) {
    return std::make_shared<const GuitarPerformance>(make_performance(bpm, std::move(notes), tempos, signatures));
}

// Calls begin_chunk before each render, and the player keeps its state between calls, so
// successive calls continue the same playback. The last chunk may be short: 24000 frames are 187
// chunks of 128 and one of 64.
std::vector<float> render_guitar(GuitarPlayer& player, std::size_t frames, std::size_t chunk = 128) {
    std::vector<float> out(frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += chunk) {
        player.begin_chunk();
        player.render(out.data() + at, std::min(chunk, frames - at));
    }
    return out;
}

// Fundamental by normalised autocorrelation around an expected frequency, with parabolic
// interpolation of the best lag.
double fundamental(const std::vector<float>& x, std::size_t from, std::size_t length, double expected) {
    const double period = guitar_rate / expected;
    // Dividing by the energy of both windows keeps the decay of a plucked note from favouring
    // short lags, and the tiny constant avoids a division by zero on silence. It reads up to from
    // + length + lag, so the caller must render that much beyond the window.
    auto corr = [&](int lag) {
        double c = 0, e0 = 0, e1 = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            c += x[i] * x[i + lag];
            e0 += x[i] * x[i];
            e1 += x[i + lag] * x[i + lag];
        }
        return c / std::sqrt(e0 * e1 + 1e-30);
    };
    // Staying near the expected period keeps the search from settling an octave off. At 440 Hz the
    // period is 109.09 samples and lags 103 to 115 are tried. A pitch further away than that
    // cannot be found.
    const int lo = static_cast<int>(period * 0.95), hi = static_cast<int>(period * 1.05) + 1;
    int best = lo;
    // Below any possible correlation, so the first lag is always taken.
    double best_c = -2;
    for (int lag = lo; lag <= hi; ++lag) {
        const double c = corr(lag);
        if (c > best_c) best_c = c, best = lag;
    }
    const double a = corr(best - 1), b = best_c, c = corr(best + 1);
    // Offset of the peak of the parabola through the three points. Whole lags would be too coarse
    // for the limits below: near 1046 Hz the period is about 46 samples, and one sample more or
    // less is some 37 cents.
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return guitar_rate / (best + shift);
}

TEST(GuitarTiming, TicksBecomeSamplesThroughTheTempoMap) {
    // 120 bpm up to tick 960, then 60 bpm: a tick lasts 50 samples before the change and 100 after
    // it. Tick 1440 is therefore 960 * 50 + 480 * 100 = 96000.
    const auto p = make_performance(120, {}, {{960, 60}}, {});
    struct Case {
        std::uint32_t tick;
        std::uint64_t sample;
    };
    for (const Case c : {Case{0, 0}, Case{480, 24000}, Case{960, 48000}, Case{1440, 96000}, Case{1920, 144000}})
        EXPECT_EQ(sample_at_tick(p.tempo_map, guitar_rate, c.tick), c.sample) << c.tick;
}

TEST(GuitarTiming, NextBeatFollowsTheSignatures) {
    struct Case {
        std::vector<protocol::GuitarSignature> signatures;
        std::uint32_t tick;
        BeatAt beat;
    };
    // The expected beat is the first one at or after the tick, with its index in the bar. No
    // signature counts as 4/4. In 6/8 a beat is 240 ticks and a bar 1440, so tick 1201 is past the
    // last beat at 1200 and gets index 0 of the next bar. A signature starts a new bar at its own
    // tick, even off the old beat grid, as at 700.
    const std::vector<Case> cases = {
        {{}, 0, {0, 0}},
        {{}, 1, {480, 1}},
        {{}, 1920, {1920, 0}},
        {{{0, 6, 8}}, 241, {480, 2}},
        {{{0, 6, 8}}, 1200, {1200, 5}},
        {{{0, 6, 8}}, 1201, {1440, 0}},
        {{{960, 3, 4}}, 500, {960, 0}},  // 4/4 counts until the first given signature
        {{{960, 3, 4}}, 961, {1440, 1}},
        {{{0, 4, 4}, {700, 3, 8}}, 500, {700, 0}},  // a change between two beats takes the next beat
    };
    for (const auto& c : cases) {
        const auto p = make_performance(120, {}, {}, c.signatures);
        const BeatAt b = next_beat(p.signatures, c.tick);
        EXPECT_EQ(b.tick, c.beat.tick) << c.tick;
        EXPECT_EQ(b.index, c.beat.index) << c.tick;
    }
}

TEST(StringVoice, TunesBothStringsSlightlyApart) {
    StringVoice voice(GuitarPlayer::seeds[0]);
    voice.start(guitar_note(0, 480, 69, 0), 24000, 0, 48000);
    EXPECT_NEAR(48000 / 440.0, 109.09, 0.01);
    // The delay has to be shorter than the full period, because the rest of the loop adds to it;
    // the lower limit catches a correction that takes off too much.
    EXPECT_LT(voice.first().delay(), 109.09f);
    EXPECT_GT(voice.first().delay(), 105.0f);
    EXPECT_GE(voice.detune(), 1.2f);
    EXPECT_LE(voice.detune(), 3.0f);
    // The second string is the higher one: its base frequency lies the detune, in cents, above the
    // first.
    EXPECT_NEAR(test::cents(voice.second().base_hz, voice.first().base_hz), voice.detune(), 1e-3);
    EXPECT_EQ(voice.noise_left(), 288u);  // 6 ms of pick noise
}

TEST(StringVoice, DelayIsHeldInsideTheLine) {
    StringVoice voice(1);
    GuitarNote low = guitar_note(0, 480, 36, 5);
    // An octave below pitch 36 is about 32.7 Hz, which at 192000 Hz needs some 5871 samples, more
    // than the line holds. With no bend_ticks the note starts at this target, so the limit applies
    // at once.
    low.bend_to = -1200;
    voice.start(low, 1 << 20, 0, 192000);
    EXPECT_FLOAT_EQ(voice.first().delay(), 4092.0f);
    StringVoice plain(1);
    plain.start(guitar_note(0, 480, 36, 5), 1 << 20, 0, 96000);
    // The period is about 1468 samples; the delay sits a little below it (pick overshoot, filters).
    EXPECT_GT(plain.first().delay(), 1440.0f);
    EXPECT_LT(plain.first().delay(), 1468.0f);
}

TEST(GuitarPlayer, NotesSoundAtTheirPitches) {
    for (std::uint8_t pitch : {40, 45, 52, 57, 64, 69, 76, 84}) {
        GuitarPlayer player(guitar_rate);
        (void)player.play(guitar_performance({guitar_note(0, 1920, pitch, 2)}), 0, 1920, false, false);
        // The note lasts 1920 ticks, or 96000 samples, so it is still held throughout. Measuring
        // starts 0.3 s in, after the attack.
        const auto out = render_guitar(player, 48000);
        const double hz = 440 * std::exp2((pitch - 69) / 12.0);
        EXPECT_NEAR(test::cents(fundamental(out, 14400, 9600, hz), hz), 0, 5) << int(pitch);
    }
}

TEST(GuitarPlayer, BendGlidesToItsTargetAlongAnSCurve) {
    GuitarNote bent = guitar_note(0, 3840, 57, 1);
    bent.bend_from = -200;
    bent.bend_to = 0;
    bent.bend_ticks = 480;  // 24000 samples at 120 bpm
    GuitarPlayer player(guitar_rate);
    (void)player.play(guitar_performance({bent}), 0, 3840, false, false);
    auto out = render_guitar(player, 24000 + 19200);
    // The search is aimed at the pitch expected at that moment, since 200 cents off 220 Hz would
    // fall outside its range; the result is still compared with 220 Hz.
    EXPECT_NEAR(test::cents(fundamental(out, 200, 1600, 220 * std::exp2(-2 / 12.0)), 220), -200, 20);
    // Samples 11400 to 12600 are centred on 12000, half of the 24000-sample glide, where the curve
    // from -200 to 0 passes -100.
    EXPECT_NEAR(test::cents(fundamental(out, 11400, 1200, 220 * std::exp2(-1 / 12.0)), 220), -100, 15);
    EXPECT_NEAR(test::cents(fundamental(out, 26400, 9600, 220), 220), 0, 5);

    bent.bend_ticks = 0;  // no glide: the note starts at its target
    GuitarPlayer straight(guitar_rate);
    (void)straight.play(guitar_performance({bent}), 0, 3840, false, false);
    out = render_guitar(straight, 19200);
    EXPECT_NEAR(test::cents(fundamental(out, 4800, 9600, 220), 220), 0, 5);
}

TEST(GuitarPlayer, VibratoFadesInAfterTheAttack) {
    GuitarNote shaky = guitar_note(0, 3840, 57, 1);
    shaky.vibrato = 50;
    GuitarPlayer player(guitar_rate);
    (void)player.play(guitar_performance({shaky}), 0, 3840, false, false);
    std::vector<float> delays;
    std::vector<float> scratch(1);
    // Rendering single samples lets the delay be read after each one; a whole chunk would show
    // only its last value.
    for (std::size_t i = 0; i < 48000; ++i) {
        player.render(scratch.data(), 1);
        delays.push_back(player.voice(1).first().delay());
    }
    // Ratio of the longest to the shortest delay in cents, so it is the full swing: a depth of 50
    // each way gives 100.
    auto swing = [&](std::size_t from, std::size_t to) {
        auto [lo, hi] = std::minmax_element(delays.begin() + from, delays.begin() + to);
        return 1200 * std::log2(*hi / *lo);
    };
    EXPECT_LT(swing(7200, 8600), 0.6);          // 0.15 to 0.18 s: no vibrato yet
    EXPECT_NEAR(swing(21000, 40000), 100, 10);  // full depth: ±50 cents
}

TEST(GuitarPlayer, SeekingIntoALongNoteDoesNotSoundIt) {
    GuitarPlayer player(guitar_rate);
    (void)player.play(guitar_performance({guitar_note(0, 3840, 52, 3), guitar_note(1920, 480, 64, 0)}), 960,
                      3840, false, false);
    EXPECT_EQ(player.now(), 48000u);
    const auto out = render_guitar(player, 48000 + 4800);
    // Playback starts at tick 960, inside the first note, which must stay silent to the last bit.
    // The second note starts at tick 1920, sample 96000, which is index 48000 of this output.
    for (std::size_t i = 0; i < 48000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_NE(out[48000 + 100], 0.0f);
    EXPECT_TRUE(player.voice(0).active());
    EXPECT_FALSE(player.voice(3).active());
}

TEST(GuitarPlayer, NotesOnOneSampleAllStart) {
    GuitarPlayer player(guitar_rate);
    (void)player.play(guitar_performance({guitar_note(0, 480, 40, 5), guitar_note(0, 480, 47, 4),
                                          guitar_note(0, 480, 52, 3)}),
                      0, 480, false, false);
    // One sample is enough: notes due at the same sample must all be started before it is
    // rendered, each on its own string.
    std::vector<float> scratch(1);
    player.render(scratch.data(), 1);
    EXPECT_TRUE(player.voice(5).active());
    EXPECT_TRUE(player.voice(4).active());
    EXPECT_TRUE(player.voice(3).active());
    EXPECT_FALSE(player.voice(0).active());
}

TEST(GuitarPlayer, PositionCountsOnAndEndsAfterTheLastNote) {
    GuitarPlayer player(guitar_rate);
    EXPECT_FALSE(player.position());
    (void)player.play(guitar_performance({guitar_note(0, 960, 52, 3)}), 0, 960, false, false);
    render_guitar(player, 24000);
    EXPECT_EQ(player.position()->tick, 480u);
    EXPECT_FALSE(player.position()->ended);
    // 72000 samples in all are 1440 ticks: the position runs on past the end at 960 instead of
    // stopping there.
    render_guitar(player, 48000);
    EXPECT_EQ(player.position()->tick, 1440u);
    EXPECT_TRUE(player.position()->ended);
    player.begin_chunk();
    EXPECT_FALSE(player.sounding());
}

TEST(GuitarPlayer, LoopJumpsBackAndHoldsEndedOff) {
    GuitarPlayer player(guitar_rate);
    (void)player.play(guitar_performance({guitar_note(0, 480, 52, 3)}), 0, 480, false, false);
    player.set_loop(true, 0, 1920);
    // The loop is 1920 ticks, or 96000 samples. Stopping 128 short gives 95872 / 50 = 1917.44,
    // reported as tick 1917. That is past the end at 480, yet ended stays false while the loop
    // holds.
    render_guitar(player, 96000 - 128);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(player.position()->tick, 1917u);
        EXPECT_FALSE(player.position()->ended);
        render_guitar(player, 256);  // jumps back at sample 96000 of the round
        EXPECT_EQ(player.now(), 128u);
        // 128 samples after the jump plus 95744 make 95872 again, so each round begins from the
        // same place.
        render_guitar(player, 96000 - 256);
    }
    // A seek past the loop's end leaves the loop behind.
    player.seek(2400);
    render_guitar(player, 96000 * 2);
    EXPECT_GT(player.position()->tick, 2400u + 3000u);
    EXPECT_TRUE(player.position()->ended);
}

TEST(GuitarPlayer, ALoopSetPastItsEndStartsOverAtItsStart) {
    GuitarPlayer player(guitar_rate);
    (void)player.play(guitar_performance({guitar_note(0, 480, 52, 3), guitar_note(2400, 480, 55, 3)}), 0,
                      2880, false, false);
    render_guitar(player, 120000);  // tick 2400, past the loop below
    // Tick 2400 is beyond the loop's end, so the position moves to 480 within this call, before
    // anything is rendered.
    player.set_loop(true, 480, 1920);
    EXPECT_EQ(player.position()->tick, 480u);
    EXPECT_FALSE(player.position()->ended);
    // Set ahead of the position, it waits for its end.
    player.set_loop(true, 960, 1920);
    EXPECT_EQ(player.position()->tick, 480u);
}

TEST(GuitarPlayer, BeatMarksPerChunkKeepTheFirst64) {
    GuitarPlayer player(guitar_rate);
    (void)player.play(guitar_performance({guitar_note(0, 480000, 52, 3)}, 30000, {}, {{0, 16, 16}}), 0,
                      480000, false, false);
    player.begin_chunk();
    std::vector<float> out(4096);
    // A sixteenth is 120 ticks, here 24 samples, so 4096 frames hold 171 beats and the list must
    // stop at 64. Every sixteenth beat opens a bar, hence index 0 at entry 16.
    player.render(out.data(), 4096);
    ASSERT_EQ(player.beats().size(), 64u);
    EXPECT_EQ(player.beats()[0].offset, 0u);
    EXPECT_EQ(player.beats()[1].offset, 24u);  // 120 ticks at 30000 bpm
    EXPECT_EQ(player.beats()[1].beat, 1);
    EXPECT_EQ(player.beats()[16].beat, 0);
}

TEST(GuitarPlayer, PlayAndStopHandBackThePerformance) {
    GuitarPlayer player(guitar_rate);
    auto first = guitar_performance({guitar_note(0, 480, 52, 3)});
    auto second = guitar_performance({guitar_note(0, 480, 55, 3)});
    // play returns the performance it replaces, or nullptr if there was none, and stop returns the
    // one that was playing. The two flags read back as through_rig and input_muted.
    EXPECT_EQ(player.play(first, 0, 480, true, true), nullptr);
    EXPECT_TRUE(player.through_rig());
    EXPECT_TRUE(player.input_muted());
    EXPECT_EQ(player.play(second, 0, 480, false, false), first);
    EXPECT_EQ(player.stop(), second);
    EXPECT_FALSE(player.has_performance());
    std::vector<float> out(128, 0.0f);
    player.render(out.data(), 128);
    for (float s : out) EXPECT_EQ(s, 0.0f);
}

}  // namespace
}  // namespace ondrel::engine
