// How soon the real program answers "get_state" sent at once after a request that builds a heavy
// block: the largest circuit a netlist may hold, a looper (its 46 MB of loop memory) and a neural
// capture. Figures: get_state_ms (from writing both lines to the answer of "get_state") and
// block_ms (to the answer of the block's request), each the slowest of the iterations.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>


#include "ondrel-studio-host/tests/host_process.hpp"
#include "ondrel-spice/builder.hpp"
#include "ondrel-spice/tests/chain_netlist.hpp"
#include "ondrel-studio/asset_id.hpp"
#if ONDREL_WITH_NAM
#include "ondrel-nam/tests/capture_maker.hpp"
#endif

namespace {

using nlohmann::json;
using ondrel::host::testing::HostProcess;

std::string largest_chain() {
    return ondrel::spice::testing::resistor_chain(ondrel::spice::max_nodes - 1, ondrel::spice::max_branches - 1);
}

struct Heavy {
    const char* format;
    std::string text;
};

Heavy heavy(int kind) {
    switch (kind) {
    case 0: return {"netlist", largest_chain()};
    case 1: return {"looper", "looper"};
#if ONDREL_WITH_NAM
    case 2: {
        const auto weights = ondrel::nam::testing::A2Weights::random(8, 7).flatten();
        return {"nam", ondrel::nam::testing::a2_file(8, weights).dump()};
    }
#endif
    }
    return {"", ""};
}

// Reads lines up to the answer ("done" or "refused") to request `id`.
bool answered(HostProcess& host, int id) {
    for (;;) {
        const std::optional<std::string> line = host.read_line(std::chrono::milliseconds(120000));
        if (!line) return false;
        const json m = json::parse(*line);
        if ((m["type"] == "done" || m["type"] == "refused") && m["request"] == id) return true;
    }
}

void BM_GetStateAfterHeavyBlock(benchmark::State& state) {
    const Heavy block = heavy(int(state.range(0)));
    if (block.text.empty()) {
        state.SkipWithError("not in this build");
        return;
    }
    const std::string id = ondrel::protocol::asset_id(block.text);
    double get_state_ms = 0, block_ms = 0;
    for (auto _ : state) {
        HostProcess host;
        host.write_line(json{{"id", 1}, {"type", "put_asset"}, {"asset", id}, {"format", block.format}, {"text", block.text}}.dump());
        if (!answered(host, 1)) state.SkipWithError("put_asset unanswered");
        const std::string both = json{{"id", 2}, {"type", "add_block"}, {"at", 0}, {"asset", id}}.dump() + "\n" +
                                 json{{"id", 3}, {"type", "get_state"}}.dump() + "\n";
        const auto sent = std::chrono::steady_clock::now();
        host.write_raw(both);
        // The answers come in either order; each is timed when it arrives.
        bool state_seen = false, block_seen = false;
        while (!(state_seen && block_seen)) {
            const std::optional<std::string> line = host.read_line(std::chrono::milliseconds(120000));
            if (!line) {
                state.SkipWithError("no answer");
                break;
            }
            const json m = json::parse(*line);
            if (m["type"] != "done" && m["type"] != "refused") continue;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
            if (m["request"] == 3) {
                state_seen = true;
                get_state_ms = std::max(get_state_ms, ms);
            } else if (m["request"] == 2) {
                block_seen = true;
                block_ms = std::max(block_ms, ms);
            }
        }
        host.close_input();
        (void)host.wait();
    }
    state.counters["get_state_ms"] = get_state_ms;
    state.counters["block_ms"] = block_ms;
}
BENCHMARK(BM_GetStateAfterHeavyBlock)
    ->ArgName("chain0_looper1_capture2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// How soon "set_levels" written right behind the block of a netlist far past its bounds is
// answered: a chain of 20,000 resistors (past the text bounds, refused before a line is read) and
// one of 4,000 (within it: every line is sorted, then the read stops at the first node past the
// bound); beside them a chain of 10 that builds, the time any block takes. Figure: levels_ms, from
// writing both lines to the answer of "set_levels", the slowest of the iterations, on a host that
// has answered a few requests already.
void BM_RequestAfterRefusedNetlist(benchmark::State& state) {
    const auto links = static_cast<std::size_t>(state.range(0));
    const std::string text = ondrel::spice::testing::resistor_chain(links, 0);
    const std::string id = ondrel::protocol::asset_id(text);
    double levels_ms = 0;
    for (auto _ : state) {
        HostProcess host;
        host.write_line(json{{"id", 1}, {"type", "put_asset"}, {"asset", id}, {"format", "netlist"}, {"text", text}}.dump());
        if (!answered(host, 1)) state.SkipWithError("put_asset unanswered");
        // A host just started still opens its audio and looks for its MIDI ports: the first
        // answers wait on that, which is not the figure.
        for (int warm = 10; warm < 15; ++warm) {
            host.write_line(json{{"id", warm}, {"type", "get_state"}}.dump());
            if (!answered(host, warm)) state.SkipWithError("get_state unanswered");
        }
        const std::string both = json{{"id", 2}, {"type", "add_block"}, {"at", 0}, {"asset", id}}.dump() + "\n" +
                                 json{{"id", 3}, {"type", "set_levels"}, {"input_db", -6}, {"output_db", 0}}.dump() + "\n";
        const auto sent = std::chrono::steady_clock::now();
        host.write_raw(both);
        if (!answered(host, 3)) state.SkipWithError("set_levels unanswered");
        levels_ms = std::max(levels_ms,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        host.close_input();
        (void)host.wait();
    }
    state.counters["levels_ms"] = levels_ms;
}
BENCHMARK(BM_RequestAfterRefusedNetlist)
    ->ArgName("resistors")
    ->Arg(20000)
    ->Arg(4000)
    ->Arg(10)
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

}  // namespace
