#pragma once
// What the benchmarks on a JACK server share: a dummy-driver server of the process's own, a client
// that counts the server's xruns, and the test of a session's reply.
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

extern char** environ;

namespace ondrel::host::bench {

using namespace std::chrono_literals;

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

// The reply of a session's lines is "done".
inline bool done(const std::vector<std::string>& lines) {
    return !lines.empty() && nlohmann::json::parse(lines.back())["type"] == "done";
}

}  // namespace ondrel::host::bench
