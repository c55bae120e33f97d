// Voice takes through the real Engine and its audio thread: recording from the input, the limit,
// gaps, numbering, keeping, loading, playing, the analysis and the live voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "shifter_support.hpp"
#include "voice_take_support.hpp"
#include "wav_fixture.hpp"

namespace ondrel::engine {
namespace {

using C = p::Command;
using testing::make_wav_base64;
using testing::WavCoding;

// Sends one command through the engine's own request path under the fixed id 1, and gives back
// both the replies and the events it caused.
template <class Kind>
Handled take_run(Engine& e, Kind c) {
    return e.handle(p::Request{1, p::Command{std::move(c)}});
}

std::string take_outcome(const Handled& h) {
    // Only the last reply decides, so there must be at least one. A refusal becomes "reason:
    // detail"; anything else counts as "done".
    const auto* r = std::get_if<p::Refused>(&h.replies.back());
    return r ? std::string(p::name_of(r->reason)) + ": " + r->detail : "done";
}

template <class Kind>
std::string take_outcome(Engine& e, Kind c) {
    return take_outcome(take_run(e, std::move(c)));
}

C::RecordVoice record(bool on, std::optional<p::VoiceTarget> target = std::nullopt) {
    return C::RecordVoice{on, std::move(target)};
}

C::LoadVoice load(std::string name, std::string wav) {
    return C::LoadVoice{std::move(name), std::move(wav)};
}

// The "voice_take" a command reported, which must be its one event.
p::VoiceTake take_of(const Handled& h) {
    EXPECT_EQ(take_outcome(h), "done");
    EXPECT_EQ(h.events.size(), 1u);
    // A failed check falls back to an empty take, because gtest's ASSERT macros cannot be used in
    // a function that returns a value. The test goes on with the failure recorded.
    if (h.events.size() != 1 || !std::holds_alternative<p::VoiceTake>(h.events[0])) return {};
    return std::get<p::VoiceTake>(h.events[0]);
}

p::AssetMessage asset_of(Engine& e, const std::string& id) {
    const Handled h = take_run(e, C::GetAsset{id});
    EXPECT_EQ(take_outcome(h), "done");
    // A successful GetAsset has two replies, the asset first and the closing one after it;
    // take_outcome looks at the latter.
    return h.replies.size() == 2 ? std::get<p::AssetMessage>(h.replies[0]) : p::AssetMessage{};
}

// Values run from `from` + 0.001 to `from` + 0.5005 and repeat every 1000 samples. With `from` at
// 0 or above none is zero, so samples replaced by silence can be told from the ramp.
std::vector<float> take_ramp(std::size_t n, float from = 0.0f) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = from + float(i % 1000) / 2000.0f + 0.001f;
    return x;
}

// Collects the TakeStart messages out of what was sent to the audio side and drops the rest. Tests
// also call it and ignore the result, to clear earlier messages before the step they check.
std::vector<TakeStart> take_starts(AudioShared& shared) {
    std::vector<TakeStart> out;
    for (auto& m : test::delivered(shared)) {
        if (auto* t = std::get_if<TakeStart>(&m)) out.push_back(std::move(*t));
    }
    return out;
}

TEST(EngineVoiceTake, ATakeRecordsTheInputAndPlaysItBack) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    EXPECT_EQ(take_outcome(e, record(true)), "done");
    EXPECT_TRUE(e.shared()->input.enabled.load());
    const std::vector<float> tone = test::sine(440, 48000, 24000, 0.5);
    // Five ticks of 0.1 s. Each is followed by take_progress, which moves the new input from the
    // ring into the take; it has no message to give while the take still runs.
    for (std::size_t at = 0; at < tone.size(); at += 4800) {
        test::render_input(stream, std::span(tone).subspan(at, 4800));
        EXPECT_TRUE(e.take_progress().empty());
    }
    const p::VoiceTake take = take_of(take_run(e, record(false)));
    EXPECT_FALSE(e.shared()->input.enabled.load());
    EXPECT_FALSE(e.take_recording());
    EXPECT_EQ(take.take, 1u);
    EXPECT_EQ(take.seconds, 0.5f);
    EXPECT_FALSE(take.name);
    EXPECT_TRUE(take.gaps.empty());
    // 24000 samples in windows of 480 give 50 peaks. A window holds more than four periods of 440
    // Hz, so each peak comes close to the amplitude.
    ASSERT_EQ(take.peaks.size(), 50u);  // one every 10 ms
    for (float peak : take.peaks) EXPECT_NEAR(peak, 0.5f, 0.0005f);
    ASSERT_TRUE(take.asset);
    ASSERT_EQ(e.voice_takes().size(), 1u);
    // Compared exactly: the kept take holds the input samples unchanged. Only the WAV asset below
    // is coarser.
    EXPECT_EQ(*e.voice_takes()[0].samples, tone);

