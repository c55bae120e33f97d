#include "ondrel-studio-host/rtmidi_facility.hpp"

#include "ondrel-driver/jack_clients.hpp"
#include "ondrel-studio-host/jack_stream.hpp"
#include "ondrel-studio-host/midi.hpp"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace ondrel::host {
namespace {

constexpr const char* client_name = "Ondrel Studio";

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void quiet_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(quiet_alsa);
        driver::hear_jack_library();
    });
}

bool alsa_sequencer_opens() {
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
    snd_seq_close(sequencer);
    return true;
}

// RtMidi's JACK clients connect as they are made and would complain on standard error when no
// server answers, before an error callback can be set: look first.
bool jack_server_answers() {
    // Not under the program's own name, which the audio client holds whenever it can.
    return driver::with_probe_client([](jack_client_t*) { return true; }).has_value();
}

// Where a client's errors go instead of standard error or an exception. Only the main thread's calls
// into the client report here.
void keep_error(RtMidiError::Type, const std::string& text, void* slot) {
    *static_cast<std::optional<std::string>*>(slot) = text;
}

bool filtered(const MidiFilter& filter, std::uint8_t status) {
    switch (status) {
        case 0xF0: return filter.sysex;
        case 0xF1:
        case 0xF8:
        case 0xF9: return filter.timing;
        case 0xFE: return filter.active_sensing;
        default: return false;
    }
}

// RtMidi objects whose JACK server went away: their clients can be neither closed nor used (libjack
// reads freed state once a new server runs), so they are kept, reachable, until the process ends.
template <class Rt>
void abandon(std::unique_ptr<Rt> midi) {
    static std::mutex mutex;
    static auto* kept = new std::vector<std::unique_ptr<Rt>>();
    std::lock_guard lock(mutex);
    kept->push_back(std::move(midi));
}

// One RtMidi object with what its callbacks reach. The object is declared last so that it goes
// first, stopping its callbacks before the fields they use are released.
template <class Rt>
struct Core {
    std::optional<std::string> error;
    MidiFilter filter;
    MidiReceiver receiver;
    std::shared_ptr<ServerWatch> server;  // for a JACK client: the server it was made on
    std::uint64_t born = 0;               // for a JACK client: the sweep count it was made under
    std::string remote;                   // the port a connection was made to
    std::unique_ptr<Rt> midi;

    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core() {
        // Its callbacks reach this record: abandoned, it is never called again (its server is gone).
        if (stale() || given_up) {
            abandon(std::move(midi));
            return;
        }
        auto held = driver::hold_jack_clients();
        if (stale()) {
            abandon(std::move(midi));
        } else {
            midi.reset();
        }
    }

    // A JACK client whose server went away, or that libjack swept.
    bool stale() const { return server && (server->gone() || driver::jack_swept(born)); }

    // Closes the connection's port. A JACK client whose server runs no cycles may be on one that
    // ended without its clients hearing it yet, where closing a port reads freed state: it is
    // given up instead, and kept with its port.
    void close_port() {
        if (stale()) return;
        if (server && !server->cycling()) {
            given_up = true;
            return;
        }
        auto held = driver::hold_jack_clients();
        if (!stale()) midi->closePort();
    }
    bool given_up = false;

    // A JACK connection whose link the other side dropped (a controller unplugged and plugged in
    // again, its ports made anew): no port of ours is connected to its port any more. Only a link
    // once seen counts: a busy server may show a connection just made a moment late, and taking
    // that for a loss would drop the connection and the events on their way through it. The link
    // counts as seen once the port lists show it or the server tells of it being made, so that one
    // dropped before the lists caught up is a loss all the same.
    bool unlinked() const {
        if (!server || remote.empty()) return false;
        const auto linked = server->connections(remote);
        if (!linked) return false;
        const bool ours = std::any_of(linked->begin(), linked->end(), [](const std::string& n) { return is_own_port(n); });
        if (ours || (!seen_linked && server->midi_link_heard_since(link_mark, remote, is_own_port))) seen_linked = true;
        return !ours && seen_linked;
    }
    mutable std::atomic<bool> seen_linked{false};
    std::uint64_t link_mark = 0;  // the server's notices of links before this connection was made

