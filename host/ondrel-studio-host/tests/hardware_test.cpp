/*
 * Drives the audio backend with a scripted host and devices in place of hardware, calling the
 * stream sinks by hand and comparing the samples, figures, log lines and errors that result. A Rig
 * joins one output and one input device to a backend; once open has built the streams, feed sends
 * input through the microphone's sink and play draws output through the speakers' sink, with a
 * ring of samples between the two. Log lines land in one vector that every Rig empties when built.
 * Further tests cover the ring alone, the choice of a device range, sample conversion, and
 * inspection, which needs no open stream.
 */
#include "ondrel-studio-host/hardware.hpp"

#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "ondrel-studio-host/tests/fake_facility.hpp"

namespace ondrel::host {
namespace {

using testing::FakeDevice;
using testing::FakeHost;
using testing::range;

// The chain for these tests: the left channel passes, the right carries half of it.
void half_right(engine::AudioState&, float* left, float* right, std::size_t frames) noexcept {
    // Right is written from left alone, so a right sample at half the left one shows that the
    // chain ran between the ring and the device.
    for (std::size_t i = 0; i < frames; ++i) right[i] = left[i] * 0.5f;
}

// Outlives each Rig: lines stay until another Rig is built or a test clears them, so a test with
// two rigs reads the first one's lines before building the second.
std::vector<std::string> hardware_logged;
// Copies the view into an owned string, so that the line can be compared after the logging call
// has returned.
void hardware_remember(std::string_view line) { hardware_logged.emplace_back(line); }

// Member order matters: host must exist when backend takes it, and backend, declared last, is
// destroyed first, while the devices are still held here. Tests change the devices' ranges,
// defaults and errors before opening.
struct Rig {
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeDevice> speakers = std::make_shared<FakeDevice>("Speakers", "fake:speakers");
    std::shared_ptr<FakeDevice> mic = std::make_shared<FakeDevice>("Mic", "fake:mic");
    PortableBackend backend{host, half_right, hardware_remember};

    Rig() {
        hardware_logged.clear();
        speakers->default_output = DeviceConfig{2, 48000};
        speakers->output_ranges = std::vector{range(2, 44100, 96000)};
        mic->default_input = DeviceConfig{2, 48000};
        mic->input_ranges = std::vector{range(2, 44100, 96000)};
        host->outputs = {speakers};
        host->inputs = {mic};
        host->default_output = speakers;
        host->default_input = mic;
    }

    // Hands back the backend's own result, so a test can compare the error text. With the default
    // arguments a period is 128 frames at 48000 Hz, or 2.67 ms.
    Result<void> open(std::uint32_t rate = 48000, std::uint32_t buffer = 128, std::string out = "",
                      std::string in = "") {
        AudioSettings s;
        s.output_device = std::move(out);
        s.input_device = std::move(in);
        s.sample_rate = rate;
        s.buffer_size = buffer;
        return backend.start(s, engine::AudioState{});
    }