    const p::AssetMessage asset = asset_of(e, *take.asset);
    EXPECT_EQ(asset.name, "Voice take 1");
    EXPECT_EQ(asset.format, p::Format::wav);
    const auto sound = decode_wav(asset.text);
    ASSERT_TRUE(sound) << sound.error();
    EXPECT_EQ(sound->rate, 48000.0);
    ASSERT_EQ(sound->samples.size(), tone.size());
    // 1 / 8388607 is one step of a signed 24-bit sample, as 8388607 is 2^23 - 1. Every 97th sample
    // is enough to catch a shift or a wrong scale.
    for (std::size_t i = 0; i < tone.size(); i += 97)
        EXPECT_NEAR(sound->samples[i], tone[i], 1.0 / 8388607.0);

    // 0.1 s to 0.3 s of the take over a silent input: the take itself, faded in and out over 5 ms.
    EXPECT_EQ(take_outcome(e, C::PlayVoice{1, 0.1f, 0.3f, false}), "done");
    // The span is samples 4800 to 14400 of the take, so 9600 of output. Each fade covers 240
    // samples, which leaves 240 to 9359 to match the take; from 9600 on the output must be exactly
    // zero.
    const std::vector<float> out = test::render_input(stream, std::vector<float>(24000, 0.0f));
    for (std::size_t i = 240; i < 9600 - 240; ++i) ASSERT_NEAR(out[i], tone[4800 + i], 1e-6) << i;
    EXPECT_LT(std::abs(out[0]), 0.01f);
    for (std::size_t i = 9600; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_FALSE(e.meters().voice_position);  // played to its end

    // The end at 1.0 s lies past the take's 0.5 s and is accepted. After 480 rendered samples the
    // position is 480 / 48000 = 0.01 s.
    EXPECT_EQ(take_outcome(e, C::PlayVoice{1, 0.0f, 1.0f, true}), "done");
    test::render_input(stream, std::vector<float>(480, 0.0f));
    ASSERT_TRUE(e.meters().voice_position);
    EXPECT_NEAR(*e.meters().voice_position, 0.01f, 1e-4);
    EXPECT_EQ(take_outcome(e, C::StopVoice{}), "done");
    const std::vector<float> after = test::render_input(stream, std::vector<float>(480, 0.0f));
    // Silence is expected from the very first sample after the stop, without a remainder of the
    // take.
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float x) { return x == 0.0f; }));
    EXPECT_FALSE(e.meters().voice_position);
}

TEST(EngineVoiceTake, TheMetersGiveTheLengthOfTheTakeBeingRecordedBeforeAnOutputRecording) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    ASSERT_EQ(take_outcome(e, C::Record{true}), "done");  // the output recording runs throughout
    const std::vector<float> out(9600, 0.25f);
    // The output rings are filled by hand instead of by rendering, so the recorded length is
    // known: 9600 / 48000 = 0.2 s.
    stream.shared->out_left.push(out);
    stream.shared->out_right.push(out);
    EXPECT_FLOAT_EQ(e.meters().recorded, 0.2f);

    ASSERT_EQ(take_outcome(e, record(true)), "done");
    // The same meter now speaks for the voice take, though the output recording is still running
    // and has 0.2 s.
    EXPECT_EQ(e.meters().recorded, 0.0f);  // nothing of the take yet
    const std::vector<float> tone = test::sine(440, 48000, 4800, 0.5);
    std::vector<float> seen;
    for (int tick = 0; tick < 5; ++tick) {
        stream.shared->input.push(tone);
        // Within a tick take_progress comes before the meters are read, the order in which the new
        // input first joins the take.
        EXPECT_TRUE(e.take_progress().empty());
        seen.push_back(e.meters().recorded);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(take_of(take_run(e, record(false))).seconds, 0.5f);

    // With the take ended the output recording has the say again.
    EXPECT_FLOAT_EQ(e.meters().recorded, 0.2f);
}

