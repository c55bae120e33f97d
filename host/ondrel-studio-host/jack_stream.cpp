#include "ondrel-studio-host/jack_stream.hpp"

#include "ondrel-driver/jack_clients.hpp"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ondrel::host {
namespace {

constexpr const char* client_name = "Ondrel Studio";

// Without a process call for this long a started stream counts as gone: a server that hangs says
// nothing, and on a loaded machine one that ends does not always reach its clients' shutdown
// callbacks either.
constexpr auto silence_limit = std::chrono::seconds(2);

// The longest period a stream converts; JACK servers run at 8192 frames at most.
constexpr std::size_t most_frames = 8192;

struct Client {
    jack_client_t* handle = nullptr;
    std::uint64_t born = 0;  // the sweep count it was opened under
    Client() = default;
    ~Client() { driver::close_jack_client({handle, born}); }
    bool swept() const { return handle && driver::jack_swept(born); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
};

// The device's ports of one direction in the server's order: its capture ports (which send) for an
// input stream, its playback ports (which receive) for an output stream.
std::vector<std::string> device_ports(jack_client_t* client, const std::string& device, bool input) {
    std::vector<std::string> found;
    const char** ports =
        jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, input ? JackPortIsOutput : JackPortIsInput);
    if (!ports) return found;
    const std::string prefix = device + ":";
    for (const char** p = ports; *p; ++p) {
        if (std::strncmp(*p, prefix.c_str(), prefix.size()) == 0) found.emplace_back(*p);
    }
    jack_free(ports);
    return found;
}

float clamp_unit(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

// Interleaved samples of the stream's format from and to JACK's planar floats.
void to_format(SampleFormat format, const float* from, void* to, std::size_t at) {
    const float x = *from;
    switch (format) {
        case SampleFormat::i32:
            static_cast<std::int32_t*>(to)[at] =
                static_cast<std::int32_t>(std::lrint(double(clamp_unit(x)) * 2147483647.0));
            return;
        case SampleFormat::i16:
            static_cast<std::int16_t*>(to)[at] = static_cast<std::int16_t>(std::lrint(clamp_unit(x) * 32767.0f));
            return;
        default: static_cast<float*>(to)[at] = x; return;
    }
}

float from_format(SampleFormat format, const void* from, std::size_t at) {
    switch (format) {
        case SampleFormat::i32: return float(double(static_cast<const std::int32_t*>(from)[at]) / 2147483648.0);
        case SampleFormat::i16: return float(static_cast<const std::int16_t*>(from)[at]) / 32768.0f;
        default: return static_cast<const float*>(from)[at];
    }
}

std::size_t sample_bytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::i16: return 2;
        default: return 4;
    }
}

class JackStream final : public FacilityStream {
public:
    JackStream(JackStreamSpec spec, std::unique_ptr<StreamSink> sink)
        : spec_(std::move(spec)),
          sink_(std::move(sink)),
          channels_(std::max<std::size_t>(spec_.config.channels, 1)),
          interleaved_(most_frames * channels_ * sample_bytes(spec_.config.format)) {}

