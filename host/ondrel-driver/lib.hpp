#pragma once
// The engine host's own native audio layer: one duplex stream on an audio interface in exclusive
// mode, run on a thread of its own, calling one block callback per device period with planar f32
// buffers (the captured input channels and the output channels to fill).
//
// This module holds what every path shares: the stream request, the block, the error type, what an
// open stream reports and shares with the host while it runs, the open stream itself with the calls
// that open, close and watch it, and the device list. The WASAPI path lives in `wasapi`, over the
// endpoint layer of `endpoint`; the ASIO path in `asio`, over the layer of `asio_layer`; the JACK path
// of this platform in `jack`.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ondrel-studio/result.hpp"

namespace ondrel::driver {

class EndpointApi;
class AsioApi;

// What the host asks of a stream. Empty ids mean the default devices; ids beginning "asio:" name an
// ASIO driver, ids beginning "jack:" the JACK server.
struct StreamConfig {
    std::string input;
    std::string output;
    std::uint32_t rate = 0;    // 0: the device's own rate
    std::uint32_t frames = 0;  // 0: the path's default period
    std::uint16_t inputs = 0;  // 0: no input side
    std::uint16_t outputs = 2;
};

inline constexpr std::size_t max_channels = 32;

// Planar channels over one buffer: channel i starts at sample i × frames.
struct PlanarView {
    std::array<float*, max_channels> channels{};
    std::size_t count = 0;
    std::size_t frames = 0;

    std::span<float> channel(std::size_t i) const { return {channels[i], frames}; }
};

// The view of a buffer of `samples` values cut into channels of `frames`: no channel when frames is 0.
// A buffer of more than max_channels channels is a programming error.
PlanarView input_view(std::span<float> buffer, std::size_t frames) noexcept;
PlanarView output_view(std::span<float> buffer, std::size_t frames) noexcept;

// One period's buffers, lent to the callback for one call. Both views have the same frames. The output
// buffer is not cleared between periods: the callback writes every output sample.
struct DriverBlock {
    PlanarView inputs;
    PlanarView outputs;
    // Frames the device ran without this stream since its previous block: cycles it missed (a
    // sound server that went on while the stream's last cycle was still running). Their sound is
    // lost; what keeps time goes on by them.
    std::uint64_t skipped = 0;
};

// What a stream owns while it runs and hands back whole when it closes or fails to open. Called on
// the stream's audio thread only: never allocates, locks or blocks.
class BlockCallback {
  public:
    virtual ~BlockCallback() = default;
    virtual void process(const DriverBlock& block) noexcept = 0;
};

using CallbackPtr = std::unique_ptr<BlockCallback>;

// The error of every driver operation.
struct DriverError {
    enum class Kind { device, unsupported, failed };
    Kind kind = Kind::device;
    std::string text;       // device, unsupported
    const char* call = "";  // failed: the call's name
    std::int64_t code = 0;  // failed: the call's code (an HRESULT as signed)

    static DriverError device(std::string text) { return {Kind::device, std::move(text)}; }
    static DriverError unsupported(std::string text) { return {Kind::unsupported, std::move(text)}; }
    static DriverError failed(const char* call, std::int64_t code) { return {Kind::failed, {}, call, code}; }

    // "device: {}", "unsupported: {}" or "{} failed ({})".
    std::string display() const;
    friend bool operator==(const DriverError&, const DriverError&);
};

// What an open stream reports once, when it opens. Latencies in frames.
struct StreamInfo {
    std::string input;  // empty without an input side
    std::string output;
    std::uint32_t rate = 0;
    std::uint32_t frames = 0;
    std::uint32_t input_latency = 0;
    std::uint32_t waiting = 0;
    std::uint32_t output_latency = 0;
    std::uint16_t inputs = 0;
    std::uint16_t outputs = 0;
};

// (input latency + waiting + output latency) × 1000 / rate in ms, summed as u32; rate 0 counts as 1.
double round_trip_ms(const StreamInfo& info);

enum class StreamState : std::uint8_t { running = 0, stopped = 1, gone = 2 };

// One record per stream: written by the stream's audio thread alone, read by the host's main thread.
// Every field is its own atomic; a reading may mix two periods.
class StreamShared {
  public:
    void set_latencies(std::uint32_t input, std::uint32_t output) noexcept {
        input_latency_.store(input, std::memory_order_relaxed);
        output_latency_.store(output, std::memory_order_relaxed);
    }
    void cycle_done() noexcept { cycles_.fetch_add(1, std::memory_order_relaxed); }
    void late_cycle() noexcept { late_.fetch_add(1, std::memory_order_relaxed); }
    void set_state(StreamState state) noexcept {
        state_.store(std::uint8_t(state), std::memory_order_release);
    }
    // A byte other than 0 or 1 reads as gone.
    StreamState state() const noexcept;

