/*
 * Drives an engine from both of its sides. Commands go in through handle(), and take_audio_state()
 * gives a test the audio thread's end, where it drains the queued messages, stores peaks, samples
 * or generation numbers as that thread would, or runs render() for real. Calling events() or
 * meters() afterwards shows what the engine made of those reports. Generation numbers tie a report
 * to the settings it was made under, and several tests rest on a stale one being ignored. The
 * revision is checked throughout: it rises with a change of the reported state, and not with a
 * question or a refusal.
 */
#include "ondrel-studio/engine.hpp"

#include "ondrel-studio/audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"

namespace ondrel::engine {
namespace {

using C = p::Command;

// Wraps a bare command kind in a request, so T has to be one of the kinds that p::Command can
// hold.
template <class T>
p::Request request(std::uint32_t id, T command) {
    return p::Request{id, p::Command{std::move(command)}};
}

// Takes the id as given instead of computing it from the text, which lets a test send an id that
// does not match its content.
C::PutAsset put_asset(std::string asset, p::Format format, std::string text, std::string name = "") {
    C::PutAsset c;
    c.asset = std::move(asset);
    c.format = format;
    c.text = std::move(text);
    c.name = std::move(name);
    return c;
}

// Asset "a" is not sent to the engine by these tests: the speed is checked before the asset is
// looked up, so the refusal speaks of the speed.
C::PlayBacking backing_at_speed(float speed) {
    C::PlayBacking c;
    c.asset = "a";
    c.speed = speed;
    return c;
}

// The last reply of a request, which is always its "done" or "refused".
const p::Refused* refused(const Handled& h) { return std::get_if<p::Refused>(&h.replies.back()); }

// Carries the command out on the engine and gives the verdict as "reason: detail", or "done". An
// accepted command keeps its effect, so calls on one engine build on each other.
std::string refusal_text(Engine& e, p::Command c) {
    const Handled h = e.handle(p::Request{1, std::move(c)});
    const auto* r = refused(h);
    return r ? std::string(p::name_of(r->reason)) + ": " + r->detail : "done";
}

// Plays the audio thread: takes every message the engine delivered.
std::vector<AudioMessage> core_delivered(AudioShared& shared) {
    std::vector<AudioMessage> out;
    while (auto m = shared.messages.try_pop()) out.push_back(std::move(*m));
    return out;
}

TEST(EngineCore, AFreshEngineReportsItsRateAndNothingElse) {
    Engine e(48000);
    const p::RigState s = e.state();
    EXPECT_EQ(s.revision, 0u);
    // The one rate on offer is the rate the engine was constructed with.
    EXPECT_EQ(s.io.sample_rates, std::vector<std::uint32_t>{48000});
    EXPECT_EQ(s.io.sample_rate, 48000u);
    EXPECT_EQ(s.io.buffer_size, 0u);
    EXPECT_TRUE(s.rig.blocks.empty());
    EXPECT_EQ(s.metronome, p::Metronome{});
    EXPECT_TRUE(s.midi.empty());
    ASSERT_TRUE(std::holds_alternative<p::Source::Port>(s.io.source.kind));
    const p::Capabilities c = e.capabilities();
    EXPECT_EQ(c.formats.size(), 9u);
    EXPECT_EQ(c.oversampling, (std::vector<std::uint32_t>{1, 2, 4, 8}));
    EXPECT_EQ(c.max_blocks, 128u);
    EXPECT_FALSE(c.midi);
    EXPECT_TRUE(c.strikes);
    EXPECT_EQ(c.recording_seconds, 300u);
    EXPECT_EQ(c.voice_takes, 300u);
}

TEST(EngineCore, HelloAndGetStateReportTheRevisionWithoutRaisingIt) {
    Engine e(48000);
    Handled hello = e.handle(request(3, C::Hello{1, "app"}));
    ASSERT_EQ(hello.replies.size(), 2u);
    const auto& welcome = std::get<p::Welcome>(hello.replies[0]);
    EXPECT_EQ(welcome.engine, "ondrel-studio 0.1.0");
    EXPECT_EQ(welcome.state.revision, 0u);
    EXPECT_EQ(std::get<p::Done>(hello.replies[1]).request, 3u);
    EXPECT_TRUE(hello.events.empty());

    const Handled first = e.handle(request(4, C::GetState{}));
    const Handled second = e.handle(request(5, C::GetState{}));
    // The compared states include the revision, so two equal answers also show that asking did not
    // raise it.
    EXPECT_EQ(std::get<p::StateMessage>(first.replies[0]).state, std::get<p::StateMessage>(second.replies[0]).state);

    const Handled change = e.handle(request(6, C::SetInputMute{true}));
    ASSERT_EQ(change.events.size(), 1u);
    // The change is told as an event that already carries the raised revision, 1 after 0, and a
    // later get_state must answer with exactly that state.
    EXPECT_EQ(std::get<p::StateMessage>(change.events[0]).state.revision, 1u);
    const Handled after = e.handle(request(7, C::GetState{}));
    EXPECT_EQ(std::get<p::StateMessage>(after.replies[0]).state, std::get<p::StateMessage>(change.events[0]).state);
}

TEST(EngineCore, RefusalsCarryTheirReasonAndSentence) {
    Engine e(48000);
    const float inf = std::numeric_limits<float>::infinity();
    // The cases run in order on one engine, so a refusal that changed something would show in the
    // revision checked after the loop.
    struct Case {
        p::Command command;
        std::string expected;
    } cases[] = {
        {{C::Hello{2, "app"}}, "protocol: this engine speaks protocol 1, not 2"},
        {{C::SetAudio{"", "", 48000, 0}}, "unsupported: this engine's audio is set by its host"},
        {{put_asset("0000000000000000", p::Format::netlist, "x")},
         "bad_asset: this content is asset " + p::asset_id("x") + ", not 0000000000000000"},
        {{C::GetAsset{"abc"}}, "unknown_asset: no asset abc: send it first"},
        {{C::RemoveBlock{5}}, "unknown_block: no block 5"},
        {{C::SetControl{7, 0, 0.5f}}, "unknown_block: no block 7"},
        {{C::SetLevels{inf, 0}}, "unsupported: a level is a number of decibels"},
        {{C::SetLevels{0, 1e30f}}, "unsupported: a level is a number of decibels"},  // finite, but 10^(dB/20) is not
        {{C::SetLevels{-1e30f, 0}}, "done"},                                         // a gain of 0 is a gain
        {{C::SetCalibration{31.0f}}, "unsupported: a level of -20 to +30 dBu"},
        {{C::SetPlayer{true, false}}, "unsupported: there is no clip to play"},
        {{C::SetSource{p::Source{p::Source::Port{"2"}}}}, "unsupported: no input 2"},
        {{C::SetMidiEnabled{"pedal", false}}, "unsupported: this engine reads no MIDI"},
        {{C::MidiLearnCancel{}}, "unsupported: this engine reads no MIDI"},
        {{C::SetMetronome{p::Metronome{.bpm = 401}}},
         "unsupported: a tempo of 20 to 400, 1 to 16 beats of 2, 4, 8 or 16, and levels of 0 to 1"},
        {{backing_at_speed(0.2f)},
         "unsupported: a backing track plays at 0.25 to 2 times its speed, not 0.2"},
        {{C::SetRig{p::RigSetup{.blocks = std::vector<p::SetupBlock>(129)}}},
         "full: the setup has 129 blocks and the rig holds 128 at most"},
    };
    for (auto& c : cases) {
        // The command's type labels a failure, since the cases have no names of their own.
        EXPECT_EQ(refusal_text(e, c.command), c.expected) << c.command.type();
    }
    EXPECT_EQ(e.revision(), 1u);  // only the accepted set_levels changed anything
}

TEST(EngineCore, LevelsReachTheAudioThreadAsGains) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    e.handle(request(1, C::SetLevels{6.0f, -6.0f}));
    e.handle(request(2, C::SetCalibration{0.0f}));
    const auto messages = core_delivered(*stream.shared);
    ASSERT_EQ(messages.size(), 2u);
    const auto& plain = std::get<GainLevels>(messages[0]);
    // A level becomes a gain of 10^(dB/20): 6 dB gives 1.99526 and -6 dB gives 0.501187.
    EXPECT_NEAR(plain.input, 1.99526f, 1e-4);
    EXPECT_NEAR(plain.output, 0.501187f, 1e-5);
    const auto& calibrated = std::get<GainLevels>(messages[1]);
    // 0 dBu is 0.775 V rms, and a sine of that level peaks at 0.775 * sqrt(2) = 1.096 V. The input
    // is multiplied by it and the output divided by it, 2.187 and 0.457 here, so the calibration
    // cancels out over the whole path.
    const float c = 0.775f * std::sqrt(2.0f);
    EXPECT_NEAR(calibrated.input, 1.99526f * c, 1e-4);
    EXPECT_NEAR(calibrated.output, 0.501187f / c, 1e-5);
    // Each new set of gains has the next generation, which lets a limiter report be matched to the
    // levels it was measured under.
    EXPECT_EQ(calibrated.generation, plain.generation + 1);
}

TEST(EngineCore, ABurstOfMessagesWaitsInTheOutboxInOrder) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    // A stop is queued even though no voice is playing, which makes it a cheap way to fill the
    // queue.
    for (int i = 0; i < 300; ++i) e.handle(request(1, C::StopVoice{}));
    e.handle(request(1, C::SetLevels{0, 0}));
    // The queue holds 256 messages, so of the 300 stops and one set of levels 45 have to wait.
    EXPECT_EQ(e.outbox_size(), 301u - 256u);
    auto first = core_delivered(*stream.shared);
    EXPECT_EQ(first.size(), 256u);
    // Room in the queue is not enough: the waiting messages move over when pump() is called.
    e.pump();
    auto rest = core_delivered(*stream.shared);
    ASSERT_EQ(rest.size(), 45u);
    // The 45 left are 44 stops, at 0 to 43, and then the levels. Had the levels overtaken the
    // stops, they would have been in the first batch.
    EXPECT_TRUE(std::holds_alternative<TakeStop>(rest[43]));
    EXPECT_TRUE(std::holds_alternative<GainLevels>(rest[44]));
    EXPECT_EQ(e.outbox_size(), 0u);
}

