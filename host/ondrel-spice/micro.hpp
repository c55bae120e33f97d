#pragma once
// Learned laws meet a built circuit: whether a network may stand in for one of its devices.
// Runs on the main thread while a block is built.
#include "ondrel-spice/device.hpp"
#include "ondrel-spice/error.hpp"
#include "ondrel-spice/surrogate.hpp"

#include <cstdint>
#include <span>

namespace ondrel::spice {

// The network fits device `index` when the device exists, has the network's port count and is
// of the kind the signature's first word names (checked in that order). Failures are
// unsupported-circuit errors "micro network: the circuit has no device {}", "... device {} has
// {} ports, the network {}" and "... device {} is a {}, the network stands for `{}`".
SpiceResult<void> check_law_fits(std::span<const Device> devices, std::uint64_t index, const MicroNetwork& network);

}  // namespace ondrel::spice
