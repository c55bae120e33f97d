#pragma once
// What a device session needs of an audio backend, and the settings it asks for.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ondrel-studio/audio.hpp"
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/result.hpp"

namespace ondrel::host {

// What a backend is asked to open; empty texts and 0 mean the defaults.
struct AudioSettings {
    std::string input_device;
    std::string output_device;
    std::string port;  // 1-based channel number as decimal text
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_size = 0;
    friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

// The settings an open would use and the device part of an io.
struct Inspection {
    AudioSettings settings;
    protocol::Io io;
};

// The sample rates and buffer sizes the engine runs at: what a backend offers, among those its
// devices can run.
inline constexpr std::array<std::uint32_t, 6> standard_rates{44100, 48000, 88200, 96000, 176400, 192000};
inline constexpr std::array<std::uint32_t, 8> standard_buffer_sizes{16, 32, 64, 128, 256, 512, 1024, 2048};

// Whether a port list holds the id.
bool lists_port(const std::vector<protocol::Port>& ports, std::string_view id);

// The channel index of a port text: "n" (an optional leading "+") gives n - 1; 0, empty or
// anything that is not a decimal number gives 0.
std::uint32_t port_index(std::string_view port);

// Milliseconds.
struct BackendLatency {
    float input = 0;
    float waiting = 0;
    float output = 0;
};

// An audio backend. Main thread only; start hands the audio-thread state to the stream, which owns
// it while it runs (a failed start drops it).
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual Result<Inspection> inspect(const AudioSettings& asked) = 0;
    virtual Result<void> start(const AudioSettings& settings, engine::AudioState state) = 0;
    // Stops and closes the running stream, if any; waits until it has stopped.
    virtual void stop() = 0;
    // Only stores the index: safe while another thread is in a call of this backend.
    virtual void set_input_channel(std::uint32_t index) = 0;
    // True once for each loss of the running device.
    virtual bool device_gone() = 0;
    // None while no stream runs.
    virtual std::optional<BackendLatency> latency() = 0;
    // The running stream is open but its device does not call it for now (a sound server that
    // stalled or ended): nothing is heard until it comes back.
    virtual bool sound_lost() const { return false; }
    // The connections that the running stream's ports keep on the sound server (made by anyone,
    // and those waiting for their other end); none when the backend cannot tell.
    virtual std::optional<std::vector<protocol::PortLink>> port_links() const { return std::nullopt; }
    // Connections for the running stream's ports to make again once both ends are there (those of
    // an earlier engine). Only stores them: safe while another thread is in a call of this backend.
    virtual void keep_port_links(const std::vector<protocol::PortLink>&) {}
    // The settings the stream really runs at, when the backend can tell.
    virtual std::optional<AudioSettings> stats() { return std::nullopt; }
    // What the devices are reached through, as a user knows it ("JACK Audio Connection Kit").
    virtual std::string server_name() const { return "the audio devices"; }
};

// The value of ONDREL_DRIVER that selects the cross-platform audio path.
inline constexpr std::string_view portable_driver = "portaudio";

// The backend that ONDREL_DRIVER selects: the portable one for portable_driver, else the native one
// (which falls back on a portable one of its own).
std::unique_ptr<AudioBackend> make_backend(const char* driver);

}  // namespace ondrel::host
