#include "ondrel-driver/jack.hpp"

#include "ondrel-driver/jack_clients.hpp"

#include <jack/jack.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace ondrel::driver {

namespace {

// The longest period the stream's buffers hold; JACK servers run at 8192 frames at most.
constexpr std::size_t most_frames = 8192;

// How often the stream's own thread looks at the server: it is woken by the server's notices, and
// otherwise only this often, never once per period.
constexpr auto look_every = std::chrono::milliseconds(250);

// Without a process call for this long a running stream counts as interrupted.
constexpr auto quiet_limit = std::chrono::milliseconds(750);

// A connection undone while both its ends are still there is forgotten only once it has stayed so
// this long: a client that ends undoes its connections before its ports go.
constexpr auto doubt_for = std::chrono::milliseconds(500);

// Keeps a client whose server went away until the process ends: libjack reads freed state when such
// a client is closed once a new server runs.
void abandon(jack_client_t* client) {
    static std::mutex mutex;
    static auto* kept = new std::vector<jack_client_t*>();
    std::lock_guard lock(mutex);
    kept->push_back(client);
}

std::vector<std::string> physical_ports(jack_client_t* client, bool capture) {
    std::vector<std::string> names;
    const unsigned long flags = JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput);
    if (const char** found = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
        for (const char** p = found; *p; ++p) names.emplace_back(*p);
        jack_free(found);
    }
    return names;
}

std::uint16_t channel_count(std::size_t ports) {
    return static_cast<std::uint16_t>(std::min(ports, max_channels));
}

jack_nframes_t port_latency(jack_client_t* client, const std::string& name, jack_latency_callback_mode_t mode) {
    jack_port_t* port = jack_port_by_name(client, name.c_str());
    if (!port) return 0;
    jack_latency_range_t range{};
    jack_port_get_latency_range(port, mode, &range);
    return range.max;
}

// One connection of one of the stream's ports, by the short name of ours and the full name of the
// other end.
struct Link {
    std::string ours;
    std::string other;
    bool ours_sends = false;
    friend bool operator==(const Link&, const Link&) = default;
};

bool holds(const std::vector<Link>& links, const Link& link) {
    return std::find(links.begin(), links.end(), link) != links.end();
}

class JackStream;

// One client of the stream on one server, with its ports. Handed to the client's callbacks, so one
// whose server went away is kept with its client.
struct Client {
    JackStream* stream = nullptr;
    jack_client_t* handle = nullptr;
    std::uint64_t born = 0;  // the sweep count it was opened under
    std::vector<jack_port_t*> inputs;
    std::vector<jack_port_t*> outputs;
    std::atomic<bool> shut{false};
    // Set when the stream let go of a client it could not close: its process calls then only
    // write silence.
    std::atomic<bool> dropped{false};

    // Process thread: the cycles the server ran without the client.
    std::uint64_t skipped(jack_nframes_t frames, std::uint32_t rate) noexcept {
        return cycles.missed(jack_last_frame_time(handle), frames, rate);
    }
    MissedCycles cycles;
};

// Keeps a client the stream let go of, with what its callbacks read, until the process ends.
void keep(std::unique_ptr<Client> client) {
    static std::mutex mutex;
    static auto* kept = new std::vector<std::unique_ptr<Client>>();
    std::lock_guard lock(mutex);
    kept->push_back(std::move(client));
}

// The stream's client while no stream holds it: made without ports and never activated.
struct Reserved {
    JackClientHandle handle;
    std::atomic<bool> shut{false};
    // Whether the client went with its server, or was swept: never to be used or closed again.
    bool lost() const { return shut.load() || handle.swept(); }
};
std::mutex reserve_mutex;
Reserved* reserved = nullptr;

// Keeps a handle as the reserved client; one already kept whose server went away is abandoned.
void hold(JackClientHandle handle) {
    // Read by the shutdown callback of a client that may outlive any use of it: kept to the end.
    static auto* records = new std::vector<std::unique_ptr<Reserved>>();
    auto* r = new Reserved{handle};
    {
        std::lock_guard lock(reserve_mutex);
        records->emplace_back(r);
    }
    {
        auto held = hold_jack_clients();
        if (!handle.swept())
            jack_on_info_shutdown(
                handle.client, [](jack_status_t, const char*, void* arg) { static_cast<Reserved*>(arg)->shut.store(true); },
                r);
    }
    std::lock_guard lock(reserve_mutex);
    if (reserved) {
        if (reserved->shut.load()) {
            abandon(reserved->handle.client);
        } else {
            close_jack_client(reserved->handle);
        }
    }
    reserved = r;
}