    // Stands in for the driver's input callback, so open must have built the stream first. The
    // count passed is in samples, not frames: 128 stereo frames make 256. The default instants lie
    // 1 ms apart (1.0 - 0.999), which is the input latency the figures should show.
    void feed(std::vector<float> interleaved, double callback = 1.0, double captured = 0.999,
              std::optional<std::uint32_t> frame = std::nullopt) {
        mic->sink()->on_data(interleaved.data(), interleaved.size(), Instants{callback, captured, frame});
    }
    // T and channels must match the configuration the output was opened with, since the buffer is
    // sized from them and handed to the sink. The second instant lies 4 ms after the first, the
    // output latency expected. A frame stands for a sound server's clock; without one the backend
    // has to go by the ring's fill.
    template <class T = float>
    std::vector<T> play(std::size_t frames, std::size_t channels = 2, std::optional<std::uint32_t> frame = std::nullopt) {
        std::vector<T> out(frames * channels);
        speakers->sink()->on_data(out.data(), out.size(), Instants{1.0, 1.004, frame});
        return out;
    }
};

TEST(SampleRing, SizesFollowTheBufferSize) {
    struct Case {
        std::uint32_t buffer;
        std::size_t target, capacity;
    };
    // The target follows the buffer size between limits: 8192 is held to 4096, and 0, a size left
    // open, gives 256. The capacities in these rows fit eight targets plus 4096: 8 * 128 + 4096 =
    // 5120.
    for (const Case c : {Case{0, 256, 6144}, Case{128, 128, 5120}, Case{8192, 4096, 36864}}) {
        EXPECT_EQ(target_fill(c.buffer), c.target);
        EXPECT_EQ(ring_capacity(c.target), c.capacity);
    }
}

TEST(SampleRing, DropsWhenFullGivesZeroWhenEmptyAndWraps) {
    auto [producer, consumer] = SampleRing::make(4);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(producer.push(static_cast<float>(i)));
    // A full ring refuses the new sample and keeps the old ones: 5 is lost, and 1 is still the
    // next to come out.
    EXPECT_FALSE(producer.push(5));
    EXPECT_EQ(consumer.fill(), 4u);
    EXPECT_EQ(consumer.pop(), 1.0f);
    EXPECT_TRUE(producer.push(6));
    // 6 took the place that 1 left, so the order holds across the wrap. The fifth pop finds the
    // ring empty and gives 0.0, which is how a starved output comes to hear silence.
    for (float want : {2.0f, 3.0f, 4.0f, 6.0f, 0.0f}) EXPECT_EQ(consumer.pop(), want);
    for (int round = 0; round < 10; ++round) {  // many laps round the doubled positions
        EXPECT_TRUE(producer.push(static_cast<float>(round)));
        EXPECT_EQ(consumer.fill(), 1u);
        EXPECT_EQ(consumer.pop(), static_cast<float>(round));
    }
}

// A range must cover the rate and have a usable format before it competes. Among those left, the
// wanted channel count comes first and the format second.
TEST(PortableBackend, ChoosesTheRangeByChannelsThenFormat) {
    struct Case {
        std::vector<ConfigRange> ranges;
        std::uint16_t channels;
        std::optional<std::size_t> chosen;
    };
    // In the first row two i16 channels beat four f32 channels, because the count matches. In the
    // sixth neither range has two channels, so f32 decides for the eight-channel one. The fourth
    // row drops its f32 range since 44100 does not cover the 48000 asked for, and the fifth has no
    // format that can be converted.
    const std::vector<Case> cases = {
        {{range(4, 48000, 48000, SampleFormat::f32), range(2, 48000, 48000, SampleFormat::i16)}, 2, 1},
        {{range(2, 48000, 48000, SampleFormat::i16), range(2, 48000, 48000, SampleFormat::i32)}, 2, 1},
        {{range(2, 48000, 48000, SampleFormat::f64), range(2, 48000, 48000, SampleFormat::f64)}, 2, 0},
        {{range(2, 44100, 44100), range(2, 48000, 96000, SampleFormat::i16)}, 2, 1},
        {{range(2, 48000, 48000, SampleFormat::other)}, 2, std::nullopt},
        {{range(6, 48000, 48000, SampleFormat::i16), range(8, 48000, 48000, SampleFormat::f32)}, 2, 1},
        {{}, 2, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto got = choose_config(cases[i].ranges, cases[i].channels, 48000);
        // Asserted before the index is read: a row without a choice has nothing to dereference.
        ASSERT_EQ(got.has_value(), cases[i].chosen.has_value()) << i;
        if (got) {
            const ConfigRange& want = cases[i].ranges[*cases[i].chosen];
            EXPECT_EQ(got->channels, want.channels) << i;
            EXPECT_EQ(got->format, want.format) << i;
            EXPECT_EQ(got->lowest_rate, want.lowest_rate) << i;
        }
    }
}

TEST(PortableBackend, ConvertsToIntegerFormatsSafely) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        std::int16_t i16;
        std::int32_t i32;
    };
    // Full scale is 32768 for i16, so 0.5 gives 16384, while 1.0 would give 32768 and is held to
    // 32767. Fractions are cut toward zero: -0.00002 * 32768 = -0.66 becomes 0, and the same input
    // times 2147483648 becomes -42949. Not-a-number must give 0, because converting it, or a value
    // out of range, to an integer is undefined in C++.
    for (const Case c : {Case{1.0f, 32767, 2147483647}, Case{-1.0f, -32768, -2147483647 - 1}, Case{0.5f, 16384, 1073741824},
                         Case{2.0f, 32767, 2147483647}, Case{-7.0f, -32768, -2147483647 - 1}, Case{nan, 0, 0},
                         Case{-0.00002f, 0, -42949}}) {
        EXPECT_EQ(to_i16(c.in), c.i16) << c.in;
        EXPECT_EQ(to_i32(c.in), c.i32) << c.in;
    }
}

TEST(PortableBackend, OpenRefusesWhatCannotPlay) {
    {
        Rig rig;
        // An id that no device has, an id of no known form and an absent default all end in the
        // same error, with no fallback from a named device to the default one.
        EXPECT_EQ(rig.open(48000, 128, "fake:nothing").error(), "the output device went away");
        EXPECT_EQ(rig.open(48000, 128, "not an id").error(), "the output device went away");
        rig.host->default_output = nullptr;
        EXPECT_EQ(rig.open().error(), "the output device went away");
    }
    {
        Rig rig;
        rig.speakers->output_ranges = std::vector{range(2, 48000, 48000, SampleFormat::other)};
        EXPECT_EQ(rig.open().error(), "Speakers cannot play at 48000 Hz");
        // Ranges that cannot be listed count as no fitting range, so the message is the same as
        // for an unusable format.
        rig.speakers->output_ranges = std::nullopt;  // cannot be listed
        EXPECT_EQ(rig.open().error(), "Speakers cannot play at 48000 Hz");
    }
    {
        Rig rig;
        // A failure to build the output stream carries the device's name in front of its error,
        // and leaves no stream on the device.
        rig.speakers->build_error = "busy";
        EXPECT_EQ(rig.open().error(), "Speakers: busy");
        EXPECT_TRUE(rig.speakers->streams.empty());
    }
    {
        Rig rig;
        rig.speakers->start_error = "will not start";
        EXPECT_EQ(rig.open().error(), "will not start");
        // Here both streams were built before the start failed. The backend must let go of both,
        // so the microphone's record, which outlives its stream, has to read as no longer alive.
        EXPECT_FALSE(rig.backend.is_open());
        EXPECT_FALSE(rig.mic->streams.back()->alive);
    }
}

// With no server frames given, the ring starts with its target of 128 zeros, so the output runs
// one target behind the input from its first cycle.
TEST(PortableBackend, OutputHearsTheTargetFillOfSilenceThenTheInput) {
    Rig rig;
    ASSERT_TRUE(rig.open(48000, 128));
    EXPECT_TRUE(rig.speakers->record()->started);
    EXPECT_TRUE(rig.mic->record()->started);
    EXPECT_EQ(rig.speakers->record()->config.buffer_frames, 128u);
    std::vector<float> in;
    // The left channel counts up from 1, so each output sample tells which input frame it came
    // from. The constant -1 on the right would show at once if the wrong channel were read.
    for (int i = 1; i <= 256; ++i) in.insert(in.end(), {static_cast<float>(i), -1.0f});
    rig.feed(in);
    // 128 primed and 256 fed make exactly the 384 frames asked for, so nothing is trimmed and
    // nothing runs short.
    const auto out = rig.play(384);
    for (std::size_t f = 0; f < 128; ++f) ASSERT_EQ(out[2 * f], 0.0f) << f;
    for (std::size_t f = 128; f < 384; ++f) {
        // Output frame 128 holds the first input sample, 128 - 127 = 1, and frame 383 holds the
        // last, 256.
        ASSERT_EQ(out[2 * f], static_cast<float>(f - 127)) << f;
        ASSERT_EQ(out[2 * f + 1], static_cast<float>(f - 127) * 0.5f) << f;
    }
    const auto latency = rig.backend.stats();
    ASSERT_TRUE(latency);
    // The instants are in seconds and the figures in milliseconds: 1.0 - 0.999 gives 1.0 and 1.004
    // - 1.0 gives 4.0.
    EXPECT_NEAR(latency->input, 1.0, 1e-3);
    EXPECT_NEAR(latency->output, 4.0, 1e-3);
    EXPECT_EQ(latency->rig, 0.0f);
}

// On a sound server each stream tells the server's frame at its cycles: a cycle the input missed
// holds silence, and one the output missed takes the input that came in meanwhile with it, so that
// the output still plays the input of one period before (the ring's target) either way.
TEST(PortableBackend, CyclesAStreamMissedOnAServerKeepTheInputOnItsTime) {
    const auto ramp = [](int from) {
        std::vector<float> in;
        for (int i = from; i < from + 128; ++i) in.insert(in.end(), {static_cast<float>(i), 0.0f});
        return in;
    };
    const auto left = [](const std::vector<float>& out, std::size_t f) { return out[2 * f]; };
    {
        Rig rig;
        ASSERT_TRUE(rig.open(48000, 128));
        EXPECT_EQ(left(rig.play(128, 2, 1000), 0), 0.0f);  // the ring's target of silence
        rig.feed(ramp(1), 1.0, 0.999, 1000);
        EXPECT_EQ(left(rig.play(128, 2, 1128), 0), 1.0f);
        rig.feed(ramp(129), 1.0, 0.999, 1256);  // the input missed the cycle at 1128
        // At 1256 the output is due the input of 1128, the cycle that never ran. The gap in the
        // input's frames has to be filled with 128 zeros, or the samples from 129 on would be
        // heard one period early.
        const auto silent = rig.play(128, 2, 1256);
        for (std::size_t f = 0; f < 128; ++f) ASSERT_EQ(left(silent, f), 0.0f) << f;
        EXPECT_EQ(left(rig.play(128, 2, 1384), 0), 129.0f);
    }
    {
        Rig rig;
        ASSERT_TRUE(rig.open(48000, 128));
        EXPECT_EQ(left(rig.play(128, 2, 1000), 0), 0.0f);
        // Three periods come in while the output runs none. At 1256 it must skip samples 1 to 128,
        // whose turn was at 1128, or it would stay one period late from then on.
        rig.feed(ramp(1), 1.0, 0.999, 1000);
        rig.feed(ramp(129), 1.0, 0.999, 1128);
        rig.feed(ramp(257), 1.0, 0.999, 1256);
        // The output missed the cycle at 1128: at 1256 it plays what came in at 1128.
        EXPECT_EQ(left(rig.play(128, 2, 1256), 0), 129.0f);
        EXPECT_EQ(left(rig.play(128, 2, 1384), 0), 257.0f);
    }
}

// On a sound server the two streams' cycles need not alternate: a stream run late finishes its
// cycle after the other ran the next one, or runs two cycles in a row. Whatever the order, the
// output at server frame F plays the input captured at F - 128 (one period), and an input that
// came too late for its turn is lost alone. A sequence reads: i and o run the input's and the
// output's next cycle, I and O let it pass unrun (a missed cycle).
TEST(PortableBackend, OnAServerTheOutputPlaysTheInputOfItsFrameMinusAPeriodInAnyOrderOfCycles) {
    constexpr std::uint32_t period = 128;
    // Each stream runs its cycles in order; between them, the order drifts back and forth by up to
    // three cycles (a fixed pseudo-random walk).
    const auto wandering = [] {
        std::string steps = "i";
        std::uint32_t seed = 12345, ins = 1, outs = 0;
        while (outs < 300) {
            seed = seed * 1103515245u + 12345u;
            const bool input = (seed >> 16) % 2 == 0;
            // A stream may run only while it is less than three cycles ahead of the other. A draw
            // that would break this adds no step and the loop draws again. ins starts at 1 because
            // the sequence already holds one input cycle.
            if (input ? ins < outs + 3 : outs < ins + 3) {
                steps += input ? 'i' : 'o';
                ++(input ? ins : outs);
            }
        }
        return steps;
    };
    const auto alternating = [] {
        std::string steps;
        // Swapping each second pair runs the same stream twice in a row at every join: io oi io
        // gives i, o, o, i, i, o.
        for (int k = 0; k < 64; ++k) steps += k % 2 == 0 ? "io" : "oi";
        return steps;
    };
    struct Case {
        const char* what;
        std::string steps;
        // Unsigned, so that it wraps as the server's counter does: from 0xFFFFFF00 the third
        // cycle, 256 frames on, begins at frame 0.
        std::uint32_t start = 1000;  // the server's frame at the first cycle
    };
    // In the third row the output runs its cycles 1 and 2 before the input runs its cycle 1.
    // Output cycle 2 wanted that input and plays zeros, and when it comes in late it is dropped.
    // Output cycle 3 then plays input cycle 2 on time. The spaces only group the steps; the loop
    // below passes over them.
    const std::vector<Case> cases = {
        {"steady", "io io io io io"},
        {"the output first in one cycle", "io io oi io io"},
        {"the input two cycles late: the ring runs short", "io oo ii oi oi o"},
        {"the input early three times: the ring runs long", "io iii ooo io io"},
        {"the output missed a cycle", "io iOi o io io"},
        {"the input missed a cycle", "io io Io io io"},
        {"both orders alternating", alternating()},
        {"the order wandering", wandering()},
        {"the server's frames wrapping", "io io oi io iioo io", 0xFFFFFF00u},
    };
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.open(48000, period));
        std::uint32_t in_cycle = 0, out_cycle = 0;
        // Marks the input frames handed over so far. It has to be read at the moment of each
        // output cycle: a frame fed later was too late for its turn, and a missed cycle stays
        // false for good.
        std::vector<bool> fed;  // by frame since the start
        const auto frame_of = [&](std::uint32_t cycle) { return c.start + cycle * period; };
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            const char kind = c.steps[step];
            // A missed cycle moves the count on without calling the sink, so the next call's frame
            // jumps by two periods, which is how the backend can tell that one was missed.
            if (kind == 'I') ++in_cycle;
            if (kind == 'O') ++out_cycle;
            if (kind == 'i') {
                std::vector<float> in;
                for (std::uint32_t f = 0; f < period; ++f) {
                    const std::uint32_t since = in_cycle * period + f;
                    // One is added so that the first sample is 1 and cannot be taken for silence.
                    in.insert(in.end(), {static_cast<float>(since + 1), 0.0f});
                    if (fed.size() <= since) fed.resize(since + 1, false);
                    fed[since] = true;
                }
                rig.feed(in, 1.0, 0.999, frame_of(in_cycle++));
            }
            if (kind == 'o') {
                const auto out = rig.play(period, 2, frame_of(out_cycle));
                for (std::uint32_t f = 0; f < period; ++f) {
                    // Worked out in signed 64 bits, since the first output cycle asks for frames
                    // before the start: cycle 0, frame 0 gives -128, where silence is due. Cycle
                    // 1, frame 5 gives 5, and sample 6.0.
                    const auto wanted = std::int64_t{out_cycle} * period + f - period;
                    const bool heard = wanted >= 0 && wanted < std::int64_t(fed.size()) && fed[wanted];
                    ASSERT_EQ(out[2 * f], heard ? static_cast<float>(wanted + 1) : 0.0f)
                        << c.what << ", step " << step << ", frame " << f;
                }
                ++out_cycle;
            }
        }
    }
}

