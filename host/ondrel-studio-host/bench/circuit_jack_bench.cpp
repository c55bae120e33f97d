// One two-transistor fuzz at oversampling 8, playing a looping plucked-string clip: the engine's
// load meter in a session over PortAudio on a JACK server of its own (dummy driver, 48000 Hz, 128
// frames), ticked like the host's main loop for 10 s; and, on one core, the share of the circuit
// block's time spent around the solver (oversampling, the block's own work, control smoothing),
// against the same circuit stepped alone over the same oversampled inputs, in interleaved rounds.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "jack_bench.hpp"
#include "ondrel-spice/micro_run.hpp"
#include "ondrel-spice/netlist.hpp"
#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/session.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "ondrel-studio/oversample.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using ondrel::host::bench::done;
using ondrel::host::bench::JackServer;
using ondrel::host::bench::XrunWatch;

// Sets the clip's length and WAV rate, the string lengths and the circuit's step rate. The
// set_audio request and the printed text spell out 48000 themselves, so a change here has to be
// made there too.
constexpr double rate = 48000;
constexpr auto run_for = 10s;

// The fuzz of the circuit simulator's own benchmark.
const char* fuzz =
    "fuzz\nVin in 0\nV1 vcc 0 DC 9\nCin in b1 2.2u\nQ1 c1 b1 0 qf\nR1 vcc c1 33k\nQ2 c2 c1 e2 qf\n"
    "R2 vcc c2 8.2k\nR3 e2 0 1k\nCe e2 0 20u\nRf e2 b1 100k\nCout c2 out 10n\nRl out 0 500k\n"
    ".model qf NPN(IS=1e-14 BF=120 VAF=80 CJE=8p CJC=4p)\n.input Vin\n.output out\n";

// Four plucked strings, one a second (a Karplus-Strong string: a noise burst in a delay line of one
// period, averaged on each pass), peaking near 0.5.
std::vector<float> plucked_clip() {
    // Four seconds of 48000 samples, 192000 in all; each note later fills its own second, so no
    // string rings into the next one.
    std::vector<float> clip(4 * std::size_t(rate), 0.0f);
    const double notes[] = {82.41, 110.0, 146.83, 196.0};
    // A fixed, nonzero seed makes the clip identical on each run. The xorshift steps below would
    // stay at zero forever if they started there. The state carries on from note to note, so each
    // string gets a different burst.
    std::uint32_t noise = 0x9E3779B9u;
    for (std::size_t n = 0; n < 4; ++n) {
        // One period in whole samples, the fraction cut off: 48000 / 82.41 = 582.45 gives 582
        // cells, 48000 / 196 = 244.9 gives 244.
        std::vector<double> line(std::size_t(rate / notes[n]));
        for (double& v : line) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Maps the 32-bit value onto -0.5 to 0.5, which sets the peak of the clip.
            v = double(noise) / 4294967295.0 - 0.5;
        }
        std::size_t at = 0;
        for (std::size_t i = 0; i < std::size_t(rate); ++i) {
            const std::size_t next = (at + 1) % line.size();
            const double out = line[at];
            // The factor 0.498 on a sum of two is an average times 0.996, so the string loses a
            // little on each pass and dies away. The output is read before this write, and the
            // average goes back into the cell just played, to be heard one period later.
            line[at] = 0.498 * (line[at] + line[next]);
            at = next;
            clip[n * std::size_t(rate) + i] = float(out);
        }
    }
    return clip;
}

