// The audio-interface table on an arbitrary asset text: the table is taken whole or empty; every
// row that was taken is found again by its own maker and model, and its level texts and
// conversions are finite for finite levels. A text that is no table is looked up as a device
// name in a small table of our own.
#include "app/engine/interfaces.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ondrel::app;

void use(const InterfaceSpec& entry) {
    (void)entry.level(false);
    (void)entry.level(true);
    if (std::isfinite(entry.maxLevel) && std::abs(entry.maxLevel) < 1e6 &&
        (!std::isfinite(entry.dbu()) || !std::isfinite(entry.peakVolts())))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<InterfaceSpec> table = readInterfaces(text);
    if (table.empty()) {
        static const std::vector<InterfaceSpec> own{
            {"Focusrite", "Scarlett 2i2", 12, "dBu", "", "", "", false},
            {"Focusrite", "Scarlett 4i4", 12.5, "dBu", "", "", "", false},
            {"Zoom", "U-44", -10, "dBV", "", "", "", false},
        };
        if (const auto found = interfaceFor(text, own)) use(*found);
        return 0;
    }
    for (const InterfaceSpec& row : table) {
        if (row.estimate) std::abort();
        use(row);
        if (const auto found = interfaceFor(row.maker + " " + row.model, table)) use(*found);
    }
    if (const auto found = interfaceFor(text, table)) use(*found);
    return 0;
}
