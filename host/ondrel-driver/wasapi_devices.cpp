// The device side of the WASAPI path: endpoints, their clock check, exclusive formats, client set-up
// and the endpoint list.
#include <fmt/format.h>

#include <algorithm>

#include "ondrel-driver/utf8.hpp"
#include "ondrel-driver/wasapi.hpp"

namespace ondrel::driver {

namespace {

constexpr std::int64_t units_per_second = 10'000'000;

// UTF-16 to UTF-8; none for an unpaired surrogate.
std::optional<std::string> to_utf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        put_utf8(out, c);
    }
    return out;
}

// UTF-8 to UTF-16; none for bytes that are not UTF-8.
std::optional<std::u16string> to_utf16(const std::string& text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = b < 0x80           ? 1
                                   : (b >> 5) == 0x6  ? 2
                                   : (b >> 4) == 0xE  ? 3
                                   : (b >> 3) == 0x1E ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < length; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont >> 6) != 0x2) return std::nullopt;
            c = (c << 6) | (cont & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += length;
    }
    return out;
}

std::optional<PropertyValue> property(Device& device, PropertyKey key) {
    auto store = device.open_property_store();
    if (!store.ok() || !store.value) return std::nullopt;
    auto value = store.value->get_value(key);
    if (!value.ok()) return std::nullopt;
    return value.value;
}

BasicResult<std::unique_ptr<AudioClient>, DriverError> activate(Device& device) {
    auto client = device.activate();
    if (!client.ok()) return DriverError::failed("IMMDevice::Activate", client.code);
    if (!client.value) return DriverError::failed("IMMDevice::Activate", 0);
    return std::move(client.value);
}

BasicResult<std::unique_ptr<DeviceEnumerator>, DriverError> make_enumerator(EndpointApi& api) {
    auto enumerator = api.create_device_enumerator();
    const char* call = "CoCreateInstance(MMDeviceEnumerator)";
    if (!enumerator.ok()) return DriverError::failed(call, enumerator.code);
    if (!enumerator.value) return DriverError::failed(call, 0);
    return std::move(enumerator.value);
}

BasicResult<std::unique_ptr<DeviceCollection>, DriverError> active_endpoints(DeviceEnumerator& enumerator,
                                                                             Flow flow) {
    auto collection = enumerator.enum_audio_endpoints(flow);
    const char* call = "IMMDeviceEnumerator::EnumAudioEndpoints";
    if (!collection.ok()) return DriverError::failed(call, collection.code);
    if (!collection.value) return DriverError::failed(call, 0);
    return std::move(collection.value);
}

// The first active capture endpoint of the container, in enumeration order; none when the count
// cannot be read or nothing matches.
BasicResult<DevicePtr, DriverError> capture_of_container(DeviceEnumerator& enumerator,
                                                         const Guid& container) {
    auto collection = active_endpoints(enumerator, Flow::capture);
    if (!collection) return collection.error();
    const auto count = collection.value()->get_count();
    if (!count.ok()) return DevicePtr{};
    for (std::uint32_t i = 0; i < count.value; ++i) {
        auto item = collection.value()->item(i);
        if (!item.ok() || !item.value) continue;
        if (container_id(*item.value) == container) return item.value;
    }
    return DevicePtr{};
}

}  // namespace

std::uint32_t lowest_bits_mask(std::uint16_t channels) {
    if (channels >= 31) return 0x7FFFFFFF;
    return (std::uint32_t(1) << channels) - 1;
}

WaveFormat wave_format(SampleKind kind, std::uint16_t channels, std::uint32_t rate, std::uint32_t mask) {
    WaveFormat f;
    f.tag = 0xFFFE;
    f.channels = channels;
    f.rate = rate;
    f.container_bits = kind == SampleKind::int16 ? 16 : 32;
    f.valid_bits = kind == SampleKind::int16 ? 16 : kind == SampleKind::int24_in_32 ? 24 : 32;
    f.block_align = std::uint16_t(channels * f.container_bits / 8);
    f.average_bytes = rate * f.block_align;
    f.extra_size = 22;
    f.channel_mask = mask;
    f.sub_format = kind == SampleKind::float32 ? SubFormat::ieee_float : SubFormat::pcm;
    return f;
}

