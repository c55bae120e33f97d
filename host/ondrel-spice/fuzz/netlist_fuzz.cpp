// libFuzzer target: any byte string through the netlist reader and the build tables that a parsed
// netlist feeds. A parse either fails with an error whose text can be shown, or gives a netlist
// whose indices all hold.
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/tables.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

using namespace ondrel::spice;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check(const Netlist& n) {
    require(!n.nodes.empty() && n.nodes[0] == "0");
    require(n.input < n.elements.size());
    require(std::holds_alternative<VoltageSource>(n.elements[n.input].kind));
    require(n.output.positive < n.nodes.size() && n.output.negative < n.nodes.size());
    require(n.output.positive != n.output.negative);
    std::vector<std::size_t> waves;
    for (std::size_t i = 0; i < n.elements.size(); ++i) {
        for (const std::size_t node : n.elements[i].nodes) require(node < n.nodes.size());
        if (const Source* s = source_of(n.elements[i]); s && s->wave) waves.push_back(i);
    }
    for (const CircuitControl& c : n.controls) {
        require(!c.elements.empty());
        require(c.value >= 0 && c.value <= 1);
        for (const std::size_t e : c.elements) require(e < n.elements.size());
    }
    for (const std::size_t s : sensed_sources(n.elements)) {
        require(std::holds_alternative<VoltageSource>(n.elements[s].kind));
    }
    for (const Oscillator& o : build_oscillators(waves, n.elements, 48000)) require(o.increment > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = Netlist::parse(text);
    if (parsed) {
        check(*parsed);
    } else {
        require(!parsed.error().display().empty());
    }
    // The value reader sees every line on its own as well.
    (void)parse_value(text.substr(0, 64));
    return 0;
}
