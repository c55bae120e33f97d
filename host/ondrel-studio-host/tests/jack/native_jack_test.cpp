// The real host program on the native path of a JACK server (dummy driver, 48000 Hz, 128 frames):
// one client, "Ondrel Studio", whose process call renders the rig, offering only what the server runs
// at, and surviving a server that stops or ends.
#include <jack/jack.h>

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
#include <thread>
#include <vector>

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

// Waits for the condition, looking every few milliseconds, for at most `limit`.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = 20000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The full names of the ports of every client whose name begins with `prefix`.
std::set<std::string> ports_of(Patchbay& patchbay, const std::string& prefix) {
    std::set<std::string> names;
    for (unsigned long flags : {JackPortIsInput, JackPortIsOutput})
        for (const std::string& name : patchbay.ports(nullptr, flags))
            if (name.starts_with(prefix)) names.insert(name);
    return names;
}

// The connections of the host's ports, each as "from>to".
std::set<std::string> host_links() {
    std::set<std::string> links;
    jack_status_t status{};
    jack_client_t* client = jack_client_open("ondrel-links", JackNoStartServer, &status);
    if (!client) return links;
    if (const char** ports = jack_get_ports(client, "^Ondrel Studio:", JACK_DEFAULT_AUDIO_TYPE, 0)) {
        for (const char** p = ports; *p; ++p) {
            jack_port_t* port = jack_port_by_name(client, *p);
            const bool sends = (jack_port_flags(port) & JackPortIsOutput) != 0;
            if (const char** others = jack_port_get_all_connections(client, port)) {
                for (const char** o = others; *o; ++o) links.insert(sends ? std::string(*p) + ">" + *o : std::string(*o) + ">" + *p);
                jack_free(others);
            }
        }
        jack_free(ports);
    }
    jack_client_close(client);
    return links;
}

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
    struct Ask {
        int rate;
        int frames;
    };
    for (const Ask ask : {Ask{44100, 128}, Ask{96000, 128}, Ask{48000, 256}, Ask{48000, 64}}) {
        host.write_line(set_audio(2, jack_device(), jack_device(), ask.rate, ask.frames));
        auto refused = read_until(host, "refused");
        ASSERT_TRUE(refused) << ask.rate << " " << ask.frames;
        EXPECT_EQ((*refused)["detail"], "not among what this engine offers");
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
    ImpulseClient impulses;
    ASSERT_TRUE(impulses.ok());
    Patchbay patchbay;
    ASSERT_TRUE(patchbay.ok());
    HostProcess host({"--deferred-audio"});
    open_jack(host);
    // Only the test's impulses reach the input.
    ASSERT_TRUE(patchbay.disconnect("system:capture_1", "Ondrel Studio:in_1"));
    ASSERT_TRUE(impulses.connect(impulses.send_port(), "Ondrel Studio:in_1"));
    ASSERT_TRUE(impulses.connect("Ondrel Studio:out_1", impulses.hear_port()));

    // Twenty impulses whose way saw no xrun; up to as many again make up for those a busy machine
    // spoils.
    constexpr std::size_t count = 20;
    impulses.send(ImpulseClient::most);
    ASSERT_TRUE(eventually([&] { return impulses.clean_delays().size() >= count; }, 30000ms))
        << impulses.sent() << " sent, " << impulses.heard() << " heard, " << impulses.clean_delays().size()
        << " clean";
    std::vector<long> delays = impulses.clean_delays();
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

TEST(NativeOnJack, AfterTheServerStoppedForFifteenSecondsTheHostGoesOnWithItsNamesAndConnections) {
    OwnServer server;
    ASSERT_TRUE(server.start());
    const std::string& name = server.name();
    const std::string& dir = server.dir();
    ScopedEnv server_env("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    ScopedEnv midi("ONDREL_MIDI", "off");
    const pid_t jackd = fixture_pid(dir, name);
    ASSERT_GT(jackd, 0);
    {
        HostProcess host({"--deferred-audio"});
        open_jack(host);
        std::set<std::string> expected;
        // Another client's connections to the host, beside the host's own; one of the host's own
        // undone by the user.
        auto other = std::make_unique<ImpulseClient>("ondrel-other");
        {
            ASSERT_TRUE(other->ok());
            ASSERT_TRUE(other->connect(other->send_port(), "Ondrel Studio:in_1"));
            ASSERT_TRUE(other->connect("Ondrel Studio:out_2", other->hear_port()));
            Patchbay patchbay;
            ASSERT_TRUE(patchbay.disconnect("Ondrel Studio:out_2", "system:playback_2"));
            expected = {"system:capture_1>Ondrel Studio:in_1", "Ondrel Studio:out_1>system:playback_1",
                        "ondrel-other:send>Ondrel Studio:in_1", "Ondrel Studio:out_2>ondrel-other:hear"};
            ASSERT_TRUE(eventually([&] { return host_links() == expected; }, 5000ms))
                << ::testing::PrintToString(host_links());
            const std::set<std::string> ports = ports_of(patchbay, "Ondrel Studio");

            host.write_line(R"({"id":2,"type":"watch","meters":true})");
            ASSERT_TRUE(read_until(host, "meters"));
            // Stopped for fifteen seconds, the meters go on without latency figures (nothing is
            // heard), and the figures come back once the server goes on.
            ASSERT_EQ(::kill(jackd, SIGSTOP), 0);
            struct Resume {
                pid_t pid;
                ~Resume() { ::kill(pid, SIGCONT); }
            } resume{jackd};
            const auto stopped = std::chrono::steady_clock::now();
            bool silent = false;
            while (std::chrono::steady_clock::now() - stopped < 15s) {
                auto m = read_until(host, "meters");
                ASSERT_TRUE(m) << host.error_text();
                silent = silent || !m->contains("latency");
            }
            EXPECT_TRUE(silent);
            ASSERT_EQ(::kill(jackd, SIGCONT), 0);
            bool back = false;
            for (int i = 0; i < 600 && !back; ++i) {
                auto m = read_until(host, "meters");
                ASSERT_TRUE(m) << host.error_text();
                back = m->contains("latency");
            }
            EXPECT_TRUE(back) << host.error_text();
            EXPECT_EQ(ports_of(patchbay, "Ondrel Studio"), ports);
            EXPECT_EQ(ports_of(patchbay, "ondrel-studio"), std::set<std::string>{});
            EXPECT_EQ(host_links(), expected);
            // And it plays: impulses the other client sends come back to it.
            other->send(4);
            EXPECT_TRUE(eventually([&] { return other->heard() >= 4; })) << host.error_text();
        }

        host.close_input();
        EXPECT_EQ(host.wait(), 0) << host.error_text();
    }
    ASSERT_TRUE(server.stop());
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

TEST(NativeOnJackHelper, DISABLED_AnotherClient) {
    // The test program's own start names the shared server: the server to use comes apart.
    const char* server = std::getenv("ONDREL_OTHER_SERVER");
    ASSERT_TRUE(server);
    ImpulseClient other("ondrel-other", server);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(eventually([&] {
        return other.connect(other.send_port(), "Ondrel Studio:in_1") &&
               other.connect("Ondrel Studio:out_2", other.hear_port());
    }));
    for (;;) std::this_thread::sleep_for(1s);  // until killed
}

TEST(NativeOnJack, AfterTheServerEndsAndStartsAgainTheHostIsBackWithItsNamesAndConnections) {
    OwnServer server;
    ASSERT_TRUE(server.start());
    const std::string& name = server.name();
    ScopedEnv server_env("JACK_DEFAULT_SERVER", name.c_str());
    ScopedEnv driver("ONDREL_DRIVER", nullptr);
    ScopedEnv midi("ONDREL_MIDI", "off");
    ScopedEnv other_server("ONDREL_OTHER_SERVER", name.c_str());
    {
        HostProcess host({"--deferred-audio"});
        open_jack(host);
        // The other program's connections to the host, beside the host's own; one of the host's
        // own undone by the user.
        const std::set<std::string> expected = {
            "system:capture_1>Ondrel Studio:in_1", "Ondrel Studio:out_1>system:playback_1",
            "ondrel-other:send>Ondrel Studio:in_1", "Ondrel Studio:out_2>ondrel-other:hear"};
        auto other = std::make_unique<OtherProgram>();
        {
            Patchbay patchbay;
            ASSERT_TRUE(patchbay.ok());
            ASSERT_TRUE(patchbay.disconnect("Ondrel Studio:out_2", "system:playback_2"));
        }
        ASSERT_TRUE(eventually([&] { return host_links() == expected; }, 10000ms))
            << ::testing::PrintToString(host_links());

        // Ended with both clients on it, and started again: the host comes back under its names
        // with its connections to the system ports, and those of the other program once that is
        // back too.
        ASSERT_TRUE(server.stop());
        other.reset();
        ASSERT_TRUE(server.start());
        Patchbay patchbay;
        ASSERT_TRUE(patchbay.ok());
        const std::set<std::string> ours{"Ondrel Studio:in_1", "Ondrel Studio:out_1", "Ondrel Studio:out_2"};
        ASSERT_TRUE(eventually([&] { return ports_of(patchbay, "Ondrel Studio") == ours; }, 10000ms))
            << ::testing::PrintToString(ports_of(patchbay, "Ondrel Studio"));
        EXPECT_TRUE(eventually([&] {
            return host_links() == std::set<std::string>{"system:capture_1>Ondrel Studio:in_1",
                                                         "Ondrel Studio:out_1>system:playback_1"};
        }, 10000ms)) << ::testing::PrintToString(host_links());
        other = std::make_unique<OtherProgram>();
        EXPECT_TRUE(eventually([&] { return host_links() == expected; }, 10000ms))
            << ::testing::PrintToString(host_links());
        EXPECT_EQ(ports_of(patchbay, "Ondrel Studio"), ours);
        EXPECT_EQ(ports_of(patchbay, "ondrel-studio"), std::set<std::string>{});

        // And it plays: impulses sent to it come back.
        ImpulseClient impulses;
        ASSERT_TRUE(impulses.ok());
        ASSERT_TRUE(impulses.connect(impulses.send_port(), "Ondrel Studio:in_1"));
        ASSERT_TRUE(impulses.connect("Ondrel Studio:out_1", impulses.hear_port()));
        impulses.send(4);
        EXPECT_TRUE(eventually([&] { return impulses.heard() >= 4; })) << host.error_text();
        EXPECT_EQ(host.error_text().find("a device went away"), std::string::npos) << host.error_text();
        other.reset();
        host.close_input();
        EXPECT_EQ(host.wait(), 0) << host.error_text();
    }
    ASSERT_TRUE(server.stop());
}

}  // namespace
}  // namespace ondrel::host::testing