std::int64_t period_of(std::uint32_t frames, std::uint32_t rate) {
    const std::uint64_t r = rate == 0 ? 1 : rate;
    return std::int64_t((std::uint64_t(frames) * units_per_second + r / 2) / r);
}

std::int64_t render_period(std::uint32_t frames, std::uint32_t rate, std::int64_t minimum) {
    return std::max(period_of(frames == 0 ? 128 : frames, rate), minimum);
}

std::uint32_t latency_frames(std::int64_t latency, std::uint32_t rate) {
    const std::int64_t frames = latency * std::int64_t(rate) / units_per_second;
    return frames < 0 ? 0 : std::uint32_t(std::min<std::int64_t>(frames, 0xFFFFFFFF));
}

std::string endpoint_id(Device& device) {
    auto id = device.get_id();
    if (!id.ok()) return {};
    return to_utf8(id.value).value_or(std::string());
}

std::string endpoint_label(Device& device) {
    if (auto value = property(device, PropertyKey::friendly_name)) {
        if (const auto* text = std::get_if<std::u16string>(&*value))
            return to_utf8(*text).value_or(std::string());
    }
    return endpoint_id(device);
}

std::optional<Guid> container_id(Device& device) {
    auto value = property(device, PropertyKey::container_id);
    if (!value) return std::nullopt;
    if (const auto* guid = std::get_if<Guid>(&*value)) return *guid;
    return std::nullopt;
}

BasicResult<DevicePtr, DriverError> find_endpoint(EndpointApi& api, DeviceEnumerator& enumerator,
                                                  const std::string& id, Flow flow) {
    Call<DevicePtr> found;
    if (id.empty()) {
        found = enumerator.get_default_audio_endpoint(flow);
    } else if (auto wide = to_utf16(id)) {
        found = enumerator.get_device(*wide);
    } else {
        found.code = hr::not_found;
    }
    if (!found.ok()) {
        // The default endpoint has no id to name.
        const std::string reason = api.error_text(found.code);
        return DriverError::device(id.empty() ? reason : fmt::format("{}: {}", id, reason));
    }
    if (!found.value) {
        return DriverError::failed(
            id.empty() ? "IMMDeviceEnumerator::GetDefaultAudioEndpoint" : "IMMDeviceEnumerator::GetDevice",
            0);
    }
    return std::move(found.value);
}

BasicResult<MixFormat, DriverError> mix_format(AudioClient& client) {
    auto mix = client.get_mix_format();
    if (!mix.ok()) return DriverError::failed("IAudioClient::GetMixFormat", mix.code);
    return MixFormat{mix.value.rate, mix.value.channels,
                     mix.value.tag == 0xFFFE ? mix.value.channel_mask : 0};
}

BasicResult<std::vector<ExclusiveFormat>, DriverError> exclusive_formats(AudioClient& client,
                                                                         std::uint16_t wanted,
                                                                         std::uint32_t rate) {
    auto mix = mix_format(client);
    if (!mix) return mix.error();
    std::vector<std::uint16_t> candidates{std::max<std::uint16_t>(wanted, 1)};
    if (candidates[0] != mix->channels) candidates.push_back(mix->channels);
    std::vector<ExclusiveFormat> formats;
    for (SampleKind kind : sample_kinds) {
        for (std::uint16_t ch : candidates) {
            const std::uint32_t mask = ch == mix->channels ? mix->mask : lowest_bits_mask(ch);
            const WaveFormat format = wave_format(kind, ch, rate, mask);
            if (client.is_format_supported(format) == hr::ok) formats.push_back({ch, kind, format});
        }
    }
    return formats;
}