// An input cycle run so late that the server began the next one reads the next cycle's frame,
// and the cycle after it reads the same again: the output loses at most the late cycle's samples,
// and plays the ones after it on their time.
TEST(PortableBackend, AnInputCycleThatReadsTheNextFrameLosesAtMostItsOwnSamples) {
    const auto ramp = [](std::uint32_t frame) {  // each sample tells its frame
        std::vector<float> in;
        for (std::uint32_t i = 0; i < 128; ++i) in.insert(in.end(), {static_cast<float>(frame + i), 0.0f});
        return in;
    };
    // No frame means that the whole period must be silence; otherwise the period must hold the 128
    // samples that start at that frame.
    const auto plays = [](const std::vector<float>& out, std::optional<std::uint32_t> frame) {
        for (std::size_t f = 0; f < 128; ++f) {
            if (out[2 * f] != (frame ? static_cast<float>(*frame + f) : 0.0f)) return false;
        }
        return true;
    };
    // The late input cycle is tried on both sides of the output cycle that needs it. What is heard
    // at 1384 differs, but from 1512 on both runs must agree.
    for (const bool output_between : {true, false}) {
        Rig rig;
        ASSERT_TRUE(rig.open(48000, 128));
        rig.feed(ramp(1000), 1.0, 0.999, 1000);
        EXPECT_TRUE(plays(rig.play(128, 2, 1000), std::nullopt));
        rig.feed(ramp(1128), 1.0, 0.999, 1128);
        EXPECT_TRUE(plays(rig.play(128, 2, 1128), 1000));
        // The output runs at 1256 before that period's input has come in. It is still on time, as
        // it needs only the samples of 1128.
        EXPECT_TRUE(plays(rig.play(128, 2, 1256), 1128));
        // The samples are those of 1256 but the frame told is 1384, so the backend sees a gap of
        // one period that did not happen.
        rig.feed(ramp(1256), 1.0, 0.999, 1384);  // the cycle at 1256, run late
        if (output_between) {
            EXPECT_TRUE(plays(rig.play(128, 2, 1384), std::nullopt)) << "the late samples are lost";
        }
        // The same frame a second time, now with its own samples. They must take the place that
        // belongs to 1384, or everything after them would be one period late.
        rig.feed(ramp(1384), 1.0, 0.999, 1384);
        if (!output_between) {
            EXPECT_TRUE(plays(rig.play(128, 2, 1384), 1256)) << "the late samples came in time";
        }
        EXPECT_TRUE(plays(rig.play(128, 2, 1512), 1384)) << output_between;
        rig.feed(ramp(1512), 1.0, 0.999, 1512);
        EXPECT_TRUE(plays(rig.play(128, 2, 1640), 1512)) << output_between;
    }
}