TEST(EngineVoiceTake, ATakeEndsAtItsLimitOnTheTickThatSeesIt) {
    Engine e(8000);
    AudioState stream = e.take_audio_state();
    ASSERT_EQ(take_outcome(e, record(true)), "done");
    // Shorter than the 28672 samples one read may take, so no tick loses input and the finished
    // take has no gaps.
    const std::vector<float> block = take_ramp(24576);
    std::vector<p::Message> ended;
    int ticks = 0;
    // The bound on ticks ends the loop if the limit is never noticed; the check after it then
    // fails instead of the test hanging.
    while (ended.empty() && ticks < 200) {
        stream.shared->input.push(block);
        ended = e.take_progress();
        ++ticks;
    }
    // 98 ticks of 24576 samples first pass 300 s × 8000 Hz = 2400000.
    EXPECT_EQ(ticks, 98);
    // Here the finished take comes out of take_progress, with no command to end it.
    ASSERT_EQ(ended.size(), 1u);
    const auto& take = std::get<p::VoiceTake>(ended[0]);
    EXPECT_EQ(take.seconds, 300.0f);
    EXPECT_EQ(take.peaks.size(), 30000u);
    EXPECT_TRUE(take.gaps.empty());
    ASSERT_EQ(e.voice_takes().size(), 1u);
    // 97 ticks give 2383872 samples and the 98th reaches 2408448. The 8448 samples over the limit
    // are cut off, so the length is exact.
    EXPECT_EQ(e.voice_takes()[0].samples->size(), 2'400'000u);
    EXPECT_FALSE(e.take_recording());
    EXPECT_FALSE(stream.shared->input.enabled.load());
    EXPECT_TRUE(take_run(e, record(false)).events.empty());  // nothing records any more
}

TEST(EngineVoiceTake, InputLostBehindTheRingIsSilenceAndAGap) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    ASSERT_EQ(take_outcome(e, record(true)), "done");
    // The second start neither restarts the take nor clears its samples, or the 4800 pushed next
    // would not be followed by a correct gap position.
    ASSERT_EQ(take_outcome(e, record(true)), "done");  // a second start changes nothing
    const std::vector<float> first = take_ramp(4800, 0.2f);
    const std::vector<float> burst = take_ramp(30000, 0.1f);
    stream.shared->input.push(first);
    EXPECT_TRUE(e.take_progress().empty());
    stream.shared->input.push(burst);  // more than one read may take
    EXPECT_TRUE(e.take_progress().empty());
    const p::VoiceTake take = take_of(take_run(e, record(false)));
    ASSERT_EQ(take.gaps.size(), 1u);
    // Of the burst only the newest 28672 samples can be read, so 30000 - 28672 = 1328 are lost.
    // They last 0.02767 s, given as 0.027: the length is cut to whole milliseconds, not rounded.
    EXPECT_EQ(take.gaps[0], (std::pair<float, float>{0.1f, 0.027f}));  // 1328 samples at 4800
    const std::vector<float>& kept = *e.voice_takes()[0].samples;
    // 4800 + 30000: the lost part is filled with as many zeros, so everything after the gap keeps
    // its true time in the take.
    ASSERT_EQ(kept.size(), 34800u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), kept.begin()));
    EXPECT_TRUE(std::all_of(kept.begin() + 4800, kept.begin() + 6128, [](float x) { return x == 0.0f; }));
    EXPECT_TRUE(std::equal(burst.begin() + 1328, burst.end(), kept.begin() + 6128));
}

TEST(EngineVoiceTake, ATakeWithoutInputIsEmptyAndOneChannel) {
    Engine e(48000);
    ASSERT_EQ(take_outcome(e, record(true)), "done");
    const p::VoiceTake take = take_of(take_run(e, record(false)));
    EXPECT_EQ(take.take, 1u);
    EXPECT_EQ(take.seconds, 0.0f);
    EXPECT_TRUE(take.peaks.empty());
    // With no samples the asset is the bare header: its channel count is still 1, and its last
    // four bytes, the length of the data, are zero.
    const auto bytes = base64_decode(asset_of(e, *take.asset).text);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), wav_header_size);
    EXPECT_EQ((*bytes)[22], 1);  // channels
    EXPECT_EQ(std::vector<std::uint8_t>(bytes->end() - 4, bytes->end()),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // The empty take is kept and has its number, so the refusal is about the span and not about an
    // unknown take.
    EXPECT_EQ(take_outcome(e, C::PlayVoice{1, 0.0f, 1.0f, false}),
              "unsupported: nothing of take 1 between those times");
}