// The reserved client when it is still on a live server; none otherwise.
JackClientHandle take_reserved() {
    std::lock_guard lock(reserve_mutex);
    Reserved* r = std::exchange(reserved, nullptr);
    if (!r) return {};
    if (r->lost()) {
        abandon(r->handle.client);
        return {};
    }
    return r->handle;
}

// Closes a client of the stream's, unless libjack swept it already.
void close_client(const Client& client) { close_jack_client({client.handle, client.born}); }

class JackStream;
std::mutex open_mutex;
JackStream* open_one = nullptr;  // the stream that holds the client name, if any

class JackStream final : public StreamHandle {
  public:
    JackStream(const StreamConfig& config, CallbackPtr callback)
        : callback_(std::move(callback)),
          inputs_(config.inputs),
          outputs_(config.outputs),
          input_buffer_(most_frames * std::max<std::size_t>(inputs_, 1)),
          output_buffer_(most_frames * std::max<std::size_t>(outputs_, 1)),
          shared_(std::make_shared<StreamShared>()),
          server_(jack_server_name()) {}

    ~JackStream() override { (void)close(); }

    std::optional<DriverError> open(const StreamConfig& config) {
        if (inputs_ > max_channels || outputs_ > max_channels)
            return DriverError::unsupported(fmt::format("at most {} channels", max_channels));
        {
            std::lock_guard lock(open_mutex);
            if (open_one) return DriverError::device("a JACK stream is open already");
        }
        jack_status_t status{};
        auto client = make_client(status);
        if (!client) {
            if (status & JackNameNotUnique)
                return DriverError::device(fmt::format("the JACK server \"{}\" has a client \"{}\" already",
                                                       server_, jack_client_name));
            return DriverError::device(fmt::format("no JACK server \"{}\" is running", server_));
        }
        const std::uint32_t rate = jack_get_sample_rate(client->handle);
        const std::uint32_t period = jack_get_buffer_size(client->handle);
        auto refuse = [&](DriverError error) {
            if (client->inputs.empty() && client->outputs.empty()) {
                hold({client->handle, client->born});
            } else {
                close_client(*client);
            }
            return error;
        };
        if (config.rate != 0 && config.rate != rate)
            return refuse(DriverError::unsupported(
                fmt::format("the JACK server \"{}\" runs at {} Hz, not {} Hz", server_, rate, config.rate)));
        if (config.frames != 0 && config.frames != period)
            return refuse(DriverError::unsupported(fmt::format(
                "the JACK server \"{}\" runs at {} frames, not {} frames", server_, period, config.frames)));
        if (period > most_frames)
            return refuse(DriverError::unsupported(
                fmt::format("the JACK server \"{}\" runs at {} frames, more than {}", server_, period, most_frames)));
        rate_ = rate;
        period_ = period;
        if (auto failed = start_client(*client)) return refuse(*failed);
        // The stream's own connections to the server's hardware ports, in order.
        const auto capture = physical_ports(client->handle, true);
        const auto playback = physical_ports(client->handle, false);
        capture_ = channel_count(capture.size());
        playback_ = channel_count(playback.size());
        for (std::size_t c = 0; c < inputs_ && c < capture.size(); ++c)
            (void)jack_connect(client->handle, capture[c].c_str(), jack_port_name(client->inputs[c]));
        for (std::size_t c = 0; c < outputs_ && c < playback.size(); ++c)
            (void)jack_connect(client->handle, jack_port_name(client->outputs[c]), playback[c].c_str());
        const jack_nframes_t in_latency =
            inputs_ == 0 || capture.empty() ? 0 : port_latency(client->handle, capture[0], JackCaptureLatency);
        const jack_nframes_t out_latency =
            playback.empty() ? 0 : port_latency(client->handle, playback[0], JackPlaybackLatency);
        shared_->set_latencies(in_latency, out_latency);

        info_.input = inputs_ == 0 ? std::string() : config.input;
        info_.output = config.output;
        info_.rate = rate;
        info_.frames = period;
        info_.input_latency = in_latency;
        info_.output_latency = out_latency;
        info_.inputs = inputs_;
        info_.outputs = outputs_;
        {
            std::lock_guard lock(open_mutex);
            open_one = this;
        }
        current_ = client.get();
        clients_.push_back(std::move(client));
        remember_links();
        watcher_ = std::thread([this] { watch(); });
        return std::nullopt;
    }

