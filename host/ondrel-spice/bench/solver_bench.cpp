// Per-sample cost of running circuits: µs per step and the real-time factor at 48 kHz times the
// oversampling factor, on one core.
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/solver.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ondrel::spice::Circuit;
using ondrel::spice::Netlist;

const char* clipper =
    "clipper\nVin in 0\nR1 in out 2.2k\nD1 out 0 dsi\nD2 0 out dsi\nC1 out 0 10n\n"
    ".model dsi D(IS=2.52n N=1.752 RS=0.568 CJO=4p)\n.input Vin\n.output out\n";
const char* fuzz =
    "fuzz\nVin in 0\nV1 vcc 0 DC 9\nCin in b1 2.2u\nQ1 c1 b1 0 qf\nR1 vcc c1 33k\nQ2 c2 c1 e2 qf\n"
    "R2 vcc c2 8.2k\nR3 e2 0 1k\nCe e2 0 20u\nRf e2 b1 100k\nCout c2 out 10n\nRl out 0 500k\n"
    ".model qf NPN(IS=1e-14 BF=120 VAF=80 CJE=8p CJC=4p)\n.input Vin\n.output out\n";
const char* preamp =
    "preamp\nVin in 0\nV1 b 0 DC 250\nCin in g1 22n\nRg1 g1 0 1Meg\nU1 p1 g1 k1 ax7\nRp1 b p1 100k\n"
    "Rk1 k1 0 1.5k\nCk1 k1 0 22u\nC2 p1 g2 22n\nRg2 g2 0 470k\nU2 p2 g2 k2 ax7\nRp2 b p2 100k\n"
    "Rk2 k2 0 1.5k\nCk2 k2 0 22u\nCout p2 out 22n\nRl out 0 1Meg\n.model ax7 DZTRIODE()\n.input Vin\n.output out\n";

// Learned laws for the clipper's two diodes: one hidden layer of 16 units, trusted over ±2 V.
std::string diode_laws() {
    std::string w1, b1, w2;
    for (int u = 0; u < 16; ++u) {
        w1.append(" ").append(std::to_string(0.4 + 0.1 * u));
        b1.append(" ").append(std::to_string(0.05 * (u - 8)));
        w2.append(" ").append(std::to_string(0.3 - 0.02 * u));
    }
    std::string text = "ondrel-spice micro 1\nnets 2\n";
    for (int d = 0; d < 2; ++d) {
        text += "signature diode D" + std::to_string(d + 1) + " #" + std::to_string(d) +
                "\nports 1\ninput_mean 0\ninput_scale 0.3\noutput_scale 0.001\nlow -2\nhigh 2\nlayers 2\n"
                "layer 1 16\nw" + w1 + "\nb" + b1 + "\nlayer 16 1\nw" + w2 + "\nb 0\n";
    }
    return text;
}

// One second of the 440 Hz sine at the rate (a whole number of periods, so that it repeats without a
// seam), made before any clock starts: what is timed is the circuit's step alone, as the circuit
// block runs it over a buffer.
std::vector<double> sine_second(double amplitude, double rate) {
    std::vector<double> input(static_cast<std::size_t>(rate));
    const double w = 6.283185307179586 * 440.0 / rate;
    for (std::size_t k = 0; k < input.size(); ++k) input[k] = amplitude * std::sin(w * static_cast<double>(k));
    return input;
}

void run(benchmark::State& state, const char* text, double amplitude, const std::string& laws = "") {
    const double rate = 48000.0 * static_cast<double>(state.range(0));
    auto netlist = Netlist::parse(text);
    if (!netlist) {
        state.SkipWithError(netlist.error().display().c_str());
        return;
    }
    auto circuit = Circuit::create(*netlist, rate);
    if (!circuit) {
        state.SkipWithError(circuit.error().display().c_str());
        return;
    }
    if (!laws.empty()) {
        auto set = ondrel::spice::MicroNetworkSet::parse(laws);
        if (!set) {
            state.SkipWithError(set.error().display().c_str());
            return;
        }
        for (auto& network : set->networks) {
            const std::uint64_t device = network.device_number().value_or(0);
            if (auto r = circuit->set_law(device, std::move(network)); !r) {
                state.SkipWithError(r.error().display().c_str());
                return;
            }
        }
        circuit->reset();
    }
    const std::vector<double> input = sine_second(amplitude, rate);
    std::size_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += circuit->step(input[k]);
        if (++k == input.size()) k = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["us_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["evals_per_step"] =
        static_cast<double>(circuit->port_system.evaluations) / static_cast<double>(state.iterations());
    // Steps per second over steps needed per second of audio.
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) / rate, benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(circuit->failures);
}

void diode_clipper(benchmark::State& state) { run(state, clipper, 1.0); }
void diode_clipper_learned(benchmark::State& state) { run(state, clipper, 1.0, diode_laws()); }
void two_transistor_fuzz(benchmark::State& state) { run(state, fuzz, 0.1); }
void two_triode_preamp(benchmark::State& state) { run(state, preamp, 0.5); }

