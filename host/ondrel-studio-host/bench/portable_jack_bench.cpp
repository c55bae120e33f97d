// Late cycles of the portable path: a session over PortAudio on a JACK server of its own (dummy
// driver, 48000 Hz, 128 frames), with a rig of eight built-in blocks (pickups, octaver, looper,
// harmonizer) and, for comparison, an empty rig, ticked like the host's main loop for 10 s. Prints
// the buffers rendered, the late ones the output callback counted, the server's own xrun count and
// the engine's load.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "jack_bench.hpp"
#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/hardware.hpp"
#include "ondrel-studio-host/session.hpp"
#include "ondrel-studio/asset_id.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using ondrel::host::bench::done;
using ondrel::host::bench::JackServer;
using ondrel::host::bench::XrunWatch;

constexpr auto run_for = 10s;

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