TEST(PortableBackend, SelectedChannelIsHeldToTheInputsChannels) {
    Rig rig;
    // Set before the streams open, and counted from zero, so 4 has to be brought down to 1 once
    // the input proves to have two channels.
    rig.backend.set_input_channel(4);  // port "5" on a two-channel input takes the second channel
    ASSERT_TRUE(rig.open(48000, 16));
    std::vector<float> in;
    for (int i = 0; i < 16; ++i) in.insert(in.end(), {-1.0f, 0.25f});
    rig.feed(in);
    const auto out = rig.play(32);
    // The first 16 frames are the ring's target of silence. Frames 16 and 31 are the first and
    // last of the input, and both hold the second channel's 0.25, not the -1 of the first.
    EXPECT_EQ(out[2 * 16], 0.25f);
    EXPECT_EQ(out[2 * 31], 0.25f);
}

TEST(PortableBackend, WithoutInputTheChainHearsSilence) {
    Rig rig;
    // No input device at all is an ordinary way to run: the start succeeds, the figures exist and
    // nothing is logged.
    rig.host->default_input = nullptr;
    ASSERT_TRUE(rig.open());
    EXPECT_TRUE(rig.mic->streams.empty());
    const auto out = rig.play(512);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    EXPECT_TRUE(rig.backend.stats());
    EXPECT_TRUE(hardware_logged.empty());

    Rig unbuilt;
    // An input that exists but cannot be built does not stop the output either, but this time the
    // log has to name the device and the reason.
    unbuilt.mic->build_error = "no such thing";
    ASSERT_TRUE(unbuilt.open());
    EXPECT_EQ(hardware_logged, std::vector<std::string>{"no input from Mic: no such thing"});
}

