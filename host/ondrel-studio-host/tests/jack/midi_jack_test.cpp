// MIDI ports through RtMidi against a JACK server (dummy driver): the host's connections in this
// process, and the real host program, with a JACK client of the test's own as the controller.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cmake/jack_test_client.hpp"
#include "ondrel-studio-host/midi.hpp"
#include "ondrel-studio-host/rtmidi_facility.hpp"
#include "ondrel-studio-host/tests/jack/jack_session.hpp"
#include "ondrel-studio/asset_id.hpp"

namespace ondrel::host::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A MIDI controller on the server: "<name>:out" plays what the test queues, "<name>:in" keeps what
// arrives, one entry per JACK MIDI event.
class Controller {
public:
    explicit Controller(const std::string& name) {
        client_ = ondrel::testing::openTestClient(name.c_str());
        if (!client_) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Controller::process, this);
        jack_activate(client_);
        name_ = jack_get_client_name(client_);
    }
    ~Controller() { close(); }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    bool ok() const { return client_ && out_ && in_; }
    // The device the host makes of its two ports.
    const std::string& name() const { return name_; }
    std::string out_name() const { return name_ + ":out"; }
    std::string in_name() const { return name_ + ":in"; }

    void close() {
        if (!client_) return;
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }

    // Drops every connection of both ports, as a controller that is unplugged; gives them as
    // (source, destination) pairs for plug_in.
    std::vector<std::pair<std::string, std::string>> unplug() {
        std::vector<std::pair<std::string, std::string>> links;
        for (const auto& [port, name, ours_first] :
             {std::tuple{out_, out_name(), true}, std::tuple{in_, in_name(), false}}) {
            if (const char** linked = jack_port_get_connections(port)) {
                for (const char** p = linked; *p; ++p)
                    links.emplace_back(ours_first ? name : std::string(*p), ours_first ? std::string(*p) : name);
                jack_free(linked);
            }
            jack_port_disconnect(client_, port);
        }
        return links;
    }
    void plug_in(const std::vector<std::pair<std::string, std::string>>& links) {
        for (const auto& [from, to] : links) jack_connect(client_, from.c_str(), to.c_str());
    }
    // Whether both ports are connected to something.
    bool plugged() const { return jack_port_connected(out_) > 0 && jack_port_connected(in_) > 0; }

    // Played in one period, in this order.
    void play(std::vector<Bytes> messages) {
        std::lock_guard lock(mutex_);
        for (auto& m : messages) to_play_.push_back(std::move(m));
    }

    // Waits for the server to run this client's cycle `count` times more: a connection made before
    // carries what is played after.
    void wait_cycles(std::uint64_t count) {
        const std::uint64_t until = cycles_.load() + count;
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 20000ms, [&] { return cycles_.load() >= until; });
    }

    // Waits until `count` messages have arrived; what arrived by then.
    std::vector<Bytes> heard(std::size_t count, std::chrono::milliseconds timeout = 20000ms) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return heard_.size() >= count; });
        return heard_;
    }

    // Waits until each of `wanted` has arrived after the first `from` messages; what arrived after
    // them by then.
    std::vector<Bytes> heard_each(const std::vector<Bytes>& wanted, std::size_t from,
                                  std::chrono::milliseconds timeout = 60000ms) {
        std::unique_lock lock(mutex_);
        const auto since = [&] { return heard_.begin() + std::ptrdiff_t(std::min(from, heard_.size())); };
        arrived_.wait_for(lock, timeout, [&] {
            return std::all_of(wanted.begin(), wanted.end(),
                               [&](const Bytes& w) { return std::find(since(), heard_.end(), w) != heard_.end(); });
        });
        return std::vector<Bytes>(since(), heard_.end());
    }
    std::size_t heard_count() {
        std::lock_guard lock(mutex_);
        return heard_.size();
    }

