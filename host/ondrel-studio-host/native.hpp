#pragma once
// The native audio backend: the device session's backend unless the environment asks for the
// cross-platform path. It lists the native driver layer's devices, chooses settings they can run,
// and opens one duplex driver stream with the engine's audio-thread state inside its block
// callback; when the driver cannot open, sound goes through its own portable backend on the
// system's default devices instead.
//
// On this platform the driver layer's endpoint and ASIO layers have no devices; the system's own
// devices (the JACK server) come from a list of their own, and without them every start takes the
// portable road. Without those the portable path's devices (ALSA's) are the ones listed, chosen
// and opened.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ondrel-driver/asio_layer.hpp"
#include "ondrel-driver/endpoint.hpp"
#include "ondrel-driver/lib.hpp"
#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/event_channel.hpp"
#include "ondrel-studio-host/hardware.hpp"

namespace ondrel::host {

// The selected input channel (0-based): written by the main thread, read once per period.
using InputCell = std::shared_ptr<std::atomic<std::uint32_t>>;

// The engine's render of one mono buffer, in place. Runs on the audio thread.
using MonoRenderFn = void (*)(engine::AudioState& state, float* buffer, std::size_t frames) noexcept;

// The engine's own render calls.
void render_engine(engine::AudioState& state, float* left, float* right, std::size_t frames) noexcept;
void render_engine_mono(engine::AudioState& state, float* buffer, std::size_t frames) noexcept;

// The block callback the native backend hands to every driver stream: the engine's audio-thread
// state and a reference to the backend's selected-input cell.
struct EngineCallback final : driver::BlockCallback {
    EngineCallback(engine::AudioState state, InputCell channel, RenderFn render = render_engine,
                   MonoRenderFn render_mono = render_engine_mono)
        : state(std::move(state)), channel(std::move(channel)), render(render), render_mono(render_mono) {}
    void process(const driver::DriverBlock& block) noexcept override;

    engine::AudioState state;
    InputCell channel;
    RenderFn render;
    MonoRenderFn render_mono;
};

// One period: the cycles the device ran without the engine since the last period go by first
// (engine::skip); the selected input channel (held to the last one; zeros without inputs) goes into
// output 0, the engine renders in place (mono for one output, else left and right into outputs 0 and
// 1), and every further output copies left (even) or right (odd). Without outputs nothing runs.
// Never allocates or locks.
void run_block(EngineCallback& callback, const driver::DriverBlock& block) noexcept;

// The last non-zero (inputs, outputs) seen for each device id: a busy device reports none.
using ChannelCounts = std::map<std::string, std::pair<std::uint16_t, std::uint16_t>>;

// The inspection of a device list: the device lists, the default device (the device that goes both
// ways with the most inputs, else the first that goes both ways with outputs, else the system's
// defaults), and the chosen settings. A chosen device that fixes its rates or periods offers those
// alone.
Inspection inspect_devices(std::vector<driver::DriverDevice> devices, ChannelCounts& counts,
                           const AudioSettings& asked,
                           const std::map<std::string, driver::DeviceOffers>& offers = {});

// The endpoint layer of this platform.
std::shared_ptr<driver::EndpointApi> platform_drivers();

class NativeBackend final : public AudioBackend {
  public:
    using NowFn = std::function<Instant()>;

    // Without an ASIO layer the platform's serves.
    NativeBackend(std::shared_ptr<driver::EndpointApi> endpoints, std::unique_ptr<PortableBackend> fallback,
                  LogFn log = nullptr, NowFn now = nullptr, std::shared_ptr<driver::AsioApi> asio = nullptr);
    ~NativeBackend() override;

    Result<Inspection> inspect(const AudioSettings& asked) override;
    Result<void> start(const AudioSettings& settings, engine::AudioState state) override;
    void stop() override;
    void set_input_channel(std::uint32_t index) override;
    bool device_gone() override;
    std::optional<BackendLatency> latency() override;
    // The settings the driver stream really runs at, when its rate or frames differ from the asked.
    std::optional<AudioSettings> stats() override { return running_; }
    // The fallback's while it runs, else the driver's.
    std::string server_name() const override {
        return use_fallback_ ? fallback_->server_name() : std::string("the audio driver");
    }
    // Writes the late-cycle line when late cycles have grown and a second has passed since the last.
    void report_late();

    // The devices of the system's own sound server, listed before the driver layer's.
    using DeviceListFn = driver::SystemDevices (*)();
    void use_system_devices(DeviceListFn list) { system_devices_ = list; }

    bool using_fallback() const { return use_fallback_; }
    // The running driver stream is open but not called by its device for now.
    bool interrupted() const;
    bool sound_lost() const override { return interrupted(); }
    std::optional<std::vector<protocol::PortLink>> port_links() const override;
    void keep_port_links(const std::vector<protocol::PortLink>& links) override;
    // The running driver stream's counters and state; none without one.
    std::optional<driver::StreamStats> stream_stats() const;

  private:
    std::shared_ptr<driver::EndpointApi> endpoints_;
    std::shared_ptr<driver::AsioApi> asio_;
    std::optional<driver::DriverStream> stream_;
    InputCell channel_;
    std::unique_ptr<PortableBackend> fallback_;
    LogFn log_;
    NowFn now_;
    bool use_fallback_ = false;
    std::optional<AudioSettings> running_;
    LateReport late_;
    // The last inspection listed the portable path's devices (the system has no device of its
    // own, nor a sound server): the devices chosen among them open through it.
    bool portable_devices_ = false;
    ChannelCounts channel_counts_;
    bool gone_reported_ = false;
    DeviceListFn system_devices_ = nullptr;
};

}  // namespace ondrel::host