    // Runs a call into RtMidi; its error, when it reported one.
    template <class F>
    std::optional<std::string> call(F&& f) {
        error.reset();
        f(*midi);
        return std::exchange(error, std::nullopt);
    }

    std::optional<std::string> name(std::size_t index) {
        std::string found;
        if (call([&](Rt& m) { found = m.getPortName(static_cast<unsigned>(index)); })) return std::nullopt;
        return found;
    }
};

template <class Rt>
std::unique_ptr<Core<Rt>> make_core(RtMidi::Api api) {
    // RtMidi opens its JACK client as it is made: with the process's clients held.
    auto held = driver::hold_jack_clients();
    if (api == RtMidi::UNIX_JACK && !jack_server_answers()) return nullptr;
    auto core = std::make_unique<Core<Rt>>();
    if (api == RtMidi::UNIX_JACK) core->server = watch_server();
    try {
        core->midi = std::make_unique<Rt>(api, client_name);
    } catch (const RtMidiError&) {
        return nullptr;
    }
    core->born = driver::jack_sweeps();
    core->midi->setErrorCallback(keep_error, &core->error);
    return core;
}

void on_message(double, std::vector<unsigned char>* message, void* data) {
    auto* core = static_cast<Core<RtMidiIn>*>(data);
    if (!message || message->empty() || filtered(core->filter, message->front())) return;
    core->receiver(std::span<const std::uint8_t>(message->data(), message->size()));
}

class RtInputConnection final : public MidiInputConnection {
public:
    explicit RtInputConnection(std::unique_ptr<Core<RtMidiIn>> core) : core_(std::move(core)) {}
    ~RtInputConnection() override { core_->close_port(); }
    bool lost() const override { return core_->stale() || core_->unlinked(); }

private:
    std::unique_ptr<Core<RtMidiIn>> core_;
};

class RtOutputConnection final : public MidiOutputConnection {
public:
    explicit RtOutputConnection(std::unique_ptr<Core<RtMidiOut>> core) : core_(std::move(core)) {}
    ~RtOutputConnection() override { core_->close_port(); }
    bool lost() const override { return core_->stale() || core_->unlinked(); }

    Result<void> send(std::span<const std::uint8_t> message) override {
        if (auto e = core_->call([&](RtMidiOut& m) { m.sendMessage(message.data(), message.size()); })) return error(*e);
        return {};
    }

private:
    std::unique_ptr<Core<RtMidiOut>> core_;
};

// On a JACK server every RtMidi object is a client whose process call runs every period: the ports
// are listed through the server's watch, which has no process call, and an RtMidi object is made
// only for a connection.
struct JackListing {
    std::vector<std::string> names;

    std::size_t count(bool sources) {
        names = watch_server()->midi_ports(sources);
        return names.size();
    }
    std::optional<std::string> name(std::size_t index) const {
        if (index >= names.size()) return std::nullopt;
        return names[index];
    }
    // The index of the listed port in the RtMidi object's own list; none when it went away.
    template <class Rt>
    std::optional<std::size_t> index_in(Core<Rt>& core, std::size_t index) const {
        if (index >= names.size()) return std::nullopt;
        unsigned count = 0;
        if (core.call([&](Rt& m) { count = m.getPortCount(); })) return std::nullopt;
        for (unsigned i = 0; i < count; ++i) {
            if (core.name(i) == names[index]) return i;
        }
        return std::nullopt;
    }
};

class RtInputClient final : public MidiInputClient {
public:
    RtInputClient(std::unique_ptr<Core<RtMidiIn>> core, RtMidi::Api api) : core_(std::move(core)), api_(api) {}

