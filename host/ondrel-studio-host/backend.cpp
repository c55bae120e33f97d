#include "ondrel-studio-host/backend.hpp"

#include <cstring>

#include "ondrel-studio-host/hardware.hpp"
#include "ondrel-studio-host/native.hpp"
#include "ondrel-studio-host/portaudio_facility.hpp"

namespace ondrel::host {

namespace {

// Until the chain renders on the audio thread, the devices play silence.
void render_silence(engine::AudioState&, float* left, float* right, std::size_t frames) noexcept {
    std::memset(left, 0, frames * sizeof(float));
    std::memset(right, 0, frames * sizeof(float));
}

}  // namespace

std::unique_ptr<AudioBackend> make_backend(const char* driver) {
    auto portable = std::make_unique<PortableBackend>(make_portaudio_host(), render_silence);
    if (driver && std::string_view(driver) == portable_driver) return portable;
    return std::make_unique<NativeBackend>(platform_drivers(), std::move(portable));
}

}  // namespace ondrel::host