TEST(EngineVoiceTake, LoadedTakesAreCheckedNumberedAndMixedToOneChannel) {
    Engine e(48000);
    ASSERT_EQ(take_outcome(e, record(true)), "done");
    ASSERT_EQ(take_of(take_run(e, record(false))).take, 1u);

    struct Case {
        std::string wav;
        std::string says;
    };
    // A rate of 7999 Hz is refused while 8000 Hz is accepted elsewhere, and a single sample does
    // not count as sound. The 301 s case uses 8-bit samples, one byte each, which keeps its text
    // small.
    const Case refused[] = {
        {"not base64!", "bad_asset: not base64"},
        {base64_encode(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}),
         "bad_asset: not a WAV file (no RIFF WAVE header)"},
        {make_wav_base64(std::vector<float>(8000, 0.1f), 1, 7999), "bad_asset: no sound in it"},
        {make_wav_base64({0.1f}, 1, 48000), "bad_asset: no sound in it"},
        {make_wav_base64(std::vector<float>(301 * 8000, 0.1f), 1, 8000, WavCoding::pcm8),
         "unsupported: 301 s is longer than a take may be (300 s)"},
    };
    for (const Case& c : refused) {
        const Handled h = take_run(e, load("x", c.wav));
        EXPECT_EQ(take_outcome(h), c.says);
        // A refusal must not announce a take, so nothing on the wire refers to one that does not
        // exist.
        EXPECT_TRUE(h.events.empty());
    }
    EXPECT_EQ(e.voice_takes().size(), 1u);

    // No number went to a refused load; the loaded take keeps its name on the wire and as its asset.
    const p::VoiceTake duet =
        take_of(take_run(e, load("duet", make_wav_base64({0.5f, -0.1f, 0.25f, 0.75f}, 2, 8000))));
    EXPECT_EQ(duet.take, 2u);
    EXPECT_EQ(duet.name, "duet");
    // Four interleaved samples in two channels are two frames, and 2 / 8000 = 0.00025 s.
    EXPECT_EQ(duet.seconds, 0.00025f);
    // Peaks are taken after the mix to one channel: the frames average to 0.2 and 0.5, so the peak
    // is 0.5 and not the 0.75 of the second channel. A window of less than 10 ms still gives a
    // peak.
    EXPECT_EQ(duet.peaks, std::vector<float>{0.5f});
    EXPECT_TRUE(duet.gaps.empty());
    EXPECT_EQ(asset_of(e, *duet.asset).name, "duet");
    ASSERT_EQ(e.voice_takes().size(), 2u);
    EXPECT_EQ(e.voice_takes()[1].rate, 8000.0);
    const std::vector<float>& mean = *e.voice_takes()[1].samples;
    ASSERT_EQ(mean.size(), 2u);
    EXPECT_FLOAT_EQ(mean[0], 0.2f);
    EXPECT_FLOAT_EQ(mean[1], 0.5f);
}

TEST(EngineVoiceTake, NineTakesPushTheFirstOut) {
    Engine e(48000);
    std::vector<std::string> assets;
    // The level differs from take to take on purpose. Equal sounds share one asset, and the check
    // that the first asset is gone would then fail.
    for (int i = 1; i <= 9; ++i) {
        const p::VoiceTake t =
            take_of(take_run(e, load("t", make_wav_base64(std::vector<float>(80, 0.01f * i), 1, 8000))));
        ASSERT_EQ(t.take, std::uint32_t(i));
        assets.push_back(*t.asset);
    }
    // Eight takes are kept at most. The ninth removes the oldest along with its asset, and the
    // numbers of the others stay as they were, so take 1 is simply unknown from then on.
    ASSERT_EQ(e.voice_takes().size(), 8u);
    EXPECT_EQ(e.voice_takes().front().take, 2u);
    EXPECT_FALSE(e.has_asset(assets[0]));
    EXPECT_TRUE(e.has_asset(assets[1]));
    EXPECT_EQ(take_outcome(e, C::PlayVoice{1, 0.0f, 1.0f, false}),
              "unsupported: no take 1 of the voice is kept");
    EXPECT_EQ(take_outcome(e, C::PlayVoice{2, 0.0f, 1.0f, false}), "done");
}

