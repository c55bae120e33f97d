// The native backend over a simulated ASIO driver: the driver is the default device, its stream runs
// at the driver's only buffer size, and a reset request from the driver is a device gone away.
#include <gtest/gtest.h>

#include <thread>

#include "ondrel-driver/asio.hpp"
#include "ondrel-driver/simulated_asio.hpp"
#include "ondrel-driver/simulated_endpoints.hpp"
#include "ondrel-studio-host/native.hpp"
#include "ondrel-studio-host/session.hpp"
#include "ondrel-studio-host/tests/fake_facility.hpp"

namespace ondrel::host {
namespace {

// The backend logs through a plain function, so its lines are kept in a global. Building a
// NativeAsio empties it, and a second fixture in the same test would wipe the lines of the first.
std::vector<std::string> asio_logged;
void asio_remember(std::string_view line) {
    asio_logged.emplace_back(line);
}

// Speakers and Mic as WASAPI endpoints, and the ASIO driver "Sim" with 2 inputs and 2 outputs that
// runs at 32 frames only.
struct NativeAsio {
    std::shared_ptr<driver::sim::Endpoints> endpoints = std::make_shared<driver::sim::Endpoints>();
    std::shared_ptr<driver::sim::Asio> asio = std::make_shared<driver::sim::Asio>();
    driver::sim::AsioDriverPtr sim = driver::sim::asio_driver(1, 2, 2);
    std::shared_ptr<testing::FakeHost> host = std::make_shared<testing::FakeHost>();
    std::unique_ptr<NativeBackend> backend;

    NativeAsio() {
        asio_logged.clear();
        auto speakers = driver::sim::endpoint(u"{spk}", "Speakers", driver::Flow::render);
        auto mic = driver::sim::endpoint(u"{mic}", "Mic", driver::Flow::capture);
        endpoints->endpoints = {speakers, mic};
        endpoints->default_render = speakers;
        endpoints->default_capture = mic;
        // Equal limits leave the stream no other size, so a request for 128 frames has to end up
        // at 32.
        sim->minimum = sim->maximum = sim->preferred = 32;
        // Both are in frames: at 48000 Hz, 48 are 1.0 ms and 96 are 2.0 ms, which gives the 3.0 ms
        // round trip expected in the log.
        sim->input_latency = 48;
        sim->output_latency = 96;
        asio->add(u"Sim", sim);
        backend = std::make_unique<NativeBackend>(
            endpoints, std::make_unique<PortableBackend>(host, render_engine, asio_remember), asio_remember,
            nullptr, asio);
    }
    // Spins until the stream has run count cycles or there is no stream to ask. There is no
    // timeout, so a stream that stays open without cycling hangs the test.
    void wait_cycles(std::uint64_t count) {
        for (auto s = backend->stream_stats(); s && s->cycles < count; s = backend->stream_stats())
            std::this_thread::yield();
    }
};

TEST(NativeAsio, TheDriverIsTheDefaultAndAResetIsADeviceGone) {
    NativeAsio n;
    auto inspected = n.backend->inspect({});
    ASSERT_TRUE(inspected) << inspected.error();
    EXPECT_EQ(inspected->settings.input_device, "asio:Sim");
    EXPECT_EQ(inspected->settings.output_device, "asio:Sim");
    EXPECT_EQ(inspected->io.output_devices.front(), (protocol::Port{"asio:Sim", "Sim (ASIO)"}));

    AudioSettings settings = inspected->settings;
    settings.buffer_size = 128;
    ASSERT_TRUE(n.backend->start(settings, engine::AudioState(std::make_shared<engine::AudioShared>(), 48000)));
    EXPECT_FALSE(n.backend->using_fallback());
    // The 128 frames asked for became 32, and with no port chosen one of the driver's two inputs
    // is opened.
    EXPECT_EQ(asio_logged,
              std::vector<std::string>{"the driver: 48000 Hz, 32 frames, 1 in, 2 out, 3.0 ms round trip"});
    ASSERT_TRUE(n.backend->stats());
    EXPECT_EQ(n.backend->stats()->buffer_size, 32u);
    const auto latency = n.backend->latency();
    ASSERT_TRUE(latency);
    EXPECT_NEAR(latency->input, 1.0, 1e-4);
    EXPECT_EQ(latency->waiting, 0.0f);
    EXPECT_NEAR(latency->output, 2.0, 1e-4);

    n.wait_cycles(3);
    EXPECT_FALSE(n.backend->device_gone());
    n.sim->message(3);  // kAsioResetRequest
    // Wait for the state to change first: device_gone() asked before the stream has reached gone
    // could still answer false.
    for (auto s = n.backend->stream_stats(); s && s->state != driver::StreamState::gone;
         s = n.backend->stream_stats())
        std::this_thread::yield();
    EXPECT_TRUE(n.backend->device_gone());
    EXPECT_FALSE(n.backend->device_gone());  // reported once
    n.backend->stop();
    // After stop() the simulated driver must have no live object, and open_asio_driver() must come
    // back empty too.
    EXPECT_EQ(n.sim->live_objects.load(), 0);
    EXPECT_FALSE(driver::open_asio_driver());
}

TEST(NativeAsio, TheSessionReopensTheDriverAfterAReset) {
    NativeAsio n;
    // The session takes the backend over and n.backend is null from here on, so wait_cycles() is
    // of no use. The test watches the simulated driver's own counters instead.
    auto session = Session::deferred(std::move(n.backend));
    const auto lines = session->handle_line(
        R"({"id":1,"type":"set_audio","input_device":"asio:Sim","output_device":"asio:Sim","sample_rate":48000,"buffer_size":128})");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("buffer_size":32)"), std::string::npos) << lines[0];
    EXPECT_TRUE(n.sim->running.load());
    const int made = n.sim->objects_made.load();  // the probes, then the stream
    while (n.sim->switches.load() < 3) std::this_thread::yield();
    n.sim->message(3);
    // The session needs its tick() called to notice the loss and reopen, and here the test does
    // that itself. A rise in objects_made ends the loop.
    while (n.sim->objects_made.load() == made) {
        (void)session->tick();
        std::this_thread::yield();
    }
    EXPECT_TRUE(n.sim->running.load());  // reopened on a fresh driver object
    // One live object after a second open shows that the old driver object was released, not kept
    // beside the new one.
    EXPECT_EQ(n.sim->live_objects.load(), 1);
    session->close();
    EXPECT_EQ(n.sim->live_objects.load(), 0);
}

}  // namespace
}  // namespace ondrel::host