    ~JackStream() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        // A live client is deactivated first so that no process call runs while the sink goes; one
        // whose server went away is abandoned (a few kilobytes). One that fell silent may be on
        // either: it is deactivated, which a server that went away answers with an error, and
        // abandoned.
        if (!client_.handle) return;
        std::unique_lock<std::recursive_mutex> held;
        if (!shut_.load()) held = driver::hold_jack_clients();
        if (shut_.load() || client_.swept()) {
            abandon_client(client_.handle);
            client_.handle = nullptr;
            return;
        }
        jack_deactivate(client_.handle);
        if (silent_.load()) {
            abandon_client(client_.handle);
            client_.handle = nullptr;
        }
    }

    Result<void> open() {
        server_ = watch_server();
        jack_status_t status{};
        const driver::JackClientHandle opened = driver::open_jack_client(client_name, JackNoStartServer, &status);
        client_.handle = opened.client;
        client_.born = opened.born;
        if (!client_.handle) return error("no sound server is running");
        rate_ = jack_get_sample_rate(client_.handle);
        if (spec_.config.rate != 0 && spec_.config.rate != rate_) return error("Invalid sample rate");
        ports_.reserve(channels_);
        for (std::size_t c = 0; c < channels_; ++c) {
            const std::string name = (spec_.input ? "in_" : "out_") + std::to_string(c + 1);
            jack_port_t* port = jack_port_register(client_.handle, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                   spec_.input ? JackPortIsInput : JackPortIsOutput, 0);
            if (!port) return error("the server refused a port");
            ports_.push_back(port);
        }
        remote_ = device_ports(client_.handle, spec_.device, spec_.input);
        if (remote_.size() < channels_) return error("the device has fewer channels than asked");
        remote_.resize(channels_);
        jack_set_process_callback(client_.handle, &JackStream::process, this);
        jack_on_info_shutdown(client_.handle, &JackStream::shutdown, this);
        t0_ = jack_frame_time(client_.handle);
        return {};
    }

    Result<void> start() override {
        if (jack_activate(client_.handle) != 0) return error("the server did not start the stream");
        for (std::size_t c = 0; c < channels_; ++c) {
            const char* ours = jack_port_name(ports_[c]);
            const int r = spec_.input ? jack_connect(client_.handle, remote_[c].c_str(), ours)
                                      : jack_connect(client_.handle, ours, remote_[c].c_str());
            if (r != 0 && r != EEXIST) return error("the server did not connect the stream");
        }
        if (jack_port_t* remote = jack_port_by_name(client_.handle, remote_[0].c_str())) {
            jack_latency_range_t range{};
            jack_port_get_latency_range(remote, spec_.input ? JackCaptureLatency : JackPlaybackLatency, &range);
            latency_s_.store(double(range.max) / double(rate_ ? rate_ : 1));
        }
        watchdog_ = std::thread([this] { watch(); });
        return {};
    }

private:
    static int process(jack_nframes_t frames, void* self_ptr) {
        auto* self = static_cast<JackStream*>(self_ptr);
        self->calls_.fetch_add(1, std::memory_order_relaxed);
        const std::size_t n = frames;
        const std::size_t channels = self->channels_;
        const SampleFormat format = self->spec_.config.format;
        if (n > most_frames) {
            if (!self->spec_.input) {
                for (jack_port_t* port : self->ports_)
                    std::memset(jack_port_get_buffer(port, frames), 0, n * sizeof(float));
            }
            return 0;
        }
        const jack_nframes_t cycle = jack_last_frame_time(self->client_.handle);
        const double now = double(cycle - self->t0_) / double(self->rate_);
        const double latency = self->latency_s_.load(std::memory_order_relaxed);
        void* data = self->interleaved_.data();
        if (self->spec_.input) {
            for (std::size_t c = 0; c < channels; ++c) {
                const auto* in = static_cast<const float*>(jack_port_get_buffer(self->ports_[c], frames));
                for (std::size_t f = 0; f < n; ++f) to_format(format, in + f, data, f * channels + c);
            }
            self->sink_->on_data(data, n * channels, Instants{now, now - latency, cycle});
        } else {
            self->sink_->on_data(data, n * channels, Instants{now, now + latency, cycle});
            for (std::size_t c = 0; c < channels; ++c) {
                auto* out = static_cast<float*>(jack_port_get_buffer(self->ports_[c], frames));
                for (std::size_t f = 0; f < n; ++f) out[f] = from_format(format, data, f * channels + c);
            }
        }
        return 0;
    }

    static void shutdown(jack_status_t, const char*, void* self_ptr) {
        auto* self = static_cast<JackStream*>(self_ptr);
        self->shut_.store(true);
        self->server_->mark_gone();
        self->wake_.notify_all();
    }

    void watch() {
        std::uint64_t seen = calls_.load();
        auto last_progress = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, std::chrono::milliseconds(100));
            if (stopping_) break;
            const std::uint64_t now_calls = calls_.load();
            const auto now = std::chrono::steady_clock::now();
            if (now_calls != seen) {
                seen = now_calls;
                last_progress = now;
            }
            if (shut_.load() || now - last_progress > silence_limit) {
                // A server that fell silent counts as gone for every client made on it, so that
                // none of them is closed (or used) on it should it have ended unheard.
                if (!shut_.load()) silent_.store(true);
                server_->mark_gone();
                sink_->on_error(StreamErrorKind::device_gone, "the device is not available any more");
                break;
            }
        }
    }

    JackStreamSpec spec_;
    std::unique_ptr<StreamSink> sink_;
    std::size_t channels_;
    std::vector<std::byte> interleaved_;
    Client client_;
    std::vector<jack_port_t*> ports_;
    std::vector<std::string> remote_;
    std::uint32_t rate_ = 0;
    jack_nframes_t t0_ = 0;
    std::atomic<double> latency_s_{0.0};
    std::atomic<std::uint64_t> calls_{0};
    std::atomic<bool> shut_{false};
    std::atomic<bool> silent_{false};
    std::shared_ptr<ServerWatch> server_;  // the watch of the server this stream was opened on
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watchdog_;
};

