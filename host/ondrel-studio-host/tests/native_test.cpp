/*
 * Tests the native audio path in three layers, from one block of samples up to a whole backend.
 * run_block is fed planar buffers and marker renders whose sums show which input went where.
 * inspect_devices is called on hand-written device lists, to pin down the defaults and the
 * replacement of settings that cannot be had. NativeBackend then runs over simulated endpoints
 * with a portable fallback on a fake facility: settings go in through inspect and start, a stream
 * cycles by itself, and the tests poll its statistics before they ask for a loss or stop it. Log
 * lines and render counts are globals, reset before use.
 */
#include "ondrel-studio-host/native.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ondrel-driver/simulated_endpoints.hpp"
#include "ondrel-studio-host/session.hpp"
#include "ondrel-studio-host/tests/fake_facility.hpp"
#include "ondrel-studio/tests/shifter_support.hpp"

namespace ondrel::host {
namespace {

using driver::DriverDevice;
using driver::Flow;
using testing::FakeDevice;
using testing::FakeHost;
using testing::range;

// run_block's view of the engine: left becomes input + 10, right input + 100, and a mono render adds
// 1000 in place; every call is counted.
int renders = 0;
// The renders are plain functions with no state of their own, so the counts are globals, zeroed
// before each case.
int mono_renders = 0;
void marking_render(engine::AudioState&, float* left, float* right, std::size_t frames) noexcept {
    ++renders;
    for (std::size_t i = 0; i < frames; ++i) {
        // Right has to be taken before left is raised in place; the other way round it would carry
        // input + 110.
        right[i] = left[i] + 100;
        left[i] += 10;
    }
}
void marking_mono(engine::AudioState&, float* buffer, std::size_t frames) noexcept {
    ++mono_renders;
    for (std::size_t i = 0; i < frames; ++i) buffer[i] += 1000;
}

TEST(RunBlock, FeedsTheSelectedInputAndSpreadsTheOutput) {
    // One block's channel counts, the selected input counted from zero, and what must come out of
    // it.
    struct Case {
        std::size_t inputs, outputs;
        std::uint32_t selected;
        std::vector<float> want;  // the first sample of every output; input channel k carries k + 1
        int renders, mono_renders;
    };
    // No outputs means no render at all, and no inputs means the engine hears silence, hence 10
    // and 100. Selection 7 of 3 inputs falls to the last one, which carries 3 and gives 13 and
    // 103. One output takes the mono render: 1 + 1000. Beyond two outputs left and right repeat in
    // turn, so a fifth output carries left again.
    for (const Case& c : std::vector<Case>{
             {2, 0, 0, {}, 0, 0},
             {0, 2, 0, {10, 100}, 1, 0},
             {3, 2, 7, {13, 103}, 1, 0},
             {3, 2, 1, {12, 102}, 1, 0},
             {2, 1, 0, {1001}, 0, 1},
             {0, 1, 0, {1000}, 0, 1},
             {1, 4, 0, {11, 101, 11, 101}, 1, 0},
             {1, 5, 0, {11, 101, 11, 101, 11}, 1, 0},
         }) {
        const std::size_t frames = 64;
        // The -5 is a value no case expects, so an output that run_block leaves unwritten shows
        // up.
        std::vector<float> in(c.inputs * frames), out(c.outputs * frames, -5.0f);
        // Channels lie one after another, not interleaved: channel k fills the 64 samples from k *
        // 64.
        for (std::size_t k = 0; k < c.inputs; ++k)
            std::fill_n(in.begin() + std::ptrdiff_t(k * frames), frames, float(k + 1));
        EngineCallback callback(engine::AudioState{},
                                std::make_shared<std::atomic<std::uint32_t>>(c.selected), marking_render,
                                marking_mono);
        renders = mono_renders = 0;
        // Without outputs the buffer is empty, so its view is given a length of 0 frames as well.
        run_block(callback,
                  {driver::input_view(in, frames), driver::output_view(out, c.outputs == 0 ? 0 : frames)});
        EXPECT_EQ(renders, c.renders) << c.inputs << " in, " << c.outputs << " out";
        EXPECT_EQ(mono_renders, c.mono_renders) << c.inputs << " in, " << c.outputs << " out";
        for (std::size_t o = 0; o < c.outputs; ++o) {
            // The first and the last sample of the channel are both checked, so a block filled
            // only in part fails.
            EXPECT_EQ(out[o * frames], c.want[o]) << c.outputs << " out, channel " << o;
            EXPECT_EQ(out[o * frames + frames - 1], c.want[o]) << c.outputs << " out, channel " << o;
        }
    }
}

// Runs the real engine twice on the same input, once into two outputs and once into one. The
// single output must equal half the sum of left and right.
TEST(RunBlock, OneOutputIsTheEnginesMonoMixAndNoBlockAllocates) {
    (void)engine::test::count_allocations();
    const std::size_t frames = 128;
    std::vector<float> in(frames), stereo(2 * frames), mono(frames);
    // At 0.05 radians a sample, one turn of the sine takes about 126 samples, so a block of 128
    // holds roughly a whole cycle.
    for (std::size_t i = 0; i < frames; ++i) in[i] = 0.5f * float(std::sin(0.05 * double(i)));
    auto cell = std::make_shared<std::atomic<std::uint32_t>>(0);
    // Each callback has an engine state of its own. With a shared one, the second render would
    // continue from where the first left off and the two outputs could not be compared.
    EngineCallback two(engine::AudioState(std::make_shared<engine::AudioShared>(), 48000), cell);
    EngineCallback one(engine::AudioState(std::make_shared<engine::AudioShared>(), 48000), cell);
    // Read after the buffers and engines are built, because building them allocates. Arming is
    // limited to the two run_block calls for the same reason.
    const long before = engine::test::armed_events.load();
    for (int block = 0; block < 4; ++block) {
        engine::test::render_armed = true;
        run_block(two, {driver::input_view(in, frames), driver::output_view(stereo, frames)});
        run_block(one, {driver::input_view(in, frames), driver::output_view(mono, frames)});
        engine::test::render_armed = false;
    }
    EXPECT_EQ(engine::test::armed_events.load(), before) << "run_block allocated or freed";
    // Two silent outputs would also match, so the peak proves that the engine produced sound. The
    // buffers are overwritten by each block, so the last of the four is the one compared.
    double loudest = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        EXPECT_NEAR(mono[i], 0.5f * (stereo[i] + stereo[frames + i]), 1e-6) << i;
        loudest = std::max(loudest, double(std::abs(mono[i])));
    }
    EXPECT_GT(loudest, 0.1);
}

TEST(NativeInspection, DefaultsDevicesAndChosenSettings) {
    ChannelCounts counts;
    // With no devices at all the inspection still offers something to show: two numbered inputs,
    // the usual rates and sizes, and 48000 Hz at 128 frames.
    const Inspection none = inspect_devices({}, counts, {});
    EXPECT_EQ(none.settings, (AudioSettings{"", "", "", 48000, 128}));
    EXPECT_EQ(none.io.inputs, (std::vector<protocol::Port>{{"1", "Input 1"}, {"2", "Input 2"}}));
    EXPECT_EQ(none.io.sample_rates, (std::vector<std::uint32_t>{44100, 48000, 88200, 96000, 176400, 192000}));
    EXPECT_EQ(none.io.buffer_sizes, (std::vector<std::uint32_t>{16, 32, 64, 128, 256, 512, 1024, 2048}));

    // A device list, the settings asked for, the settings that must come back, and the number of
    // input ports offered.
    struct Case {
        std::vector<DriverDevice> devices;
        AudioSettings asked;
        AudioSettings want;
        std::size_t ports;
    };
    const DriverDevice a8{"asio:A", "A (ASIO)", 8, 8, true};
    const DriverDevice b16{"asio:B", "B (ASIO)", 16, 2, true};
    const DriverDevice c8{"asio:C", "C (ASIO)", 8, 4, true};
    const DriverDevice mic{"{mic}", "Mic", 2, 0, false};
    const DriverDevice speakers{"{spk}", "Speakers", 0, 2, false};
    // B wins by default with 16 inputs against 8; at 8 against 8 it is A, listed first and with
    // more outputs. Both start at 32 frames. Choices that can be met stay as asked. Port 4 of a
    // two-input mic is cleared, 50000 Hz becomes 48000 and 100 frames become 128. A device that is
    // not listed, or a mic asked to play, becomes an empty name. With ASIO in and Speakers out, a
    // size of 0 becomes 128, not 32.
    for (const Case& c : std::vector<Case>{
             {{a8, b16, mic}, {}, {"asio:B", "asio:B", "", 48000, 32}, 16},
             {{a8, c8}, {}, {"asio:A", "asio:A", "", 48000, 32}, 8},
             {{a8, mic, speakers},
              {"{mic}", "{spk}", "2", 44100, 2048},
              {"{mic}", "{spk}", "2", 44100, 2048},
              2},
             {{mic, speakers}, {"{mic}", "{spk}", "4", 50000, 100}, {"{mic}", "{spk}", "", 48000, 128}, 2},
             {{mic, speakers}, {"{gone}", "{mic}", "1", 0, 4096}, {"", "", "1", 48000, 128}, 2},
             {{a8, speakers}, {"asio:A", "{spk}", "", 96000, 0}, {"asio:A", "{spk}", "", 96000, 128}, 8},
         }) {
        // New counts for every case, or the channels remembered from an earlier list could change
        // the result.
        ChannelCounts fresh;
        const Inspection i = inspect_devices(c.devices, fresh, c.asked);
        EXPECT_EQ(i.settings, c.want) << c.devices.size() << " devices, port " << c.asked.port;
        EXPECT_EQ(i.io.inputs.size(), c.ports) << c.devices.size() << " devices";
        EXPECT_EQ(i.io.sample_rate, c.want.sample_rate);
        EXPECT_EQ(i.io.buffer_size, c.want.buffer_size);
        EXPECT_EQ(i.io.input_device, c.want.input_device);
    }
}

TEST(NativeInspection, ASoundServerOffersOnlyItsRateAndPeriod) {
    const DriverDevice server{"jack:default", "JACK server (default)", 2, 2, true};
    const DriverDevice playing_only{"jack:default", "JACK server (default)", 0, 2, true};
    // Offers are keyed by device id. A8 has no entry, so choosing it brings back the usual rates
    // and sizes.
    const std::map<std::string, driver::DeviceOffers> offers{{"jack:default", {{44100}, {256}}}};
    const DriverDevice a8{"asio:A", "A (ASIO)", 8, 8, true};
    struct Case {
        std::vector<DriverDevice> devices;
        AudioSettings asked;
        AudioSettings want;
        std::vector<std::uint32_t> rates;
        std::vector<std::uint32_t> sizes;
    };
    // What the server offers overrides the request: 48000 Hz and 128 frames come back as 44100 and
    // 256, while the port is kept. In the last case the server is chosen by name, which beats the
    // default, and the zeros are filled from its offers.
    for (const Case& c : std::vector<Case>{
             // The server is the default, at its settings whatever was asked.
             {{server}, {}, {"jack:default", "jack:default", "", 44100, 256}, {44100}, {256}},
             {{server}, {"", "", "2", 48000, 128}, {"jack:default", "jack:default", "2", 44100, 256}, {44100}, {256}},
             // A server that only plays is the default still.
             {{playing_only}, {}, {"jack:default", "jack:default", "", 44100, 256}, {44100}, {256}},
             // A device with more inputs that goes both ways comes first, at the usual offers.
             {{server, a8}, {}, {"asio:A", "asio:A", "", 48000, 32}, {44100, 48000, 88200, 96000, 176400, 192000},
              {16, 32, 64, 128, 256, 512, 1024, 2048}},
             {{server, a8}, {"jack:default", "jack:default", "", 0, 0}, {"jack:default", "jack:default", "", 44100, 256},
              {44100}, {256}},
         }) {
        ChannelCounts fresh;
        const Inspection i = inspect_devices(c.devices, fresh, c.asked, offers);
        EXPECT_EQ(i.settings, c.want) << c.devices.size() << " devices, asked " << c.asked.output_device;
        EXPECT_EQ(i.io.sample_rates, c.rates);
        EXPECT_EQ(i.io.buffer_sizes, c.sizes);
        EXPECT_EQ(i.io.sample_rate, c.want.sample_rate);
        EXPECT_EQ(i.io.buffer_size, c.want.buffer_size);
    }
}

// The same ChannelCounts goes through both calls. The first one stores 16 inputs for B, which the
// second one needs.
TEST(NativeInspection, ABusyDeviceKeepsTheCountsSeenBefore) {
    ChannelCounts counts;
    Inspection i = inspect_devices({{"asio:A", "A (ASIO)", 8, 8, true}, {"asio:B", "B (ASIO)", 16, 2, true}},
                                   counts, {});
    EXPECT_EQ(i.settings.input_device, "asio:B");
    // B now reports no channels, as a busy device does, and is taken at its remembered 16 inputs,
    // so it stays the default ahead of A. C has never shown a count, so it is left out of both
    // lists.
    i = inspect_devices({{"asio:A", "A (ASIO)", 8, 8, true},
                         {"asio:B", "B (ASIO)", 0, 0, true},
                         {"asio:C", "C (ASIO)", 0, 0, true}},
                        counts, {});
    EXPECT_EQ(i.settings.input_device, "asio:B");
    EXPECT_EQ(i.io.inputs.size(), 16u);
    EXPECT_EQ(i.io.input_devices,
              (std::vector<protocol::Port>{{"asio:A", "A (ASIO)"}, {"asio:B", "B (ASIO)"}}));
    EXPECT_EQ(i.io.output_devices.size(), 2u);
}

// Shared by every Native fixture and emptied when one is built, so a test with several fixtures
// must check the log of one before it builds the next.
std::vector<std::string> native_logged;
void native_remember(std::string_view line) {
    native_logged.emplace_back(line);
}

// A native backend over a simulated interface (Speakers and Mic on one clock), whose portable
// fallback plays on a fake facility; its clock is the test's.
struct Native {
    driver::sim::EndpointPtr speakers =
        driver::sim::endpoint(u"{spk}", "Speakers", Flow::render, 2, 48000, driver::sim::guid(1));
    driver::sim::EndpointPtr mic =
        driver::sim::endpoint(u"{mic}", "Mic", Flow::capture, 2, 48000, driver::sim::guid(1));
    std::shared_ptr<driver::sim::Endpoints> layer = std::make_shared<driver::sim::Endpoints>();
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeDevice> fallback_speakers = std::make_shared<FakeDevice>("Fallback", "fake:speakers");
    // The backend's clock returns this value, so time stands still until a test sets it.
    Instant now = Clock::now();
    std::unique_ptr<NativeBackend> backend;