    std::uint64_t cycles() const noexcept { return cycles_.load(std::memory_order_relaxed); }
    std::uint64_t late() const noexcept { return late_.load(std::memory_order_relaxed); }
    std::uint32_t input_latency() const noexcept { return input_latency_.load(std::memory_order_relaxed); }
    std::uint32_t output_latency() const noexcept { return output_latency_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<std::uint64_t> late_{0};
    std::atomic<std::uint32_t> input_latency_{0};
    std::atomic<std::uint32_t> output_latency_{0};
    std::atomic<std::uint8_t> state_{0};
    std::atomic<bool> interrupted_{false};

  public:
    // The stream is open but its device does not call it for now (a sound server that stopped or
    // went away and may come back); the stream itself brings it back when it can.
    void set_interrupted(bool interrupted) noexcept { interrupted_.store(interrupted, std::memory_order_relaxed); }
    bool interrupted() const noexcept { return interrupted_.load(std::memory_order_relaxed); }
};

struct StreamStats {
    std::uint64_t cycles = 0;
    std::uint64_t late = 0;
    StreamState state = StreamState::running;
};

StreamStats stream_state(const StreamShared& shared);
// Input and output latency in frames.
std::pair<std::uint32_t, std::uint32_t> stream_latencies(const StreamShared& shared);

// What one path's open stream does; DriverStream holds it.
class StreamHandle {
  public:
    virtual ~StreamHandle() = default;
    // Stops the stream, waits until its audio thread has ended, and gives the callback back.
    virtual CallbackPtr close() = 0;
};

enum class StreamPath { wasapi, asio, jack };

// An open stream. Dropping it without close_stream stops it the same way and drops the callback.
struct DriverStream {
    StreamPath path = StreamPath::wasapi;
    StreamInfo info;
    std::shared_ptr<StreamShared> shared;
    std::unique_ptr<StreamHandle> handle;
};

// A failed open: the error, and the callback given back unchanged.
struct OpenFailure {
    DriverError error;
    CallbackPtr callback;
};

using OpenResult = BasicResult<DriverStream, OpenFailure>;

// One entry of the device list.
struct DriverDevice {
    std::string id;
    std::string label;
    std::uint16_t input_channels = 0;
    std::uint16_t output_channels = 0;
    bool both_ways = false;  // ASIO: one driver serves input and output; JACK: one server
    friend bool operator==(const DriverDevice&, const DriverDevice&) = default;
};

// The only rates and periods a device runs at, for a device that fixes them (a sound server).
struct DeviceOffers {
    std::vector<std::uint32_t> rates;
    std::vector<std::uint32_t> periods;
    friend bool operator==(const DeviceOffers&, const DeviceOffers&) = default;
};

// Devices of the system's own, with the offers of those that fix them, by id.
struct SystemDevices {
    std::vector<DriverDevice> devices;
    std::map<std::string, DeviceOffers> offers;
};

// Opens through ASIO when either id begins "asio:", through JACK when either begins "jack:", else
// through WASAPI exclusive mode. On success the
// audio thread has opened the devices and reported the StreamInfo.
// The layers must outlive the stream; without an ASIO layer the platform's serves.
OpenResult open_stream(EndpointApi& endpoints, const StreamConfig& config, CallbackPtr callback);
OpenResult open_stream(EndpointApi& endpoints, AsioApi& asio, const StreamConfig& config, CallbackPtr callback);
// Consumes the stream: stops it, waits for its audio thread and returns the callback.
CallbackPtr close_stream(DriverStream stream);
// The ASIO drivers, then the active WASAPI endpoints; fails whole when either enumeration fails.
BasicResult<std::vector<DriverDevice>, DriverError> list_devices(EndpointApi& endpoints);
BasicResult<std::vector<DriverDevice>, DriverError> list_devices(EndpointApi& endpoints, AsioApi& asio);

}  // namespace ondrel::driver