    std::size_t port_count() override {
        if (api_ == RtMidi::UNIX_JACK) return listing_.count(true);
        renew();
        if (!core_) return 0;
        unsigned count = 0;
        if (core_->call([&](RtMidiIn& m) { count = m.getPortCount(); })) return 0;
        return count;
    }
    std::optional<std::string> port_name(std::size_t index) override {
        if (api_ == RtMidi::UNIX_JACK) return listing_.name(index);
        if (!core_ || core_->stale()) return std::nullopt;
        return core_->name(index);
    }
    void set_filter(MidiFilter filter) override {
        filter_ = filter;
        if (!core_) return;
        core_->filter = filter;
        core_->midi->ignoreTypes(filter.sysex, filter.timing, filter.active_sensing);
    }
    Result<std::unique_ptr<MidiInputConnection>> connect(std::size_t index, const std::string& name,
                                                         MidiReceiver receiver) override {
        if (api_ == RtMidi::UNIX_JACK && !spent_ && !core_) {
            core_ = make_core<RtMidiIn>(api_);
            if (!core_) return error("no sound server answers");
            set_filter(filter_);
            const auto found = listing_.index_in(*core_, index);
            if (!found) return error("the port went away");
            index = *found;
        }
        renew();
        if (!core_) return error("the client was spent on an earlier connection");
        spent_ = true;
        auto core = std::move(core_);
        core->remote = core->name(index).value_or("");
        core->receiver = std::move(receiver);
        core->midi->setCallback(on_message, core.get());
        if (core->server) core->link_mark = core->server->midi_link_mark();
        if (auto e = core->call([&](RtMidiIn& m) { m.openPort(static_cast<unsigned>(index), name); })) return error(*e);
        (void)core->unlinked();  // a link the server shows already counts as seen
        if (!core->midi->isPortOpen()) return error("the port did not open");
        return std::unique_ptr<MidiInputConnection>(std::make_unique<RtInputConnection>(std::move(core)));
    }

private:
    // A client whose JACK server went away is made again (on the server that runs now, if any).
    void renew() {
        if (!spent_ && (!core_ || core_->stale())) core_ = make_core<RtMidiIn>(api_);
    }

    std::unique_ptr<Core<RtMidiIn>> core_;
    RtMidi::Api api_;
    bool spent_ = false;
    MidiFilter filter_;
    JackListing listing_;
};

class RtOutputClient final : public MidiOutputClient {
public:
    RtOutputClient(std::unique_ptr<Core<RtMidiOut>> core, RtMidi::Api api) : core_(std::move(core)), api_(api) {}

    std::size_t port_count() override {
        if (api_ == RtMidi::UNIX_JACK) return listing_.count(false);
        renew();
        if (!core_) return 0;
        unsigned count = 0;
        if (core_->call([&](RtMidiOut& m) { count = m.getPortCount(); })) return 0;
        return count;
    }
    std::optional<std::string> port_name(std::size_t index) override {
        if (api_ == RtMidi::UNIX_JACK) return listing_.name(index);
        if (!core_ || core_->stale()) return std::nullopt;
        return core_->name(index);
    }
    Result<std::unique_ptr<MidiOutputConnection>> connect(std::size_t index, const std::string& name) override {
        if (api_ == RtMidi::UNIX_JACK && !spent_ && !core_) {
            core_ = make_core<RtMidiOut>(api_);
            if (!core_) return error("no sound server answers");
            const auto found = listing_.index_in(*core_, index);
            if (!found) return error("the port went away");
            index = *found;
        }
        renew();
        if (!core_) return error("the client was spent on an earlier connection");
        spent_ = true;
        auto core = std::move(core_);
        core->remote = core->name(index).value_or("");
        if (core->server) core->link_mark = core->server->midi_link_mark();
        if (auto e = core->call([&](RtMidiOut& m) { m.openPort(static_cast<unsigned>(index), name); })) return error(*e);
        (void)core->unlinked();  // a link the server shows already counts as seen
        if (!core->midi->isPortOpen()) return error("the port did not open");
        return std::unique_ptr<MidiOutputConnection>(std::make_unique<RtOutputConnection>(std::move(core)));
    }

private:
    void renew() {
        if (!spent_ && (!core_ || core_->stale())) core_ = make_core<RtMidiOut>(api_);
    }