TEST(EngineCore, WithoutAStreamQueuedMessagesAreFreedNotKept) {
    Engine e(48000);
    (void)e.take_audio_state();  // no stream will ever drain the queue
    for (int i = 0; i < 1000; ++i) e.handle(request(1, C::StopVoice{}));
    // Both places are checked, because messages nobody takes could pile up in the outbox as well
    // as in the shared queue.
    EXPECT_EQ(e.outbox_size(), 0u);
    EXPECT_TRUE(e.shared()->messages.empty());
}

TEST(EngineCore, ARateChangeDropsWhatWaitedAndSendsEverythingAgain) {
    Engine e(48000);
    AudioState old_stream = e.take_audio_state();
    // Leaves 256 messages in the old queue and 44 in the outbox, and the new stream must get none
    // of them.
    for (int i = 0; i < 300; ++i) e.handle(request(1, C::StopVoice{}));
    const std::uint64_t revision = e.revision();
    AudioState stream = e.set_format(44100);
    // The revision stays as it was, although the sample rate that the engine reports has changed.
    EXPECT_EQ(e.revision(), revision);
    EXPECT_EQ(e.io().sample_rate, 44100u);
    EXPECT_EQ(e.outbox_size(), 0u);
    ASSERT_NE(stream.shared, old_stream.shared);
    const auto messages = core_delivered(*stream.shared);
    // With no blocks, clip or performance to send, the chain order, the gains and the click
    // settings are all that a new stream needs.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<ChainOrder>(messages[0]));
    EXPECT_TRUE(std::holds_alternative<GainLevels>(messages[1]));
    EXPECT_TRUE(std::holds_alternative<ClickSettings>(messages[2]));
}