void BM_FuzzAtEightOnJack(benchmark::State& state) {
    for (auto _ : state) {
        // Declared before the watch and the session, so that on each early return it is destroyed
        // after them.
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
        // The environment is process-wide and libjack reads it when a client opens without naming
        // a server, so both variables must be set before set_audio opens the streams. The second
        // keeps libjack from starting another server if this one cannot be reached.
        setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);

        auto session = ondrel::host::Session::deferred(ondrel::host::make_backend("portaudio"));
        if (!done(session->handle_line(
                R"({"id":1,"type":"set_audio","input_device":"","output_device":"","sample_rate":48000,"buffer_size":128})"))) {
            state.SkipWithError("the portable path did not open");
            return;
        }
        const std::vector<float> clip = plucked_clip();
        const std::string wav = ondrel::engine::base64_encode(ondrel::engine::wav_bytes(clip, clip, std::uint32_t(rate)));
        // The id is taken from the base64 text, the same string that put_asset sends, not from the
        // WAV bytes.
        const std::string clip_id = ondrel::protocol::asset_id(wav);
        const std::string fuzz_id = ondrel::protocol::asset_id(fuzz);
        // The && chain sends each request only after the one before it is done; add_block comes
        // last because it names the asset stored just before.
        const bool ready =
            done(session->handle_line(
                json{{"id", 2}, {"type", "put_asset"}, {"asset", clip_id}, {"format", "wav"}, {"text", wav}}.dump())) &&
            done(session->handle_line(
                json{{"id", 3}, {"type", "put_asset"}, {"asset", fuzz_id}, {"format", "netlist"}, {"text", fuzz}}.dump())) &&
            done(session->handle_line(json{{"id", 4}, {"type", "add_block"}, {"at", 0}, {"asset", fuzz_id}}.dump()));
        if (!ready) {
            state.SkipWithError("the clip or the fuzz was refused");
            return;
        }
        // The block's id is read back from the state because set_oversampling needs it; the rig
        // holds just the one block added above.
        const json added = json::parse(session->handle_line(R"({"id":5,"type":"get_state"})").front());
        const auto block = added["state"]["rig"]["blocks"][0]["id"];
        const bool playing =
            done(session->handle_line(json{{"id", 6}, {"type", "set_oversampling"}, {"block", block}, {"factor", 8}}.dump())) &&
            done(session->handle_line(
                json{{"id", 7}, {"type", "set_source"}, {"source", {{"kind", "clip"}, {"asset", clip_id}}}}.dump())) &&
            done(session->handle_line(json{{"id", 8}, {"type", "set_player"}, {"playing", true}, {"looping", true}}.dump())) &&
            done(session->handle_line(json{{"id", 9}, {"type", "watch"}, {"meters", true}}.dump()));
        if (!playing) {
            state.SkipWithError("the rig did not play");
            return;
        }

        std::vector<double> loads;
        // Deadlines advance by a fixed 33 ms from the start, so time spent in a tick does not
        // stretch the period, and a late tick is followed by quicker ones. A span of 10 s gives
        // 304 ticks (33 * 303 = 9999 is still below 10000). Lines are drained even when keep is
        // false; then the readings are dropped.
        const auto tick_for = [&](std::chrono::steady_clock::duration span, bool keep) {
            auto next = std::chrono::steady_clock::now();
            const auto until = next + span;
            while (next < until) {
                next += 33ms;
                std::this_thread::sleep_until(next);
                for (const std::string& line : session->tick()) {
                    const json m = json::parse(line);
                    if (keep && m["type"] == "meters") loads.push_back(m["load"].get<double>());
                }
            }
        };
        tick_for(2s, false);  // the block arrives and the meter settles
        // Taken after the settling time, so that xruns from opening the streams or adding the
        // block are left out of the figure.
        const std::uint64_t xruns_before = watch.xruns();
        tick_for(run_for, true);
        const std::uint64_t xruns = watch.xruns() - xruns_before;
        session.reset();  // the streams close while the server still runs
        // Guards the division by the count and the reads of the middle and last elements below.
        if (loads.empty()) {
            state.SkipWithError("no meters");
            return;
        }
        std::vector<double> sorted = loads;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double l : loads) sum += l;
        const double mean = sum / double(loads.size());
        // For an even count this is the upper of the two middle values: of 304 readings, the one
        // at index 152.
        const double median = sorted[sorted.size() / 2];
        state.counters["load_mean"] = mean;
        state.counters["load_median"] = median;
        state.counters["load_highest"] = sorted.back();
        state.counters["server_xruns"] = double(xruns);
        // The load is a share of the buffer time, so its inverse is the speed: a median of 0.25
        // prints as 4.0x real time.
        std::printf("fuzz x8 on a plucked-string clip, JACK dummy 48 kHz / 128 frames: load median %.3f, mean %.3f, "
                    "highest %.3f of the buffer time (%.1fx real time by the median), %llu server xruns\n",
                    median, mean, sorted.back(), 1 / median, static_cast<unsigned long long>(xruns));
    }
}
// One iteration is enough, since the body gathers its own readings over 10 s; another would start
// a new server and settle again.
BENCHMARK(BM_FuzzAtEightOnJack)->Iterations(1)->Unit(benchmark::kSecond);