TEST(EngineVoiceTake, ThreeTakesOfThreeHundredSecondsStayAndAFourthPushesTheOldestOut) {
    Engine e(48000);
    const std::string five_minutes =
        make_wav_base64(std::vector<float>(300 * 8000, 0.25f), 1, 8000, WavCoding::pcm8);
    std::string asset;
    for (std::uint32_t n = 1; n <= 3; ++n) {
        const p::VoiceTake t = take_of(take_run(e, load("long", five_minutes)));  // exactly 300 s is a take
        EXPECT_EQ(t.seconds, 300.0f);
        asset = *t.asset;
    }
    // The total may reach 900 s but not pass it. The fourth take makes 1200 s, and dropping the
    // oldest brings it back to 900.
    ASSERT_EQ(e.voice_takes().size(), 3u);  // 900 s is not more than 900 s
    (void)take_of(take_run(e, load("long", five_minutes)));
    ASSERT_EQ(e.voice_takes().size(), 3u);
    EXPECT_EQ(e.voice_takes().front().take, 2u);
    EXPECT_EQ(e.voice_takes().back().take, 4u);
    EXPECT_TRUE(e.has_asset(asset));  // the same sound is the same asset, still used by the kept takes

    // A short take before three long ones goes as soon as they pass 900 s together.
    Engine one(48000);
    (void)take_of(take_run(one, load("a", make_wav_base64(std::vector<float>(80, 0.1f), 1, 8000))));
    (void)take_of(take_run(one, load("long", five_minutes)));
    (void)take_of(take_run(one, load("long", five_minutes)));
    (void)take_of(take_run(one, load("long", five_minutes)));
    // The short take lasts only 0.01 s, but 900.01 s is over the limit. Four takes are well within
    // the limit of eight, so it is the total length that removes it.
    ASSERT_EQ(one.voice_takes().size(), 3u);
    EXPECT_EQ(one.voice_takes().front().take, 2u);
}

TEST(EngineVoiceTake, PlayingASpanOfATake) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    (void)take_of(take_run(e, load("second", make_wav_base64(take_ramp(8000), 1, 8000))));
    (void)take_starts(*stream.shared);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float from, to;
        std::string says;
        std::uint64_t first, end;
    };
    // The take lasts 1 s at 8000 Hz, so seconds times 8000 give the sample numbers: 0.5 becomes
    // 4000 and 0.25 becomes 2000. Ends outside the take are pulled to 0 or 8000. NaN counts as 0,
    // which is harmless as a start but leaves nothing to play as an end.
    const Case cases[] = {
        {2.0f, 1.0f, "unsupported: nothing of take 1 between those times", 0, 0},
        {1.0f, 2.0f, "unsupported: nothing of take 1 between those times", 0, 0},
        {0.5f, 0.5f, "unsupported: nothing of take 1 between those times", 0, 0},
        {0.5f, 5.0f, "done", 4000, 8000},
        {-1.0f, 0.25f, "done", 0, 2000},
        {nan, inf, "done", 0, 8000},
        {0.0f, nan, "unsupported: nothing of take 1 between those times", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(take_outcome(e, C::PlayVoice{1, c.from, c.to, true}), c.says) << c.from << " " << c.to;
        // Clears the queue on each pass, so the one start found belongs to this case. A refused
        // case must send nothing to the audio side.
        const auto starts = take_starts(*stream.shared);
        if (c.says != "done") {
            EXPECT_TRUE(starts.empty());
            continue;
        }
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].from, c.first);
        EXPECT_EQ(starts[0].to, c.end);
        EXPECT_EQ(starts[0].rate, 8000.0);
        EXPECT_TRUE(starts[0].looping);
        // Compares the pointers: the player reads the very samples the engine keeps, not a copy of
        // them.
        EXPECT_EQ(starts[0].samples, e.voice_takes()[0].samples);
    }
    EXPECT_EQ(take_outcome(e, C::PlayVoice{7, 0.0f, 1.0f, false}),
              "unsupported: no take 7 of the voice is kept");
    EXPECT_EQ(take_outcome(e, C::StopVoice{}), "done");
    const auto stops = test::delivered(*stream.shared);
    // The refused take 7 sent no message, so the stop is the only one waiting.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TakeStop>(stops[0]));
}

TEST(EngineVoiceTake, ABadTargetStartsNoTake) {
    Engine e(48000);
    // A beat of 0.1 s is the boundary itself, and the limit excludes it.
    p::VoiceTarget fast{{}, p::BeatGrid{0.0f, 0.1f, {}}};
    EXPECT_EQ(take_outcome(e, record(true, fast)),
              "unsupported: a beat every 0.1 s is not a beat (more than 0.1 s)");
    EXPECT_FALSE(e.take_recording());
    // The target is checked before anything is switched on, so a refused start leaves the input
    // off and there is no take to end.
    EXPECT_FALSE(e.shared()->input.enabled.load());
    EXPECT_TRUE(take_run(e, record(false)).events.empty());
}