    Native() {
        native_logged.clear();
        layer->endpoints = {speakers, mic};
        layer->default_render = speakers;
        layer->default_capture = mic;
        // The fallback plays two channels between 44100 and 48000 Hz. The fake host gets no input
        // device here, so a test that needs one adds it.
        fallback_speakers->default_output = DeviceConfig{2, 48000};
        fallback_speakers->output_ranges = std::vector{range(2, 44100, 48000)};
        host->outputs = {fallback_speakers};
        host->default_output = fallback_speakers;
        // The clock reads now through this, so the fixture must stay where it was built and
        // outlive the backend, even after the backend has been moved into a session.
        backend = std::make_unique<NativeBackend>(
            layer, std::make_unique<PortableBackend>(host, render_engine, native_remember), native_remember,
            [this] { return now; });
    }
    static engine::AudioState state() {
        return engine::AudioState(std::make_shared<engine::AudioShared>(), 48000);
    }
    Result<void> start(AudioSettings s = {"", "", "", 48000, 128}) { return backend->start(s, state()); }
    // Returns early if there is no stream. It has no timeout and does not look at the state, so
    // the stream must still be cycling.
    void wait_cycles(std::uint64_t count) {
        for (auto s = backend->stream_stats(); s && s->cycles < count; s = backend->stream_stats()) {
            std::this_thread::yield();
        }
    }
    // Needs a device that is set to be unplugged, or one that already is; otherwise the loop has
    // no end.
    void wait_gone() {
        for (auto s = backend->stream_stats(); s && s->state != driver::StreamState::gone;
             s = backend->stream_stats()) {
            std::this_thread::yield();
        }
    }
};

TEST(NativeBackend, InspectsTheEndpointsAndKeepsCountsOfABusyOne) {
    Native n;
    auto i = n.backend->inspect({});
    ASSERT_TRUE(i) << i.error();
    EXPECT_EQ(i->io.output_devices, (std::vector<protocol::Port>{{"{spk}", "Speakers"}}));
    EXPECT_EQ(i->io.input_devices, (std::vector<protocol::Port>{{"{mic}", "Mic"}}));
    n.mic->failing["IMMDevice::Activate"] = driver::hr::fail;  // open elsewhere: no channels
    // Port 2 is still valid because the earlier inspection counted two inputs on Mic. Without that
    // memory the mic would have no channels to offer.
    i = n.backend->inspect({"{mic}", "", "2", 48000, 128});
    ASSERT_TRUE(i) << i.error();
    EXPECT_EQ(i->io.input_devices, (std::vector<protocol::Port>{{"{mic}", "Mic"}}));
    EXPECT_EQ(i->settings.port, "2");
    // A failure to list endpoints comes back as an error, not as an empty device list. The number
    // in the text is the HRESULT 0x80004005 as a signed decimal.
    n.layer->failing["IMMDeviceEnumerator::EnumAudioEndpoints"] = driver::hr::fail;
    i = n.backend->inspect({});
    ASSERT_FALSE(i);
    EXPECT_EQ(i.error(), "IMMDeviceEnumerator::EnumAudioEndpoints failed (-2147467259)");
}

TEST(NativeBackend, RunsADriverStreamAndReportsIt) {
    Native n;
    // The unit is 100 ns, so 20000 is 2 ms, or 96 frames at 48000 Hz.
    n.speakers->stream_latency = 20000;  // 96 frames
    ASSERT_TRUE(n.start({"", "", "", 48000, 128}));
    EXPECT_FALSE(n.backend->using_fallback());
    EXPECT_EQ(native_logged,
              std::vector<std::string>{"the driver: 48000 Hz, 128 frames, 2 in, 2 out, 10.0 ms round trip"});
    // The stream got the 128 frames it asked for, and no stats are expected.
    EXPECT_FALSE(n.backend->stats());
    const auto latency = n.backend->latency();
    ASSERT_TRUE(latency);
    // Input and waiting are one period of 128 frames each, and output is a period plus the 96
    // frames of latency, 224. Together that is 480 frames, the 10.0 ms in the log.
    EXPECT_NEAR(latency->input, 128 / 48.0, 1e-4);
    EXPECT_NEAR(latency->waiting, 128 / 48.0, 1e-4);
    EXPECT_NEAR(latency->output, 224 / 48.0, 1e-4);
    n.wait_cycles(2);
    EXPECT_FALSE(n.backend->device_gone());
    n.backend->stop();
    EXPECT_FALSE(n.backend->latency());
    EXPECT_FALSE(n.backend->stream_stats());
    EXPECT_GT(n.speakers->rendered_periods.load(), 0u);
    // The events made for the stream must be released by stop().
    EXPECT_EQ(n.layer->live_events.load(), 0);
}

TEST(NativeBackend, APortBeyondTheDeviceOpensOneInputOnChannelZero) {
    Native n;
    // Mic has two inputs, so port 4 cannot be met and comes back empty. Started with that, the
    // stream asks for a single channel.
    auto i = n.backend->inspect({"{mic}", "{spk}", "4", 48000, 128});
    ASSERT_TRUE(i) << i.error();
    EXPECT_EQ(i->settings.port, "");
    ASSERT_TRUE(n.backend->start(i->settings, Native::state()));
    ASSERT_FALSE(n.mic->tried.empty());
    EXPECT_EQ(n.mic->tried.front().channels, 1);  // the stream asked for one input channel

    // Here start() gets the port without an inspection before it. Port 3 makes the first format
    // tried three channels wide, though the mic has two.
    Native three;
    ASSERT_TRUE(three.start({"{mic}", "{spk}", "3", 48000, 128}));
    EXPECT_EQ(three.mic->tried.front().channels, 3);
}

TEST(NativeBackend, ALargerDevicePeriodIsWhatTheSessionRunsAt) {
    Native n;
    // In units of 100 ns, 53333 is 5.33 ms, which is 256 frames at 48000 Hz and twice the size
    // asked for below.
    n.speakers->minimum_period = 53333;
    n.mic->minimum_period = 53333;
    // Declared after n, so it is destroyed first; the backend inside it still reads its time from
    // n.
    auto session = Session::deferred(std::move(n.backend));
    const auto lines = session->handle_line(
        R"({"id":1,"type":"set_audio","input_device":"","output_device":"","sample_rate":48000,"buffer_size":128})");
    ASSERT_EQ(lines.size(), 2u);
    // The reply has to carry the size in use, not the 128 requested, and the session's own
    // settings must agree with it. Three periods of 256 frames make the 16.0 ms in the log.
    EXPECT_NE(lines[0].find(R"("buffer_size":256)"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], R"({"type":"done","request":1})");
    EXPECT_EQ(session->settings().buffer_size, 256u);
    EXPECT_EQ(native_logged,
              std::vector<std::string>{"the driver: 48000 Hz, 256 frames, 2 in, 2 out, 16.0 ms round trip"});
    session->close();
}

TEST(NativeBackend, ADriverThatCannotOpenFallsBackToTheDefaultDevices) {
    Native n;
    // With no default render endpoint the driver stream cannot open. The reason is logged and
    // start() still succeeds, through the portable backend.
    n.layer->default_render.reset();
    ASSERT_TRUE(n.start({"", "", "3", 48000, 64}));
    EXPECT_EQ(native_logged,
              std::vector<std::string>{"the driver: device: Element not found., so sound goes through portaudio"});
    EXPECT_TRUE(n.backend->using_fallback());
    ASSERT_TRUE(n.fallback_speakers->record());
    // The requested size is passed on to the fallback stream.
    EXPECT_EQ(n.fallback_speakers->record()->config.buffer_frames, 64u);
    EXPECT_TRUE(n.backend->latency());
    EXPECT_FALSE(n.backend->device_gone());
    // A loss on the fallback stream is reported through the same device_gone(), and once, like a
    // loss on a driver stream.
    n.fallback_speakers->sink()->on_error(StreamErrorKind::device_gone, "gone");
    EXPECT_TRUE(n.backend->device_gone());
    EXPECT_FALSE(n.backend->device_gone());
    n.backend->stop();
    EXPECT_FALSE(n.backend->using_fallback());
    EXPECT_FALSE(n.backend->latency());

    // This fixture passes no ASIO layer to the backend, so a device id with the asio: prefix
    // cannot be found. The log names the driver without the prefix.
    Native asio;
    ASSERT_TRUE(asio.start({"asio:Focusrite", "asio:Focusrite", "", 48000, 32}));
    EXPECT_EQ(native_logged,
              std::vector<std::string>{"the driver: device: no ASIO driver Focusrite, so sound goes through portaudio"});

    // Both ways fail here: there is no default endpoint, and the fallback plays at 44100 Hz alone.
    // The caller gets the fallback's error, and the backend must not claim to be using it.
    Native failing;
    failing.layer->default_render.reset();
    failing.fallback_speakers->output_ranges = std::vector{range(2, 44100, 44100)};
    auto r = failing.start({"", "", "", 48000, 128});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Fallback cannot play at 48000 Hz");
    EXPECT_FALSE(failing.backend->using_fallback());
}

// Without a sound server or an endpoint of the driver layer, the devices of the portable path are
// the ones listed, and the chosen ones open through it, not the system's defaults.
TEST(NativeBackend, WithoutDevicesOfItsOwnThePortablePathsAreListedAndTheChosenOnesOpen) {
    Native n;
    n.layer->endpoints.clear();
    n.layer->default_render.reset();
    n.layer->default_capture.reset();
    auto interface = std::make_shared<FakeDevice>("USB Interface", "fake:usb");
    interface->default_input = DeviceConfig{2, 48000};
    interface->input_ranges = std::vector{range(2, 44100, 48000)};
    interface->default_output = DeviceConfig{2, 48000};
    interface->output_ranges = std::vector{range(2, 44100, 48000)};
    n.host->inputs = {interface};
    // The interface comes second and is not the default output, so opening it proves that the
    // choice was followed.
    n.host->outputs = {n.fallback_speakers, interface};

    auto i = n.backend->inspect({"fake:usb", "fake:usb", "", 44100, 0});
    ASSERT_TRUE(i) << i.error();
    EXPECT_EQ(i->io.input_devices, (std::vector<protocol::Port>{{"fake:usb", "USB Interface"}}));
    EXPECT_EQ(i->io.output_devices,
              (std::vector<protocol::Port>{{"fake:speakers", "Fallback"}, {"fake:usb", "USB Interface"}}));
    EXPECT_EQ(i->settings.input_device, "fake:usb");
    EXPECT_EQ(i->settings.output_device, "fake:usb");
    // The rates are those within the device's range of 44100 to 48000, not the full usual list.
    EXPECT_EQ(i->io.sample_rates, (std::vector<std::uint32_t>{44100, 48000}));
    EXPECT_EQ(n.host->refreshes, 1);  // looked up afresh: no stream was open

    ASSERT_TRUE(n.start(i->settings));
    EXPECT_TRUE(native_logged.empty());  // no driver was tried
    EXPECT_TRUE(n.backend->using_fallback());
    ASSERT_TRUE(interface->record());
    EXPECT_TRUE(interface->record()->alive);
    EXPECT_EQ(interface->record()->config.rate, 44100u);
    // The system's default output must stay unopened.
    EXPECT_FALSE(n.fallback_speakers->record());
    EXPECT_EQ(n.backend->server_name(), "fake");

    // While the stream is open the devices are not looked up again; once its device is gone, the
    // next look closes it and looks afresh.
    (void)n.backend->inspect(i->settings);
    EXPECT_EQ(n.host->refreshes, 1);
    interface->sink()->on_error(StreamErrorKind::device_gone, "gone");
    EXPECT_TRUE(n.backend->device_gone());
    EXPECT_TRUE(interface->record()->alive);  // closed off the main thread, by the next look
    (void)n.backend->inspect(i->settings);
    EXPECT_FALSE(interface->record()->alive);
    EXPECT_EQ(n.host->refreshes, 2);

    // With no device of either kind, the driver's own choices stand.
    n.host->inputs.clear();
    n.host->outputs.clear();
    // The default goes too, or the portable path would still have a device to find.
    n.host->default_output.reset();
    i = n.backend->inspect({});
    ASSERT_TRUE(i) << i.error();
    EXPECT_TRUE(i->io.output_devices.empty());
    EXPECT_EQ(i->io.sample_rates.size(), standard_rates.size());
}

TEST(NativeBackend, ALostDeviceIsReportedOnceAndLateCyclesAtMostOnceASecond) {
    Native n;
    // Three of these four packets hold 100 frames, short of the 128 in a period, and three late
    // cycles are expected below.
    n.mic->packets = {{100, 0}, {128, 0}, {100, 0}, {100, 0}};
    // The device goes away after five cycles, which fixes the count in the report and lets
    // wait_gone() finish.
    n.speakers->unplug_after = 5;
    const Instant t0 = n.now;
    ASSERT_TRUE(n.start());
    n.wait_gone();
    // Drops the line logged at the start, so that what follows is about late cycles alone.
    native_logged.clear();
    n.now = t0 + std::chrono::milliseconds(500);
    EXPECT_TRUE(n.backend->device_gone());
    EXPECT_TRUE(native_logged.empty());  // late, but within the second
    // The late cycles held back at 500 ms are reported now, over the whole 1.5 s since the start.
    // The loss was already reported, so device_gone() answers false.
    n.now = t0 + std::chrono::milliseconds(1500);
    EXPECT_FALSE(n.backend->device_gone());
    EXPECT_EQ(native_logged, std::vector<std::string>{"3 cycles late in 1.5 s, of 5 cycles run"});
    // More than a second has passed again, but no further cycle was late, so nothing is added to
    // the log.
    n.now = t0 + std::chrono::seconds(4);
    EXPECT_FALSE(n.backend->device_gone());
    EXPECT_EQ(native_logged.size(), 1u);

    // A new start is a new loss to report: the device is still unplugged.
    n.backend->stop();
    // Opening still succeeds on the unplugged device, and the loss shows up once the stream runs.
    // It must be reported again, so start() has to clear what the last stream had reported.
    ASSERT_TRUE(n.start());
    n.wait_gone();
    EXPECT_TRUE(n.backend->device_gone());
    EXPECT_FALSE(n.backend->device_gone());
}

TEST(NativeBackend, TheInputChannelReachesTheRunningStream) {
    Native n;
    // Eight bytes are one stereo frame of 32-bit floats: silence on the first channel and 0.5 on
    // the second.
    n.mic->frame.resize(8);
    const float samples[] = {0.0f, 0.5f};
    std::memcpy(n.mic->frame.data(), samples, 8);
    // Forty cycles give the engine time to let the input through, and then the stream ends by
    // itself.
    n.mic->unplug_after = 40;
    // This channel counts from zero while the port counts from one, so 1 here and port 2 below
    // mean the same input.
    n.backend->set_input_channel(1);
    ASSERT_TRUE(n.start({"{mic}", "{spk}", "2", 48000, 128}));
    n.wait_gone();
    // Stop before reading the rendered bytes, so that the stream is no longer writing them.
    n.backend->stop();
    // The second channel's 0.5 came through the engine to the speakers; the first one is silent.
    float left = 0;
    // The endpoint keeps raw bytes; the first four are the left sample of a frame.
    std::memcpy(&left, n.speakers->rendered.data(), 4);
    EXPECT_GT(std::abs(left), 0.1f);
}

}  // namespace
}  // namespace ondrel::host