    CallbackPtr close() override {
        if (closed_) return std::move(callback_);
        closed_ = true;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (watcher_.joinable()) watcher_.join();
        drop_client();
        {
            std::lock_guard lock(open_mutex);
            if (open_one == this) open_one = nullptr;
        }
        if (shared_->state() == StreamState::running) shared_->set_state(StreamState::stopped);
        return std::move(callback_);
    }

    const StreamInfo& info() const { return info_; }
    const std::shared_ptr<StreamShared>& shared() const { return shared_; }

    JackServerFacts facts() const { return {server_, rate_, period_, capture_, playback_}; }

    std::vector<JackLink> links() const {
        std::lock_guard lock(links_mutex_);
        return published_;
    }

    // Any thread: the connections are taken in by the stream's own thread.
    void hand(const std::vector<JackLink>& links) {
        const std::string client = std::string(jack_client_name) + ":";
        std::vector<Link> taken;
        for (const JackLink& link : links) {
            if (!link.port.starts_with(client) || link.peer.empty()) continue;
            const std::string ours = link.port.substr(client.size());
            const bool sends = ours.starts_with("out_");
            if (!ours_port(ours)) continue;
            taken.push_back({ours, link.peer, sends});
        }
        if (taken.empty()) return;
        {
            std::lock_guard lock(links_mutex_);
            handed_.insert(handed_.end(), taken.begin(), taken.end());
        }
        {
            std::lock_guard lock(mutex_);
        }
        wake_.notify_all();
    }

  private:
    std::unique_ptr<Client> make_client(jack_status_t& status) {
        auto client = std::make_unique<Client>();
        client->stream = this;
        JackClientHandle handle = take_reserved();
        if (!handle) handle = open_jack_client(jack_client_name, jack_options_t(JackNoStartServer | JackUseExactName), &status);
        if (!handle) return nullptr;
        client->handle = handle.client;
        client->born = handle.born;
        return client;
    }

