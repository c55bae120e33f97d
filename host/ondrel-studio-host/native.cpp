/*
 * Runs the engine's sound on a duplex device stream. An inspection gathers the devices, notes
 * which path listed them and resolves the asked settings; start reads that note, so it relies on
 * the latest inspection. Starting moves the engine state into an EngineCallback owned by the
 * driver stream, where run_block uses it for each period. If the stream cannot open, the state is
 * taken back out of the callback and handed to the portable fallback. The backend and its callback
 * share one atomic cell, the selected input. Afterwards use_fallback_ and stream_ decide which
 * path answers for latency, port links and device loss.
 */
#include "ondrel-studio-host/native.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "ondrel-driver/jack.hpp"
#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio/audio.hpp"

namespace ondrel::host {

namespace {

bool offered(std::uint32_t value, std::span<const std::uint32_t> list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The pointer aims into the caller's vector, so it holds only while that vector is neither changed
// nor destroyed.
const driver::DriverDevice* find(const std::vector<driver::DriverDevice>& devices, const std::string& id) {
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const driver::DriverDevice& d) { return d.id == id; });
    return it == devices.end() ? nullptr : &*it;
}

}  // namespace

void render_engine(engine::AudioState& state, float* left, float* right, std::size_t frames) noexcept {
    engine::render(state, {left, frames}, {right, frames});
}

void render_engine_mono(engine::AudioState& state, float* buffer, std::size_t frames) noexcept {
    engine::render_mono(state, {buffer, frames});
}

void EngineCallback::process(const driver::DriverBlock& block) noexcept {
    run_block(*this, block);
}

void run_block(EngineCallback& callback, const driver::DriverBlock& block) noexcept {
    const driver::PlanarView& out = block.outputs;
    const driver::PlanarView& in = block.inputs;
    // This leaves before the skip as well, so missed cycles reported with such a block are not
    // passed to the engine.
    if (out.count == 0) return;
    // The cycles missed first, so that this period's moments are told on the device's clock.
    if (block.skipped > 0) engine::skip(callback.state, static_cast<std::size_t>(block.skipped));
    const std::size_t frames = out.frames;
    // The copy below reads `frames` samples from an input channel; a shorter input view would be
    // read past its end.
    if (in.count > 0 && in.frames != frames) std::abort();  // both views of a block share the period
    float* left = out.channels[0];
    if (in.count == 0) {
        std::fill(left, left + frames, 0.0f);
    } else {
        // Relaxed order is enough because the index stands alone: no other data is published
        // through it.
        const std::size_t selected = callback.channel->load(std::memory_order_relaxed);
        // With 2 input channels and index 5 selected, min(5, 1) reads channel 1. The subtraction
        // cannot wrap, as the count is above zero here.
        const float* source = in.channels[std::min(selected, in.count - 1)];
        std::copy(source, source + frames, left);
    }
    if (out.count == 1) {
        callback.render_mono(callback.state, left, frames);
        return;
    }
    float* right = out.channels[1];
    callback.render(callback.state, left, right, frames);
    // With six outputs, 2 and 4 repeat the left and 3 and 5 the right. This has to follow the
    // render, because until then output 0 still holds the raw input.
    for (std::size_t c = 2; c < out.count; ++c) {
        const float* from = c % 2 == 0 ? left : right;
        std::copy(from, from + frames, out.channels[c]);
    }
}

