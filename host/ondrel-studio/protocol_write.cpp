#include "ondrel-studio/protocol.hpp"

namespace ondrel::protocol {

std::string to_json_line(const Message&) { return {}; }
void write(wire::Writer&, const RigState&) {}
void write(wire::Writer&, const Block&) {}
void write(wire::Writer&, const MidiMapping&) {}
void write(wire::Writer&, const Metronome&) {}

}  // namespace ondrel::protocol