    // Registers the ports under their names, sets the callbacks and activates the client.
    std::optional<DriverError> start_client(Client& client) {
        for (std::size_t c = 0; c < inputs_; ++c) {
            jack_port_t* port = jack_port_register(client.handle, fmt::format("in_{}", c + 1).c_str(),
                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (!port) return DriverError::failed("jack_port_register", 0);
            client.inputs.push_back(port);
        }
        for (std::size_t c = 0; c < outputs_; ++c) {
            jack_port_t* port = jack_port_register(client.handle, fmt::format("out_{}", c + 1).c_str(),
                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            if (!port) return DriverError::failed("jack_port_register", 0);
            client.outputs.push_back(port);
        }
        jack_set_process_callback(client.handle, &JackStream::process, &client);
        jack_set_xrun_callback(client.handle, &JackStream::xrun, &client);
        jack_set_buffer_size_callback(client.handle, &JackStream::period_changed, &client);
        jack_set_sample_rate_callback(client.handle, &JackStream::rate_changed, &client);
        jack_set_port_connect_callback(client.handle, &JackStream::connected, &client);
        jack_set_port_registration_callback(client.handle, &JackStream::registered, &client);
        jack_on_info_shutdown(client.handle, &JackStream::shutdown, &client);
        if (const int code = jack_activate(client.handle); code != 0) return DriverError::failed("jack_activate", code);
        return std::nullopt;
    }

    // Closes a live client; keeps one whose server went away. One whose server does not call it
    // may be held by a server that stopped, which would not answer the close: it is let go of
    // unclosed, and whatever calls it later reaches only silence.
    void drop_client() {
        Client* client = current_;
        current_ = nullptr;
        if (!client) return;
        {
            auto held = hold_jack_clients();
            if (!client->shut.load() && !shared_->interrupted() && !jack_swept(client->born)) {
                // Given back without its ports or callbacks, for the next stream.
                jack_deactivate(client->handle);
                for (jack_port_t* port : all_ports(*client)) jack_port_unregister(client->handle, port);
                jack_set_port_connect_callback(client->handle, nullptr, nullptr);
                jack_set_port_registration_callback(client->handle, nullptr, nullptr);
                held.unlock();
                hold({std::exchange(client->handle, nullptr), client->born});
                return;
            }
        }
        // Its library threads may still run its callbacks (a server that ended unheard, or one that
        // comes back), also once the stream is gone: the record they reach is kept.
        client->dropped.store(true);
        abandon(client->handle);
        for (auto& c : clients_) {
            if (c.get() == client) keep(std::move(c));
        }
    }

    static int process(jack_nframes_t frames, void* arg) noexcept {
        auto* client = static_cast<Client*>(arg);
        const std::size_t n = frames;
        if (client->dropped.load(std::memory_order_acquire)) {
            for (jack_port_t* port : client->outputs) std::memset(jack_port_get_buffer(port, frames), 0, n * sizeof(float));
            return 0;
        }
        JackStream& s = *client->stream;
        if (n > most_frames) {
            for (jack_port_t* port : client->outputs) std::memset(jack_port_get_buffer(port, frames), 0, n * sizeof(float));
            s.shared_->late_cycle();
            return 0;
        }
        float* in = s.input_buffer_.data();
        float* out = s.output_buffer_.data();
        for (std::size_t c = 0; c < client->inputs.size(); ++c)
            std::memcpy(in + c * n, jack_port_get_buffer(client->inputs[c], frames), n * sizeof(float));
        const DriverBlock block{input_view({in, n * client->inputs.size()}, n),
                                output_view({out, n * client->outputs.size()}, n), client->skipped(frames, s.rate_)};
        s.callback_->process(block);
        for (std::size_t c = 0; c < client->outputs.size(); ++c)
            std::memcpy(jack_port_get_buffer(client->outputs[c], frames), out + c * n, n * sizeof(float));
        s.shared_->cycle_done();
        return 0;
    }

    // The stream of a client's callback; none once the stream let go of the client.
    static JackStream* owner(void* arg) noexcept {
        auto* client = static_cast<Client*>(arg);
        return client->dropped.load(std::memory_order_acquire) ? nullptr : client->stream;
    }

    static int xrun(void* arg) noexcept {
        if (JackStream* s = owner(arg)) s->shared_->late_cycle();
        return 0;
    }

    // A server that changes its period or rate under a running stream leaves it unable to go on at
    // the settings it reported: it counts as gone, and the host opens again at the new ones.
    static int period_changed(jack_nframes_t frames, void* arg) noexcept {
        JackStream* s = owner(arg);
        if (s && s->period_ != 0 && frames != s->period_) s->shared_->set_state(StreamState::gone);
        return 0;
    }
    static int rate_changed(jack_nframes_t rate, void* arg) noexcept {
        JackStream* s = owner(arg);
        if (s && s->rate_ != 0 && rate != s->rate_) s->shared_->set_state(StreamState::gone);
        return 0;
    }

    static void connected(jack_port_id_t, jack_port_id_t, int, void* arg) noexcept {
        if (JackStream* s = owner(arg)) {
            s->links_changed_.store(true);
            s->wake_.notify_all();
        }
    }
    static void registered(jack_port_id_t, int, void* arg) noexcept {
        if (JackStream* s = owner(arg)) {
            s->ports_changed_.store(true);
            s->wake_.notify_all();
        }
    }
    static void shutdown(jack_status_t, const char*, void* arg) noexcept {
        static_cast<Client*>(arg)->shut.store(true);
        if (JackStream* s = owner(arg)) s->wake_.notify_all();
    }

    std::vector<jack_port_t*> all_ports(const Client& client) const {
        std::vector<jack_port_t*> ports(client.inputs);
        ports.insert(ports.end(), client.outputs.begin(), client.outputs.end());
        return ports;
    }

    // Whether a short name is one of the stream's ports ("in_1" … "out_1" …).
    bool ours_port(const std::string& name) const {
        for (std::size_t c = 0; c < inputs_; ++c)
            if (name == fmt::format("in_{}", c + 1)) return true;
        for (std::size_t c = 0; c < outputs_; ++c)
            if (name == fmt::format("out_{}", c + 1)) return true;
        return false;
    }

    void publish() {
        std::vector<JackLink> links;
        for (const Link& link : links_) links.push_back({fmt::format("{}:{}", jack_client_name, link.ours), link.other});
        std::lock_guard lock(links_mutex_);
        published_ = std::move(links);
    }

    // The connections handed to the stream join those it keeps, to be made.
    void take_handed() {
        std::vector<Link> handed;
        {
            std::lock_guard lock(links_mutex_);
            handed.swap(handed_);
        }
        bool added = false;
        for (Link& link : handed) {
            if (holds(links_, link)) continue;
            links_.push_back(link);
            pending_.push_back(std::move(link));
            added = true;
        }
        if (added) publish();
    }

    // The connections the ports have now join those kept to be made again (on a new server, or
    // once their other end is back). One no longer there whose other end went away waits for it;
    // one undone while both ends stay is forgotten once it stays so.
    void remember_links() {
        Client* client = current_;
        if (!client || client->shut.load() || jack_swept(client->born) || shared_->interrupted()) return;
        std::vector<Link> now;
        for (jack_port_t* port : all_ports(*client)) {
            const bool sends = (jack_port_flags(port) & JackPortIsOutput) != 0;
            if (const char** others = jack_port_get_all_connections(client->handle, port)) {
                for (const char** p = others; *p; ++p) now.push_back({jack_port_short_name(port), *p, sends});
                jack_free(others);
            }
        }
        const auto at = std::chrono::steady_clock::now();
        std::vector<Link> kept = now;
        std::vector<std::pair<Link, std::chrono::steady_clock::time_point>> doubted;
        for (const Link& link : links_) {
            if (holds(now, link)) continue;
            if (holds(pending_, link)) {
                kept.push_back(link);
            } else if (!jack_port_by_name(client->handle, link.other.c_str())) {
                kept.push_back(link);
                pending_.push_back(link);
            } else {
                auto since = at;
                for (const auto& [d, when] : doubted_)
                    if (d == link) since = when;
                if (at - since < doubt_for) {
                    kept.push_back(link);
                    doubted.emplace_back(link, since);
                }
            }
        }
        // A server that is ending may undo the connections before it tells its clients so.
        if (client->shut.load()) return;
        links_ = std::move(kept);
        doubted_ = std::move(doubted);
        publish();
    }

    // Makes what it can of the connections still to be made; those whose other end is not there
    // yet wait for it.
    void restore_links() {
        Client* client = current_;
        if (!client || jack_swept(client->born)) return;
        std::vector<Link> waiting;
        for (const Link& link : pending_) {
            if (!jack_port_by_name(client->handle, link.other.c_str())) {
                waiting.push_back(link);
                continue;
            }
            const std::string ours = fmt::format("{}:{}", jack_get_client_name(client->handle), link.ours);
            const int code = link.ours_sends ? jack_connect(client->handle, ours.c_str(), link.other.c_str())
                                             : jack_connect(client->handle, link.other.c_str(), ours.c_str());
            if (code != 0 && code != EEXIST) waiting.push_back(link);
        }
        pending_ = std::move(waiting);
    }

    // After the server went away: the same client, ports and connections on the next server, once
    // one runs at the stream's rate and period.
    void try_again() {
        jack_status_t status{};
        auto client = make_client(status);
        if (!client) return;
        if (jack_get_sample_rate(client->handle) != rate_ || jack_get_buffer_size(client->handle) != period_) {
            // The engine runs at the old settings: the host opens again at the new ones.
            close_client(*client);
            shared_->set_state(StreamState::gone);
            return;
        }
        if (start_client(*client)) {
            close_client(*client);
            return;
        }
        current_ = client.get();
        clients_.push_back(std::move(client));
        pending_ = links_;
        doubted_.clear();
        restore_links();
    }

    // The stream's own thread: keeps the connections known, notices a server that went away or fell
    // silent, and brings the stream back on a new server.
    void watch() {
        std::uint64_t seen = shared_->cycles();
        auto progress = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, look_every);
            if (stopping_) break;
            lock.unlock();
            const auto now = std::chrono::steady_clock::now();
            if (current_ && (current_->shut.load() || jack_swept(current_->born))) {
                drop_client();
                shared_->set_interrupted(true);
            }
            if (!current_ && shared_->state() == StreamState::running) try_again();
            if (current_) {
                take_handed();
                ports_changed_.store(false);
                if (!pending_.empty()) restore_links();
                if (links_changed_.exchange(false) || !doubted_.empty()) remember_links();
            }
            const std::uint64_t cycles = shared_->cycles();
            if (cycles != seen) {
                seen = cycles;
                progress = now;
                shared_->set_interrupted(false);
            } else if (now - progress > quiet_limit) {
                shared_->set_interrupted(true);
            }
            lock.lock();
        }
    }

