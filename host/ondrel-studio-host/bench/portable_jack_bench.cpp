// Late cycles of the portable path: a session over PortAudio on a JACK server of its own (dummy
// driver, 48000 Hz, 128 frames), with a rig of eight built-in blocks (pickups, octaver, looper,
// harmonizer) and, for comparison, an empty rig, ticked like the host's main loop for 10 s. Prints
// the buffers rendered, the late ones the output callback counted, the server's own xrun count and
// the engine's load.
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/hardware.hpp"
#include "ondrel-studio-host/session.hpp"
#include "ondrel-studio/asset_id.hpp"

extern char** environ;

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto run_for = 10s;

// A dummy-driver JACK server under a name of this process's own, stopped when the object goes.
class JackServer {
public:
    JackServer() : name_("ondrel-bench-" + std::to_string(getpid())) {
        std::vector<std::string> args = {"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "128",
                                         "-C", "2", "-P", "2"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~JackServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// A client of the bench's own that counts the xruns the server reports to every client.
class XrunWatch {
public:
    explicit XrunWatch(const std::string& server) {
        jack_set_error_function([](const char*) {});  // the tries before the server is up fail aloud
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!client_ && std::chrono::steady_clock::now() < until) {
            jack_status_t status{};
            client_ = jack_client_open("ondrel-xrun-watch", jack_options_t(JackNoStartServer | JackServerName),
                                       &status, server.c_str());
            if (!client_) std::this_thread::sleep_for(100ms);
        }
        if (!client_) return;
        jack_set_xrun_callback(
            client_,
            [](void* count) {
                static_cast<std::atomic<std::uint64_t>*>(count)->fetch_add(1);
                return 0;
            },
            &xruns_);
        jack_activate(client_);
    }
    ~XrunWatch() {
        if (client_) jack_client_close(client_);
    }
    XrunWatch(const XrunWatch&) = delete;
    XrunWatch& operator=(const XrunWatch&) = delete;

    bool ok() const { return client_ != nullptr; }
    std::uint64_t xruns() const { return xruns_.load(); }

private:
    jack_client_t* client_ = nullptr;
    std::atomic<std::uint64_t> xruns_{0};
};

bool done(const std::vector<std::string>& lines) {
    return !lines.empty() && json::parse(lines.back())["type"] == "done";
}

void BM_PortableLateCyclesOnJack(benchmark::State& state) {
    for (auto _ : state) {
        JackServer server;
        if (!server.started()) {
            state.SkipWithError("cannot start jackd");
            return;
        }
        XrunWatch watch(server.name());
        if (!watch.ok()) {
            state.SkipWithError("the JACK server did not come up");
            return;
        }
        setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);

        auto backend = ondrel::host::make_backend("portaudio");
        auto* portable = dynamic_cast<ondrel::host::PortableBackend*>(backend.get());
        auto session = ondrel::host::Session::deferred(std::move(backend));
        const auto opened = session->handle_line(
            R"({"id":1,"type":"set_audio","input_device":"","output_device":"","sample_rate":48000,"buffer_size":128})");
        if (!portable || !done(opened)) {
            state.SkipWithError("the portable path did not open");
            return;
        }
        const char* chain[] = {"humbucker", "p90", "octaver", "p90", "humbucker", "looper", "harmonizer", "p90"};
        const auto blocks = std::uint32_t(state.range(0));
        int id = 2;
        for (std::uint32_t at = 0; at < blocks; ++at) {
            // Built-in blocks take no text; a distinct one gives each its own asset id.
            const std::string text = std::string(chain[at]) + " " + std::to_string(at);
            const std::string asset = ondrel::protocol::asset_id(text);
            const bool put = done(session->handle_line(
                json{{"id", id++}, {"type", "put_asset"}, {"asset", asset}, {"format", chain[at]}, {"text", text}}.dump()));
            const bool added = done(
                session->handle_line(json{{"id", id++}, {"type", "add_block"}, {"at", at}, {"asset", asset}}.dump()));
            if (!put || !added) {
                state.SkipWithError("a block was refused");
                return;
            }
        }
        (void)session->handle_line(json{{"id", id++}, {"type", "watch"}, {"meters", true}}.dump());

        // Ticks as the host's main loop does; the first second lets the blocks arrive and settle.
        const auto tick_for = [&](std::chrono::steady_clock::duration span, double* load_sum, int* loads) {
            auto next = std::chrono::steady_clock::now();
            const auto until = next + span;
            while (next < until) {
                next += 33ms;
                std::this_thread::sleep_until(next);
                for (const std::string& line : session->tick()) {
                    if (!load_sum) continue;
                    const json m = json::parse(line);
                    if (m["type"] != "meters") continue;
                    *load_sum += m["load"].get<double>();
                    ++*loads;
                }
            }
        };
        tick_for(1s, nullptr, nullptr);
        const auto before = portable->cycle_count();
        const std::uint64_t xruns_before = watch.xruns();
        const auto started = std::chrono::steady_clock::now();
        double load_sum = 0;
        int loads = 0;
        tick_for(run_for, &load_sum, &loads);
        const auto after = portable->cycle_count();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::uint64_t xruns = watch.xruns() - xruns_before;
        session.reset();  // the streams close while the server still runs

        state.counters["seconds"] = seconds;
        state.counters["cycles"] = double(after.cycles - before.cycles);
        state.counters["late_cycles"] = double(after.late - before.late);
        state.counters["server_xruns"] = double(xruns);
        state.counters["load_percent"] = loads ? 100.0 * load_sum / loads : 0.0;
    }
}
BENCHMARK(BM_PortableLateCyclesOnJack)->ArgName("blocks")->Arg(8)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
