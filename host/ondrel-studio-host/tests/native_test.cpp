#include "ondrel-studio-host/native.hpp"

#include <gtest/gtest.h>

#include "ondrel-studio-host/tests/fake_facility.hpp"

namespace ondrel::host {
namespace {

using testing::FakeDevice;
using testing::FakeHost;
using testing::range;

struct ScriptedDrivers final : DriverLibrary {
    std::vector<DriverDevice>* devices;
    explicit ScriptedDrivers(std::vector<DriverDevice>* d) : devices(d) {}
    Result<std::vector<DriverDevice>> list_devices() override { return *devices; }
    Result<void> open_stream(const DriverStreamConfig& config, engine::AudioState&) override {
        last = config;
        return error("device: the driver is busy");
    }
    DriverStreamConfig last;
};

void silence(engine::AudioState&, float* l, float* r, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) l[i] = r[i] = 0;
}

std::vector<std::string> logged;
void remember(std::string_view line) { logged.emplace_back(line); }

struct Native {
    std::vector<DriverDevice> devices;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeDevice> speakers = std::make_shared<FakeDevice>("Speakers", "fake:speakers");
    ScriptedDrivers* drivers = nullptr;
    std::unique_ptr<NativeBackend> backend;

    Native() {
        logged.clear();
        speakers->default_output = DeviceConfig{2, 48000};
        speakers->output_ranges = std::vector{range(2, 44100, 48000)};
        host->outputs = {speakers};
        host->default_output = speakers;
        auto d = std::make_unique<ScriptedDrivers>(&devices);
        drivers = d.get();
        backend = std::make_unique<NativeBackend>(std::move(d), std::make_unique<PortableBackend>(host, silence, remember),
                                                  remember);
    }
    Inspection inspect(AudioSettings asked = {}) {
        auto r = backend->inspect(asked);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : Inspection{};
    }
};

TEST(NativeBackend, WithoutDriversTheDefaultsStand) {
    Native n;
    const Inspection i = n.inspect();
    EXPECT_EQ(i.settings, (AudioSettings{"", "", "", 48000, 128}));
    EXPECT_TRUE(i.io.input_devices.empty());
    EXPECT_EQ(i.io.inputs, (std::vector<protocol::Port>{{"1", "Input 1"}, {"2", "Input 2"}}));
    EXPECT_EQ(i.io.sample_rates, (std::vector<std::uint32_t>{44100, 48000, 88200, 96000, 176400, 192000}));
    EXPECT_EQ(i.io.buffer_sizes.size(), 8u);
}

TEST(NativeBackend, ChoosesRatesFramesAndPorts) {
    struct Case {
        std::uint32_t rate, frames;
        std::string port;
        std::uint32_t want_rate, want_frames;
        std::string want_port;
    };
    for (const Case& c : std::vector<Case>{{48000, 100, "4", 48000, 128, ""},
                                           {50000, 2048, "2", 48000, 2048, "2"},
                                           {44100, 4096, "1", 44100, 128, "1"},
                                           {0, 0, "", 48000, 128, ""}}) {
        Native n;
        const Inspection i = n.inspect(AudioSettings{"", "", c.port, c.rate, c.frames});
        EXPECT_EQ(i.settings.sample_rate, c.want_rate) << c.rate;
        EXPECT_EQ(i.settings.buffer_size, c.want_frames) << c.frames;
        EXPECT_EQ(i.settings.port, c.want_port) << c.port;
    }
}

TEST(NativeBackend, TheAsioDriverWithMostInputsIsTheDefaultAndBusyDriversKeepTheirCounts) {
    Native n;
    n.devices = {{"asio:A", "A (ASIO)", 8, 8, true}, {"asio:B", "B (ASIO)", 16, 2, true}, {"w:1", "Mic", 2, 0, false}};
    Inspection i = n.inspect();
    EXPECT_EQ(i.settings.input_device, "asio:B");
    EXPECT_EQ(i.settings.output_device, "asio:B");
    EXPECT_EQ(i.settings.buffer_size, 32u);  // both sides ASIO
    EXPECT_EQ(i.io.inputs.size(), 16u);
    n.devices[1].inputs = n.devices[1].outputs = 0;  // open elsewhere: the counts seen before stand
    n.devices.push_back({"asio:C", "C (ASIO)", 0, 0, true});  // never seen with channels: left out
    i = n.inspect();
    EXPECT_EQ(i.settings.input_device, "asio:B");
    EXPECT_EQ(i.io.input_devices.size(), 3u);
    EXPECT_EQ(i.io.output_devices.size(), 2u);
}

TEST(NativeBackend, ADriverThatCannotOpenFallsBackToTheDefaultDevices) {
    Native n;
    n.devices = {{"asio:A", "A (ASIO)", 8, 8, true}};
    ASSERT_TRUE(n.backend->start(AudioSettings{"asio:A", "asio:A", "3", 48000, 64}, engine::AudioState{}));
    EXPECT_EQ(n.drivers->last.inputs, 3u);
    EXPECT_EQ(n.drivers->last.frames, 64u);
    EXPECT_EQ(logged, std::vector<std::string>{
                          "the driver: device: the driver is busy; sound goes through the cross-platform path"});
    EXPECT_TRUE(n.backend->using_fallback());
    ASSERT_TRUE(n.speakers->record());
    EXPECT_EQ(n.speakers->record()->config.buffer_frames, 64u);
    EXPECT_TRUE(n.backend->latency());
    n.speakers->sink()->on_error(StreamErrorKind::device_gone, "gone");
    EXPECT_TRUE(n.backend->device_gone());
    EXPECT_FALSE(n.backend->device_gone());
    n.backend->stop();
    EXPECT_FALSE(n.backend->latency());

    Native failing;
    failing.speakers->output_ranges = std::vector{range(2, 44100, 44100)};
    auto r = failing.backend->start(AudioSettings{"", "", "", 48000, 128}, engine::AudioState{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Speakers cannot play at 48000 Hz");
    EXPECT_FALSE(failing.backend->using_fallback());
}

}  // namespace
}  // namespace ondrel::host