TEST(EngineCore, TheLimiterTrimsTheOutputOncePerLevels) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    e.handle(request(1, C::SetLevels{0, 0}));
    const auto sent = core_delivered(*stream.shared);
    ASSERT_EQ(sent.size(), 1u);
    const std::uint32_t generation = std::get<GainLevels>(sent[0]).generation;
    // Plays the limiter reporting that it had to turn the output down to 0.5, packed together with
    // the generation of the levels it ran under.
    stream.shared->limiter.store(AudioShared::pack_limiter(0.5f, generation));
    const auto first = e.events();
    ASSERT_EQ(first.size(), 1u);
    // A gain of 0.5 is about -6.02 dB, and the output level goes from 0 down to the whole decibel
    // below that, -7.
    EXPECT_EQ(std::get<p::StateMessage>(first[0]).state.rig.output_db, -7.0f);
    const auto trimmed = core_delivered(*stream.shared);
    ASSERT_EQ(trimmed.size(), 1u);
    // The trimmed level is sent to the audio thread as well, not just reported in the state.
    EXPECT_NEAR(std::get<GainLevels>(trimmed[0]).output, std::pow(10.0f, -7.0f / 20.0f), 1e-6);
    EXPECT_TRUE(e.events().empty());  // the report was made under the old levels
}

