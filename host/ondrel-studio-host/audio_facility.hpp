#pragma once
// The cross-platform audio facility as the portable backend sees it: hosts, devices, their default
// configurations and supported configuration ranges, and input and output streams that call a
// sink on the facility's own threads with interleaved samples.
//
// The production implementation sits on PortAudio (portaudio_facility); unit tests use a fake whose
// callbacks are pumped by hand. Every call here is made on the session's main thread, apart from
// the sinks, which the facility calls on its audio threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ondrel-studio/result.hpp"

namespace ondrel::host {

enum class SampleFormat { f32, i32, i16, f64, other };

struct BufferSpan {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
};

// One supported configuration range of a device direction.
struct ConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t lowest_rate = 0;
    std::uint32_t highest_rate = 0;
    std::optional<BufferSpan> buffer;  // none: the facility cannot tell
    SampleFormat format = SampleFormat::f32;

    bool covers(std::uint32_t rate) const { return lowest_rate <= rate && rate <= highest_rate; }
};

struct DeviceConfig {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
};

struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t buffer_frames = 0;  // 0: the device's default buffer size
    SampleFormat format = SampleFormat::f32;
};

// Seconds on the facility's stream clock.
struct Instants {
    double callback = 0;
    double other = 0;  // input: when the data was captured; output: when it will be played
    // The server's frame count at the cycle's start, where the device has one (a JACK server):
    // the cycles the stream missed are told by it.
    std::optional<std::uint32_t> frame;
};

enum class StreamErrorKind { device_gone, xrun, other };

// What a stream calls; owned by the stream and dropped with it. on_data never allocates or blocks.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    // Interleaved samples in the stream's format: `samples` values, read for input, written for output.
    virtual void on_data(void* samples, std::size_t count, const Instants& when) noexcept = 0;
    virtual void on_error(StreamErrorKind kind, const std::string& text) noexcept = 0;
};

// A built stream. Dropping it stops it and releases its sink.
class FacilityStream {
public:
    virtual ~FacilityStream() = default;
    virtual Result<void> start() = 0;
};

class FacilityDevice {
public:
    virtual ~FacilityDevice() = default;
    virtual std::optional<std::string> name() const = 0;
    // "host:device_id", or none when the id cannot be read.
    virtual std::optional<std::string> id() const = 0;
    virtual std::optional<DeviceConfig> default_config(bool input) const = 0;
    virtual Result<std::vector<ConfigRange>> ranges(bool input) const = 0;
    virtual Result<std::unique_ptr<FacilityStream>> build_stream(bool input, const StreamConfig& config,
                                                                 std::unique_ptr<StreamSink> sink) = 0;
};

using DevicePtr = std::shared_ptr<FacilityDevice>;

class FacilityHost {
public:
    virtual ~FacilityHost() = default;
    virtual std::string name() const = 0;
    virtual DevicePtr default_device(bool input) = 0;
    virtual Result<std::vector<DevicePtr>> devices(bool input) = 0;
    // The device whose id text ("host:device_id") is `id`; none when it does not parse or is absent.
    virtual DevicePtr device_by_id(const std::string& id) = 0;
    // Looks the system's devices up afresh, where the facility reads them once (devices plugged in
    // or back since): called only while none of its streams is open. Devices found before keep
    // answering only for what they were.
    virtual void refresh() {}
};

}  // namespace ondrel::host
