// Parse time of whole netlists: a hand-written pedal with subcircuits, and the largest expansion
// the reader accepts.
#include "ondrel-spice/builder.hpp"
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/solver.hpp"
#include "ondrel-spice/tests/chain_netlist.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_stage(const char* file) {
    std::ifstream in(std::string(ONDREL_SPICE_DATA_DIR) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void parse_text(benchmark::State& state, const std::string& text) {
    std::size_t elements = 0;
    for (auto _ : state) {
        auto parsed = ondrel::spice::Netlist::parse(text);
        if (!parsed) state.SkipWithError(parsed.error().display().c_str());
        elements = parsed ? parsed->elements.size() : 0;
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseBigMuff(benchmark::State& state) { parse_text(state, read_stage("big_muff.cir")); }
BENCHMARK(BM_ParseBigMuff);

// Four levels of ten calls: 1000 resistors from 10 + 100 + 1000 calls, close to the bound.
void BM_ParseWideExpansion(benchmark::State& state) {
    std::string text = "wide\nVin in 0\nRload out 0 1k\n";
    for (int level = 0; level < 3; ++level) {
        text += fmt::format(".subckt f{} a b\n", level);
        for (int k = 0; k < 10; ++k) text += fmt::format("X{} a b f{}\n", k, level + 1);
        text += ".ends\n";
    }
    text += ".subckt f3 a b\nR1 a mid 1k\nC1 mid b 1n\nD1 mid b dm\n.ends\n.model dm D RS=1\nXtop in out f0\n";
    parse_text(state, text);
}
BENCHMARK(BM_ParseWideExpansion);

// The largest circuit a netlist may hold, built as the engine builds a block on the thread that
// answers requests: a chain of resistors through every node allowed, with every branch current
// allowed (inductors from the input to the chain).
void BM_BuildLargestChain(benchmark::State& state) {
    const std::string text =
        ondrel::spice::testing::resistor_chain(ondrel::spice::max_nodes - 1, ondrel::spice::max_branches - 1);
    for (auto _ : state) {
        auto netlist = ondrel::spice::Netlist::parse(text);
        if (!netlist) {
            state.SkipWithError(netlist.error().display().c_str());
            break;
        }
        auto circuit = ondrel::spice::Circuit::create(*netlist, 48000.0);
        if (!circuit) state.SkipWithError(circuit.error().display().c_str());
        benchmark::DoNotOptimize(circuit);
    }
    state.counters["nodes"] = static_cast<double>(ondrel::spice::max_nodes);
}
BENCHMARK(BM_BuildLargestChain)->Unit(benchmark::kMillisecond);

// The refusal of a chain of resistors past the node bound: 20,000 (past the text bounds, refused
// before a line is read) and 4,000 (within it: its lines are sorted, then the read stops at the
// first node past the bound).
void BM_RefuseLongChain(benchmark::State& state) {
    const auto links = static_cast<std::size_t>(state.range(0));
    const std::string text = ondrel::spice::testing::resistor_chain(links, 0);
    for (auto _ : state) {
        auto parsed = ondrel::spice::Netlist::parse(text);
        if (parsed) state.SkipWithError("the chain was not refused");
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_RefuseLongChain)->Arg(20000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
