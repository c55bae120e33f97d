#include "ondrel-studio-host/native.hpp"

#include "ondrel-studio-host/lines.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ondrel::host {

namespace {

class NoDrivers final : public DriverLibrary {
public:
    Result<std::vector<DriverDevice>> list_devices() override { return std::vector<DriverDevice>{}; }
    Result<void> open_stream(const DriverStreamConfig&, engine::AudioState&) override {
        return error("device: no native audio driver on this platform");
    }
};

const DriverDevice* find(const std::vector<DriverDevice>& devices, const std::string& id) {
    auto it = std::find_if(devices.begin(), devices.end(), [&](const DriverDevice& d) { return d.id == id; });
    return it == devices.end() ? nullptr : &*it;
}

}  // namespace

std::unique_ptr<DriverLibrary> platform_drivers() { return std::make_unique<NoDrivers>(); }

NativeBackend::NativeBackend(std::unique_ptr<DriverLibrary> drivers, std::unique_ptr<PortableBackend> fallback,
                             LogFn log)
    : drivers_(std::move(drivers)), fallback_(std::move(fallback)), log_(log ? log : log_error) {}

Result<Inspection> NativeBackend::inspect(const AudioSettings& asked) {
    auto listed = drivers_->list_devices();
    if (!listed) return Error{listed.error()};
    std::vector<DriverDevice> devices = std::move(listed.value());
    for (DriverDevice& d : devices) {
        auto& known = channel_counts_[d.id];
        if (d.inputs != 0 || d.outputs != 0) {
            known = {d.inputs, d.outputs};
        } else {
            std::tie(d.inputs, d.outputs) = known;
        }
    }

    Inspection result;
    for (const DriverDevice& d : devices) {
        if (d.inputs > 0) result.io.input_devices.push_back({d.id, d.name});
        if (d.outputs > 0) result.io.output_devices.push_back({d.id, d.name});
    }
    std::string default_id;
    std::uint16_t most_inputs = 0;
    for (const DriverDevice& d : devices) {
        if (d.asio && d.inputs > 0 && d.outputs > 0 && d.inputs > most_inputs) {
            default_id = d.id;
            most_inputs = d.inputs;
        }
    }
    const std::string output = lists_port(result.io.output_devices, asked.output_device) ? asked.output_device : default_id;
    const std::string input = lists_port(result.io.input_devices, asked.input_device) ? asked.input_device : default_id;

    const DriverDevice* input_device = find(devices, input);
    const DriverDevice* output_device = find(devices, output);
    std::size_t ports = 2;
    if (input_device && lists_port(result.io.input_devices, input)) ports = std::max<std::size_t>(input_device->inputs, 1);
    result.io.inputs = input_ports(ports);
    const std::string port = lists_port(result.io.inputs, asked.port) ? asked.port : "";

    const bool rate_offered =
        std::find(standard_rates.begin(), standard_rates.end(), asked.sample_rate) != standard_rates.end();
    const std::uint32_t rate = rate_offered ? asked.sample_rate : 48000;
    std::uint32_t frames = 128;
    const auto& sizes = standard_buffer_sizes;
    if (std::find(sizes.begin(), sizes.end(), asked.buffer_size) != sizes.end()) {
        frames = asked.buffer_size;
    } else if (input_device && output_device && input_device->asio && output_device->asio) {
        frames = 32;
    }

    result.settings = AudioSettings{input, output, port, rate, frames};
    result.io.input_device = input;
    result.io.output_device = output;
    result.io.sample_rates.assign(standard_rates.begin(), standard_rates.end());
    result.io.buffer_sizes.assign(standard_buffer_sizes.begin(), standard_buffer_sizes.end());
    result.io.sample_rate = rate;
    result.io.buffer_size = frames;
    result.io.source.kind = protocol::Source::Port{""};
    return result;
}

Result<void> NativeBackend::start(const AudioSettings& settings, engine::AudioState state) {
    stop();
    DriverStreamConfig config;
    config.input = settings.input_device;
    config.output = settings.output_device;
    config.rate = settings.sample_rate;
    config.frames = settings.buffer_size;
    config.inputs = static_cast<std::uint16_t>(std::min<std::uint32_t>(port_index(settings.port) + 1, 0xFFFF));
    auto opened = drivers_->open_stream(config, state);
    if (opened) return {};
    log_(fmt::format("the driver: {}; sound goes through the cross-platform path", opened.error()));
    AudioSettings defaults = settings;
    defaults.input_device.clear();
    defaults.output_device.clear();
    auto fell_back = fallback_->start(defaults, std::move(state));
    if (!fell_back) return fell_back;
    use_fallback_ = true;
    return {};
}

void NativeBackend::stop() {
    fallback_->stop();
    use_fallback_ = false;
}

void NativeBackend::set_input_channel(std::uint32_t index) { fallback_->set_input_channel(index); }

bool NativeBackend::device_gone() { return use_fallback_ && fallback_->device_gone(); }

std::optional<BackendLatency> NativeBackend::latency() {
    if (!use_fallback_) return std::nullopt;
    return fallback_->latency();
}

}  // namespace ondrel::host