BasicResult<WasapiSide, DriverError> init_wasapi_client(EndpointApi& api, Device& device,
                                                        std::unique_ptr<AudioClient> client,
                                                        const WaveFormat& format, std::int64_t period) {
    HResult r = client->initialize(period, period, format);
    if (r == hr::buffer_size_not_aligned) {
        const auto frames = client->get_buffer_size();
        if (!frames.ok()) return DriverError::failed("IAudioClient::GetBufferSize", frames.code);
        const std::int64_t aligned = period_of(frames.value, format.rate);
        client.reset();
        auto fresh = activate(device);
        if (!fresh) return fresh.error();
        client = std::move(fresh).value();
        r = client->initialize(aligned, aligned, format);
    }
    if (!succeeded(r)) return DriverError::failed("IAudioClient::Initialize", r);

    WasapiSide side;
    const auto frames = client->get_buffer_size();
    if (!frames.ok()) return DriverError::failed("IAudioClient::GetBufferSize", frames.code);
    side.buffer_frames = frames.value;
    auto event = api.create_event();
    if (!event.value) return DriverError::failed("CreateEventW", event.code);  // the code is the last error
    if (const HResult set = client->set_event_handle(*event.value); !succeeded(set)) {
        return DriverError::failed("IAudioClient::SetEventHandle", set);
    }
    const auto latency = client->get_stream_latency();
    side.latency = latency.ok() ? latency_frames(latency.value, format.rate) : 0;
    side.channels = format.channels;
    side.event = std::move(event.value);
    side.client = std::move(client);
    return side;
}

BasicResult<WasapiPair, DriverError> open_wasapi_pair(EndpointApi& api, const StreamConfig& config) {
    auto made = make_enumerator(api);
    if (!made) return made.error();
    DeviceEnumerator& enumerator = *made.value();

    auto render_found = find_endpoint(api, enumerator, config.output, Flow::render);
    if (!render_found) return render_found.error();
    Device& render_device = *render_found.value();
    const std::optional<Guid> render_container = container_id(render_device);

    DevicePtr capture_device;
    if (config.inputs > 0) {
        if (!config.input.empty()) {
            auto found = find_endpoint(api, enumerator, config.input, Flow::capture);
            if (!found) return found.error();
            capture_device = std::move(found).value();
        } else {
            if (render_container) {
                auto same = capture_of_container(enumerator, *render_container);
                if (!same) return same.error();
                capture_device = std::move(same).value();
            }
            if (!capture_device) {
                auto found = find_endpoint(api, enumerator, "", Flow::capture);
                if (!found) return found.error();
                capture_device = std::move(found).value();
            }
        }
        const std::optional<Guid> capture_container = container_id(*capture_device);
        if (render_container && capture_container && *render_container != *capture_container) {
            return DriverError::unsupported(fmt::format("{} and {} are two devices, on two clocks",
                                                        endpoint_label(*capture_device),
                                                        endpoint_label(render_device)));
        }
    }

    auto render_client = activate(render_device);
    if (!render_client) return render_client.error();
    std::unique_ptr<AudioClient> capture_client;
    if (capture_device) {
        auto c = activate(*capture_device);
        if (!c) return c.error();
        capture_client = std::move(c).value();
    }

    std::uint32_t rate = config.rate;
    if (rate == 0) {
        auto mix = mix_format(*render_client.value());
        if (!mix) return mix.error();
        rate = mix->rate;
    }

    auto render_formats = exclusive_formats(*render_client.value(), config.outputs, rate);
    if (!render_formats) return render_formats.error();
    std::vector<ExclusiveFormat> capture_formats;
    if (capture_client) {
        auto c = exclusive_formats(*capture_client, config.inputs, rate);
        if (!c) return c.error();
        capture_formats = std::move(c).value();
    }

    const ExclusiveFormat* render_format = nullptr;
    const ExclusiveFormat* capture_format = nullptr;
    for (const ExclusiveFormat& r : render_formats.value()) {
        if (!capture_client) {
            render_format = &r;
            break;
        }
        auto same = std::find_if(capture_formats.begin(), capture_formats.end(),
                                 [&](const ExclusiveFormat& c) { return c.kind == r.kind; });
        if (same != capture_formats.end()) {
            render_format = &r;
            capture_format = &*same;
            break;
        }
    }
    if (!render_format) {
        return DriverError::unsupported(fmt::format("no exclusive format at {} Hz on both sides", rate));
    }

    const auto minimum = render_client.value()->get_device_period();
    if (!minimum.ok()) return DriverError::failed("IAudioClient::GetDevicePeriod", minimum.code);
    const std::int64_t period = render_period(config.frames, rate, minimum.value);

    auto render = init_wasapi_client(api, render_device, std::move(render_client).value(),
                                     render_format->format, period);
    if (!render) return render.error();
    WasapiPair pair;
    pair.render = std::move(render).value();

    if (capture_client) {
        const std::int64_t capture_period = period_of(pair.render.buffer_frames, rate);
        auto capture = init_wasapi_client(api, *capture_device, std::move(capture_client),
                                          capture_format->format, capture_period);
        if (!capture) return capture.error();
        pair.capture = std::move(capture).value();
        if (pair.capture->buffer_frames != pair.render.buffer_frames) {
            return DriverError::unsupported(fmt::format(
                "capture by {}, render by {}", pair.capture->buffer_frames, pair.render.buffer_frames));
        }
        auto service = pair.capture->client->get_capture_service();
        if (!service.ok()) return DriverError::failed("IAudioClient::GetService(capture)", service.code);
        if (!service.value) return DriverError::failed("IAudioClient::GetService(capture)", 0);
        pair.capture->capture = std::move(service.value);
    }

    if (pair.render.channels > max_channels || (pair.capture && pair.capture->channels > max_channels)) {
        return DriverError::unsupported(fmt::format("at most {} channels", max_channels));
    }

    auto service = pair.render.client->get_render_service();
    if (!service.ok()) return DriverError::failed("IAudioClient::GetService(render)", service.code);
    if (!service.value) return DriverError::failed("IAudioClient::GetService(render)", 0);
    pair.render.render = std::move(service.value);

    pair.output = endpoint_id(render_device);
    if (capture_device) pair.input = endpoint_id(*capture_device);
    pair.period = pair.render.buffer_frames;
    pair.rate = rate;
    pair.kind = render_format->kind;
    return pair;
}