// Makes a stereo file with the same constant in both channels. Its length in seconds is frames /
// rate, so 24000 frames at 48000 last 0.5 s.
std::string wav_text(std::uint32_t rate, std::size_t frames) {
    std::vector<float> s(frames, 0.25f);
    return base64_encode(wav_bytes(s, s, rate));
}

// Computes the id from the text, so the put cannot be refused for a mismatch. The result is
// returned for the caller to judge.
Handled core_put(Engine& e, p::Format format, const std::string& text, const std::string& name) {
    return e.handle(request(1, put_asset(p::asset_id(text), format, text, name)));
}

TEST(EngineCore, AssetsAreKeptUnderTheirIdAndReplaced) {
    Engine e(48000);
    EXPECT_FALSE(refused(core_put(e, p::Format::netlist, "R1 1 0 1k", "first")));
    EXPECT_FALSE(refused(core_put(e, p::Format::netlist, "R1 1 0 1k", "second")));
    const Handled got = e.handle(request(2, C::GetAsset{p::asset_id("R1 1 0 1k")}));
    // The same text gives the same id, so the second put replaces the first and its name is the
    // one that stays.
    EXPECT_EQ(std::get<p::AssetMessage>(got.replies[0]).name, "second");
    // Storing an asset leaves the revision alone, and so does inspecting one below.
    EXPECT_EQ(e.revision(), 0u);

    const Handled inspected = e.handle(request(3, C::Inspect{p::asset_id("R1 1 0 1k")}));
    ASSERT_EQ(inspected.replies.size(), 2u);
    const auto& block = std::get<p::Inspected>(inspected.replies[0]).block;
    // The inspected block is built for the answer and is not in the rig, so it has the id 0 and no
    // place in the chain.
    EXPECT_EQ(block.id, 0u);
    EXPECT_EQ(block.name, "second");
    EXPECT_TRUE(block.build.error.has_value());  // a build that fails is reported, not refused
    EXPECT_EQ(e.revision(), 0u);
}