TEST(EngineVoiceTake, AChangeOfFormatThrowsTheRunningTakeAwayAndKeepsTheKeptOnes) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    ASSERT_EQ(take_outcome(e, record(true)), "done");
    stream.shared->input.push(take_ramp(4800));
    ASSERT_TRUE(e.take_progress().empty());
    (void)take_of(take_run(e, record(false)));
    ASSERT_EQ(take_outcome(e, record(true)), "done");
    stream.shared->input.push(take_ramp(4800));
    ASSERT_TRUE(e.take_progress().empty());

    // The engine hands out a new audio state here, and the later checks use the shared part of
    // this one, not that of `stream`.
    AudioState next = e.set_format(44100);
    EXPECT_FALSE(e.take_recording());
    EXPECT_FALSE(next.shared->input.enabled.load());
    // The second take had 0.1 s of input when the format changed. It is never announced, neither
    // by take_progress nor by the command to stop.
    EXPECT_TRUE(e.take_progress().empty());
    EXPECT_TRUE(take_run(e, record(false)).events.empty());
    (void)take_starts(*next.shared);
    EXPECT_EQ(take_outcome(e, C::PlayVoice{1, 0.0f, 1.0f, false}), "done");
    const auto starts = take_starts(*next.shared);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].rate, 48000.0);  // a kept take keeps its own rate
    // The whole of the kept take: the 1 s asked for is cut to its 4800 samples.
    EXPECT_EQ(starts[0].to, 4800u);
    // The next take is numbered on.
    ASSERT_EQ(take_outcome(e, record(true)), "done");
    // The kept take is number 1 and the one thrown away used up no number, so this one is 2.
    EXPECT_EQ(take_of(take_run(e, record(false))).take, 2u);
}

// Answers with what it was given: the rate, the sample count and the target.
class EchoAnalyser : public TakeAnalyser {
  public:
    Analysis analyse(std::span<const float> samples, std::uint32_t rate, const TakeTarget& target,
                     std::stop_token) const override {
        // The analysis runs on worker threads, possibly two at a time. This class keeps no state
        // and so needs no lock.
        wire::Array beats;
        // A target without beats gives an empty array, whereas missing notes give null, so the two
        // absences look different in the expected text.
        for (double b : target.beats.value_or(std::vector<double>{})) beats.emplace_back(b);
        Analysis a;
        a.report = wire::Value(wire::Object{
            {"beats", wire::Value(std::move(beats))},
            {"notes", target.notes ? wire::Value(std::uint64_t(target.notes->size())) : wire::Value(nullptr)},
            {"rate", wire::Value(std::uint64_t(rate))},
            {"samples", wire::Value(std::uint64_t(samples.size()))},
            {"subdivision", wire::Value(std::uint64_t(target.subdivision))}});
        a.standings =
            wire::Value(wire::Array{wire::Value(wire::Object{{"style", "pop"}, {"profile", false}})});
        return a;
    }
};

std::vector<p::VoiceReport> engine_reports_until(Engine& e, std::size_t count) {
    std::vector<p::VoiceReport> out;
    // Waits at most 10 s for `count` reports and then gives what has come, so the caller must
    // check the size. Other messages from take_progress are dropped.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.size() < count && std::chrono::steady_clock::now() < until) {
        for (auto& m : e.take_progress()) {
            if (auto* r = std::get_if<p::VoiceReport>(&m)) out.push_back(std::move(*r));
        }
        std::this_thread::yield();
    }
    return out;
}

TEST(EngineVoiceTake, EachTakeIsAnalysedAgainstTheTargetItStartedWith) {
    Engine e(48000, nullptr, std::make_shared<EchoAnalyser>());
    AudioState stream = e.take_audio_state();
    p::VoiceTarget target{{{0.0f, 0.5f, 60.0f}, {0.5f, 1.0f, 62.0f}}, p::BeatGrid{0.0f, 0.5f, 3}};
    ASSERT_EQ(take_outcome(e, record(true, target)), "done");
    ASSERT_EQ(take_outcome(e, record(true, p::VoiceTarget{})), "done");  // the running take keeps its target
    // Ten ticks of 4800 samples make a take of exactly 1 s, the 48000 samples in the expected
    // report.
    for (int i = 0; i < 10; ++i) {
        stream.shared->input.push(take_ramp(4800));
        ASSERT_TRUE(e.take_progress().empty());
    }
    ASSERT_EQ(take_of(take_run(e, record(false))).take, 1u);
    (void)take_of(take_run(e, load("plain", make_wav_base64(take_ramp(16000), 1, 16000))));

    auto reports = engine_reports_until(e, 2);
    ASSERT_EQ(reports.size(), 2u);
    // The two analyses may finish in either order, so the reports are put in order of their takes
    // first.
    std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a.take < b.take; });
    // The grid of one beat every 0.5 s from 0 is spelled out as times and runs one beat past the
    // end of the 1 s take, to 1.5.
    EXPECT_EQ(p::to_json_line(reports[0]),
              R"({"type":"voice_report","take":1,"report":{"beats":[0.0,0.5,1.0,1.5],"notes":2,"rate":48000,)"
              R"("samples":48000,"subdivision":3},"styles":[{"style":"pop","profile":false}]})");
    // The loaded take has no target, not even the one of the take before it: no beats, null notes
    // and a subdivision of 2. It is analysed at its own rate of 16000 Hz.
    EXPECT_EQ(p::to_json_line(reports[1]),
              R"({"type":"voice_report","take":2,"report":{"beats":[],"notes":null,"rate":16000,)"
              R"("samples":16000,"subdivision":2},"styles":[{"style":"pop","profile":false}]})");
}