BasicResult<std::vector<DriverDevice>, DriverError> list_wasapi_devices(EndpointApi& api) {
    const bool com = succeeded(api.com_initialize());
    auto list = [&]() -> BasicResult<std::vector<DriverDevice>, DriverError> {
        auto made = make_enumerator(api);
        if (!made) return made.error();
        auto collection = active_endpoints(*made.value(), Flow::all);
        if (!collection) return collection.error();
        const auto count = collection.value()->get_count();
        if (!count.ok()) return DriverError::failed("IMMDeviceCollection::GetCount", count.code);
        std::vector<DriverDevice> devices;
        for (std::uint32_t i = 0; i < count.value; ++i) {
            auto item = collection.value()->item(i);
            if (!item.ok() || !item.value) continue;
            Device& device = *item.value;
            DriverDevice entry;
            // An endpoint whose id cannot be read would be opened as the default endpoint: it is
            // left out rather than listed under an empty id.
            entry.id = endpoint_id(device);
            if (entry.id.empty()) continue;
            std::uint16_t channels = 0;
            if (auto client = device.activate(); client.ok() && client.value) {
                if (auto mix = mix_format(*client.value))
                    channels = std::min<std::uint16_t>(mix->channels, 32);
            }
            const auto flow = device.get_data_flow();
            const bool capture = flow.ok() && flow.value == Flow::capture;
            entry.label = endpoint_label(device);
            entry.input_channels = capture ? channels : 0;
            entry.output_channels = capture ? 0 : channels;
            devices.push_back(std::move(entry));
        }
        return devices;
    }();
    if (com) api.com_uninitialize();
    return list;
}

}  // namespace ondrel::driver