    CallbackPtr callback_;
    std::size_t inputs_;
    std::size_t outputs_;
    std::vector<float> input_buffer_;
    std::vector<float> output_buffer_;
    std::shared_ptr<StreamShared> shared_;
    std::string server_;
    StreamInfo info_;
    std::uint32_t rate_ = 0;
    std::uint32_t period_ = 0;
    std::uint16_t capture_ = 0;
    std::uint16_t playback_ = 0;
    // Every client the stream made: those whose server went away stay with their abandoned handles.
    std::vector<std::unique_ptr<Client>> clients_;
    Client* current_ = nullptr;  // the live client, if any; the watcher's alone once it runs
    std::vector<Link> links_;    // the connections last seen on a live server
    std::vector<Link> pending_;  // those still to be made on the new one
    // Those undone while both ends stay, and since when.
    std::vector<std::pair<Link, std::chrono::steady_clock::time_point>> doubted_;
    mutable std::mutex links_mutex_;  // over what other threads reach: the two below
    std::vector<Link> handed_;          // handed by jack_keep_links, not taken in yet
    std::vector<JackLink> published_;  // links_ as full names
    std::atomic<bool> links_changed_{false};
    std::atomic<bool> ports_changed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool closed_ = false;
    std::thread watcher_;
};

}  // namespace