Inspection inspect_devices(std::vector<driver::DriverDevice> devices, ChannelCounts& counts,
                           const AudioSettings& asked, const std::map<std::string, driver::DeviceOffers>& offers) {
    for (driver::DriverDevice& d : devices) {
        // A new id starts at 0 and 0, so a device that has not yet shown channels stays at zero
        // and enters neither list below.
        auto& known = counts[d.id];
        // One non-zero direction replaces both remembered counts: a device that had 2 and 2 and
        // now reports 2 and 0 is kept as 2 and 0. Only a report of 0 and 0 brings the remembered
        // pair back.
        if (d.input_channels != 0 || d.output_channels != 0) {
            known = {d.input_channels, d.output_channels};
        } else {
            std::tie(d.input_channels, d.output_channels) = known;
        }
    }

    Inspection result;
    protocol::Io& io = result.io;
    for (const driver::DriverDevice& d : devices) {
        if (d.input_channels > 0) io.input_devices.push_back({d.id, d.label});
        if (d.output_channels > 0) io.output_devices.push_back({d.id, d.label});
    }
    std::string default_id;
    std::uint16_t most_inputs = 0;
    // The strict comparison keeps the first of equals: with 2, 8 and 8 inputs the second device
    // wins. Starting from zero is no obstacle, as candidates have at least one input.
    for (const driver::DriverDevice& d : devices) {
        if (d.both_ways && d.input_channels > 0 && d.output_channels > 0 && d.input_channels > most_inputs) {
            default_id = d.id;
            most_inputs = d.input_channels;
        }
    }
    // A sound server without capture ports still plays.
    if (default_id.empty()) {
        // Inputs are not required in this round, but an entry in the offers is. The device found
        // may therefore be missing from the input list.
        for (const driver::DriverDevice& d : devices) {
            if (d.both_ways && d.output_channels > 0 && offers.contains(d.id)) {
                default_id = d.id;
                break;
            }
        }
    }
    // An asked device that is no longer listed gives way to the default, whose id may still be
    // empty if neither round found one.
    const std::string output =
        lists_port(io.output_devices, asked.output_device) ? asked.output_device : default_id;
    const std::string input =
        lists_port(io.input_devices, asked.input_device) ? asked.input_device : default_id;

    // The id is checked against its list again because the default may lack this direction, and an
    // empty id matches no device to open. A null pointer then means there is no known device on
    // that side.
    const driver::DriverDevice* input_device =
        lists_port(io.input_devices, input) ? find(devices, input) : nullptr;
    const driver::DriverDevice* output_device =
        lists_port(io.output_devices, output) ? find(devices, output) : nullptr;
    // Without a known input device two ports are listed, so a port can still be chosen.
    io.inputs = input_ports(input_device ? std::max<std::size_t>(input_device->input_channels, 1) : 2);
    const std::string port = lists_port(io.inputs, asked.port) ? asked.port : "";

    // What the chosen devices can run: a device that fixes its rates or periods (a sound server)
    // offers only those.
    std::vector<std::uint32_t> rates(standard_rates.begin(), standard_rates.end());
    std::vector<std::uint32_t> sizes(standard_buffer_sizes.begin(), standard_buffer_sizes.end());
    // The input device comes second, so its lists replace the output device's where both fix them:
    // {48000} from the output and {44100} from the input leave {44100}. Empty lists change
    // nothing, so both vectors keep at least one entry for the front() calls below.
    for (const driver::DriverDevice* d : {output_device, input_device}) {
        const auto fixed = d ? offers.find(d->id) : offers.end();
        if (fixed == offers.end()) continue;
        if (!fixed->second.rates.empty()) rates = fixed->second.rates;
        if (!fixed->second.periods.empty()) sizes = fixed->second.periods;
    }
    // A device whose own list equals the standard one counts as not fixed and gets the general
    // defaults below.
    const bool fixed_rate = !std::equal(rates.begin(), rates.end(), standard_rates.begin(), standard_rates.end());
    const bool fixed_size = !std::equal(sizes.begin(), sizes.end(), standard_buffer_sizes.begin(), standard_buffer_sizes.end());

    // With standard rates an unknown rate becomes 48000. With fixed rates the first entry is the
    // substitute: 96000 asked of a device offering only 44100 gives 44100.
    std::uint32_t rate = offered(asked.sample_rate, standard_rates) ? asked.sample_rate : 48000;
    if (fixed_rate) rate = offered(asked.sample_rate, rates) ? asked.sample_rate : rates.front();
    // 128 frames remains when the asked size is not a standard one and the devices do not both go
    // both ways; when they do, 32 is chosen. A fixed list comes before either default.
    std::uint32_t frames = 128;
    if (fixed_size) {
        frames = offered(asked.buffer_size, sizes) ? asked.buffer_size : sizes.front();
    } else if (offered(asked.buffer_size, standard_buffer_sizes)) {
        frames = asked.buffer_size;
    } else if (input_device && output_device && input_device->both_ways && output_device->both_ways) {
        frames = 32;
    }

    result.settings = AudioSettings{input, output, port, rate, frames};
    io.input_device = input;
    io.output_device = output;
    io.sample_rates = std::move(rates);
    io.buffer_sizes = std::move(sizes);
    io.sample_rate = rate;
    io.buffer_size = frames;
    io.source.kind = protocol::Source::Port{""};
    return result;
}