private:
    // Waits for the test's thread rather than skipping a cycle: that thread holds the lock only to
    // queue or to look, while a skipped cycle would lose what arrived in it.
    static int process(jack_nframes_t frames, void* self_ptr) {
        auto* self = static_cast<Controller*>(self_ptr);
        void* out = jack_port_get_buffer(self->out_, frames);
        jack_midi_clear_buffer(out);
        void* in = jack_port_get_buffer(self->in_, frames);
        {
            std::lock_guard lock(self->mutex_);
            for (std::size_t i = 0; i < self->to_play_.size(); ++i) {
                const Bytes& m = self->to_play_[i];
                jack_midi_event_write(out, jack_nframes_t(i), m.data(), m.size());
            }
            self->to_play_.clear();
            const jack_nframes_t count = jack_midi_get_event_count(in);
            for (jack_nframes_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, in, i) == 0) self->heard_.emplace_back(event.buffer, event.buffer + event.size);
            }
            self->cycles_.fetch_add(1);
        }
        self->arrived_.notify_all();
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::atomic<std::uint64_t> cycles_{0};
    std::vector<Bytes> to_play_;
    std::vector<Bytes> heard_;
};

// The MIDI ports of the server whose names begin with the prefix.
std::vector<std::string> server_ports(const std::string& prefix) {
    std::vector<std::string> names;
    jack_client_t* look = ondrel::testing::openTestClient("midi-look");
    if (!look) return names;
    if (const char** ports = jack_get_ports(look, nullptr, JACK_DEFAULT_MIDI_TYPE, 0)) {
        for (const char** p = ports; *p; ++p) {
            if (std::string_view(*p).starts_with(prefix)) names.emplace_back(*p);
        }
        jack_free(ports);
    }
    jack_client_close(look);
    return names;
}

// The devices of a list whose names begin with the prefix.
std::vector<protocol::MidiDevice> devices_of(const std::vector<protocol::MidiDevice>& list, const std::string& prefix) {
    std::vector<protocol::MidiDevice> found;
    for (const auto& d : list) {
        if (d.name.starts_with(prefix)) found.push_back(d);
    }
    return found;
}