TEST(PortableBackend, SpreadsTheOutputOverTheDevicesChannels) {
    struct Case {
        std::uint16_t channels;
        std::vector<float> frame;  // left 1, right 0.5
    };
    // One channel gets the mean of the two, (1 + 0.5) / 2 = 0.75. More than two repeat the pair in
    // turn, so the fifth of five channels is a left one.
    for (const Case& c : {Case{1, {0.75f}}, Case{2, {1, 0.5f}}, Case{4, {1, 0.5f, 1, 0.5f}}, Case{5, {1, 0.5f, 1, 0.5f, 1}}}) {
        Rig rig;
        rig.speakers->default_output = DeviceConfig{c.channels, 48000};
        rig.speakers->output_ranges = std::vector{range(c.channels, 48000, 48000)};
        ASSERT_TRUE(rig.open(48000, 16));
        std::vector<float> in(2 * 32, 1.0f);
        rig.feed(in);
        const auto out = rig.play(32, c.channels);
        // The last frame is compared because the first 16 are the ring's silence; frame 31 is
        // input frame 15.
        const std::vector<float> last(out.end() - c.channels, out.end());
        EXPECT_EQ(last, c.frame) << c.channels;
    }
}

TEST(PortableBackend, IntegerOutputsAreConverted) {
    Rig rig;
    rig.speakers->output_ranges = std::vector{range(2, 48000, 48000, SampleFormat::i16)};
    rig.mic->input_ranges = std::vector{range(2, 48000, 48000, SampleFormat::i16)};
    ASSERT_TRUE(rig.open(48000, 16));
    // Integers on both sides: the input is handed over as i16 too, and the count still means
    // samples.
    std::vector<std::int16_t> in(2 * 16, 32767);
    rig.mic->sink()->on_data(in.data(), in.size(), Instants{0.0, 0.0, std::nullopt});
    const auto out = rig.play<std::int16_t>(32);
    EXPECT_EQ(out[2 * 31], 32767);  // 32767 / 32768 read, times 32768 written
    // Half of 32767 is 16383.5, and the fraction is cut.
    EXPECT_EQ(out[2 * 31 + 1], 16383);
}