TEST(EngineVoiceTake, ABurstOfTakesNeedsNoMoreThanTwoWorkers) {
    auto analyser = std::make_shared<test::GatedAnalyser>(2);
    Engine e(48000, nullptr, analyser);
    const auto short_take = [&](int i) {
        return take_of(take_run(e, load("t", make_wav_base64(std::vector<float>(80, 0.01f * i), 1, 8000))))
            .take;
    };
    EXPECT_EQ(short_take(1), 1u);
    EXPECT_EQ(short_take(2), 2u);
    // Without this wait, takes 1 and 2 could still be in the queue when the burst comes and be
    // dropped with the others, and the expected list would depend on timing.
    analyser->started.wait();  // both workers are busy
    for (int i = 3; i <= 20; ++i) short_take(i);
    // The analyser holds its two calls until it is released, so no report can be ready yet.
    EXPECT_TRUE(e.take_progress().empty());
    analyser->release();
    // Takes 1 and 2 are no longer among the eight kept by now, but their analyses were running and
    // still report.
    auto reports = engine_reports_until(e, 10);
    std::vector<std::uint32_t> takes;
    for (const auto& r : reports) takes.push_back(r.take);
    std::sort(takes.begin(), takes.end());
    // Eight waited; the ten that came first after the busy two were dropped.
    EXPECT_EQ(takes, (std::vector<std::uint32_t>{1, 2, 13, 14, 15, 16, 17, 18, 19, 20}));
    // The worker threads write to these fields too, so they are read under the analyser's lock.
    std::lock_guard lock(analyser->m);
    EXPECT_EQ(analyser->threads.size(), 2u);
}

TEST(EngineVoiceTake, TheEngineEndsWhileAnalysesRun) {
    auto analyser = std::make_shared<test::GatedAnalyser>(2);
    {
        Engine e(48000, nullptr, analyser);
        for (int i = 1; i <= 5; ++i) {
            (void)take_of(
                take_run(e, load("t", make_wav_base64(std::vector<float>(80, 0.01f * i), 1, 8000))));
        }
        // Makes sure two analyses are running when the engine is destroyed at the end of this
        // block. The analyser is never released, so it is the stop request that has to end them.
        analyser->started.wait();
    }
    std::lock_guard lock(analyser->m);
    EXPECT_TRUE(analyser->stopped);
    // The three takes that were waiting must not start once the engine is going away.
    EXPECT_EQ(analyser->calls, 2);
}

// Workers shared by one engine after another: a drain between them stops what runs and drops what
// waits, so that nothing of the first engine's takes reaches the next.
TEST(EngineVoiceTake, SharedWorkersDrainedBetweenEnginesCarryNothingOver) {
    auto analyser = std::make_shared<test::GatedAnalyser>(2);
    // The test holds the pool itself, so the workers outlive the first engine and can be handed to
    // the second.
    auto pool = std::make_shared<TakeAnalysisPool>(analyser);
    const auto short_take = [&](Engine& e, int i) {
        return take_of(take_run(e, load("t", make_wav_base64(std::vector<float>(80, 0.01f * i), 1, 8000)))).take;
    };
    {
        Engine e(48000, nullptr, pool);
        for (int i = 1; i <= 4; ++i) short_take(e, i);
        analyser->started.wait();  // two run, two wait
    }
    // Comes before the second engine exists, so that engine cannot collect a report meant for the
    // first.
    pool->drain();
    {
        std::lock_guard lock(analyser->m);
        EXPECT_TRUE(analyser->stopped);
        EXPECT_EQ(analyser->calls, 2);
    }
    // From here on analyses may finish; without it the next engine's take would wait at the gate.
    analyser->release();
    Engine next(48000, nullptr, pool);
    // Each engine numbers from 1, so a report left over from the first engine's take 1 could not
    // be told from this one.
    EXPECT_EQ(short_take(next, 5), 1u);
    const auto reports = engine_reports_until(next, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].take, 1u);
    EXPECT_TRUE(pool->collect().empty());
    std::lock_guard lock(analyser->m);
    // Two from the first engine and one from the second: the two that waited were dropped, not run
    // later.
    EXPECT_EQ(analyser->calls, 3);
}

