#pragma once
// The engine's side of the app's wire, for the simulated engine: request lines read back into
// commands, and messages written as lines. Every request line the app writes reads back as a
// command with the same members; every message written here reads back through
// Message::fromLine as one with the same members, because each key a writer leaves out reads
// back as the value it held.
#include "app/protocol/json.hpp"
#include "app/protocol/message.hpp"
#include "app/protocol/request.hpp"
#include "app/protocol/state.hpp"

#include <string>
#include <string_view>

namespace ondrel::app {

// Reads one request line. Throws FormatError only: the JSON reader's own error for text that is
// not JSON; "not a request" for JSON that is not an object; "unknown command `<type>`";
// "unknown value `<text>`", "unknown source `<kind>`" or "unknown MIDI target `<type>`" from the
// records; "not a request: <error>" for a required key missing or null, a value of the wrong
// kind, or a negative id, block position, index, track, control, factor or count (the engine
// host reads these as unsigned and drops such a line, so the simulated engine drops it too).
Request requestFromLine(std::string_view line);

// The command of a decoded request object (the object that also holds "id"). Throws TypeError
// or FormatError as the records do; requestFromLine gives the TypeErrors their prefix.
Command commandFromJson(const Json& object);

// The compact one-line JSON text of a message. Throws WriteError when a double in it is not finite.
std::string messageToLine(const Message& message);
// The message's object: "type" first, then its keys in wire order.
Json messageToJson(const Message& message);

// Writers of the records nested in messages, keys in wire order, optional keys left out exactly
// when they hold what a reader assumes for a missing key.
Json toJson(const RigState& state);
Json toJson(const Rig& rig);
Json toJson(const Block& block);
Json toJson(const Build& build);
Json toJson(const Io& io);
Json toJson(const Port& port);
Json toJson(const Take& take);
Json toJson(const Capabilities& capabilities);
Json toJson(const Midi& midi);
Json toJson(const MidiDevice& device);
Json toJson(const LoopMeter& loop);
Json toJson(const Click& click);
Json toJson(const Latency& latency);
Json toJson(const GuitarMeter& guitar);

}  // namespace ondrel::app