// F is the frames of one output cycle and T the ring's target, both 128 here. What waits is the
// fill left after a cycle, given in milliseconds: 128 * 1000 / 48000 = 2.67.
TEST(PortableBackend, DriftIsTrimmedAndWaitingReported) {
    Rig rig;
    ASSERT_TRUE(rig.open(48000, 128));
    // The input ran ahead: 128 primed + 640 fed = 768 > F + T = 256 -> cut to F + T.
    std::vector<float> in(2 * 640, 0.5f);
    rig.feed(in);
    // The ring is cut to 256 before this cycle takes its 128, which leaves 128 waiting.
    rig.play(128);
    EXPECT_NEAR(rig.backend.stats()->waiting, 128 * 1000.0 / 48000, 1e-4);
    rig.play(128);  // 128 left, F = 128: nothing waits
    EXPECT_EQ(rig.backend.stats()->waiting, 0.0f);
    const auto starved = rig.play(128);  // the input stopped: the output hears zeros
    for (float s : starved) ASSERT_EQ(s, 0.0f);

    // Once running, drift has a margin: 128 + 2 * 128 = 384 = F + 2T is kept whole.
    std::vector<float> two(2 * 384, 0.5f);
    // The ring ran empty in the cycle before, so its fill is now just the 384 fed. That is the
    // limit and not past it, so 256 are left after the next cycle.
    rig.feed(two);
    rig.play(128);
    EXPECT_NEAR(rig.backend.stats()->waiting, 256 * 1000.0 / 48000, 1e-4);
}

TEST(PortableBackend, TheInputsHeadStartIsCutAtTheOutputsFirstCycle) {
    // The input stream started two periods before the output: 128 primed + 256 = F + 2T. Left
    // whole, the ring would wait two periods for as long as the streams run.
    Rig rig;
    ASSERT_TRUE(rig.open(48000, 128));
    std::vector<float> in(2 * 256, 0.5f);
    rig.feed(in);
    // The very fill of 384 that a running stream may keep is cut to 256 on the first cycle.
    rig.play(128);
    EXPECT_NEAR(rig.backend.stats()->waiting, 128 * 1000.0 / 48000, 1e-4);
    // From here each cycle brings in as much as it takes out, so the 128 left waiting neither grow
    // nor shrink.
    rig.feed(std::vector<float>(2 * 128, 0.5f));
    rig.play(128);
    EXPECT_NEAR(rig.backend.stats()->waiting, 128 * 1000.0 / 48000, 1e-4);
}

TEST(PortableBackend, DeviceLossRaisesTheFlagOnceAndCloseEndsTheFigures) {
    Rig rig;
    ASSERT_TRUE(rig.open());
    // An xrun is neither a loss of the device nor a line of its own in the log; it is counted as a
    // late cycle instead. An error of another kind is logged at once with its text.
    rig.speakers->sink()->on_error(StreamErrorKind::xrun, "underrun");
    EXPECT_FALSE(rig.backend.device_gone());
    EXPECT_TRUE(hardware_logged.empty());
    rig.mic->sink()->on_error(StreamErrorKind::other, "the driver hiccuped");
    EXPECT_EQ(hardware_logged, std::vector<std::string>{"the driver hiccuped"});
    rig.speakers->sink()->on_error(StreamErrorKind::device_gone, "gone");
    EXPECT_TRUE(rig.backend.device_gone());
    // Reading the flag clears it, so one loss is reported to the caller once.
    EXPECT_FALSE(rig.backend.device_gone());
    rig.backend.stop();
    EXPECT_FALSE(rig.backend.stats());
    EXPECT_FALSE(rig.speakers->record()->alive);
    EXPECT_FALSE(rig.mic->record()->alive);
}

