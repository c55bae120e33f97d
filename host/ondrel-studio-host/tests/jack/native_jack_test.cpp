// The real host program on the native path of a JACK server (dummy driver, 48000 Hz, 128 frames):
// one client, "Ondrel Studio", whose process call renders the rig, offering only what the server runs
// at, and surviving a server that stops or ends.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cmake/jack_test_client.hpp"
#include "ondrel-driver/jack_clients.hpp"
#include "ondrel-studio-host/tests/jack/impulse_client.hpp"
#include "ondrel-studio-host/tests/jack/jack_session.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "test_build.hpp"

extern char** environ;

namespace ondrel::host::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string server_name() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? name : "default";
}

std::string jack_device() { return "jack:" + server_name(); }

// The full names of the ports of every client whose name begins with `prefix`.
std::set<std::string> ports_of(Patchbay& patchbay, const std::string& prefix) {
    std::set<std::string> names;
    for (unsigned long flags : {JackPortIsInput, JackPortIsOutput})
        for (const std::string& name : patchbay.ports(nullptr, flags))
            if (name.starts_with(prefix)) names.insert(name);
    return names;
}

// The ports of the type whose names match the pattern, and their connections, each as "from>to".
std::pair<std::set<std::string>, std::set<std::string>> ports_and_links(const char* pattern, const char* type) {
    std::set<std::string> ports, links;
    jack_client_t* client = ondrel::testing::openTestClient("ondrel-links");
    if (!client) return {ports, links};
    if (const char** found = jack_get_ports(client, pattern, type, 0)) {
        for (const char** p = found; *p; ++p) {
            ports.insert(*p);
            jack_port_t* port = jack_port_by_name(client, *p);
            const bool sends = (jack_port_flags(port) & JackPortIsOutput) != 0;
            if (const char** others = jack_port_get_all_connections(client, port)) {
                for (const char** o = others; *o; ++o) links.insert(sends ? std::string(*p) + ">" + *o : std::string(*o) + ">" + *p);
                jack_free(others);
            }
        }
        jack_free(found);
    }
    jack_client_close(client);
    return {ports, links};
}

// The connections of the host's audio ports, each as "from>to".
std::set<std::string> host_links() { return ports_and_links("^Ondrel Studio:", JACK_DEFAULT_AUDIO_TYPE).second; }

// A deferred native host on the server, its audio opened on the JACK device.
void open_jack(HostProcess& host) {
    host.write_line(set_audio(1, jack_device(), jack_device(), 48000, 128));
    auto done = read_until(host, "done");
    ASSERT_TRUE(done) << host.error_text();
    ASSERT_EQ((*done)["request"], 1) << host.error_text();
}