using Block = ondrel::spice::CircuitRun<ondrel::engine::Oversampler>;

// Builds a block with fresh state, so that no run inherits charge from an earlier one. The circuit
// is created for 8 * 48000 = 384000 steps a second while the block gets the outer rate; the 8
// there and the one given to prepare must agree.
Block fuzz_block() {
    auto netlist = ondrel::spice::Netlist::parse(fuzz);
    auto circuit = ondrel::spice::Circuit::create(*netlist, 8 * rate);
    circuit->reset();
    ondrel::engine::Oversampler oversampler;
    oversampler.prepare(8);
    return Block(std::move(*circuit), std::move(oversampler), rate, 1.0f);
}

// Seconds of one call, on the steady clock.
template <class F>
double seconds_of(F&& f) {
    // Only the call itself is timed; whatever a caller builds before passing the lambda stays out
    // of the figure.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FuzzAtEightAroundTheSolver(benchmark::State& state) {
    const std::vector<float> clip = plucked_clip();
    // The circuit's inputs at the innermost rate, as the block gives them: the same for every
    // fresh block, so that the circuit stepped alone walks through the same states.
    std::vector<double> inner;
    // Eight circuit steps a sample: 8 * 192000 = 1536000 values.
    inner.reserve(8 * clip.size());
    {
        Block recorder = fuzz_block();
        // Records each input and still steps the circuit, so the oversampler gets real circuit
        // outputs back while the inputs are collected.
        auto step = [&](double v) {
            inner.push_back(v);
            return recorder.circuit.step(v);
        };
        for (float x : clip) (void)recorder.oversampler.process_circuit(double(x), step);
    }
    std::vector<double> block_seconds, solver_seconds;
    for (auto _ : state) {
        // Each round runs both, the one first that went second in the round before.
        for (int round = 0; round < 10; ++round) {
            // The block and the copy of the clip are made outside the timed call. The copy is
            // needed because process gets a writable pointer into the buffer, and each round must
            // start from the same samples. Pieces of 128 match the buffer size of the session
            // above: 192000 / 128 = 1500 calls.
            const auto whole = [&] {
                Block block = fuzz_block();
                std::vector<float> buffer = clip;
                block_seconds.push_back(seconds_of([&] {
                    for (std::size_t at = 0; at < buffer.size(); at += 128)
                        block.process(buffer.data() + at, std::min<std::size_t>(128, buffer.size() - at));
                }));
                benchmark::DoNotOptimize(buffer.data());
            };
            // Starts from a fresh circuit like the whole block does, but takes the recorded inputs
            // directly. Summing the outputs and handing the sum to DoNotOptimize keeps the
            // compiler from dropping the steps.
            const auto alone = [&] {
                Block block = fuzz_block();
                double out = 0;
                solver_seconds.push_back(seconds_of([&] {
                    for (double v : inner) out += block.circuit.step(v);
                }));
                benchmark::DoNotOptimize(out);
            };
            // Swapping the order spreads slow changes in the core's speed over both figures
            // instead of loading them on one.
            if (round % 2 == 0) {
                whole();
                alone();
            } else {
                alone();
                whole();
            }
        }
    }
    // Each list is sorted on its own, so the two medians may come from different rounds; with ten
    // rounds, index 5 is the sixth smallest.
    std::sort(block_seconds.begin(), block_seconds.end());
    std::sort(solver_seconds.begin(), solver_seconds.end());
    const double block = block_seconds[block_seconds.size() / 2];
    const double solver = solver_seconds[solver_seconds.size() / 2];
    const double seconds = double(clip.size()) / rate;
    state.counters["block_x_real_time"] = seconds / block;
    state.counters["solver_x_real_time"] = seconds / solver;
    // What the block takes beyond the bare steps, as a share of its time: 0.5 s for the block and
    // 0.4 s for the circuit give 0.2. For the 4 s clip these are 8x and 10x real time, and 0.4 s
    // over 1536000 steps is 0.260 us a step.
    state.counters["around_share"] = (block - solver) / block;
    std::printf("fuzz x8, one core, medians of interleaved rounds: block %.1fx real time, the circuit alone %.1fx "
                "(%.3f us a step); around the solver %.1f %% of the block's time\n",
                seconds / block, seconds / solver, 1e6 * solver / double(inner.size()), 100 * (block - solver) / block);
}
BENCHMARK(BM_FuzzAtEightAroundTheSolver)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