// Port syncs until one gives a list that `wanted` holds for: the server tells of ports that come
// and go a moment later on a busy machine. The limit is one against a hang.
template <class Wanted>
std::optional<std::vector<protocol::MidiDevice>> sync_until(MidiConnections& midi, Wanted wanted) {
    const auto limit = Clock::now() + 60s;
    while (Clock::now() < limit) {
        if (auto list = midi.ports(); list && wanted(*list)) return list;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

TEST(MidiOnJack, PortsComeAndGoAndMessagesTravelBothWays) {
    EventChannel channel = make_event_channel();
    MidiConnections midi(make_rtmidi_facility(), channel.sender);
    (void)midi.ports();

    Controller pad("midi-pad");
    ASSERT_TRUE(pad.ok());
    // Its two ports are one device, named after the client.
    const std::vector<protocol::MidiDevice> one{{pad.name(), true, true, {pad.out_name(), pad.in_name()}}};
    const auto list = sync_until(midi, [&](const auto& l) { return devices_of(l, "midi-pad") == one; });
    ASSERT_TRUE(list) << "no port sync listed the pad as one device";
    for (const auto& d : *list) EXPECT_FALSE(d.name.starts_with("Ondrel Studio")) << d.name;
    // Our two connections have ports on the server now, and still the list has not changed.
    EXPECT_EQ(server_ports("Ondrel Studio").size(), 2u);
    EXPECT_FALSE(midi.ports());
    // A link carries messages only once the server runs both clients with it, later on a busy
    // machine; and a server that runs late loses whole periods of MIDI (a client run late reads a
    // port that its source has cleared since). So a burst is played again until one arrives: what
    // arrives must be whole bursts, with the filtered kinds left out, in order.
    const Bytes probe{0x80, 0x3C, 0x00};
    const auto linked = Clock::now() + 60s;
    for (;;) {
        ASSERT_LT(Clock::now(), linked) << "nothing the pad played ever arrived";
        pad.play({probe});
        const Received got = channel.receiver.receive(Clock::now() + 250ms);
        if (got.kind == Received::Kind::event && std::get<MidiInEvent>(got.event).bytes == probe) break;
    }

    const Bytes note{0x90, 0x3C, 0x7F}, volume{0xB0, 0x07, 0x64};
    const std::vector<Bytes> burst{note, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {0xF8}, {0xF1, 0x21}, {0xFE}, volume};
    std::vector<Bytes> arrived;
    const auto limit = Clock::now() + 60s;
    while (arrived.size() < 2) {
        ASSERT_LT(Clock::now(), limit) << "no burst the pad played arrived";
        pad.play(burst);
        for (Received got = channel.receiver.receive(Clock::now() + 500ms); got.kind == Received::Kind::event;
             got = channel.receiver.receive(Clock::now() + 500ms)) {
            const MidiInEvent& event = std::get<MidiInEvent>(got.event);
            EXPECT_EQ(event.port, pad.name());
            if (event.bytes != probe) arrived.push_back(event.bytes);  // probes still under way are passed over
        }
    }
    ASSERT_EQ(arrived.size() % 2, 0u) << ::testing::PrintToString(arrived);
    for (std::size_t i = 0; i < arrived.size(); i += 2) {
        EXPECT_EQ(arrived[i], note);
        EXPECT_EQ(arrived[i + 1], volume);
    }

    // The other way: sent again until the pad hears both, the one after the other.
    std::vector<Bytes> heard;
    const auto sent_limit = Clock::now() + 60s;
    auto both = [&] {
        for (std::size_t i = 0; i + 1 < heard.size(); ++i)
            if (heard[i] == volume && heard[i + 1] == note) return true;
        return false;
    };
    while (!both()) {
        ASSERT_LT(Clock::now(), sent_limit) << ::testing::PrintToString(heard);
        midi.send(pad.name(), {0xB0, 0x07, 0x64, 0x90, 0x3C, 0x7F});
        heard = pad.heard(heard.size() + 2, 1000ms);
    }
    for (const Bytes& m : heard) EXPECT_TRUE(m == volume || m == note) << ::testing::PrintToString(heard);

    pad.close();
    const auto shorter = sync_until(midi, [](const auto& l) { return devices_of(l, "midi-pad").empty(); });
    EXPECT_TRUE(shorter) << "no port sync saw the pad go";
    EXPECT_TRUE(server_ports("Ondrel Studio").empty());  // both connections closed
}

TEST(MidiOnJack, TheHostListsTheControllerAndWritesNothingButItsOwnLines) {
    Controller keys("midi-keys");
    ASSERT_TRUE(keys.ok());
    ScopedEnv midi("ONDREL_MIDI", nullptr);
    ScopedEnv profiles("ONDREL_MIDI_PROFILES", nullptr);
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    HostProcess host({"--deferred-audio"});
    host.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
    const auto welcome = read_until(host, "welcome");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->value(nlohmann::json::json_pointer("/capabilities/midi"), false), true) << welcome->dump();
    const nlohmann::json expected = {{"name", keys.name()}, {"input", true}, {"output", true}};
    // A state leaves out what is empty: no "midi", or no "devices" in it, is no device.
    auto devices_in = [](const nlohmann::json& j) {
        return j.value(nlohmann::json::json_pointer("/state/midi/devices"), nlohmann::json::array());
    };
    // One device, whose ports are the host's own business.
    auto lists_keys = [&](const nlohmann::json& j) {
        int found = 0;
        for (const auto& d : devices_in(j)) {
            if (d.value("name", "").starts_with("midi-keys")) found += d == expected ? 1 : 2;
        }
        return found == 1;
    };
    // The welcome lists it; on a server slow to answer the host's first look, the state of a port
    // sync does.
    std::optional<nlohmann::json> listed = *welcome;
    if (!lists_keys(*listed)) listed = read_until_one(host, "state", lists_keys);
    ASSERT_TRUE(listed) << welcome->dump();
    for (const auto& d : devices_in(*listed))
        EXPECT_FALSE(d["name"].get<std::string>().starts_with("Ondrel Studio")) << listed->dump();
    EXPECT_TRUE(eventually([] { return server_ports("Ondrel Studio").size() == 2u; }))
        << ::testing::PrintToString(server_ports("Ondrel Studio"));

    // The controller goes; a port sync later the state says so. States that still list it (one
    // sent before the server told of its going) come first on a slow machine.
    keys.close();
    const auto state = read_until_one(host, "state", [&](const nlohmann::json& j) {
        for (const auto& d : devices_in(j))
            if (d.value("name", "").starts_with("midi-keys")) return false;
        return true;
    });
    EXPECT_TRUE(state) << "the host did not see the controller go";
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    const std::string errors = host.error_text();
    for (std::size_t at = 0; at < errors.size();) {
        const auto end = errors.find('\n', at);
        EXPECT_EQ(errors.compare(at, 20, "ondrel-studio-host: "), 0) << errors;
        at = end == std::string::npos ? errors.size() : end + 1;
    }
    EXPECT_TRUE(server_ports("Ondrel Studio").empty());
}

// Whether every one of `wanted` is among `got`.
bool has_each(const std::vector<Bytes>& got, const std::vector<Bytes>& wanted) {
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](const Bytes& w) { return std::find(got.begin(), got.end(), w) != got.end(); });
}

