// Figures of the host: the cost of one tick with meters watched, and the idle program's resident
// memory and CPU share (measured on the real program, started with --silent).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ondrel-studio-host/session.hpp"
#include "test_build.hpp"

extern char** environ;

namespace {

namespace p = ondrel::protocol;

void BM_TickWithMetersWatched(benchmark::State& state) {
    auto session = ondrel::host::Session::silent();
    session->handle_request({1, {p::Command::Watch{.meters = true}}});
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto lines = session->tick();
        bytes += lines.front().size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["line_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_TickWithMetersWatched)->Unit(benchmark::kMicrosecond);

long rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// CPU time of every thread of the process, in seconds, from the scheduler's nanosecond counters.
double cpu_seconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long ns = 0;
        schedstat >> ns;
        total += double(ns) / 1e9;
    }
    return total;
}

// The real program, idle in a silent session, once without and once with meters watched.
void BM_IdleHostProgram(benchmark::State& state) {
    const bool meters = state.range(0) != 0;
    for (auto _ : state) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) state.SkipWithError("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = std::string(ONDREL_BIN_DIR) + "/ondrel-studio-host";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--silent"), nullptr};
        pid_t pid = -1;
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        // Drain its output so that it never blocks on a full pipe.
        std::thread drain([fd = out[0]] {
            char buffer[4096];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        });
        if (meters) {
            const char watch[] = "{\"id\":1,\"type\":\"watch\",\"meters\":true}\n";
            (void)!write(in[1], watch, sizeof watch - 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double cpu_before = cpu_seconds(pid);
        const auto wall_before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpu = cpu_seconds(pid) - cpu_before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        state.counters["rss_kib"] = double(rss_kib(pid));
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
        close(in[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        drain.join();
        close(out[0]);
    }
}
BENCHMARK(BM_IdleHostProgram)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