TEST(EngineCore, AClipReplacesTheInputAndPlays) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    core_put(e, p::Format::nam, "{}", "capture");
    // Both this file and the capture are stored without complaint; they are refused when a source
    // wants to play them.
    core_put(e, p::Format::wav, wav_text(4000, 100), "low");
    const std::string good = wav_text(48000, 24000);
    core_put(e, p::Format::wav, good, "riff");
    const auto clip = [](const std::string& text) {
        return p::Command{C::SetSource{p::Source{p::Source::Clip{p::asset_id(text)}}}};
    };
    EXPECT_EQ(refusal_text(e, clip("{}")), "unsupported: capture is not sound");
    EXPECT_EQ(refusal_text(e, clip(wav_text(4000, 100))), "unsupported: low: no sound in it");
    EXPECT_EQ(refusal_text(e, clip(good)), "done");
    EXPECT_FLOAT_EQ(e.io().clip_seconds, 0.5f);
    EXPECT_EQ(refusal_text(e, p::Command{C::SetPlayer{true, false}}), "done");
    EXPECT_TRUE(e.io().playing);

    // The clip keeps its place when the host reports new devices.
    p::Io devices;
    // The host now names a port as the source, which would replace the clip if set_io() took the
    // devices as they are.
    devices.source.kind = p::Source::Port{"1"};
    e.set_io(devices);
    EXPECT_TRUE(std::holds_alternative<p::Source::Clip>(e.io().source.kind));

    // The audio thread reports the end of the play it was given.
    std::uint32_t generation = 0;
    // Keeps the generation of the last transport message, the one that started the play. The audio
    // thread reports this number back when the clip has ended.
    for (auto& m : core_delivered(*stream.shared)) {
        if (auto* t = std::get_if<ClipTransport>(&m)) generation = t->generation;
    }
    stream.shared->played_generation.store(generation);
    // Nothing is pushed to the engine: it finds the end of the play when events() is called, and
    // turns it into one state event.
    const auto ended = e.events();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(std::get<p::StateMessage>(ended[0]).state.io.playing);

    EXPECT_EQ(refusal_text(e, p::Command{C::SetSource{p::Source{p::Source::Port{""}}}}), "done");
    // Choosing a port again gives up the clip, so its length goes back to 0.
    EXPECT_EQ(e.io().clip_seconds, 0.0f);
}

TEST(EngineCore, RecordingTheOutputMakesATake) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    const Handled start = e.handle(request(1, C::Record{true}));
    EXPECT_EQ(start.events.size(), 1u);
    EXPECT_TRUE(e.handle(request(2, C::Record{true})).events.empty());  // already recording
    // 4800 samples at 48000 are 0.1 s, the length expected both from the meters during the
    // recording and from the finished take.
    std::vector<float> out(4800, 0.5f);
    // Both channels are pushed, as the audio thread would do, while the recording has the rings
    // enabled.
    stream.shared->out_left.push(out);
    stream.shared->out_right.push(out);
    EXPECT_FLOAT_EQ(e.meters().recorded, 0.1f);
    const Handled stop = e.handle(request(3, C::Record{false}));
    ASSERT_EQ(stop.events.size(), 1u);
    const auto& io = std::get<p::StateMessage>(stop.events[0]).state.io;
    ASSERT_EQ(io.takes.size(), 1u);
    EXPECT_EQ(io.takes[0].name, "Take 1");
    EXPECT_FLOAT_EQ(io.takes[0].seconds, 0.1f);
    EXPECT_FALSE(io.recording);
    // The take names an asset that the engine already holds, so it can be fetched or played like
    // one that was sent.
    EXPECT_TRUE(e.has_asset(io.takes[0].asset));
    // Stopping also disables the ring, so that the audio thread no longer fills it.
    EXPECT_FALSE(stream.shared->out_left.enabled.load());
    // A second stop changes nothing, and so it sends no event either.
    EXPECT_TRUE(e.handle(request(4, C::Record{false})).events.empty());
}

TEST(EngineCore, MetersTakeThePeaks) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    stream.shared->input_peak.store(0.75f);
    stream.shared->output_peak.store(0.5f);
    const p::Meters m = e.meters();
    EXPECT_EQ(m.input_peak, 0.75f);
    EXPECT_EQ(m.output_peak, 0.5f);
    EXPECT_EQ(m.output_peak_right, 0.0f);
    EXPECT_FALSE(m.voice_position);
    EXPECT_FALSE(m.guitar);
    EXPECT_FALSE(m.click);
    // Reading the meters takes the peak and leaves 0, so a reading covers the time since the one
    // before it.
    EXPECT_EQ(e.meters().input_peak, 0.0f);
}