// ---- against ngspice ---------------------------------------------------------------------------
// ngspice on the same netlist with the same sine, trapezoidal at the same fixed step (its
// truncation-error control kept from shortening steps), against our step over as many samples, CPU
// time both, in one run. ngspice's start-up is taken out by timing two lengths and keeping the
// difference. Skipped where ngspice is not installed.

double child_cpu_seconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

double own_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The netlist as ngspice reads it: the input source becomes the sine, our own dot lines go.
std::string ngspice_deck(const char* text, double amplitude, double step, double stop) {
    std::istringstream in(text);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".input", 0) == 0 || line.rfind(".output", 0) == 0) continue;
        if (line.rfind("Vin ", 0) == 0) line += " SIN(0 " + std::to_string(amplitude) + " 440)";
        out << line << "\n";
    }
    out << ".options method=trap trtol=1e9\n.control\ntran " << step << " " << stop << " 0 " << step
        << "\nquit\n.endc\n.end\n";
    return out.str();
}

// CPU seconds of one ngspice run over `steps` steps, or a negative number when it did not run.
double ngspice_seconds(const char* text, double amplitude, double rate, std::size_t steps) {
    const auto dir = std::filesystem::temp_directory_path() / ("ondrel-spice-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto deck = dir / "deck.cir";
    std::ofstream(deck) << ngspice_deck(text, amplitude, 1 / rate, static_cast<double>(steps) / rate);
    const std::string command = "ngspice -b " + deck.string() + " > " + (dir / "log.txt").string() + " 2>&1";
    const double before = child_cpu_seconds();
    (void)std::system(command.c_str());
    const double spent = child_cpu_seconds() - before;
    std::stringstream log;
    log << std::ifstream(dir / "log.txt").rdbuf();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return log.str().find("No. of Data Rows") != std::string::npos ? spent : -1;
}

void versus_ngspice(benchmark::State& state, const char* text, double amplitude) {
    if (std::system("command -v ngspice > /dev/null 2>&1") != 0) {
        state.SkipWithError("ngspice is not installed");
        return;
    }
    const double rate = 48000.0 * static_cast<double>(state.range(0));
    const std::size_t steps = static_cast<std::size_t>(rate);  // one second: ngspice start-up varies by tens of ms
    auto netlist = Netlist::parse(text);
    if (!netlist) {
        state.SkipWithError(netlist.error().display().c_str());
        return;
    }
    // Seven rounds. In each, ngspice's second second (the difference of a run over two seconds and
    // one over one) against our second second, timed on both sides of ngspice's two runs: a fresh
    // circuit steps its first second untimed, then the same second twice, before and after, and
    // the two times are averaged. Both sides so time the same span of the same circuit, ours warm
    // as in a playing block, and ours brackets ngspice's in time: the shared machine's speed drifts
    // by tens of per cent over seconds. The medians of the rounds' figures and of their ratios are
    // kept.
    constexpr std::size_t rounds = 7;
    const std::vector<double> input = sine_second(amplitude, rate);
    std::array<double, rounds> their_rounds{}, our_rounds{}, ratios{};
    for (auto _ : state) {
        for (std::size_t r = 0; r < rounds; ++r) {
            auto circuit = Circuit::create(*netlist, rate);
            if (!circuit) {
                state.SkipWithError(circuit.error().display().c_str());
                return;
            }
            double sum = 0;
            for (const double x : input) sum += circuit->step(x);
            const auto our_second = [&] {
                Circuit c = *circuit;
                const double start = own_cpu_seconds();
                for (const double x : input) sum += c.step(x);
                return own_cpu_seconds() - start;
            };
            const double before = our_second();
            const double once = ngspice_seconds(text, amplitude, rate, steps);
            const double twice = ngspice_seconds(text, amplitude, rate, 2 * steps);
            const double after = our_second();
            if (once < 0 || twice < 0) {
                state.SkipWithError("ngspice failed on the netlist");
                return;
            }
            benchmark::DoNotOptimize(sum);
            their_rounds[r] = (twice - once) / static_cast<double>(steps);
            our_rounds[r] = (before + after) / 2 / static_cast<double>(steps);
            ratios[r] = their_rounds[r] / our_rounds[r];
        }
    }
    const auto median = [](std::array<double, rounds> v) {
        std::sort(v.begin(), v.end());
        return v[rounds / 2];
    };
    state.counters["ngspice_us_per_step"] = median(their_rounds) * 1e6;
    state.counters["us_per_step"] = median(our_rounds) * 1e6;
    state.counters["times_faster"] = median(ratios);
}

void clipper_vs_ngspice(benchmark::State& state) { versus_ngspice(state, clipper, 1.0); }
void fuzz_vs_ngspice(benchmark::State& state) { versus_ngspice(state, fuzz, 0.1); }

BENCHMARK(diode_clipper)->Arg(1)->Arg(8);
BENCHMARK(diode_clipper_learned)->Arg(1)->Arg(8);
BENCHMARK(two_transistor_fuzz)->Arg(1)->Arg(8);
BENCHMARK(two_triode_preamp)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(clipper_vs_ngspice)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fuzz_vs_ngspice)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
