#include "ondrel-studio-host/session.hpp"

#include <algorithm>
#include <cmath>

#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio/input_analysers.hpp"
#include "ondrel-studio/voice_report.hpp"

namespace ondrel::host {

namespace p = ondrel::protocol;

namespace {

constexpr std::uint32_t silent_rate = 48000;
// Ticks (33 ms each) between two tries to reopen audio that was lost: about a second.
constexpr int reopen_ticks = 30;

// Sorted insertion of a value that is not there yet; 0 is never added.
void add_offered(std::vector<std::uint32_t>& list, std::uint32_t value) {
    if (value == 0 || std::find(list.begin(), list.end(), value) != list.end()) return;
    list.insert(std::upper_bound(list.begin(), list.end(), value), value);
}

}  // namespace

std::vector<std::string> to_lines(const std::vector<p::Message>& messages) {
    std::vector<std::string> lines;
    lines.reserve(messages.size());
    for (const auto& m : messages) lines.push_back(p::to_json_line(m));
    return lines;
}

Session::Session(std::unique_ptr<AudioBackend> backend)
    : engine_(48000, engine::make_input_analysers(), engine::make_take_analyser()),
      backend_(std::move(backend)),
      midi_sync_at_(Clock::now()),
      midi_clock_(midi_sync_at_) {
    // Every open makes its own audio-thread state.
    (void)engine_.take_audio_state();
    engine_.finish_takes_in_background(true);
}

Session::~Session() { close(); }

std::unique_ptr<Session> Session::silent() {
    std::unique_ptr<Session> s(new Session(nullptr));
    (void)s->open_audio(AudioSettings{});
    return s;
}

std::unique_ptr<Session> Session::deferred(std::unique_ptr<AudioBackend> backend) {
    std::unique_ptr<Session> s(new Session(std::move(backend)));
    auto inspection = s->inspect(AudioSettings{});
    if (!inspection) {
        log_error("cannot inspect audio: " + inspection.error());
        return s;
    }
    inspection->io.source.kind = p::Source::Port{inspection->settings.port};
    (void)s->engine_.set_io(inspection->io);
    s->settings_ = inspection->settings;
    return s;
}

std::unique_ptr<Session> Session::open_default(std::unique_ptr<AudioBackend> backend) {
    std::unique_ptr<Session> s(new Session(std::move(backend)));
    auto opened = s->open_audio(AudioSettings{});
    if (!opened) log_error("no sound: " + opened.error());
    return s;
}

Result<Inspection> Session::inspect(const AudioSettings& asked) {
    if (backend_) return backend_->inspect(asked);
    // The silent session offers one rate and no device.
    Inspection i;
    i.io.sample_rates = {silent_rate};
    i.io.sample_rate = silent_rate;
    i.io.source.kind = p::Source::Port{};
    i.settings.sample_rate = silent_rate;
    return i;
}

Result<void> Session::start(const AudioSettings& settings, engine::AudioState state) {
    if (backend_) return backend_->start(settings, std::move(state));
    return {};  // nothing runs: the state is dropped, and the engine frees what it queues
}

Result<std::vector<p::Message>> Session::open_audio(const AudioSettings& asked) {
    auto inspected = inspect(asked);
    if (!inspected) return error(inspected.error());
    Inspection& inspection = *inspected;
    AudioSettings chosen = inspection.settings;
    if (chosen.sample_rate == 0) return error("the devices offer no sample rate");
    if (backend_) backend_->stop();
    if (auto started = start(chosen, engine_.set_format(chosen.sample_rate)); !started) {
        return error(started.error());
    }
    if (backend_) {
        if (auto running = backend_->stats(); running && *running != chosen) {
            // A backend may report a rate of 0 (or nothing sensible) for a stream that runs; the
            // chosen rate stands then.
            if (running->sample_rate == 0) running->sample_rate = chosen.sample_rate;
            if (running->sample_rate != chosen.sample_rate) {
                backend_->stop();
                if (auto again = start(*running, engine_.set_format(running->sample_rate)); !again) {
                    return error(again.error());
                }
            }
            inspection.io.sample_rate = running->sample_rate;
            inspection.io.buffer_size = running->buffer_size;
            add_offered(inspection.io.sample_rates, running->sample_rate);
            add_offered(inspection.io.buffer_sizes, running->buffer_size);
            chosen = *running;
        }
    }
    opened_ = true;
    lost_ = false;
    if (backend_) backend_->set_input_channel(port_index(chosen.port));
    inspection.io.source.kind = p::Source::Port{chosen.port};
    settings_ = chosen;
    return engine_.set_io(std::move(inspection.io));
}

std::vector<p::Message> Session::set_audio(std::uint32_t request, const p::Command::SetAudio& c) {
    const AudioSettings asked{c.input_device, c.output_device, settings_.port, c.sample_rate, c.buffer_size};
    const p::Io& io = engine_.io();
    const bool offered =
        (asked.input_device.empty() || lists_port(io.input_devices, asked.input_device)) &&
        (asked.output_device.empty() || lists_port(io.output_devices, asked.output_device)) &&
        (io.sample_rates.empty() ||
         std::find(io.sample_rates.begin(), io.sample_rates.end(), asked.sample_rate) != io.sample_rates.end()) &&
        (asked.buffer_size == 0 || io.buffer_sizes.empty() ||
         std::find(io.buffer_sizes.begin(), io.buffer_sizes.end(), asked.buffer_size) != io.buffer_sizes.end());
    if (!offered) {
        return {p::Refused{request, p::Reason::unsupported, "not among what this engine offers"}};
    }
    auto opened = open_audio(asked);
    if (opened) {
        std::vector<p::Message> out = std::move(*opened);
        out.emplace_back(p::Done{request});
        return out;
    }
    std::vector<p::Message> out;
    if (opened_) {
        out = reopen();
    } else {
        (void)engine_.set_format(settings_.sample_rate != 0 ? settings_.sample_rate : 48000);
    }
    out.emplace_back(p::Refused{request, p::Reason::unsupported, opened.error()});
    return out;
}

std::vector<std::string> Session::handle_line(std::string_view line) {
    auto request = p::parse_request(line);
    if (!request) {
        log_error(request.error());
        return {};
    }
    return to_lines(handle_request(*request));
}

std::vector<p::Message> Session::handle_request(const p::Request& request) {
    // A caller that does not wait for what is held (the main loop does) gets it first.
    std::vector<p::Message> earlier;
    while (engine_.take_finishing()) earlier = release_messages(Clock::now() + std::chrono::seconds(1));
    std::vector<p::Message> messages;
    const auto& kind = request.command.kind;
    if (const auto* c = std::get_if<p::Command::SetAudio>(&kind)) {
        messages = set_audio(request.id, *c);
    } else {
        if (const auto* w = std::get_if<p::Command::Watch>(&kind)) {
            meters_watched_ = w->meters;
            midi_watched_ = w->midi;
        }
        engine::Handled handled = engine_.handle(request);
        messages = std::move(handled.events);
        messages.insert(messages.end(), std::make_move_iterator(handled.replies.begin()),
                        std::make_move_iterator(handled.replies.end()));
        if (engine_.take_finishing()) {
            // The take's "voice_take" goes first once it is ready (release), then these.
            held_ = std::move(messages);
            send_midi();
            return earlier;
        }
        const auto* source = std::get_if<p::Command::SetSource>(&kind);
        if (source && !messages.empty() && std::holds_alternative<p::Done>(messages.back())) {
            if (const auto* port = std::get_if<p::Source::Port>(&source->source.kind)) {
                settings_.port = port->port;
                if (backend_) backend_->set_input_channel(port_index(port->port));
            }
        }
    }
    send_midi();
    if (!earlier.empty()) {
        earlier.insert(earlier.end(), std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
        return earlier;
    }
    return messages;
}

std::pair<std::uint64_t, std::uint32_t> Session::midi_time() const {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - midi_clock_).count();
    return {std::uint64_t(since / 1'000'000'000), std::uint32_t(since % 1'000'000'000)};
}

std::vector<std::string> Session::handle_midi(std::string_view port, const std::vector<std::uint8_t>& bytes) {
    const auto [seconds, nanos] = midi_time();
    auto result = engine_.midi_input(port, bytes, seconds, nanos);
    std::vector<p::Message> messages = std::move(result.messages);
    if (midi_watched_) {
        messages.insert(messages.end(), std::make_move_iterator(result.activity.begin()),
                        std::make_move_iterator(result.activity.end()));
    }
    send_midi();
    return to_lines(messages);
}

void Session::send_midi() {
    if (!midi_) return;
    const auto [seconds, nanos] = midi_time();
    for (const auto& [port, bytes] : engine_.midi_output(seconds, nanos)) midi_->send(port, bytes);
}

void Session::attach_midi(std::unique_ptr<MidiPorts> midi) {
    const auto ports = midi->ports();
    (void)engine_.set_midi_ports(ports.value_or(std::vector<p::MidiDevice>{}));
    midi_sync_at_ = Clock::now();
    midi_ = std::move(midi);
}

std::vector<p::Message> Session::reopen() {
    lost_ticks_ = 0;
    const AudioSettings same = settings_;
    auto reopened = open_audio(same);
    if (reopened) return std::move(*reopened);
    // A device that stays away fails every second: its first failure is worth a line.
    if (!lost_) log_error("no sound: " + reopened.error());
    lost_ = true;
    return {};
}

std::vector<std::string> Session::tick() {
    std::vector<p::Message> messages;
    if (backend_ && opened_ && backend_->device_gone()) {
        log_error("a device went away");
        messages = reopen();
    } else if (lost_ && ++lost_ticks_ >= reopen_ticks) {
        messages = reopen();
    }
    p::Meters meters = engine_.meters();
    if (backend_) {
        if (const auto figures = backend_->latency()) {
            const double rate = settings_.sample_rate == 0 ? 1.0 : double(settings_.sample_rate);
            meters.latency = p::Latency{figures->input, figures->waiting,
                                        float(double(engine_.chain_latency()) * 1000.0 / rate), figures->output};
        }
    }
    if (meters_watched_) messages.emplace_back(std::move(meters));
    if (auto tuner = engine_.tuner()) messages.push_back(std::move(*tuner));
    if (auto voice = engine_.voice_pitch()) messages.push_back(std::move(*voice));
    for (auto& m : engine_.take_progress()) messages.push_back(std::move(m));
    for (auto& m : engine_.events()) messages.push_back(std::move(m));
    if (midi_ && Clock::now() - midi_sync_at_ >= std::chrono::seconds(1)) {
        midi_sync_at_ = Clock::now();
        if (auto ports = midi_->ports()) {
            for (auto& m : engine_.set_midi_ports(*ports)) messages.push_back(std::move(m));
        }
    }
    send_midi();
    return to_lines(messages);
}

std::vector<p::Message> Session::release_messages(Instant until) {
    auto take = engine_.finished_take(until);
    if (!take) return {};
    std::vector<p::Message> messages;
    messages.reserve(held_.size() + 1);
    messages.push_back(std::move(*take));
    for (auto& m : held_) messages.push_back(std::move(m));
    held_.clear();
    return messages;
}

std::vector<std::string> Session::release(Instant until) {
    std::vector<p::Message> messages = release_messages(until);
    if (!messages.empty()) send_midi();
    return to_lines(messages);
}

void Session::close() {
    if (backend_) backend_->stop();
    midi_.reset();
}

}  // namespace ondrel::host