TEST(NativeOnJack, TheServerIsOneDeviceAtItsRateAndPeriodAndPlaysAsOneClient) {
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    ScopedEnv midi("ONDREL_MIDI", "off");
    Patchbay patchbay;
    ASSERT_TRUE(patchbay.ok());
    HostProcess host({"--deferred-audio"});
    host.write_line(R"({"id":1,"type":"hello","protocol":1,"client":"test"})");
    auto welcome = read_until(host, "welcome");
    ASSERT_TRUE(welcome);
    const json& io = (*welcome)["state"]["io"];
    const json device = {{"id", jack_device()}, {"name", "JACK server (" + server_name() + ")"}};
    EXPECT_EQ(io["input_devices"], json::array({device})) << io.dump();
    EXPECT_EQ(io["output_devices"], json::array({device})) << io.dump();
    EXPECT_EQ(io["input_device"], jack_device());
    EXPECT_EQ(io["sample_rates"], json::array({48000}));
    EXPECT_EQ(io["buffer_sizes"], json::array({128}));
    EXPECT_EQ(io["inputs"].size(), 2u);  // the server's two capture ports
    // Nothing runs before the audio opens.
    EXPECT_EQ(ports_of(patchbay, "Ondrel Studio"), std::set<std::string>{});

    // What the server does not run at is refused; the server's own settings open.
    // The refusal names the device and what it runs at.
    struct Ask {
        int rate;
        int frames;
        const char* detail;
    };
    for (const Ask ask : {Ask{44100, 128, "48000 Hz, not 44100 Hz"}, Ask{96000, 128, "48000 Hz, not 96000 Hz"},
                          Ask{48000, 256, "128 frames, not 256 frames"}, Ask{48000, 64, "128 frames, not 64 frames"}}) {
        host.write_line(set_audio(2, jack_device(), jack_device(), ask.rate, ask.frames));
        auto refused = read_until(host, "refused");
        ASSERT_TRUE(refused) << ask.rate << " " << ask.frames;
        EXPECT_EQ((*refused)["detail"], "not among what this engine offers: JACK server (" + server_name() +
                                            ") offers " + ask.detail);
    }
    EXPECT_EQ(ports_of(patchbay, "Ondrel Studio"), std::set<std::string>{});
    host.write_line(set_audio(3, jack_device(), jack_device(), 48000, 128));
    auto state = read_until(host, "state");
    ASSERT_TRUE(state) << host.error_text();
    EXPECT_EQ((*state)["state"]["io"]["output_device"], jack_device());
    ASSERT_TRUE(read_until(host, "done"));
    EXPECT_EQ(host.error_text().rfind("ondrel-studio-host: the driver: 48000 Hz, 128 frames, 1 in, 2 out, ", 0), 0u)
        << host.error_text();

    // One client, its ports joined to the server's hardware ports in order; no other client of ours.
    const std::set<std::string> ours{"Ondrel Studio:in_1", "Ondrel Studio:out_1", "Ondrel Studio:out_2"};
    EXPECT_EQ(ports_of(patchbay, "Ondrel Studio"), ours);
    EXPECT_EQ(ports_of(patchbay, "ondrel-studio"), std::set<std::string>{});
    EXPECT_EQ(host_links(), (std::set<std::string>{"system:capture_1>Ondrel Studio:in_1",
                                                   "Ondrel Studio:out_1>system:playback_1",
                                                   "Ondrel Studio:out_2>system:playback_2"}));

    // The rig renders in the client: a clip played in place of the input reaches the meters, whose
    // latency figures hold still.
    std::vector<float> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * float(std::sin(2 * 3.141592653589793 * 440 * i / 48000.0));
    const std::string wav = engine::base64_encode(engine::wav_bytes(tone, tone, 48000));
    const std::string id = protocol::asset_id(wav);
    host.write_line(json{{"id", 4}, {"type", "put_asset"}, {"asset", id}, {"format", "wav"}, {"text", wav}}.dump());
    host.write_line(json{{"id", 5}, {"type", "set_source"}, {"source", {{"kind", "clip"}, {"asset", id}}}}.dump());
    host.write_line(R"({"id":6,"type":"set_player","playing":true,"looping":true})");
    host.write_line(R"({"id":7,"type":"watch","meters":true})");
    std::set<std::string> latencies;
    bool heard = false;
    for (int i = 0; i < 200 && (!heard || latencies.empty() || i < 60); ++i) {
        auto m = read_until(host, "meters");
        ASSERT_TRUE(m) << host.error_text();
        heard = heard || ((*m)["input_peak"].get<double>() > 0.4 && (*m)["load"].get<double>() > 0);
        if (m->contains("latency")) latencies.insert((*m)["latency"].dump());
    }
    EXPECT_TRUE(heard);
    ASSERT_EQ(latencies.size(), 1u) << ::testing::PrintToString(latencies);
    const json latency = json::parse(*latencies.begin());
    EXPECT_EQ(latency["waiting"], 0.0);
    EXPECT_NEAR(latency["input"].get<double>() * 48.0, patchbay.latency("system:capture_1", JackCaptureLatency), 1.0);
    EXPECT_NEAR(latency["output"].get<double>() * 48.0, patchbay.latency("system:playback_1", JackPlaybackLatency), 1.0);

    host.close_input();
    EXPECT_EQ(host.wait(), 0) << host.error_text();
    EXPECT_EQ(ports_of(patchbay, "Ondrel Studio"), std::set<std::string>{});
}