// The chain of the late-cycle test: spins past the buffer's duration (twice it) when asked to.
std::atomic<bool> render_slowly{false};
// Lateness is made by keeping the thread busy, not by sleeping. The spin depends on the frames of
// the call: 64 frames last 1.33 ms and take at least 2.67 ms here.
void maybe_slow(engine::AudioState&, float* left, float* right, std::size_t frames) noexcept {
    if (render_slowly.load()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(2.0 * double(frames) / 48000);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    for (std::size_t i = 0; i < frames; ++i) right[i] = left[i];
}

TEST(PortableBackend, LateCyclesAreFlaggedOrOverlongBuffersOncePerBuffer) {
    Rig rig;
    // A second backend on the same fake host, because the rig's own is tied to the other chain and
    // stays unopened here.
    PortableBackend backend{rig.host, maybe_slow, hardware_remember};
    AudioSettings settings;
    settings.sample_rate = 48000;
    settings.buffer_size = 1024;
    ASSERT_TRUE(backend.start(settings, engine::AudioState{}));
    StreamSink* out = rig.speakers->sink();
    std::vector<float> buffer(2 * 1024);
    // The frame count may be smaller than the stream's buffer, and the instants are the usual 4 ms
    // apart.
    const auto play = [&](std::size_t frames) { out->on_data(buffer.data(), 2 * frames, Instants{1.0, 1.004, std::nullopt}); };

    render_slowly = false;
    play(1024);  // a buffer of 21 ms renders in far less
    play(1024);
    EXPECT_EQ(backend.cycle_count().cycles, 2u);
    EXPECT_EQ(backend.cycle_count().late, 0u);

    out->on_error(StreamErrorKind::xrun, "underrun");  // concerns the next buffer only
    play(1024);
    play(1024);
    // Two more buffers but one more late cycle: the mark left by the xrun is used up by the first
    // buffer after it.
    EXPECT_EQ(backend.cycle_count().late, 1u);
    EXPECT_FALSE(backend.device_gone());
    EXPECT_TRUE(hardware_logged.empty());

    render_slowly = true;
    // The time allowed follows the frames of this call, not the stream's 1024. The spin of about
    // 2.67 ms is far below 21 ms and is still late for 64 frames.
    play(64);
    out->on_error(StreamErrorKind::xrun, "underrun");
    play(64);  // flagged and overlong: still one
    render_slowly = false;
    EXPECT_EQ(backend.cycle_count().cycles, 6u);
    // One from the earlier xrun, one from the overlong buffer and one from the buffer that was
    // both.
    EXPECT_EQ(backend.cycle_count().late, 3u);

    backend.stop();
    EXPECT_EQ(backend.cycle_count().cycles, 6u);  // the closed streams' counts stay readable
    // The counts go back to zero at a new start, not at the stop before it.
    ASSERT_TRUE(backend.start(settings, engine::AudioState{}));
    EXPECT_EQ(backend.cycle_count().cycles, 0u);
    EXPECT_EQ(backend.cycle_count().late, 0u);
}

TEST(PortableBackend, LateCyclesAreWrittenAtMostOnceASecond) {
    Rig rig;
    const Instant t0 = Clock::now();
    Instant now = t0;
    // The clock is a lambda that reads now by reference, so the test moves time by assigning to
    // it, without waiting. now is declared before the backend and so outlives it.
    PortableBackend backend{rig.host, half_right, hardware_remember, [&] { return now; }};
    AudioSettings settings;
    settings.sample_rate = 48000;
    settings.buffer_size = 64;
    ASSERT_TRUE(backend.start(settings, engine::AudioState{}));
    StreamSink* out = rig.speakers->sink();
    std::vector<float> buffer(2 * 64);
    // Captures out by reference, which lets the same lambda drive the new stream after the second
    // start.
    const auto play = [&](bool late) {
        if (late) out->on_error(StreamErrorKind::xrun, "underrun");
        out->on_data(buffer.data(), buffer.size(), Instants{1.0, 1.004, std::nullopt});
    };
    for (bool late : {true, false, true, true, false}) play(late);
    // The late-cycle line is written from within device_gone, so each call to it here is also a
    // poll of the log.
    now = t0 + std::chrono::milliseconds(500);
    EXPECT_FALSE(backend.device_gone());
    EXPECT_TRUE(hardware_logged.empty());  // late, but within the second
    now = t0 + std::chrono::milliseconds(1500);
    EXPECT_FALSE(backend.device_gone());
    // Three of the five buffers above were marked late, and 1.5 s have passed since the start.
    EXPECT_EQ(hardware_logged, std::vector<std::string>{"3 cycles late in 1.5 s, of 5 cycles run"});
    now = t0 + std::chrono::seconds(4);
    play(false);
    EXPECT_FALSE(backend.device_gone());  // none late since
    EXPECT_EQ(hardware_logged.size(), 1u);
    play(true);
    EXPECT_FALSE(backend.device_gone());
    // The time runs from the last line written, 4 - 1.5 = 2.5 s; the poll in between that found
    // nothing late did not restart it. Late cycles are counted since that line, but cycles run
    // since the start: 5 + 2 = 7.
    EXPECT_EQ(hardware_logged.back(), "1 cycles late in 2.5 s, of 7 cycles run");

    // A new start counts from its own beginning.
    hardware_logged.clear();
    ASSERT_TRUE(backend.start(settings, engine::AudioState{}));
    // The start built new streams, so the sink must be fetched again.
    out = rig.speakers->sink();
    play(true);
    // One millisecond short of a second after the new start. Had the time still run from the line
    // written before it, a new line would be due.
    now += std::chrono::milliseconds(999);
    EXPECT_FALSE(backend.device_gone());
    EXPECT_TRUE(hardware_logged.empty());
}

// Inspection -------------------------------------------------------------------------------// Inspection -------------------------------------------------------------------------------

struct InspectCase {
    const char* what;
    std::vector<ConfigRange> out, in;
    std::optional<DeviceConfig> out_default;
    std::uint32_t ask_rate, ask_size;
    // Left empty in rows about buffer sizes, where the list of rates is not compared.
    std::vector<std::uint32_t> rates;
    std::uint32_t rate;
    std::vector<std::uint32_t> sizes;
    std::uint32_t size;
};

TEST(PortableInspection, RatesAndBufferSizes) {
    const BufferSpan out_span{64, 1024}, in_span{32, 512}, small{16, 96};
    // A rate is offered if both devices cover it. The one asked for wins if offered, then 48000,
    // then the output's default, then the first. Sizes are the powers of two within both spans: 64
    // to 1024 and 32 to 512 share 64 to 512. A size not offered becomes 128, or the largest if 128
    // is missing, as in 16 to 96, which gives 64. If either span is unknown, no sizes are listed
    // and the size is 0, whatever was asked.
    const std::vector<InspectCase> cases = {
        {"shared 44.1-48 k, ask 96 k", {range(2, 44100, 48000)}, {range(2, 44100, 48000)}, {}, 96000, 0,
         {44100, 48000}, 48000, {}, 0},
        {"ask 44.1 k", {range(2, 44100, 48000)}, {range(2, 44100, 48000)}, {}, 44100, 0, {44100, 48000}, 44100, {}, 0},
        {"default rate when 48 k is missing", {range(2, 44100, 44100), range(2, 88200, 88200)}, {range(2, 8000, 192000)},
         DeviceConfig{2, 88200}, 96000, 0, {44100, 88200}, 88200, {}, 0},
        {"first rate when the default is not offered", {range(2, 44100, 44100), range(2, 88200, 88200)},
         {range(2, 8000, 192000)}, DeviceConfig{2, 22050}, 96000, 0, {44100, 88200}, 44100, {}, 0},
        {"input limits the rates", {range(2, 8000, 192000)}, {range(2, 8000, 48000)}, {}, 0, 0, {44100, 48000}, 48000, {}, 0},
        {"spans intersect, ask 1024", {range(2, 8000, 192000, SampleFormat::f32, out_span)},
         {range(2, 8000, 192000, SampleFormat::f32, in_span)}, {}, 48000, 1024, {}, 48000, {64, 128, 256, 512}, 128},
        {"spans intersect, ask 0", {range(2, 8000, 192000, SampleFormat::f32, out_span)},
         {range(2, 8000, 192000, SampleFormat::f32, in_span)}, {}, 48000, 0, {}, 48000, {64, 128, 256, 512}, 128},
        {"small span takes the largest", {range(2, 8000, 192000, SampleFormat::f32, small)},
         {range(2, 8000, 192000, SampleFormat::f32, small)}, {}, 48000, 0, {}, 48000, {16, 32, 64}, 64},
        {"asked size offered", {range(2, 8000, 192000, SampleFormat::f32, out_span)},
         {range(2, 8000, 192000, SampleFormat::f32, in_span)}, {}, 48000, 64, {}, 48000, {64, 128, 256, 512}, 64},
        {"unknown span", {range(2, 8000, 192000, SampleFormat::f32, out_span)}, {range(2, 8000, 192000)}, {}, 48000, 128,
         {}, 48000, {}, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.speakers->output_ranges = c.out;
        // Replaces the Rig's own default, also with nothing, so the 48000 set there cannot settle
        // a row by accident.
        rig.speakers->default_output = c.out_default;
        rig.mic->input_ranges = c.in;
        AudioSettings s;
        s.sample_rate = c.ask_rate;
        s.buffer_size = c.ask_size;
        auto got = rig.backend.inspect(s);
        ASSERT_TRUE(got) << c.what << ": " << got.error();
        if (!c.rates.empty()) {
            EXPECT_EQ(got->io.sample_rates, c.rates) << c.what;
        }
        EXPECT_EQ(got->settings.sample_rate, c.rate) << c.what;
        EXPECT_EQ(got->io.sample_rate, c.rate) << c.what;
        EXPECT_EQ(got->io.buffer_sizes, c.sizes) << c.what;
        EXPECT_EQ(got->settings.buffer_size, c.size) << c.what;
    }
}

TEST(PortableInspection, DevicesPortsAndFailures) {
    Rig rig;
    // The eight-channel range has an unusable format and another rate, yet it still counts for the
    // ports: the list goes up to the widest range.
    rig.mic->input_ranges = std::vector{range(2, 48000, 48000), range(8, 44100, 44100, SampleFormat::other)};
    auto second = std::make_shared<FakeDevice>("Line", "fake:line");
    auto nameless = std::make_shared<FakeDevice>("Ghost", "");
    // A device without an id could not be chosen later, so it must be left out of the list below.
    nameless->id_value.reset();
    rig.host->inputs.push_back(second);
    rig.host->inputs.push_back(nameless);
    AudioSettings s;
    s.port = "9";
    auto got = rig.backend.inspect(s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->io.inputs.size(), 8u);
    EXPECT_EQ(got->io.inputs[7], (protocol::Port{"8", "Input 8"}));
    // Port 9 is past the eight inputs and is not kept, while port 3 further down is.
    EXPECT_EQ(got->settings.port, "");
    EXPECT_EQ(got->settings.input_device, "fake:mic");  // empty ids resolve to the defaults' ids
    EXPECT_EQ(got->settings.output_device, "fake:speakers");
    EXPECT_EQ(got->io.input_devices,
              (std::vector<protocol::Port>{{"fake:mic", "Mic"}, {"fake:line", "Line"}}));
    EXPECT_EQ(got->io.output_devices, (std::vector<protocol::Port>{{"fake:speakers", "Speakers"}}));
    s.port = "3";
    EXPECT_EQ(rig.backend.inspect(s)->settings.port, "3");

    // An input that cannot tell its rates shares none with the output, which is an error. It
    // differs from having no input at all, where the output's rates stand alone.
    rig.mic->input_ranges = std::nullopt;  // an input that cannot list its ranges leaves no rate
    EXPECT_EQ(rig.backend.inspect(s).error(), "Speakers and the input share no sample rate this engine runs at");
    rig.host->default_input = nullptr;  // without an input the output alone decides
    EXPECT_TRUE(rig.backend.inspect(s));
    rig.host->default_output = nullptr;
    EXPECT_EQ(rig.backend.inspect(s).error(), "no output device");
}

}  // namespace
}  // namespace ondrel::host