std::shared_ptr<driver::EndpointApi> platform_drivers() {
    return driver::platform_endpoints();
}

NativeBackend::NativeBackend(std::shared_ptr<driver::EndpointApi> endpoints,
                             std::unique_ptr<PortableBackend> fallback, LogFn log, NowFn now,
                             std::shared_ptr<driver::AsioApi> asio)
    : endpoints_(std::move(endpoints)),
      asio_(asio ? std::move(asio) : driver::platform_asio()),
      channel_(std::make_shared<std::atomic<std::uint32_t>>(0)),
      fallback_(std::move(fallback)),
      log_(log ? log : log_error),
      now_(now ? std::move(now) : NowFn([] { return Clock::now(); })) {
    // Done in the body, once now_ has received its default clock.
    late_.restart(now_());
}

// Closes the stream while the members it was opened from still exist.
NativeBackend::~NativeBackend() {
    stop();
}

// System devices go first in the list, which matters because inspect_devices settles ties in
// favour of the earlier device. A failed listing returns before portable_devices_ changes, so the
// earlier choice of path stands.
Result<Inspection> NativeBackend::inspect(const AudioSettings& asked) {
    auto listed = driver::list_devices(*endpoints_, *asio_);
    if (!listed) return error(listed.error().display());
    driver::SystemDevices system = system_devices_ ? system_devices_() : driver::SystemDevices{};
    for (driver::DriverDevice& d : listed.value()) system.devices.push_back(std::move(d));
    portable_devices_ = false;
    if (system.devices.empty()) {
        // If the portable path cannot list devices either, the empty list goes on to
        // inspect_devices, which still yields settings.
        if (auto portable = fallback_->inspect(asked)) {
            portable_devices_ = true;
            return portable;
        }
    }
    return inspect_devices(std::move(system.devices), channel_counts_, asked, system.offers);
}

Result<void> NativeBackend::start(const AudioSettings& settings, engine::AudioState state) {
    gone_reported_ = false;
    late_.restart(now_());
    running_.reset();
    // The chosen ids came from the portable path's own list, so the driver layer is not tried with
    // them.
    if (portable_devices_) {
        auto started = fallback_->start(settings, std::move(state));
        if (!started) return started;
        use_fallback_ = true;
        return {};
    }

    driver::StreamConfig config;
    config.input = settings.input_device;
    config.output = settings.output_device;
    config.rate = settings.sample_rate;
    config.frames = settings.buffer_size;
    // Opens just enough channels to reach the chosen port: index 3 asks for 4 inputs. The cap
    // keeps the count within 16 bits.
    config.inputs =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(port_index(settings.port) + 1, 0xFFFF));
    config.outputs = 2;

    // The callback gets the same cell that set_input_channel writes, so a new choice takes effect
    // without reopening the stream.
    auto opened = driver::open_stream(*endpoints_, *asio_, config,
                                      std::make_unique<EngineCallback>(std::move(state), channel_));
    if (opened) {
        driver::DriverStream stream = std::move(opened).value();
        const driver::StreamInfo& info = stream.info;
        log_(fmt::format("the driver: {} Hz, {} frames, {} in, {} out, {:.1f} ms round trip", info.rate,
                         info.frames, info.inputs, info.outputs, driver::round_trip_ms(info)));
        // The driver may settle on other figures than asked; stats() passes these on, and stays
        // empty when both match.
        if (info.rate != settings.sample_rate || info.frames != settings.buffer_size) {
            AudioSettings running = settings;
            running.sample_rate = info.rate;
            running.buffer_size = info.frames;
            running_ = running;
        }
        if (stream_) (void)driver::close_stream(std::move(*stream_));
        stream_ = std::move(stream);
        return {};
    }

    driver::OpenFailure failure = std::move(opened).error();
    log_(fmt::format("the driver: {}, so sound goes through {}", failure.error.display(), portable_driver));
    // The cast relies on the callback passed to open_stream above being an EngineCallback. It
    // carries the only copy of the engine state, which the fallback needs in order to start.
    auto* callback = static_cast<EngineCallback*>(failure.callback.get());
    if (!callback) return error(failure.error.display());  // a stream never drops its callback
    // Only the device ids are cleared, since they belong to the driver's list; port, rate and
    // buffer size stay as asked.
    AudioSettings defaults = settings;
    defaults.input_device.clear();
    defaults.output_device.clear();
    auto fell_back = fallback_->start(defaults, std::move(callback->state));
    if (!fell_back) return fell_back;
    use_fallback_ = true;
    return {};
}