TEST(NativeOnJack, ImpulsesThroughAnEmptyRigAllComeBackAfterTheSameFramesWithinOnePeriod) {
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    ScopedEnv midi("ONDREL_MIDI", "off");
    Patchbay patchbay;
    ASSERT_TRUE(patchbay.ok());
    HostProcess host({"--deferred-audio"});
    open_jack(host);
    // Only the test's impulses reach the input.
    ASSERT_TRUE(patchbay.disconnect("system:capture_1", "Ondrel Studio:in_1"));

    // Twenty impulses whose way saw no xrun. A busy machine (or the dummy driver's own late
    // wake-ups, which count as xruns) spoils some of each round of 128; rounds of a fresh client
    // go on until twenty came clean, with a limit of rounds against a machine that spoils all.
    constexpr std::size_t count = 20;
    std::vector<long> delays;
    for (int round = 0; round < 20 && delays.size() < count; ++round) {
        ImpulseClient impulses;
        ASSERT_TRUE(impulses.ok());
        ASSERT_TRUE(impulses.connect(impulses.send_port(), "Ondrel Studio:in_1"));
        ASSERT_TRUE(impulses.connect("Ondrel Studio:out_1", impulses.hear_port()));
        impulses.send(ImpulseClient::most);
        ASSERT_TRUE(eventually([&] { return impulses.sent() == ImpulseClient::most; }, 60000ms))
            << impulses.sent() << " sent";
        // The last impulses' way back, and the xruns told late, before the round is read.
        (void)eventually([&] { return impulses.heard() == impulses.sent(); }, 1000ms);
        const std::vector<long> clean = impulses.clean_delays();
        std::printf("round %d: %zu sent, %zu heard, %zu clean\n", round, impulses.sent(), impulses.heard(),
                    clean.size());
        delays.insert(delays.end(), clean.begin(), clean.end());
    }
    ASSERT_GE(delays.size(), count);
    delays.resize(count);
    const std::set<long> distinct(delays.begin(), delays.end());
    EXPECT_EQ(distinct.size(), 1u) << ::testing::PrintToString(delays);
    EXPECT_GE(*distinct.begin(), 0);
    EXPECT_LE(*distinct.rbegin(), long(patchbay.period())) << ::testing::PrintToString(delays);
    std::printf("round trip %ld frames over %zu impulses\n", *distinct.begin(), count);
    host.close_input();
    EXPECT_EQ(host.wait(), 0) << host.error_text();
}

// A JACK server of the test's own, through the fixture script; stopped when the test leaves, so
// that a test ending on a failed check leaves no server holding one of the machine's places.
class OwnServer {
public:
    OwnServer() : name_("ondrel-native-" + std::to_string(getpid())), dir_(std::string(ONDREL_BIN_DIR) + "/../jack") {}
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    ~OwnServer() {
        if (running_) (void)stop();
    }

    bool start() {
        running_ = run("start");
        return running_;
    }
    bool stop() {
        running_ = false;
        return run("stop");
    }
    const std::string& name() const { return name_; }
    const std::string& dir() const { return dir_; }

private:
    bool run(const char* action) const {
        const std::string fixture = std::string(ONDREL_SOURCE_DIR) + "/scripts/jack-fixture";
        return std::system((fixture + " " + action + " " + name_ + " " + dir_).c_str()) == 0;
    }

    std::string name_;
    std::string dir_;
    bool running_ = false;
};

