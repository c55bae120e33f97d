/*
 * Builds the audio backend for a driver name and provides two helpers for port ids. make_backend
 * returns a portable backend alone when that driver is named, and otherwise a native backend
 * holding a portable one. Either portable backend gets render_chain, which passes device buffers
 * to the engine.
 */
#include "ondrel-studio-host/backend.hpp"

#include <algorithm>

#include "ondrel-driver/jack.hpp"
#include "ondrel-studio-host/hardware.hpp"
#include "ondrel-studio-host/native.hpp"
#include "ondrel-studio-host/portaudio_facility.hpp"
#include "ondrel-studio/audio.hpp"

namespace ondrel::host {

namespace {

// The engine's chain on one device buffer.
void render_chain(engine::AudioState& state, float* left, float* right, std::size_t frames) noexcept {
    engine::render(state, {left, frames}, {right, frames});
}

}  // namespace

bool lists_port(const std::vector<protocol::Port>& ports, std::string_view id) {
    return std::any_of(ports.begin(), ports.end(), [&](const protocol::Port& p) { return p.id == id; });
}

// Ports count from 1 in the text and from 0 in the result, so 3 and +3 both give 2. Unusable text
// gives 0.
std::uint32_t port_index(std::string_view port) {
    if (!port.empty() && port.front() == '+') port.remove_prefix(1);
    if (port.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + std::uint64_t(c - '0');
        // Checked after each digit, so n cannot wrap.
        if (n > 0xFFFFFFFFull) return 0;
    }
    return n == 0 ? 0 : std::uint32_t(n - 1);
}

std::unique_ptr<AudioBackend> make_backend(const char* driver) {
    // The null test must precede the string_view.
    if (driver && std::string_view(driver) == portable_driver)
        return std::make_unique<PortableBackend>(make_portaudio_host(), render_chain);
    auto native = std::make_unique<NativeBackend>(
        platform_drivers(), std::make_unique<PortableBackend>(make_deferred_portaudio_host(), render_chain));
    native->use_system_devices(driver::list_jack_devices);
    // The audio client's name is held before any other client of the host (its MIDI ports) is made.
    driver::reserve_jack_client();
    return native;
}

}  // namespace ondrel::host
