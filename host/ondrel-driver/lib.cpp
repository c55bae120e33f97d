/*
 * Picks the ASIO, JACK or WASAPI path from the ids in a stream's config, opens the stream there
 * and packs its handle, info and shared state into one DriverStream. Closing goes back through
 * that handle, whichever path made it, and returns the callback. The rest turns flat sample
 * buffers into per-channel views, and formats, compares or merges what the paths report.
 */
#include "ondrel-driver/lib.hpp"

#include <fmt/format.h>

#include <cassert>
#include <string_view>

#include "ondrel-driver/asio.hpp"
#include "ondrel-driver/jack.hpp"
#include "ondrel-driver/wasapi.hpp"

namespace ondrel::driver {

namespace {

PlanarView view_of(std::span<float> buffer, std::size_t frames) noexcept {
    PlanarView view;
    view.frames = frames;
    // Channels lie one after another: 512 floats at 128 frames give 4 channels, starting at 0,
    // 128, 256 and 384. Samples that do not fill a whole channel are left out, and zero frames
    // give no channels instead of a division by zero. The buffer must hold no more than
    // max_channels.
    view.count = frames == 0 ? 0 : buffer.size() / frames;
    assert(view.count <= max_channels);
    for (std::size_t i = 0; i < view.count; ++i) view.channels[i] = buffer.data() + i * frames;
    return view;
}

constexpr std::string_view asio_prefix = "asio:";

bool names_asio(const std::string& id) {
    return id.starts_with(asio_prefix);
}

// The WASAPI variant, as the path-independent handle.
class WasapiHandle final : public StreamHandle {
  public:
    explicit WasapiHandle(std::unique_ptr<WasapiStream> stream) : stream_(std::move(stream)) {}
    // The stream is moved out for closing, so this handle must be closed only once.
    CallbackPtr close() override { return close_wasapi_stream(std::move(stream_)); }

  private:
    std::unique_ptr<WasapiStream> stream_;
};

// The ASIO variant, as the path-independent handle.
class AsioHandle final : public StreamHandle {
  public:
    explicit AsioHandle(std::unique_ptr<AsioStream> stream) : stream_(std::move(stream)) {}
    // The stream object stays owned here after the close and is destroyed with the handle.
    CallbackPtr close() override { return stream_->close(); }

  private:
    std::unique_ptr<AsioStream> stream_;
};

}  // namespace

PlanarView input_view(std::span<float> buffer, std::size_t frames) noexcept {
    return view_of(buffer, frames);
}
PlanarView output_view(std::span<float> buffer, std::size_t frames) noexcept {
    return view_of(buffer, frames);
}

std::string DriverError::display() const {
    switch (kind) {
        case Kind::device:
            return fmt::format("device: {}", text);
        case Kind::unsupported:
            return fmt::format("unsupported: {}", text);
        case Kind::failed:
            break;
    }
    return fmt::format("{} failed ({})", call, code);
}

// Only the fields that display() prints for the kind count: call and code for a failed call, text
// otherwise. Going through string_view compares the characters of the call names.
bool operator==(const DriverError& a, const DriverError& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == DriverError::Kind::failed) return std::string_view(a.call) == b.call && a.code == b.code;
    return a.text == b.text;
}

// With latencies of 240 and 240 frames and 480 waiting at 48000 Hz, 960 frames give 20 ms. A rate
// of 0 is taken as 1 to avoid dividing by zero.
double round_trip_ms(const StreamInfo& info) {
    const std::uint32_t frames = info.input_latency + info.waiting + info.output_latency;
    const double rate = info.rate == 0 ? 1.0 : double(info.rate);
    return double(frames) * 1000.0 / rate;
}

StreamState StreamShared::state() const noexcept {
    const std::uint8_t s = state_.load(std::memory_order_acquire);
    return s == 0 ? StreamState::running : s == 1 ? StreamState::stopped : StreamState::gone;
}

// The values are read one after another while the stream may be running, so they need not belong
// to the same cycle.
StreamStats stream_state(const StreamShared& shared) {
    return {shared.cycles(), shared.late(), shared.state()};
}

std::pair<std::uint32_t, std::uint32_t> stream_latencies(const StreamShared& shared) {
    return {shared.input_latency(), shared.output_latency()};
}

OpenResult open_stream(EndpointApi& endpoints, const StreamConfig& config, CallbackPtr callback) {
    return open_stream(endpoints, *platform_asio(), config, std::move(callback));
}

// The order of the tests decides mixed ids: an "asio:" input with a "jack:" output goes to ASIO.
// Ids that neither test claims fall through to WASAPI.
OpenResult open_stream(EndpointApi& endpoints, AsioApi& asio, const StreamConfig& config, CallbackPtr callback) {
    if (names_asio(config.input) || names_asio(config.output)) {
        auto opened = open_asio_stream(asio, config, std::move(callback));
        if (!opened) return std::move(opened).error();
        std::unique_ptr<AsioStream> stream = std::move(opened).value();
        DriverStream result;
        result.path = StreamPath::asio;
        // Info and shared state must be taken before the stream moves into its handle, which
        // leaves the local pointer null.
        result.info = stream->info();
        result.shared = stream->shared();
        result.handle = std::make_unique<AsioHandle>(std::move(stream));
        return result;
    }
    if (names_jack(config)) {
        DriverStream result;
        result.path = StreamPath::jack;
        // This path fills info and shared in place; on failure the whole result is dropped and
        // only the error returned.
        auto opened = open_jack_stream(config, std::move(callback), result.info, result.shared);
        if (!opened) return std::move(opened).error();
        result.handle = std::move(opened).value();
        return result;
    }
    auto opened = open_wasapi_stream(endpoints, config, std::move(callback));
    if (!opened) return std::move(opened).error();
    std::unique_ptr<WasapiStream> stream = std::move(opened).value();
    DriverStream result;
    result.path = StreamPath::wasapi;
    result.info = stream->info();
    result.shared = stream->shared();
    result.handle = std::make_unique<WasapiHandle>(std::move(stream));
    return result;
}

// Taking the stream by value ends its handle here, once the callback has been handed back. A
// stream without a handle gives null.
CallbackPtr close_stream(DriverStream stream) {
    if (!stream.handle) return nullptr;
    return stream.handle->close();
}

BasicResult<std::vector<DriverDevice>, DriverError> list_devices(EndpointApi& endpoints) {
    return list_devices(endpoints, *platform_asio());
}

BasicResult<std::vector<DriverDevice>, DriverError> list_devices(EndpointApi& endpoints, AsioApi& asio) {
    std::vector<DriverDevice> devices = list_asio_devices(asio);
    auto wasapi = list_wasapi_devices(endpoints);
    // A WASAPI failure discards the ASIO devices already gathered, so callers get the full list or
    // an error.
    if (!wasapi) return wasapi.error();
    for (DriverDevice& d : wasapi.value()) devices.push_back(std::move(d));
    return devices;
}

}  // namespace ondrel::driver
