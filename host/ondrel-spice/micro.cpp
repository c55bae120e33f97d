/*
 * Decides whether a network may replace a device, stopping at the first mismatch and naming it in
 * the error.
 */
#include "ondrel-spice/micro.hpp"

#include <fmt/format.h>

namespace ondrel::spice {

SpiceResult<void> check_law_fits(std::span<const Device> devices, std::uint64_t index, const MicroNetwork& network) {
    if (index >= devices.size()) return unsupported_error("micro network: the circuit has no device {}", index);
    // The range check has to come first: it makes the subscript valid and ensures that narrowing
    // the 64-bit index loses nothing.
    const Device& device = devices[static_cast<std::size_t>(index)];
    if (device.port_count != network.ports) {
        return unsupported_error("micro network: device {} has {} ports, the network {}", index, device.port_count,
                                 network.ports);
    }
    const std::string_view kind = device_kind_name(device.kind);
    if (network.kind_word() != kind) {
        return unsupported_error("micro network: device {} is a {}, the network stands for `{}`", index, kind,
                                 network.signature);
    }
    return {};
}

}  // namespace ondrel::spice
