#include "ondrel-studio-host/backend.hpp"

namespace ondrel::host {

namespace {

// Stands in for the cross-platform audio path until it is built into the host: it finds no device,
// and says so.
class NoDeviceBackend final : public AudioBackend {
public:
    Result<Inspection> inspect(const AudioSettings&) override {
        return error("no audio device: this host is built without the cross-platform audio path");
    }
    Result<void> start(const AudioSettings&, engine::AudioState) override {
        return error("no audio device: this host is built without the cross-platform audio path");
    }
    void stop() override {}
    void set_input_channel(std::uint32_t) override {}
    bool device_gone() override { return false; }
    std::optional<BackendLatency> latency() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<AudioBackend> make_backend(const char* driver) {
    // The native drivers do not exist on this platform; they would fall back to the cross-platform
    // path anyway, so both choices lead there.
    (void)driver;
    return std::make_unique<NoDeviceBackend>();
}

}  // namespace ondrel::host