void NativeBackend::stop() {
    if (stream_) {
        (void)driver::close_stream(std::move(*stream_));
        stream_.reset();
    }
    // Called whichever path was running, so one stop ends both.
    fallback_->stop();
    use_fallback_ = false;
}

void NativeBackend::set_input_channel(std::uint32_t index) {
    // run_block picks this up at its next period. An index beyond the channels the stream delivers
    // is held to the last one there.
    channel_->store(index, std::memory_order_relaxed);
    fallback_->set_input_channel(index);
}

bool NativeBackend::interrupted() const {
    return stream_ && stream_->shared->interrupted();
}

std::optional<std::vector<protocol::PortLink>> NativeBackend::port_links() const {
    // None means that links do not apply or cannot be read; an empty list means a JACK stream
    // without links.
    if (use_fallback_ || !stream_ || stream_->path != driver::StreamPath::jack) return std::nullopt;
    auto kept = driver::jack_stream_links();
    if (!kept) return std::nullopt;
    std::vector<protocol::PortLink> links;
    for (driver::JackLink& link : *kept) links.push_back({std::move(link.port), std::move(link.peer)});
    return links;
}

// Needs no open stream: the links go straight to the JACK layer.
void NativeBackend::keep_port_links(const std::vector<protocol::PortLink>& links) {
    std::vector<driver::JackLink> kept;
    for (const protocol::PortLink& link : links) kept.push_back({link.port, link.peer});
    driver::jack_keep_links(kept);
}

std::optional<driver::StreamStats> NativeBackend::stream_stats() const {
    if (!stream_) return std::nullopt;
    return driver::stream_state(*stream_->shared);
}

void NativeBackend::report_late() {
    if (!stream_) return;
    const driver::StreamStats stats = driver::stream_state(*stream_->shared);
    late_.check(CycleCount{stats.cycles, stats.late}, now_(), log_);
}

// Tells of a lost driver device once per start: the first call that finds it gone returns true,
// later ones false until start clears the flag. Each call on an open driver stream also gives the
// late-cycle report its chance to write.
bool NativeBackend::device_gone() {
    if (use_fallback_) return fallback_->device_gone();
    if (!stream_) return false;
    const driver::StreamStats stats = driver::stream_state(*stream_->shared);
    report_late();
    if (stats.state == driver::StreamState::gone && !gone_reported_) {
        gone_reported_ = true;
        return true;
    }
    return false;
}

std::optional<BackendLatency> NativeBackend::latency() {
    if (use_fallback_) return fallback_->latency();
    if (!stream_) return std::nullopt;
    const driver::StreamInfo& info = stream_->info;
    // A rate of zero would divide by zero below, so 1 takes its place.
    const double rate = info.rate == 0 ? 1.0 : double(info.rate);
    const auto [input, output] = driver::stream_latencies(*stream_->shared);
    // No figures while the device does not call the stream: nothing is heard.
    if (stream_->shared->interrupted()) return std::nullopt;
    const std::uint32_t waiting = stream_->path == driver::StreamPath::wasapi ? info.waiting : 0;
    // For example, 128 frames at 48000 Hz are 128 * 1000 / 48000, about 2.67 ms.
    auto ms = [&](std::uint32_t frames) { return float(double(frames) * 1000.0 / rate); };
    return BackendLatency{ms(input), ms(waiting), ms(output)};
}

}  // namespace ondrel::host