// The pid of the fixture's server of that name.
pid_t fixture_pid(const std::string& dir, const std::string& name) {
    std::ifstream file(dir + "/jackd-" + name + ".pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
}

// The connections another client made to the host's ports are told in the meters; a host started
// after that one was killed, handed them with its audio settings, makes them again, and one whose
// other end is not there yet once that port comes.
TEST(NativeOnJack, TheConnectionsOfOtherClientsOutliveTheHostThatHeldThem) {
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    ScopedEnv midi("ONDREL_MIDI", "off");
    ImpulseClient recorder("ondrel-recorder");
    ASSERT_TRUE(recorder.ok());
    const json theirs = json::array({json{{"port", "Ondrel Studio:in_1"}, {"peer", recorder.send_port()}},
                                     json{{"port", "Ondrel Studio:out_1"}, {"peer", recorder.hear_port()}}});
    const auto holds_theirs = [&](const json& links) {
        return std::all_of(theirs.begin(), theirs.end(),
                           [&](const json& l) { return std::find(links.begin(), links.end(), l) != links.end(); });
    };
    json told;
    {
        HostProcess host({"--deferred-audio"});
        open_jack(host);
        host.write_line(R"({"id":2,"type":"watch","meters":true})");
        ASSERT_TRUE(recorder.connect(recorder.send_port(), "Ondrel Studio:in_1"));
        ASSERT_TRUE(recorder.connect("Ondrel Studio:out_1", recorder.hear_port()));
        const auto meters = read_until_one(host, "meters", [&](const json& m) {
            return m.contains("links") && holds_theirs(m["links"]);
        });
        ASSERT_TRUE(meters) << host.error_text();
        told = (*meters)["links"];
        ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
        (void)host.wait();
    }
    ASSERT_TRUE(eventually([] { return host_links().empty(); }));

    // A peer that comes only later: its connection waits for its port.
    told.push_back(json{{"port", "Ondrel Studio:out_2"}, {"peer", "ondrel-late:hear"}});
    HostProcess next({"--deferred-audio"});
    json open = json::parse(set_audio(1, jack_device(), jack_device(), 48000, 128));
    open["links"] = told;
    next.write_line(open.dump());
    const auto done = read_until(next, "done");
    ASSERT_TRUE(done) << next.error_text();
    // The stream makes the connections on its own thread, after the answer: impulses sent before
    // they stand would go nowhere.
    ASSERT_TRUE(eventually([&] {
        const std::set<std::string> now = host_links();
        return now.contains(recorder.send_port() + ">Ondrel Studio:in_1") &&
               now.contains("Ondrel Studio:out_1>" + recorder.hear_port());
    })) << ::testing::PrintToString(host_links());
    recorder.send(4);
    EXPECT_TRUE(eventually([&] { return recorder.heard() >= 4; })) << next.error_text();
    ImpulseClient late("ondrel-late");
    ASSERT_TRUE(late.ok());
    EXPECT_TRUE(eventually([&] { return host_links().contains("Ondrel Studio:out_2>ondrel-late:hear"); }))
        << ::testing::PrintToString(host_links());
    const std::set<std::string> links = host_links();
    EXPECT_TRUE(links.contains(recorder.send_port() + ">Ondrel Studio:in_1")) << ::testing::PrintToString(links);
    EXPECT_TRUE(links.contains("Ondrel Studio:out_1>" + recorder.hear_port())) << ::testing::PrintToString(links);
    next.close_input();
    EXPECT_EQ(next.wait(), 0) << next.error_text();
}

// Another program's client, run as a process of its own so that it goes with its server as a real
// one does: this test program, running only the helper below, which opens "ondrel-other", connects
// its ports to the host's and waits to be killed.
class OtherProgram {
public:
    OtherProgram() {
        std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=NativeOnJackHelper.DISABLED_AnotherClient",
                                         "--gtest_also_run_disabled_tests"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~OtherProgram() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

private:
    pid_t pid_ = -1;
};

// MIDI ports of the other program, which the host opens as it opens every MIDI port.
class MidiKeys {
public:
    explicit MidiKeys(const char* server) {
        client_ = ondrel::testing::openTestClient("ondrel-keys", server);
        if (!client_) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(
            client_,
            [](jack_nframes_t frames, void* self) {
                jack_midi_clear_buffer(jack_port_get_buffer(static_cast<MidiKeys*>(self)->out_, frames));
                return 0;
            },
            this);
        if (!out_ || !in_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    // Its process callback reads the object: the client ends first.
    ~MidiKeys() {
        if (client_) jack_client_close(client_);
    }
    MidiKeys(const MidiKeys&) = delete;
    MidiKeys& operator=(const MidiKeys&) = delete;
    bool ok() const { return client_ != nullptr; }

private:
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
};

TEST(NativeOnJackHelper, DISABLED_AnotherClient) {
    // The test program's own start names the shared server: the server to use comes apart.
    const char* server = std::getenv("ONDREL_OTHER_SERVER");
    ASSERT_TRUE(server);
    ImpulseClient other("ondrel-other", server);
    ASSERT_TRUE(other.ok());
    MidiKeys keys(server);
    ASSERT_TRUE(keys.ok());
    ASSERT_TRUE(eventually([&] {
        return other.connect(other.send_port(), "Ondrel Studio:in_1") &&
               other.connect("Ondrel Studio:out_2", other.hear_port());
    }));
    for (;;) std::this_thread::sleep_for(1s);  // until killed
}

// The host's MIDI ports and their connections, each as "from>to", by name.
std::pair<std::set<std::string>, std::set<std::string>> host_midi() {
    return ports_and_links("^Ondrel Studio", JACK_DEFAULT_MIDI_TYPE);
}

// The same without the numbers the server gave the host's MIDI clients ("Ondrel Studio-02"): a
// server numbers its clients as names come free, so one started again, or one that still held a
// client that went away, may number them otherwise. Each port and link is kept, however many read
// alike.
using Unnumbered = std::pair<std::multiset<std::string>, std::multiset<std::string>>;
Unnumbered unnumbered(const std::pair<std::set<std::string>, std::set<std::string>>& midi) {
    const auto plain = [](const std::set<std::string>& names) {
        static constexpr std::string_view client = "Ondrel Studio-";
        std::multiset<std::string> out;
        for (std::string n : names) {
            for (std::size_t at = n.find(client); at != std::string::npos; at = n.find(client, at + 1)) {
                const std::size_t digits = at + client.size();
                std::size_t end = digits;
                while (end < n.size() && n[end] >= '0' && n[end] <= '9') ++end;
                if (end > digits && end < n.size() && n[end] == ':') n.replace(digits, end - digits, "#");
            }
            out.insert(std::move(n));
        }
        return out;
    };
    return {plain(midi.first), plain(midi.second)};
}

// The meters of the next `span`: whether one said the sound is lost, whether one had latency figures.
struct MetersSeen {
    bool lost = false;
    bool latency = false;
};

// One server for both: stopped for fifteen seconds and resumed, then ended and started again. After
// each the host is back under its audio and MIDI names, with its connections and those the other
// program made, no port doubled; while nothing is heard the meters say the sound is lost.
TEST(NativeOnJack, AfterAStallAndARestartOfTheServerTheHostIsBackWithItsNamesAndConnections) {
    OwnServer server;
    ASSERT_TRUE(server.start());
    const std::string& name = server.name();
    ScopedEnv server_env("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    ScopedEnv midi("ONDREL_MIDI", nullptr);
    ScopedEnv profiles("ONDREL_MIDI_PROFILES", nullptr);
    ScopedEnv other_server("ONDREL_OTHER_SERVER", name.c_str());
    const pid_t jackd = fixture_pid(server.dir(), name);
    ASSERT_GT(jackd, 0);
    {
        HostProcess host({"--deferred-audio"});
        open_jack(host);
        host.write_line(R"({"id":2,"type":"watch","meters":true})");
        ASSERT_TRUE(read_until(host, "meters"));
        // The other program's connections to the host, beside the host's own; one of the host's
        // own undone by the user.
        const std::set<std::string> expected = {
            "system:capture_1>Ondrel Studio:in_1", "Ondrel Studio:out_1>system:playback_1",
            "ondrel-other:send>Ondrel Studio:in_1", "Ondrel Studio:out_2>ondrel-other:hear"};
        const std::set<std::string> ours{"Ondrel Studio:in_1", "Ondrel Studio:out_1", "Ondrel Studio:out_2"};
        auto other = std::make_unique<OtherProgram>();
        {
            Patchbay patchbay;
            ASSERT_TRUE(patchbay.ok());
            ASSERT_TRUE(patchbay.disconnect("Ondrel Studio:out_2", "system:playback_2"));
        }
        ASSERT_TRUE(eventually([&] { return host_links() == expected; }, 10000ms))
            << ::testing::PrintToString(host_links());
        // The host reads and writes the other program's MIDI ports: one port each way.
        std::pair<std::set<std::string>, std::set<std::string>> midi_before;
        ASSERT_TRUE(eventually([&] { return (midi_before = host_midi()).second.size() == 2; }, 20000ms))
            << ::testing::PrintToString(midi_before);
        ASSERT_EQ(midi_before.first.size(), 2u) << ::testing::PrintToString(midi_before);
        for (const char* end : {"ondrel-keys:out>", ">ondrel-keys:in"}) {
            EXPECT_EQ(std::count_if(midi_before.second.begin(), midi_before.second.end(),
                                    [&](const std::string& l) { return l.find(end) != std::string::npos; }),
                      1)
                << ::testing::PrintToString(midi_before);
        }

        auto meters_for = [&](std::chrono::seconds span) {
            MetersSeen seen;
            const auto from = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - from < span) {
                auto m = read_until(host, "meters");
                if (!m) break;
                seen.lost = seen.lost || m->value("sound_lost", false);
                seen.latency = seen.latency || m->contains("latency");
            }
            return seen;
        };
        // Meters that tell the sound is back; with `after_loss`, only after one that told it was
        // lost, the meters queued before a loss being older than it.
        auto back = [&](bool after_loss) {
            bool lost = !after_loss;
            for (int i = 0; i < 3600; ++i) {
                auto m = read_until(host, "meters");
                if (!m) return false;
                if (m->contains("sound_lost")) lost = true;
                if (lost && m->contains("latency") && !m->contains("sound_lost")) return true;
            }
            return false;
        };
        auto plays = [&] {
            return eventually([&] {
                ImpulseClient impulses;
                if (!impulses.ok() || !impulses.connect(impulses.send_port(), "Ondrel Studio:in_1") ||
                    !impulses.connect("Ondrel Studio:out_1", impulses.hear_port()))
                    return false;
                impulses.send(4);
                return eventually([&] { return impulses.heard() >= 4; }, 5000ms);
            });
        };

        // Stopped for fifteen seconds: the meters go on, telling that the sound is lost and
        // without latency figures; once the server goes on they say it is back.
        {
            ASSERT_EQ(::kill(jackd, SIGSTOP), 0);
            struct Resume {
                pid_t pid;
                ~Resume() { ::kill(pid, SIGCONT); }
            } resume{jackd};
            // The last seconds of the stop: what the first ones say may still be the sound's.
            (void)meters_for(5s);
            const MetersSeen stopped = meters_for(10s);
            EXPECT_TRUE(stopped.lost);
            EXPECT_FALSE(stopped.latency);
        }
        EXPECT_TRUE(back(false)) << host.error_text();
        EXPECT_TRUE(eventually([&] { return host_links() == expected; }, 10000ms))
            << ::testing::PrintToString(host_links());
        {
            Patchbay patchbay;
            EXPECT_EQ(ports_of(patchbay, "Ondrel Studio"), ours);
            EXPECT_EQ(ports_of(patchbay, "ondrel-studio"), std::set<std::string>{});
        }
        EXPECT_TRUE(eventually([&] { return unnumbered(host_midi()) == unnumbered(midi_before); }, 20000ms))
            << ::testing::PrintToString(host_midi()) << " after " << ::testing::PrintToString(midi_before);
        EXPECT_TRUE(plays()) << host.error_text();

        // Ended with both clients on it, and started again: the host comes back under its names
        // with its connections to the system ports, and those of the other program once that is
        // back too.
        ASSERT_TRUE(server.stop());
        other.reset();
        ASSERT_TRUE(server.start());
        const pid_t restarted = fixture_pid(server.dir(), name);
        EXPECT_TRUE(eventually([&] {
            Patchbay patchbay;
            return ports_of(patchbay, "Ondrel Studio") == ours;
        }, 10000ms));
        EXPECT_TRUE(eventually([&] {
            return host_links() == std::set<std::string>{"system:capture_1>Ondrel Studio:in_1",
                                                         "Ondrel Studio:out_1>system:playback_1"};
        }, 10000ms)) << ::testing::PrintToString(host_links());
        other = std::make_unique<OtherProgram>();
        EXPECT_TRUE(eventually([&] { return host_links() == expected; }, 10000ms))
            << ::testing::PrintToString(host_links());
        EXPECT_TRUE(eventually([&] { return unnumbered(host_midi()) == unnumbered(midi_before); }, 20000ms))
            << ::testing::PrintToString(host_midi()) << " after " << ::testing::PrintToString(midi_before);
        {
            Patchbay patchbay;
            EXPECT_EQ(ports_of(patchbay, "Ondrel Studio"), ours);
            EXPECT_EQ(ports_of(patchbay, "ondrel-studio"), std::set<std::string>{});
        }
        EXPECT_TRUE(back(true)) << host.error_text();
        EXPECT_TRUE(plays()) << host.error_text();
        EXPECT_EQ(host.error_text().find("a device went away"), std::string::npos) << host.error_text();
        EXPECT_GT(restarted, 0);
        other.reset();
        host.close_input();
        EXPECT_EQ(host.wait(), 0) << host.error_text();
    }
    ASSERT_TRUE(server.stop());
}

// libjack frees the clients a process still holds when it opens one after a server ended under
// them: the old handle counts as swept, and closing it is left alone (under the address sanitizer a
// close of the freed client fails the test), while the client opened since is closed as usual.
TEST(JackClients, AClientOpenedOnTheNextServerSweepsThoseOfTheLastAndTheirCloseTouchesNothing) {
    OwnServer server;
    ASSERT_TRUE(server.start());
    ScopedEnv server_env("JACK_DEFAULT_SERVER", server.name().c_str());
    jack_status_t status{};
    const driver::JackClientHandle old = driver::open_jack_client("ondrel-sweep-old", JackNoStartServer, &status);
    ASSERT_TRUE(old);
    std::atomic<bool> shut{false};
    jack_on_info_shutdown(
        old.client, [](jack_status_t, const char*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); },
        &shut);
    ASSERT_EQ(jack_activate(old.client), 0);
    EXPECT_FALSE(old.swept());

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(eventually([&] { return shut.load(); }, 10000ms));
    ASSERT_TRUE(server.start());
    driver::JackClientHandle fresh;
    ASSERT_TRUE(eventually([&] { return bool(fresh = driver::open_jack_client("ondrel-sweep-new", JackNoStartServer, &status)); },
                           10000ms));
    EXPECT_TRUE(old.swept());
    EXPECT_FALSE(fresh.swept());
    EXPECT_FALSE(driver::close_jack_client(old));
    EXPECT_TRUE(driver::close_jack_client(fresh));
    ASSERT_TRUE(server.stop());
}

}  // namespace
}  // namespace ondrel::host::testing
