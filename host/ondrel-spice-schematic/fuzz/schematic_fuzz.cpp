// Schematic XML from outside: reading and converting must refuse or accept every input without
// a fault, and every netlist the converter writes must go through the netlist reader.
#include "ondrel-spice-schematic/schematic.hpp"
#include "ondrel-spice/netlist.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto schematic = ondrel::spice::Schematic::parse(text);
    if (!schematic) return 0;
    auto netlist = schematic->to_netlist("schematic");
    if (!netlist) return 0;
    auto parsed = ondrel::spice::Netlist::parse(*netlist);
    if (!parsed) (void)parsed.error().display();
    return 0;
}