// The live voice analyser's side, as the engine sees it: what it is fed and when it starts again.
class LiveEcho : public InputAnalysers {
  public:
    // Shared between the test and the analyser, because the engine takes sole ownership of the
    // analyser and the test could not look inside it afterwards.
    struct Seen {
        int restarts = 0;
        std::vector<float> fed;
    };
    explicit LiveEcho(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    void prepare(double) override {}
    Pitch detect(const SampleRing&) override { return {}; }
    std::optional<float> strike(const SampleRing&) override { return std::nullopt; }
    void resync_strikes(std::uint64_t) override {}
    void restart_voice(double) override { ++seen_->restarts; }
    // Each estimate describes the sound 100 samples before the newest.
    std::optional<LiveVoice::Reading> push_voice(std::span<const float> samples) override {
        // Replaces what was there, so `fed` shows only the latest push.
        seen_->fed.assign(samples.begin(), samples.end());
        // Must come before the reading is built, which takes the last sample and needs one to
        // exist.
        if (samples.empty()) return std::nullopt;
        return LiveVoice::Reading{p::Voice{220.0f, 0.9f, samples.back(), std::nullopt}, 100};
    }

  private:
    std::shared_ptr<Seen> seen_;
};

TEST(EngineVoiceTake, TheLiveVoiceIsFedOnlyNewInputAndStartsAgainAfterALoss) {
    auto seen = std::make_shared<LiveEcho::Seen>();
    Engine e(48000, std::make_unique<LiveEcho>(seen));
    AudioState stream = e.take_audio_state();
    stream.shared->input.enabled.store(true);
    stream.shared->input.push(take_ramp(100));  // before the watch: not the voice's
    EXPECT_FALSE(e.voice_pitch());
    ASSERT_EQ(take_outcome(e, C::Watch{.meters = false, .voice = true}), "done");
    // Turning the watch on starts the voice analysis afresh, once; the call before it had no watch
    // and gave nothing.
    EXPECT_EQ(seen->restarts, 1);

    const std::vector<float> sung = take_ramp(1000, 0.3f);
    stream.shared->input.push(sung);
    // The input ring's sample n was captured with output frame 960 + n.
    stream.shared->input_origin.store(960);
    const auto voice = e.voice_pitch();
    ASSERT_TRUE(voice);
    EXPECT_EQ(std::get<p::Voice>(*voice).hertz, 220.0f);
    // The ring holds 100 + 1000 samples, so the newest is at 960 + 1100. The estimate describes
    // the sound 100 samples earlier, which gives 1960 / 48000, about 0.041 s.
    EXPECT_EQ(std::get<p::Voice>(*voice).clock, double(960 + 1100 - 100) / 48000);
    // The 100 samples pushed before the watch are left out, although they were still in the ring.
    EXPECT_EQ(seen->fed, sung);
    EXPECT_EQ(seen->restarts, 1);

    const std::vector<float> flood = take_ramp(30000, 0.1f);
    stream.shared->input.push(flood);
    ASSERT_TRUE(e.voice_pitch());
    // 30000 new samples are more than the 28672 one read may take. The stretch before and after
    // the loss do not join up, so the analysis is restarted before it is fed.
    EXPECT_EQ(seen->restarts, 2);
    EXPECT_EQ(seen->fed, std::vector<float>(flood.end() - 28672, flood.end()));  // no silence put in

    EXPECT_FALSE(e.voice_pitch());  // nothing new
    // A watch command that does not ask for the voice ends the voice watch, so new input no longer
    // gives a reading.
    ASSERT_EQ(take_outcome(e, C::Watch{.meters = false}), "done");
    stream.shared->input.push(sung);
    EXPECT_FALSE(e.voice_pitch());
}

}  // namespace
}  // namespace ondrel::engine
