// Parse time of whole netlists: a hand-written pedal with subcircuits, and the largest expansion
// the reader accepts.
#include "ondrel-spice/netlist.hpp"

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

}  // namespace