std::string jack_server_name() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? std::string(name) : std::string("default");
}

void reserve_jack_client() {
    {
        std::lock_guard lock(open_mutex);
        if (open_one) return;
    }
    {
        std::lock_guard lock(reserve_mutex);
        if (reserved && !reserved->lost()) return;
    }
    jack_status_t status{};
    const JackClientHandle client =
        open_jack_client(jack_client_name, jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (client) hold(client);
}

std::optional<JackServerFacts> jack_server_facts() {
    {
        std::lock_guard lock(open_mutex);
        if (open_one) return open_one->facts();
    }
    reserve_jack_client();
    std::unique_lock lock(reserve_mutex);
    auto held = hold_jack_clients();
    const auto facts_of = [](jack_client_t* client) {
        return JackServerFacts{jack_server_name(), jack_get_sample_rate(client), jack_get_buffer_size(client),
                               channel_count(physical_ports(client, true).size()),
                               channel_count(physical_ports(client, false).size())};
    };
    // Another holds the name (another instance of the program): a client of a moment tells.
    const std::optional<JackServerFacts> facts = reserved && !reserved->lost()
                                                     ? std::optional(facts_of(reserved->handle.client))
                                                     : with_probe_client(facts_of);
    if (!facts || facts->rate == 0 || facts->period == 0) return std::nullopt;
    return facts;
}

SystemDevices list_jack_devices() {
    const auto facts = jack_server_facts();
    if (!facts) return {};
    DriverDevice device;
    device.id = fmt::format("{}{}", jack_prefix, facts->server);
    device.label = fmt::format("JACK server ({})", facts->server);
    device.input_channels = facts->capture;
    device.output_channels = std::max<std::uint16_t>(facts->playback, 2);
    device.both_ways = true;
    SystemDevices found;
    found.offers[device.id] = DeviceOffers{{facts->rate}, {facts->period}};
    found.devices.push_back(std::move(device));
    return found;
}

std::optional<std::vector<JackLink>> jack_stream_links() {
    std::lock_guard lock(open_mutex);
    if (!open_one) return std::nullopt;
    return open_one->links();
}

void jack_keep_links(const std::vector<JackLink>& links) {
    std::lock_guard lock(open_mutex);
    if (open_one) open_one->hand(links);
}

bool names_jack(const StreamConfig& config) {
    return config.input.starts_with(jack_prefix) || config.output.starts_with(jack_prefix);
}

BasicResult<std::unique_ptr<StreamHandle>, OpenFailure> open_jack_stream(const StreamConfig& config,
                                                                          CallbackPtr callback, StreamInfo& info,
                                                                          std::shared_ptr<StreamShared>& shared) {
    const std::string server = fmt::format("{}{}", jack_prefix, jack_server_name());
    for (const std::string* id : {&config.input, &config.output}) {
        if (!id->empty() && *id != server && !(id == &config.input && config.inputs == 0))
            return OpenFailure{DriverError::device(fmt::format("{} is not the JACK server this engine reaches ({})",
                                                               *id, server)),
                               std::move(callback)};
    }
    auto stream = std::make_unique<JackStream>(config, std::move(callback));
    if (auto failed = stream->open(config)) return OpenFailure{std::move(*failed), stream->close()};
    info = stream->info();
    shared = stream->shared();
    return std::unique_ptr<StreamHandle>(std::move(stream));
}

}  // namespace ondrel::driver
