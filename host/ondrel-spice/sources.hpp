#pragma once
// The element lines that can carry a run-time control: voltage and current sources (DC, SIN,
// PULSE, with an optional frequency range), potentiometers with their taper, and delays.
#include "ondrel-spice/builder.hpp"

namespace ondrel::spice {

// Each reads its line once its leading nodes are resolved, then adds the element and its gang.
SpiceResult<void> parse_source(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context,
                               std::vector<std::size_t> nodes, bool voltage);
SpiceResult<void> parse_potentiometer(NetlistBuilder& builder, const NetlistLine& line,
                                      const ExpansionContext& context, std::vector<std::size_t> nodes);
SpiceResult<void> parse_delay(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context,
                              std::vector<std::size_t> nodes);

}  // namespace ondrel::spice