// Plays the message again until the host writes a line of that type: a link carries messages
// only once the server runs both clients with it, later on a busy machine. The limit is one
// against a hang.
std::optional<nlohmann::json> play_until(Controller& pad, HostProcess& host, const Bytes& message, std::string_view type) {
    const auto limit = Clock::now() + 60s;
    while (Clock::now() < limit) {
        pad.play({message});
        for (auto line = host.read_line(500ms); line; line = host.read_line(500ms)) {
            nlohmann::json j = nlohmann::json::parse(*line);
            if (j["type"] == type) return j;
        }
    }
    return std::nullopt;
}

TEST(MidiOnJack, TheHostMapsLearnsAndSendsFeedbackToTheSameController) {
    Controller pad("midi-map");
    ASSERT_TRUE(pad.ok());
    ScopedEnv midi("ONDREL_MIDI", nullptr);
    ScopedEnv profiles("ONDREL_MIDI_PROFILES", nullptr);
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    HostProcess host({"--deferred-audio"});
    using nlohmann::json;
    host.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
    ASSERT_TRUE(read_until(host, "welcome"));
    const std::string oct = protocol::asset_id("oct");
    host.write_line(json{{"id", 2}, {"type", "put_asset"}, {"asset", oct}, {"format", "octaver"}, {"text", "oct"}}.dump());
    host.write_line(json{{"id", 3}, {"type", "add_block"}, {"at", 0}, {"asset", oct}}.dump());
    const auto added = read_until_rig(host);
    ASSERT_TRUE(added);
    const auto block = (*added)["state"]["rig"]["blocks"][0]["id"].get<std::uint32_t>();
    const float value = (*added)["state"]["rig"]["blocks"][0]["controls"][0]["value"].get<float>();
    const auto raw = std::uint8_t(std::lround(value * 127));

    // A mapping kept under the name of the port that played, from before the controller's two
    // ports were one device, serves the device: its feedback reaches the controller's input.
    const json target = {{"type", "control"}, {"position", 0}, {"control", 0}};
    const json mappings = json::array(
        {json{{"source", {{"device", pad.out_name()}, {"channel", 0}, {"kind", "cc"}, {"number", 7}}}, {"target", target}}});
    host.write_line(json{{"id", 4}, {"type", "set_midi_map"}, {"set", "rig"}, {"mappings", mappings}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
    EXPECT_EQ(pad.heard(1), (std::vector<Bytes>{{0xB0, 0x07, raw}}));

    host.write_line(R"({"id":5,"type":"watch","meters":false,"midi":true})");
    ASSERT_TRUE(read_until(host, "done"));
    const auto moved_to = std::uint8_t(raw + 1);
    const auto moved = play_until(pad, host, {0xB0, 0x07, moved_to}, "control");
    ASSERT_TRUE(moved) << "nothing the controller played moved the control";
    EXPECT_EQ((*moved)["control"], 0);
    EXPECT_NEAR((*moved)["value"].get<float>(), float(moved_to) / 127, 1e-6);
    const auto activity = read_until(host, "midi_activity");
    ASSERT_TRUE(activity);
    EXPECT_EQ((*activity)["source"]["device"], pad.name());

    // Learned from the controller: its one name.
    host.write_line(R"({"id":6,"type":"midi_learn","target":{"type":"metronome"}})");
    ASSERT_TRUE(read_until(host, "done"));
    pad.play({{0x90, 0x3C, 0x7F}});
    std::vector<std::string> types;
    std::optional<json> learned;
    for (int i = 0; i < 50 && !learned; ++i) {
        auto line = host.read_line(20000ms);
        ASSERT_TRUE(line);
        json j = json::parse(*line);
        if (j["type"] == "meters" || j["type"] == "midi_activity") continue;
        types.push_back(j["type"]);
        if (j["type"] == "midi_learned") learned = j;
    }
    ASSERT_TRUE(learned);
    EXPECT_EQ(types, (std::vector<std::string>{"state", "midi_learned"}));
    EXPECT_EQ((*learned)["mapping"]["source"],
              (json{{"device", pad.name()}, {"channel", 0}, {"kind", "note"}, {"number", 60}}));
    EXPECT_FALSE(learned->contains("replaced"));

    // A knob learned for the control; the control moved from the app: the knob's feedback and
    // the first mapping's reach the controller.
    host.write_line(json{{"id", 7}, {"type", "midi_learn"}, {"target", target}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
    pad.play({{0xB0, 0x08, 0x10}});
    const auto knob = read_until(host, "midi_learned");
    ASSERT_TRUE(knob);
    EXPECT_EQ((*knob)["mapping"]["source"], (json{{"device", pad.name()}, {"channel", 0}, {"kind", "cc"}, {"number", 8}}));
    const std::size_t before = pad.heard_count();
    host.write_line(json{{"id", 8}, {"type", "set_control"}, {"block", block}, {"control", 0}, {"value", 1.0}}.dump());
    ASSERT_TRUE(read_until(host, "done"));
    const std::vector<Bytes> full{{0xB0, 0x07, 0x7F}, {0xB0, 0x08, 0x7F}};
    EXPECT_TRUE(has_each(pad.heard_each(full, before), full)) << ::testing::PrintToString(pad.heard_each({}, before));

    // Unplugged and plugged in again, it is the same device and keeps its mappings: it is sent
    // their feedback once more.
    pad.close();
    const auto gone = read_until_one(host, "state", [](const json& j) {
        for (const auto& d : j.value(json::json_pointer("/state/midi/devices"), json::array()))
            if (d.value("name", "").starts_with("midi-map")) return false;
        return true;
    });
    ASSERT_TRUE(gone) << "the host did not see the controller go";
    Controller again("midi-map");
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(again.name(), pad.name());
    const std::vector<Bytes> back{{0xB0, 0x07, 0x7F}, {0xB0, 0x08, 0x7F}, {0x80, 0x3C, 0x00}};
    EXPECT_TRUE(has_each(again.heard_each(back, 0), back)) << ::testing::PrintToString(again.heard_each({}, 0));
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
}

// A controller that comes back shows the rig again at once: whether it connects its ports again
// itself (a patchbay) or comes back without a link, which the host makes anew at its port sync.
TEST(MidiOnJack, AControllerThatComesBackGetsTheFeedbackAgainWithinAPortSync) {
    using nlohmann::json;
    struct Case {
        const char* name;
        bool plugs_itself;
    };
    for (const Case& c : {Case{"connected again by the controller", true}, Case{"connected again by the host", false}}) {
        SCOPED_TRACE(c.name);
        Controller pad(c.plugs_itself ? "midi-back" : "midi-anew");
        ASSERT_TRUE(pad.ok());
        ScopedEnv midi("ONDREL_MIDI", nullptr);
        ScopedEnv profiles("ONDREL_MIDI_PROFILES", nullptr);
        ScopedEnv driver("ONDREL_DRIVER", nullptr);
        HostProcess host({"--deferred-audio"});
        host.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
        ASSERT_TRUE(read_until(host, "welcome"));
        const std::string oct = protocol::asset_id("oct");
        host.write_line(json{{"id", 2}, {"type", "put_asset"}, {"asset", oct}, {"format", "octaver"}, {"text", "oct"}}.dump());
        host.write_line(json{{"id", 3}, {"type", "add_block"}, {"at", 0}, {"asset", oct}}.dump());
        const auto added = read_until_rig(host);
        ASSERT_TRUE(added);
        const float value = (*added)["state"]["rig"]["blocks"][0]["controls"][0]["value"].get<float>();
        const auto raw = std::uint8_t(std::lround(value * 127));
        const json target = {{"type", "control"}, {"position", 0}, {"control", 0}};
        const json mappings = json::array(
            {json{{"source", {{"device", pad.out_name()}, {"channel", 0}, {"kind", "cc"}, {"number", 7}}}, {"target", target}},
             json{{"source", {{"device", pad.in_name()}, {"channel", 0}, {"kind", "cc"}, {"number", 7}}}, {"target", target}}});
        host.write_line(json{{"id", 4}, {"type", "set_midi_map"}, {"set", "rig"}, {"mappings", mappings}}.dump());
        ASSERT_TRUE(read_until(host, "done"));
        const Bytes feedback{0xB0, 0x07, raw};
        ASSERT_EQ(pad.heard(1), std::vector<Bytes>{feedback});
        ASSERT_TRUE(pad.plugged());

        // Nothing changed in the rig: what the controller is sent now is only for its coming back.
        const auto links = pad.unplug();
        ASSERT_EQ(links.size(), 2u);
        ASSERT_FALSE(pad.plugged());
        if (c.plugs_itself) pad.plug_in(links);
        // The port sync that sees it back sends the feedback once more: the limit is
        // one against a hang, not a measure of how soon a busy machine runs the sync.
        EXPECT_EQ(pad.heard(2, 60000ms), (std::vector<Bytes>{feedback, feedback}));
        EXPECT_TRUE(pad.plugged());

        // The knob reaches the rig again.
        host.write_line(R"({"id":5,"type":"watch","meters":false,"midi":true})");
        ASSERT_TRUE(read_until(host, "done"));
        pad.wait_cycles(8);
        const auto moved_to = std::uint8_t(raw + 1);
        pad.play({{0xB0, 0x07, moved_to}});
        const auto moved = read_until(host, "control");
        ASSERT_TRUE(moved);
        EXPECT_NEAR((*moved)["value"].get<float>(), float(moved_to) / 127, 1e-6);
        host.close_input();
        EXPECT_EQ(host.wait(), 0) << host.error_text();
    }
}

// The ports a MIDI port of the server is connected to; empty when it is not there.
std::vector<std::string> midi_links_of(const std::string& port) {
    std::vector<std::string> names;
    jack_client_t* look = ondrel::testing::openTestClient("midi-look");
    if (!look) return names;
    if (jack_port_t* found = jack_port_by_name(look, port.c_str())) {
        if (const char** linked = jack_port_get_all_connections(look, found)) {
            for (const char** p = linked; *p; ++p) names.emplace_back(*p);
            jack_free(linked);
        }
    }
    jack_client_close(look);
    return names;
}

// The host's port connected to that port of a controller; empty when there is none.
std::string host_port_of(const std::string& port) {
    for (const std::string& name : midi_links_of(port))
        if (name.starts_with("Ondrel Studio")) return name;
    return {};
}

bool linked(const std::string& a, const std::string& b) {
    const std::vector<std::string> names = midi_links_of(a);
    return std::find(names.begin(), names.end(), b) != names.end();
}

// Another program's connections to the host's MIDI ports (a patchbay that routes a sequencer into
// the port of the host that reads the pad, and the port that writes the pad into the sequencer)
// are told in the meters by the pad's port each of the host's reaches, whatever the server numbered
// the host's clients; a host started after that one was killed, handed them with its audio
// settings, makes them again, and one whose other end is not there yet once that port comes; one
// the patchbay undoes is no longer told.
TEST(MidiOnJack, OtherClientsConnectionsToTheHostsMidiPortsOutliveTheHost) {
    Controller pad("midi-links-pad");
    Controller sequencer("midi-links-seq");
    ASSERT_TRUE(pad.ok() && sequencer.ok());
    ScopedEnv midi("ONDREL_MIDI", nullptr);
    ScopedEnv profiles("ONDREL_MIDI_PROFILES", nullptr);
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    const std::string reads = "Ondrel Studio:midi-in:" + pad.out_name();
    const std::string writes = "Ondrel Studio:midi-out:" + pad.in_name();
    const nlohmann::json theirs = nlohmann::json::array({nlohmann::json{{"port", reads}, {"peer", sequencer.out_name()}},
                                                         nlohmann::json{{"port", writes}, {"peer", sequencer.in_name()}}});
    const auto holds_theirs = [&](const nlohmann::json& links) {
        return std::all_of(theirs.begin(), theirs.end(),
                           [&](const auto& l) { return std::find(links.begin(), links.end(), l) != links.end(); });
    };
    // The host reads and writes both programs; the patchbay's links go to the ports of the pad's.
    const auto routed = [&] {
        const std::string in = host_port_of(pad.out_name());
        const std::string out = host_port_of(pad.in_name());
        return !in.empty() && !out.empty() && linked(sequencer.out_name(), in) && linked(out, sequencer.in_name());
    };
    nlohmann::json told;
    {
        HostProcess host({"--deferred-audio"});
        host.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
        ASSERT_TRUE(read_until(host, "welcome"));
        host.write_line(R"({"id":2,"type":"watch","meters":true})");
        std::string in, out;
        ASSERT_TRUE(eventually([&] {
            in = host_port_of(pad.out_name());
            out = host_port_of(pad.in_name());
            return !in.empty() && !out.empty();
        }, 60000ms)) << host.error_text();
        Patchbay patchbay;
        ASSERT_TRUE(patchbay.ok());
        ASSERT_TRUE(patchbay.connect(sequencer.out_name(), in));
        ASSERT_TRUE(patchbay.connect(out, sequencer.in_name()));
        const auto meters = read_until_one(host, "meters", [&](const nlohmann::json& m) {
            return m.contains("links") && holds_theirs(m["links"]);
        });
        ASSERT_TRUE(meters) << host.error_text();
        told = (*meters)["links"];
        ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
        (void)host.wait();
    }
    ASSERT_TRUE(eventually([&] { return host_port_of(pad.out_name()).empty() && host_port_of(pad.in_name()).empty(); }));

    HostProcess next({"--deferred-audio"});
    next.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
    ASSERT_TRUE(read_until(next, "welcome"));
    nlohmann::json open = nlohmann::json::parse(set_audio(2, "jack:" + std::string(std::getenv("JACK_DEFAULT_SERVER")),
                                                          "jack:" + std::string(std::getenv("JACK_DEFAULT_SERVER")), 48000, 128));
    // A program that comes only later: its connection waits for its port.
    told.push_back(nlohmann::json{{"port", reads}, {"peer", "midi-links-late:out"}});
    open["links"] = told;
    next.write_line(open.dump());
    ASSERT_TRUE(read_until(next, "done")) << next.error_text();
    ASSERT_TRUE(eventually(routed, 60000ms)) << ::testing::PrintToString(midi_links_of(sequencer.out_name())) << " "
                                             << ::testing::PrintToString(midi_links_of(sequencer.in_name()));

    Controller late("midi-links-late");
    ASSERT_TRUE(late.ok());
    ASSERT_EQ(late.out_name(), "midi-links-late:out");
    EXPECT_TRUE(eventually([&] { return linked(late.out_name(), host_port_of(pad.out_name())); }, 60000ms))
        << ::testing::PrintToString(midi_links_of(late.out_name()));

    // One undone by the patchbay while both its ends stay is no longer told; the other still is.
    next.write_line(R"({"id":3,"type":"watch","meters":true})");
    Patchbay patchbay;
    ASSERT_TRUE(patchbay.ok());
    ASSERT_TRUE(patchbay.disconnect(sequencer.out_name(), host_port_of(pad.out_name())));
    const auto undone = read_until_one(next, "meters", [&](const nlohmann::json& m) {
        if (!m.contains("links")) return false;
        const auto& links = m["links"];
        return std::find(links.begin(), links.end(), theirs[0]) == links.end() &&
               std::find(links.begin(), links.end(), theirs[1]) != links.end();
    });
    EXPECT_TRUE(undone) << next.error_text();
    EXPECT_TRUE(linked(host_port_of(pad.in_name()), sequencer.in_name()));
    next.close_input();
    EXPECT_EQ(next.wait(), 0) << next.error_text();
}

}  // namespace
}  // namespace ondrel::host::testing
