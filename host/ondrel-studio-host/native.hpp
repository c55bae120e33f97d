#pragma once
// The native audio backend: the device session's backend unless the environment asks for the
// cross-platform path. It lists the native drivers' devices, chooses settings they can run, and opens
// a duplex driver stream; when the driver cannot open, sound goes through the cross-platform path on
// the system's default devices instead.
//
// The native drivers (WASAPI, ASIO) are Windows facilities. On this platform the driver library
// lists no device and opens no stream, so every start takes the cross-platform road.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/hardware.hpp"

namespace ondrel::host {

// One device of the native driver library.
struct DriverDevice {
    std::string id;    // "asio:<driver>" for ASIO drivers
    std::string name;
    std::uint16_t inputs = 0;
    std::uint16_t outputs = 0;
    bool asio = false;  // one driver serves both directions
};

struct DriverStreamConfig {
    std::string input;
    std::string output;
    std::uint32_t rate = 0;
    std::uint32_t frames = 0;
    std::uint16_t inputs = 0;
    std::uint16_t outputs = 2;
};

// What the backend needs of the native driver library. Errors are display texts
// ("device: {}", "unsupported: {}", "{} failed ({})").
class DriverLibrary {
public:
    virtual ~DriverLibrary() = default;
    virtual Result<std::vector<DriverDevice>> list_devices() = 0;
    // Opens a duplex stream; on failure the state stays with the caller.
    virtual Result<void> open_stream(const DriverStreamConfig& config, engine::AudioState& state) = 0;
};

// The library of this platform: no native driver exists.
std::unique_ptr<DriverLibrary> platform_drivers();

class NativeBackend final : public AudioBackend {
public:
    NativeBackend(std::unique_ptr<DriverLibrary> drivers, std::unique_ptr<PortableBackend> fallback,
                  LogFn log = nullptr);

    Result<Inspection> inspect(const AudioSettings& asked) override;
    Result<void> start(const AudioSettings& settings, engine::AudioState state) override;
    void stop() override;
    void set_input_channel(std::uint32_t index) override;
    bool device_gone() override;
    std::optional<BackendLatency> latency() override;

    bool using_fallback() const { return use_fallback_; }

private:
    std::unique_ptr<DriverLibrary> drivers_;
    std::unique_ptr<PortableBackend> fallback_;
    LogFn log_;
    bool use_fallback_ = false;
    // The last non-zero channel counts seen for each device id: a busy driver reports none.
    std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> channel_counts_;
};

}  // namespace ondrel::host