// Whether the client's server began a cycle within the last second.
bool began_a_cycle_lately(jack_client_t* client) {
    return jack_frames_since_cycle_start(client) < jack_get_sample_rate(client);
}

// Whether a server answers a client of a moment and runs cycles for it.
bool a_server_cycles() { return driver::with_probe_client(began_a_cycle_lately).value_or(false); }

}  // namespace

void abandon_client(jack_client_t* client) {
    static std::mutex mutex;
    static auto* clients = new std::vector<jack_client_t*>();
    std::lock_guard lock(mutex);
    clients->push_back(client);
}

struct ServerWatch::State {
    jack_client_t* client = nullptr;
    std::uint64_t born = 0;  // the sweep count it was opened under
    std::atomic<bool> gone{false};
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> midi_links;  // since the last take
    // Every MIDI connection heard made, with the count of connections heard when it last was.
    std::map<std::pair<std::string, std::string>, std::uint64_t> midi_made;
    std::uint64_t midi_heard = 0;

    // On the client's notification thread.
    static void connected(jack_port_id_t a, jack_port_id_t b, int connect, void* self_ptr) {
        auto* self = static_cast<State*>(self_ptr);
        if (!connect) return;
        jack_port_t* from = jack_port_by_id(self->client, a);
        jack_port_t* to = jack_port_by_id(self->client, b);
        if (!from || !to || std::strcmp(jack_port_type(from), JACK_DEFAULT_MIDI_TYPE) != 0) return;
        std::lock_guard lock(self->mutex);
        self->midi_links.emplace_back(jack_port_name(from), jack_port_name(to));
        self->midi_made[self->midi_links.back()] = ++self->midi_heard;
    }
};

ServerWatch::ServerWatch() : state_(std::make_unique<State>()) {
    jack_status_t status{};
    auto held = driver::hold_jack_clients();
    const driver::JackClientHandle opened = driver::open_jack_client("ondrel-studio-watch", JackNoStartServer, &status);
    state_->client = opened.client;
    state_->born = opened.born;
    if (!state_->client) {
        state_->gone.store(true);
        return;
    }
    jack_on_info_shutdown(
        state_->client, [](jack_status_t, const char*, void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true); },
        &state_->gone);
    jack_set_port_connect_callback(state_->client, &State::connected, state_.get());
    if (jack_activate(state_->client) != 0) state_->gone.store(true);
}

ServerWatch::~ServerWatch() {
    if (!state_->client) return;
    auto held = driver::hold_jack_clients();
    if (gone()) {
        abandon_client(state_->client);
        // The callback's flag must outlive the abandoned client.
        static std::mutex mutex;
        static auto* kept = new std::vector<std::unique_ptr<State>>();
        std::lock_guard lock(mutex);
        kept->push_back(std::move(state_));
    } else {
        driver::close_jack_client({state_->client, state_->born});
    }
}

