// Learned-law text from outside: the reader must refuse or accept every input without a fault,
// and every network it accepts must evaluate without touching memory outside its arrays.
#include "ondrel-spice/surrogate.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto set = ondrel::spice::MicroNetworkSet::parse(text);
    if (!set) {
        (void)set.error().display();
        return 0;
    }
    for (const auto& network : set->networks) {
        const double voltages[3] = {0.3, -0.2, 1.5};
        double currents[3] = {};
        double jacobian[9] = {};
        network.eval(voltages, currents, jacobian);
        (void)ondrel::spice::law_weight(network, voltages);
        (void)network.device_number();
    }
    return 0;
}