// A run restarts the metronome (off, then on) and counts its count-in from the first click the
// meters tell: until the audio thread has the new settings, they tell no click of the last run.
TEST(EngineCore, AMetronomeTurnedOnAgainTellsNoClickOfItsLastRunUntilItsOwnFirst) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    // Runs the real audio callback on silence. A buffer of 960 frames is 20 ms at 48000, so 50
    // buffers make a second.
    const auto play = [&](std::size_t buffers) {
        for (std::size_t i = 0; i < buffers; ++i) {
            std::vector<float> left(960, 0.0f), right(960, 0.0f);
            render(stream, left, right);
        }
    };
    const p::Metronome on{.on = true, .bpm = 120};
    ASSERT_EQ(refused(e.handle(request(1, C::SetMetronome{on}))), nullptr);
    EXPECT_FALSE(e.meters().click);  // sent, not yet run
    play(75);                        // 1.5 s: clicks at 0, 0.5 and 1 s
    std::optional<p::Click> click = e.meters().click;
    ASSERT_TRUE(click);
    EXPECT_EQ(click->count, 3);
    p::Metronome off = on;
    off.on = false;
    e.handle(request(2, C::SetMetronome{off}));
    // The audio thread needs at least one buffer to take the new settings; until then it still
    // runs on the old ones.
    play(5);
    EXPECT_FALSE(e.meters().click);
    e.handle(request(3, C::SetMetronome{on}));
    EXPECT_FALSE(e.meters().click);  // the audio thread still holds count 3 of the last run
    // One buffer of 20 ms is enough, because the first click of a run falls at its very start.
    play(1);
    click = e.meters().click;
    ASSERT_TRUE(click);
    EXPECT_EQ(click->count, 1);
    // A change of tempo keeps the count, and tells it again once the audio thread runs on it.
    p::Metronome faster = on;
    faster.bpm = 140;
    e.handle(request(4, C::SetMetronome{faster}));
    EXPECT_FALSE(e.meters().click);
    play(1);
    click = e.meters().click;
    ASSERT_TRUE(click);
    // Still 1 and not 2: the new tempo took effect without a restart, and the next beat is not due
    // within this buffer.
    EXPECT_EQ(click->count, 1);
}

TEST(EngineCore, WatchingTheVoiceEnablesTheInputRing) {
    Engine e(48000);
    e.handle(request(1, C::Watch{.meters = true, .tuner = false, .mute = true, .voice = true}));
    EXPECT_TRUE(e.shared()->input.enabled.load());
    EXPECT_FALSE(e.shared()->mute_while_tuning.load());  // mute only counts with the tuner
    // A watch replaces the one before it as a whole: the voice is not named here, so it is no
    // longer watched and the ring is disabled.
    e.handle(request(2, C::Watch{.meters = false}));
    EXPECT_FALSE(e.shared()->input.enabled.load());
}

// The numbers are written as a person would type them, since they end up in refusal texts such as
// "not 0.2".
TEST(EngineCore, PlainNumbers) {
    EXPECT_EQ(plain_number(2.0f), "2");
    EXPECT_EQ(plain_number(0.25f), "0.25");
    // 0.2f widened to a double is about 0.200000003, so the shortest digits have to be found for
    // the float itself.
    EXPECT_EQ(plain_number(0.2f), "0.2");
    EXPECT_EQ(plain_number(-0.0f), "0");
    // Small numbers are written out in full rather than with an exponent, and a negative zero
    // above loses its sign.
    EXPECT_EQ(plain_number(1e-7f), "0.0000001");
    EXPECT_EQ(plain_number(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(plain_number(-std::numeric_limits<double>::infinity()), "-inf");
    // A rate halfway between two whole numbers goes up, here from 44100.5 to 44101.
    EXPECT_EQ(whole_rate(44100.5), 44101u);
}

}  // namespace
}  // namespace ondrel::engine
