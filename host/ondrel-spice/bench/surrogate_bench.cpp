// One learned-law evaluation (currents and their 3 by 3 derivatives) for the shapes a device
// law takes: 1 port with 8 hidden units, 2 ports with 16, 3 ports with 32 in two hidden layers.
#include "ondrel-spice/surrogate.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// Each number is preceded by a space, so the result can follow the keyword `w` or `b` directly.
// The values stay within ±0.7 and depend only on n and the seed, so repeated runs evaluate the
// same network.
std::string list(std::size_t n, double seed) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.append(" ").append(std::to_string(0.7 * std::sin(seed + 1.3 * static_cast<double>(i))));
    }
    return s;
}

// Writes the network as text and has MicroNetworkSet::parse read it. With means of 0 and scales of
// 1, only the layers shape the result.
ondrel::spice::MicroNetwork network(std::size_t ports, std::size_t hidden, std::size_t hidden_layers) {
    std::string ones, zeros, range_low, range_high;
    for (std::size_t k = 0; k < ports; ++k) ones += " 1", zeros += " 0", range_low += " -5", range_high += " 5";
    std::string t = "ondrel-spice micro 1\nnets 1\nsignature bjt #0\nports " + std::to_string(ports) + "\ninput_mean" +
                    zeros + "\ninput_scale" + ones + "\noutput_scale" + ones + "\nlow" + range_low + "\nhigh" +
                    range_high + "\nlayers " + std::to_string(hidden_layers + 1) + "\n";
    std::size_t width = ports;
    for (std::size_t l = 0; l <= hidden_layers; ++l) {
        // The last layer returns to one output per port. Args {3, 32, 2} give layers 3 to 32, 32
        // to 32 and 32 to 3, with 96, 1024 and 96 weights.
        const std::size_t outputs = l == hidden_layers ? ports : hidden;
        t += "layer " + std::to_string(width) + " " + std::to_string(outputs) + "\nw" +
             list(width * outputs, static_cast<double>(l)) + "\nb" + list(outputs, 0.5) + "\n";
        width = outputs;
    }
    return std::move(ondrel::spice::MicroNetworkSet::parse(t).value().networks.front());
}

void eval(benchmark::State& state) {
    const auto net = network(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                             static_cast<std::size_t>(state.range(2)));
    double v[3] = {0.6, 0.1, -0.3};
    double i[3];
    double J[9];
    for (auto _ : state) {
        net.eval(v, i, J);
        benchmark::DoNotOptimize(i);
        benchmark::DoNotOptimize(J);
        // Gives each evaluation a slightly different input; v[0] would reach the range's upper end
        // of 5 only after 4.4 billion iterations.
        v[0] += 1e-9;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(eval)->Args({1, 8, 1})->Args({2, 16, 1})->Args({3, 32, 2});

}  // namespace