    std::unique_ptr<Core<RtMidiOut>> core_;
    RtMidi::Api api_;
    bool spent_ = false;
    JackListing listing_;
};

class RtMidiFacility final : public MidiFacility {
public:
    RtMidiFacility() {
        quiet_libraries();
        api_ = alsa_sequencer_opens() ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
    }

    std::unique_ptr<MidiInputClient> input_client() override {
        if (api_ == RtMidi::UNIX_JACK) return std::make_unique<RtInputClient>(nullptr, api_);
        auto core = make_core<RtMidiIn>(api_);
        if (!core) return nullptr;
        return std::make_unique<RtInputClient>(std::move(core), api_);
    }
    std::unique_ptr<MidiOutputClient> output_client() override {
        if (api_ == RtMidi::UNIX_JACK) return std::make_unique<RtOutputClient>(nullptr, api_);
        auto core = make_core<RtMidiOut>(api_);
        if (!core) return nullptr;
        return std::make_unique<RtOutputClient>(std::move(core), api_);
    }

    std::vector<std::string> take_linked() override {
        if (api_ != RtMidi::UNIX_JACK) return {};
        if (!watch_ || watch_->gone()) {
            if (!jack_server_answers()) return {};
            watch_ = watch_server();
            return {};  // a new watch hears the links made from now on
        }
        std::vector<std::string> linked;
        for (auto& [from, to] : watch_->take_midi_links()) {
            const bool from_ours = is_own_port(from), to_ours = is_own_port(to);
            if (from_ours != to_ours) linked.push_back(from_ours ? std::move(to) : std::move(from));
        }
        return linked;
    }

    std::optional<std::vector<std::string>> others_linked(const std::string& remote, bool reads) override {
        auto held = driver::hold_jack_clients();
        const auto watch = live_watch();
        if (!watch) return std::nullopt;
        const auto ours = our_port(*watch, remote);
        if (!ours) return std::nullopt;
        const auto linked = watch->connections(*ours);
        if (!linked) return std::nullopt;
        (void)reads;  // a port of ours is connected to the remote one way only
        std::vector<std::string> others;
        for (const std::string& name : *linked)
            if (name != remote && !is_own_port(name)) others.push_back(name);
        return others;
    }

    bool link_other(const std::string& remote, bool reads, const std::string& peer) override {
        auto held = driver::hold_jack_clients();
        const auto watch = live_watch();
        if (!watch) return false;
        const auto ours = our_port(*watch, remote);
        if (!ours) return false;
        return reads ? watch->connect(peer, *ours) : watch->connect(*ours, peer);
    }

    bool has_port(const std::string& name) override {
        auto held = driver::hold_jack_clients();
        const auto watch = live_watch();
        return watch && watch->connections(name).has_value();
    }

private:
    // The watch of the running server, for a JACK facility whose server answers.
    std::shared_ptr<ServerWatch> live_watch() {
        if (api_ != RtMidi::UNIX_JACK) return nullptr;
        auto held = driver::hold_jack_clients();
        auto watch = watch_server();
        if (!watch || watch->gone()) return nullptr;
        return watch;
    }
    // Our port connected to `remote`: each remote port has one connection of ours each way, and a
    // port carries one direction.
    static std::optional<std::string> our_port(const ServerWatch& watch, const std::string& remote) {
        const auto linked = watch.connections(remote);
        if (!linked) return std::nullopt;
        for (const std::string& name : *linked)
            if (is_own_port(name)) return name;
        return std::nullopt;
    }

    RtMidi::Api api_ = RtMidi::UNSPECIFIED;
    std::shared_ptr<ServerWatch> watch_;  // hears the MIDI connections the server makes
};

}  // namespace

std::unique_ptr<MidiFacility> make_rtmidi_facility() { return std::make_unique<RtMidiFacility>(); }

}  // namespace ondrel::host
