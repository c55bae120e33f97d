#include "ondrel-studio-host/session.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio/input_analysers.hpp"
#include "ondrel-studio/voice_report.hpp"

namespace ondrel::host {

namespace p = ondrel::protocol;

namespace {

constexpr std::uint32_t silent_rate = 48000;
// Ticks (33 ms each) between two tries to reopen audio that was lost: about a second.
constexpr int reopen_ticks = 30;
// How long a tick waits for a look at the devices before it goes on without it.
constexpr auto probe_wait = std::chrono::milliseconds(25);

// Sorted insertion of a value that is not there yet; 0 is never added.
void add_offered(std::vector<std::uint32_t>& list, std::uint32_t value) {
    if (value == 0 || std::find(list.begin(), list.end(), value) != list.end()) return;
    list.insert(std::upper_bound(list.begin(), list.end(), value), value);
}

// What of the asked settings the engine's io does not offer, naming the device; none when it offers
// them all. The device named for a rate or a size is the output device, which sets the pace.
std::optional<std::string> not_offered(const p::Io& io, const AudioSettings& asked) {
    if (!asked.input_device.empty() && !lists_port(io.input_devices, asked.input_device))
        return fmt::format("no input device `{}`", asked.input_device);
    if (!asked.output_device.empty() && !lists_port(io.output_devices, asked.output_device))
        return fmt::format("no output device `{}`", asked.output_device);
    const std::string& output = asked.output_device.empty() ? io.output_device : asked.output_device;
    std::string device;
    for (const p::Port& port : io.output_devices) {
        if (port.id == output) device = port.name + " offers ";
    }
    if (!io.sample_rates.empty() &&
        std::find(io.sample_rates.begin(), io.sample_rates.end(), asked.sample_rate) == io.sample_rates.end())
        return fmt::format("{}{} Hz, not {} Hz", device, fmt::join(io.sample_rates, ", "), asked.sample_rate);
    if (asked.buffer_size != 0 && !io.buffer_sizes.empty() &&
        std::find(io.buffer_sizes.begin(), io.buffer_sizes.end(), asked.buffer_size) == io.buffer_sizes.end())
        return fmt::format("{}{} frames, not {} frames", device, fmt::join(io.buffer_sizes, ", "), asked.buffer_size);
    return std::nullopt;
}

// The commands that build blocks: a circuit or a capture may take seconds to build.
bool builds_blocks(const p::Command::Kind& kind) {
    using C = p::Command;
    return std::holds_alternative<C::AddBlock>(kind) || std::holds_alternative<C::SetAsset>(kind) ||
           std::holds_alternative<C::SetRig>(kind) || std::holds_alternative<C::SetOversampling>(kind) ||
           std::holds_alternative<C::SetLaws>(kind) || std::holds_alternative<C::SetCalibration>(kind);
}

std::vector<p::Message> joined(engine::Handled handled) {
    std::vector<p::Message> messages = std::move(handled.events);
    messages.insert(messages.end(), std::make_move_iterator(handled.replies.begin()),
                    std::make_move_iterator(handled.replies.end()));
    return messages;
}

}  // namespace

std::string refusal_detail(const p::RequestReading& reading) {
    if (reading.field.empty()) return "the request does not read: " + reading.message;
    return "field `" + reading.field + "` does not read: " + reading.message;
}

std::vector<std::string> to_lines(const std::vector<p::Message>& messages) {
    std::vector<std::string> lines;
    lines.reserve(messages.size());
    for (const auto& m : messages) lines.push_back(p::to_json_line(m));
    return lines;
}

Session::Session(std::unique_ptr<AudioBackend> backend, std::shared_ptr<engine::TakeAnalysisPool> analysis)
    : engine_(analysis ? engine::Engine(48000, engine::make_input_analysers(), std::move(analysis))
                       : engine::Engine(48000, engine::make_input_analysers(), engine::make_take_analyser())),
      backend_(std::move(backend)),
      midi_sync_at_(Clock::now()),
      midi_clock_(midi_sync_at_) {
    if (backend_) {
        audio_calls_ = std::make_unique<ServerCalls>();
        server_name_ = backend_->server_name();
    }
    // Every open makes its own audio-thread state.
    (void)engine_.take_audio_state();
    engine_.finish_takes_in_background(true);
}

Session::~Session() { close(); }

std::unique_ptr<Session> Session::silent() { return silent(nullptr); }

std::unique_ptr<Session> Session::silent(std::shared_ptr<engine::TakeAnalysisPool> analysis) {
    std::unique_ptr<Session> s(new Session(nullptr, std::move(analysis)));
    (void)s->open_audio(AudioSettings{});
    return s;
}

std::unique_ptr<Session> Session::deferred(std::unique_ptr<AudioBackend> backend) {
    std::unique_ptr<Session> s(new Session(std::move(backend)));
    auto inspection = s->inspect(AudioSettings{}, Clock::now() + device_wait);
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

std::string Session::unanswered() const {
    return "the sound server (" + server_name_ + ") does not answer";
}

Result<Inspection> Session::inspect(const AudioSettings& asked, Instant deadline) {
    if (backend_) {
        auto found = std::make_shared<std::optional<Result<Inspection>>>();
        if (!audio_calls_->run([backend = backend_, asked, found] { found->emplace(backend->inspect(asked)); }, deadline))
            return error(unanswered());
        return std::move(**found);
    }
    // The silent session offers one rate and no device.
    Inspection i;
    i.io.sample_rates = {silent_rate};
    i.io.sample_rate = silent_rate;
    i.io.source.kind = p::Source::Port{};
    i.settings.sample_rate = silent_rate;
    return i;
}

Result<void> Session::start(const AudioSettings& settings, engine::AudioState state, Instant deadline) {
    if (!backend_) return {};  // nothing runs: the state is dropped, and the engine frees what it queues
    auto held = std::make_shared<engine::AudioState>(std::move(state));
    auto started = std::make_shared<std::optional<Result<void>>>();
    auto backend = backend_;
    const bool answered = audio_calls_->run(
        [backend, settings, held, started] { started->emplace(backend->start(settings, std::move(*held))); }, deadline,
        // A stream that opened after the request was refused would play on unknown to anyone.
        [backend, started] {
            if (*started && **started) backend->stop();
        });
    if (!answered) return error(unanswered());
    return std::move(**started);
}

Result<void> Session::stop(Instant deadline) {
    if (!backend_) return {};
    if (!audio_calls_->run([backend = backend_] { backend->stop(); }, deadline)) return error(unanswered());
    return {};
}

Result<std::vector<p::Message>> Session::open_audio(const AudioSettings& asked, Instant deadline, bool same_devices) {
    auto inspected = inspect(asked, deadline);
    if (!inspected) return error(inspected.error());
    Inspection& inspection = *inspected;
    AudioSettings chosen = inspection.settings;
    if (same_devices) {
        if (!asked.input_device.empty() && chosen.input_device != asked.input_device)
            return error(fmt::format("the input device `{}` is not there", asked.input_device));
        if (!asked.output_device.empty() && chosen.output_device != asked.output_device)
            return error(fmt::format("the output device `{}` is not there", asked.output_device));
    }
    if (chosen.sample_rate == 0) return error("the devices offer no sample rate");
    if (auto stopped = stop(deadline); !stopped) return error(stopped.error());
    if (auto started = start(chosen, engine_.set_format(chosen.sample_rate), deadline); !started) {
        return error(started.error());
    }
    if (backend_) {
        if (auto running = backend_->stats(); running && *running != chosen) {
            // A backend may report a rate of 0 (or nothing sensible) for a stream that runs; the
            // chosen rate stands then.
            if (running->sample_rate == 0) running->sample_rate = chosen.sample_rate;
            if (running->sample_rate != chosen.sample_rate) {
                if (auto stopped = stop(deadline); !stopped) return error(stopped.error());
                if (auto again = start(*running, engine_.set_format(running->sample_rate), deadline); !again) {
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
    lost_told_ = false;
    if (backend_) {
        backend_->set_input_channel(port_index(chosen.port));
        server_name_ = backend_->server_name();
        if (!port_links_.empty()) backend_->keep_port_links(port_links_);
    }
    links_told_.reset();
    inspection.io.source.kind = p::Source::Port{chosen.port};
    settings_ = chosen;
    return engine_.set_io(std::move(inspection.io));
}

std::vector<p::Message> Session::set_audio(std::uint32_t request, const p::Command::SetAudio& c) {
    const AudioSettings asked{c.input_device, c.output_device, settings_.port, c.sample_rate, c.buffer_size};
    for (const p::PortLink& link : c.links) {
        if (std::find(port_links_.begin(), port_links_.end(), link) == port_links_.end()) port_links_.push_back(link);
    }
    if (midi_ && !c.links.empty()) midi_->keep_links(c.links);
    if (const auto missing = not_offered(engine_.io(), asked)) {
        return {p::Refused{request, p::Reason::unsupported, "not among what this engine offers: " + *missing}};
    }
    auto opened = open_audio(asked);
    if (opened) {
        std::vector<p::Message> out = std::move(*opened);
        out.emplace_back(p::Done{request});
        return out;
    }
    std::vector<p::Message> out;
    if (opened_ && !audio_calls_->idle()) {
        // The server does not answer: the tick reopens the devices once it does.
        lost_ = true;
    } else if (opened_) {
        out = reopen();
    } else {
        (void)engine_.set_format(settings_.sample_rate != 0 ? settings_.sample_rate : 48000);
    }
    out.emplace_back(p::Refused{request, p::Reason::unsupported, opened.error()});
    return out;
}

std::vector<std::string> Session::handle_cut_line(std::string_view start) {
    const std::string bound = std::to_string(max_line_bytes);
    log_error("a line longer than " + bound + " bytes was passed over");
    // The app writes "id" first, so the start of the line still tells whom to answer.
    const auto reading = p::read_request(trim_white_space(start));
    if (!reading.id) return {};
    return to_lines({p::Refused{*reading.id, p::Reason::unsupported, "the request line is longer than " + bound + " bytes"}});
}

std::vector<std::string> Session::handle_line(std::string_view line) {
    auto reading = p::read_request(line);
    if (!reading.request) {
        log_error(reading.request.error());
        if (!reading.id) return {};
        // The app waits for an answer to every request it numbered.
        return to_lines({p::Refused{*reading.id, p::Reason::unsupported, refusal_detail(reading)}});
    }
    if (building_) {
        std::vector<std::string> lines = take_built();
        if (!building_) {
            std::vector<std::string> more = answer(*reading.request);
            lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        } else if (std::holds_alternative<p::Command::GetState>(reading.request->command.kind)) {
            lines.push_back(p::to_json_line(p::StateMessage{building_->before}));
            lines.push_back(p::to_json_line(p::Done{reading.request->id}));
        } else {
            waiting_.emplace_back(std::move(*reading.request));
        }
        return lines;
    }
    return answer(*reading.request);
}

std::vector<std::string> Session::answer(const p::Request& request) {
    if (!off_loop_builds_ || !builds_blocks(request.command.kind) || engine_.take_finishing())
        return to_lines(handle_request(request));
    p::RigState before = engine_.state();
    try {
        // Only the worker reaches the engine until its result is taken (take_built), which orders
        // what it did before everything the main thread does next. The loop is woken once the
        // result is there; the worker touches nothing of the session after that.
        std::promise<std::vector<p::Message>> result;
        auto messages = result.get_future();
        std::thread([this, request, result = std::move(result), wake = wake_]() mutable {
            try {
                result.set_value(joined(engine_.handle(request)));
            } catch (...) {
                result.set_exception(std::current_exception());
            }
            (void)wake.send(BuiltEvent{});
        }).detach();
        building_.emplace(Building{std::move(messages), std::move(before)});
    } catch (const std::system_error&) {
        return to_lines(handle_request(request));  // no thread to be had: built here
    }
    return {};
}

std::vector<std::string> Session::take_built() {
    std::vector<std::string> lines;
    while (building_ && building_->messages.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        std::vector<std::string> built = to_lines(building_->messages.get());
        building_.reset();
        send_midi();
        lines.insert(lines.end(), std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
        while (!building_ && !waiting_.empty()) {
            auto next = std::move(waiting_.front());
            waiting_.pop_front();
            std::vector<std::string> more;
            if (auto* request = std::get_if<p::Request>(&next)) {
                more = answer(*request);
            } else {
                const MidiInput& midi = std::get<MidiInput>(next);
                more = midi_lines(midi.port, midi.bytes);
            }
            lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
    }
    return lines;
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
        messages = joined(engine_.handle(request));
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
    if (building_) {
        waiting_.emplace_back(MidiInput{std::string(port), bytes});
        return take_built();
    }
    return midi_lines(port, bytes);
}

std::vector<std::string> Session::midi_lines(std::string_view port, const std::vector<std::uint8_t>& bytes) {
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
    if (!midi_ || !midi_calls_->idle()) return;  // what is due waits for the port sync to end
    const auto [seconds, nanos] = midi_time();
    for (const auto& [port, bytes] : engine_.midi_output(seconds, nanos)) midi_->send(port, bytes);
}

void Session::attach_midi(std::unique_ptr<MidiPorts> midi) {
    midi_calls_.reset();  // a sync still under way keeps the ports object it reaches
    midi_ = std::move(midi);
    midi_calls_ = std::make_unique<ServerCalls>();
    midi_sync_at_ = Clock::now();
    auto sync = std::make_shared<std::optional<MidiSync>>();
    auto ports = midi_;
    if (!midi_calls_->run([ports, sync] { sync->emplace(MidiSync{ports->ports(), ports->take_linked(), ports->links()}); },
                          Clock::now() + device_wait)) {
        midi_sync_ = sync;  // taken by a tick once it has ended
        // The engine reads MIDI all the same: its welcome says so, and the ports follow.
        (void)engine_.set_midi_ports({});
        return;
    }
    midi_links_ = (*sync)->links;
    (void)engine_.set_midi_ports((*sync)->devices.value_or(std::vector<p::MidiDevice>{}));
}

std::vector<p::Message> Session::reopen() {
    lost_ticks_ = 0;
    const AudioSettings same = settings_;
    auto reopened = open_audio(same, Clock::now() + device_wait, true);
    if (reopened) return std::move(*reopened);
    // A device that stays away fails every second: its first failure is worth a line.
    if (!lost_told_) log_error("no sound: " + reopened.error());
    lost_ = true;
    lost_told_ = true;
    return {};
}

void Session::probe_devices() {
    lost_ticks_ = 0;
    probe_ = std::make_shared<std::optional<Result<Inspection>>>();
    (void)audio_calls_->start([backend = backend_, asked = settings_, found = probe_] {
        found->emplace(backend->inspect(asked));
    });
    // Devices that answer at all answer within a tick's time.
    (void)audio_calls_->wait(Clock::now() + probe_wait);
}

std::vector<p::Message> Session::take_probe() {
    Result<Inspection> found = std::move(**probe_);
    probe_.reset();
    if (found) return reopen();
    if (!lost_told_) log_error("no sound: " + found.error());
    lost_told_ = true;
    return {};
}

std::vector<p::Message> Session::check_devices() {
    if (!backend_ || !audio_calls_->idle()) return {};
    if (probe_) return take_probe();
    if (opened_ && !lost_ && backend_->device_gone()) {
        log_error("a device went away");
        lost_ = true;
        probe_devices();
    } else if (lost_ && ++lost_ticks_ >= reopen_ticks) {
        probe_devices();
    }
    if (probe_ && audio_calls_->idle()) return take_probe();
    return {};
}

std::vector<p::Message> Session::take_midi_sync() {
    MidiSync sync = std::move(**midi_sync_);
    midi_sync_.reset();
    std::vector<p::Message> messages;
    if (sync.devices) messages = engine_.set_midi_ports(*sync.devices);
    if (!sync.linked.empty()) engine_.resend_midi_to(sync.linked);
    if (sync.links) midi_links_ = std::move(sync.links);
    return messages;
}

std::vector<p::Message> Session::sync_midi() {
    if (!midi_ || !midi_calls_->idle()) return {};
    if (midi_sync_) return take_midi_sync();
    if (Clock::now() - midi_sync_at_ < std::chrono::seconds(1)) return {};
    midi_sync_at_ = Clock::now();
    midi_sync_ = std::make_shared<std::optional<MidiSync>>();
    // Taken by the next tick: the ticks keep their pace whatever the ports take.
    (void)midi_calls_->start([ports = midi_, sync = midi_sync_] {
        sync->emplace(MidiSync{ports->ports(), ports->take_linked(), ports->links()});
    });
    return {};
}

std::vector<std::string> Session::tick() {
    if (building_) {
        std::vector<std::string> built = take_built();
        if (building_) return built;
        std::vector<std::string> lines = tick();
        built.insert(built.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
        return built;
    }
    std::vector<p::Message> messages = check_devices();
    p::Meters meters = engine_.meters();
    // Asked only while no call of the backend runs; the last answer holds meanwhile.
    if (backend_ && audio_calls_->idle()) stream_silent_ = backend_->sound_lost();
    meters.sound_lost = opened_ && (lost_ || stream_silent_);
    if (backend_ && audio_calls_->idle()) {
        if (const auto figures = backend_->latency()) {
            const double rate = settings_.sample_rate == 0 ? 1.0 : double(settings_.sample_rate);
            meters.latency = p::Latency{figures->input, figures->waiting,
                                        float(double(engine_.chain_latency()) * 1000.0 / rate), figures->output};
        }
    }
    if (backend_ && audio_calls_->idle()) {
        // The audio ports' links, then the MIDI ports'.
        std::optional<std::vector<p::PortLink>> links = backend_->port_links();
        if (midi_links_) {
            if (!links) links.emplace();
            links->insert(links->end(), midi_links_->begin(), midi_links_->end());
        }
        if (links) {
            port_links_ = std::move(*links);
            if (links_told_ != port_links_) meters.links = port_links_;
        }
    }
    if (meters_watched_) {
        if (meters.links) links_told_ = meters.links;
        messages.emplace_back(std::move(meters));
    }
    if (auto tuner = engine_.tuner()) messages.push_back(std::move(*tuner));
    if (auto voice = engine_.voice_pitch()) messages.push_back(std::move(*voice));
    for (auto& m : engine_.take_progress()) messages.push_back(std::move(m));
    for (auto& m : engine_.events()) messages.push_back(std::move(m));
    for (auto& m : sync_midi()) messages.push_back(std::move(m));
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
    // The engine is the worker's until it ends; what waited behind it is not carried out.
    if (building_) building_->messages.wait();
    building_.reset();
    waiting_.clear();
    // Devices that do not answer are left as they are; the process ends without them.
    if (backend_ && audio_calls_->idle()) (void)stop(Clock::now() + device_wait);
    midi_calls_.reset();
    midi_.reset();
}

}  // namespace ondrel::host
