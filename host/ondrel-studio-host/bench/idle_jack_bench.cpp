// The host program at rest on a JACK server of its own (dummy driver, 48000 Hz, 128 frames), on the
// native path and, for comparison in the same run, on the portable path: the processor time it takes
// over 10 s with its audio open, an empty rig and nothing watched, its threads and the clients that
// hold ports of its own; then the frames an impulse takes from its first input to its first output,
// over 20 impulses (the smallest, the largest and how many distinct values).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jack_bench.hpp"
#include "ondrel-studio-host/tests/host_process.hpp"
#include "ondrel-studio-host/tests/jack/impulse_client.hpp"

namespace {

using namespace std::chrono_literals;
using ondrel::host::bench::JackServer;
using ondrel::host::testing::HostProcess;
using ondrel::host::testing::ImpulseClient;

constexpr auto rest_for = 10s;

// User and system processor time of a process, in seconds.
double processor_seconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

int threads(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return 0;
}

// The names of the clients that hold ports beginning so, and the first input and output port.
struct HostPorts {
    std::set<std::string> clients;
    std::string input;
    std::string output;
};

HostPorts host_ports(jack_client_t* client) {
    HostPorts found;
    for (const unsigned long flags : {JackPortIsInput, JackPortIsOutput}) {
        const char** ports = jack_get_ports(client, "^(Ondrel Studio|ondrel-studio)", nullptr, flags);
        if (!ports) continue;
        for (const char** p = ports; *p; ++p) {
            const std::string name = *p;
            found.clients.insert(name.substr(0, name.find(':')));
            jack_port_t* port = jack_port_by_name(client, *p);
            const bool audio = port && std::string(jack_port_type(port)) == JACK_DEFAULT_AUDIO_TYPE;
            std::string& first = flags == JackPortIsInput ? found.input : found.output;
            if (audio && first.empty()) first = name;
        }
        jack_free(ports);
    }
    return found;
}

bool wait_for(HostProcess& host, const char* type) {
    for (int i = 0; i < 400; ++i) {
        auto line = host.read_line(20000ms);
        if (!line) return false;
        if (line->find(std::string("\"type\":\"") + type + "\"") != std::string::npos) return true;
    }
    return false;
}

void BM_HostAtRestOnJack(benchmark::State& state) {
    const bool native = state.range(0) == 1;
    for (auto _ : state) {
        JackServer server;
        ondrel::host::bench::XrunWatch watch(server.name());  // waits for the server; counts nothing here
        if (!server.started() || !watch.ok()) {
            state.SkipWithError("cannot start jackd");
            return;
        }
        setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        if (native) {
            unsetenv("ONDREL_DRIVER");
        } else {
            setenv("ONDREL_DRIVER", "portaudio", 1);
        }
        HostProcess host({"--deferred-audio"});
        host.write_line(
            R"({"id":1,"type":"set_audio","input_device":"","output_device":"","sample_rate":48000,"buffer_size":128})");
        if (!wait_for(host, "done")) {
            state.SkipWithError("the audio did not open");
            return;
        }
        std::this_thread::sleep_for(2s);  // the streams settle
        const double before = processor_seconds(host.pid());
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(rest_for);
        const double used = processor_seconds(host.pid()) - before;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.counters["core_percent"] = 100.0 * used / seconds;
        state.counters["threads"] = threads(host.pid());

        ImpulseClient impulses("ondrel-bench-impulse", server.name().c_str());
        if (!impulses.ok()) {
            state.SkipWithError("the impulse client did not open");
            return;
        }
        jack_status_t status{};
        jack_client_t* look = jack_client_open("ondrel-bench-look", jack_options_t(JackNoStartServer | JackServerName),
                                               &status, server.name().c_str());
        const HostPorts ports = host_ports(look);
        state.counters["clients_with_ports"] = double(ports.clients.size());
        if (ports.input.empty() || ports.output.empty()) {
            jack_client_close(look);
            state.SkipWithError("the host has no ports");
            return;
        }
        if (const char** feeding = jack_port_get_all_connections(look, jack_port_by_name(look, ports.input.c_str()))) {
            for (const char** p = feeding; *p; ++p) jack_disconnect(look, *p, ports.input.c_str());
            jack_free(feeding);
        }
        jack_client_close(look);
        impulses.connect(impulses.send_port(), ports.input);
        impulses.connect(ports.output, impulses.hear_port());
        constexpr std::size_t count = 20;
        impulses.send(count);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (impulses.heard() < count && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        const std::vector<long> delays = impulses.delays();
        // Impulses that did not all come back count as no reading (0 distinct values).
        const std::set<long> distinct(delays.begin(), delays.end());
        const bool read = delays.size() == count;
        state.counters["round_trip_min_frames"] = read ? double(*distinct.begin()) : -1.0;
        state.counters["round_trip_max_frames"] = read ? double(*distinct.rbegin()) : -1.0;
        state.counters["round_trip_distinct"] = read ? double(distinct.size()) : 0.0;
        state.counters["impulses_back"] = double(delays.size());
        host.close_input();
        (void)host.wait(10000ms);
    }
}
BENCHMARK(BM_HostAtRestOnJack)->ArgName("native")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