bool ServerWatch::gone() const { return state_->gone.load() || (state_->client && driver::jack_swept(state_->born)); }

bool ServerWatch::cycling() const {
    return state_->client && !gone() && began_a_cycle_lately(state_->client);
}

void ServerWatch::mark_gone() { state_->gone.store(true); }

std::vector<std::pair<std::string, std::string>> ServerWatch::take_midi_links() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->midi_links, {});
}

std::uint64_t ServerWatch::midi_link_mark() const {
    std::lock_guard lock(state_->mutex);
    return state_->midi_heard;
}

bool ServerWatch::midi_link_heard_since(std::uint64_t mark, const std::string& port,
                                        const std::function<bool(std::string_view)>& other) const {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->midi_made.begin(), state_->midi_made.end(), [&](const auto& made) {
        const auto& [from, to] = made.first;
        return made.second > mark && ((from == port && other(to)) || (to == port && other(from)));
    });
}

std::vector<std::string> ServerWatch::midi_ports(bool sources) const {
    std::vector<std::string> names;
    if (!state_->client || gone()) return names;
    if (const char** found = jack_get_ports(state_->client, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                            sources ? JackPortIsOutput : JackPortIsInput)) {
        for (const char** p = found; *p; ++p) names.emplace_back(*p);
        jack_free(found);
    }
    return names;
}

std::optional<std::vector<std::string>> ServerWatch::connections(const std::string& port) const {
    if (!state_->client || gone()) return std::nullopt;
    jack_port_t* found = jack_port_by_name(state_->client, port.c_str());
    if (!found) return std::nullopt;
    std::vector<std::string> names;
    if (const char** linked = jack_port_get_all_connections(state_->client, found)) {
        for (const char** p = linked; *p; ++p) names.emplace_back(*p);
        jack_free(linked);
    }
    return names;
}

bool ServerWatch::connect(const std::string& from, const std::string& to) const {
    if (!state_->client || gone()) return false;
    const int made = jack_connect(state_->client, from.c_str(), to.c_str());
    return made == 0 || made == EEXIST;
}

std::shared_ptr<ServerWatch> watch_server() {
    static std::mutex mutex;
    static std::weak_ptr<ServerWatch> current;
    std::shared_ptr<ServerWatch> watch;
    {
        std::lock_guard lock(mutex);
        watch = current.lock();
    }
    // A server that ended without its clients hearing it (a loaded machine) runs no cycles for the
    // watch while a server started since runs them for a new client: the watch counts as gone. A
    // server that is only stopped answers no new client until it goes on, and then runs cycles
    // for the watch again.
    if (watch && !watch->gone() && !watch->cycling() && a_server_cycles() && !watch->cycling()) watch->mark_gone();
    std::lock_guard lock(mutex);
    watch = current.lock();
    if (!watch || watch->gone()) {
        watch = std::make_shared<ServerWatch>();
        current = watch;
    }
    return watch;
}

// A server that could not tell a client that was killed of another one refuses every new client
// for a moment: a server that answered but refused the probe is asked again, a few times.
std::optional<ServerFacts> read_server_facts() {
    constexpr int tries = 4;
    for (int attempt = 1;; ++attempt) {
        jack_status_t status{};
        const auto facts = driver::with_probe_client(
            [](jack_client_t* probe) { return ServerFacts{jack_get_sample_rate(probe), jack_get_buffer_size(probe)}; },
            &status);
        if (facts) {
            if (facts->rate == 0 || facts->period == 0) return std::nullopt;
            return facts;
        }
        if ((status & JackServerFailed) || attempt == tries) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

Result<std::unique_ptr<FacilityStream>> open_jack_stream(const JackStreamSpec& spec, std::unique_ptr<StreamSink> sink) {
    auto stream = std::make_unique<JackStream>(spec, std::move(sink));
    if (auto opened = stream->open(); !opened) return Error{opened.error()};
    return std::unique_ptr<FacilityStream>(std::move(stream));
}

}  // namespace ondrel::host
