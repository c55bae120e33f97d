#include "ondrel-studio-host/backend.hpp"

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

std::unique_ptr<AudioBackend> make_backend(const char* driver) {
    auto portable = std::make_unique<PortableBackend>(make_portaudio_host(), render_chain);
    if (driver && std::string_view(driver) == portable_driver) return portable;
    return std::make_unique<NativeBackend>(platform_drivers(), std::move(portable));
}

}  // namespace ondrel::host
