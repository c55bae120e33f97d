#include "ondrel-studio/protocol.hpp"

#include "ondrel-studio/protocol_names.hpp"

#include <cmath>

namespace ondrel::protocol {

std::string_view name_of(Format v) { return names::format[static_cast<std::size_t>(v)]; }
std::string_view name_of(LoopAction v) { return names::loop_action[static_cast<std::size_t>(v)]; }
std::string_view name_of(GuitarInput v) { return names::guitar_input[static_cast<std::size_t>(v)]; }
std::string_view name_of(MidiKind v) { return names::midi_kind[static_cast<std::size_t>(v)]; }
std::string_view name_of(MidiSet v) { return names::midi_set[static_cast<std::size_t>(v)]; }
std::string_view name_of(MidiEncoding v) { return names::midi_encoding[static_cast<std::size_t>(v)]; }
std::string_view name_of(Form v) { return names::form[static_cast<std::size_t>(v)]; }
std::string_view name_of(Surface v) { return names::surface[static_cast<std::size_t>(v)]; }
std::string_view name_of(KnobModel v) { return names::knob_model[static_cast<std::size_t>(v)]; }
std::string_view name_of(Weave v) { return names::weave[static_cast<std::size_t>(v)]; }
std::string_view name_of(PlaceKind v) { return names::place_kind[static_cast<std::size_t>(v)]; }
std::string_view name_of(Reason v) { return names::reason[static_cast<std::size_t>(v)]; }
std::string_view name_of(LoopState v) { return names::loop_state[static_cast<std::size_t>(v)]; }

std::string_view command_name(std::size_t index) { return index < names::command.size() ? names::command[index] : ""; }

std::string_view Command::type() const { return names::command[kind.index()]; }

std::string_view message_type(const Message& message) { return names::message[message.index()]; }

bool Metronome::is_valid() const {
    // Written so that a NaN fails every comparison.
    if (!(bpm >= 20.0f && bpm <= 400.0f)) return false;
    if (!(beats >= 1 && beats <= 16)) return false;
    if (!(unit == 2 || unit == 4 || unit == 8 || unit == 16)) return false;
    if (!(volume >= 0.0f && volume <= 1.0f)) return false;
    if (!(drop >= 0.0f && drop <= 1.0f)) return false;
    return true;
}

}  // namespace ondrel::protocol
