#pragma once
// The enumerations that travel inside commands and messages. Each value has one wire text; the
// values of an enumeration are declared in lookup order (the first match wins).
//
// Three ways of reading, by enumeration:
// - strict (Format, LoopAction, MidiKind, MidiSet, MidiEncoding, Reason, LoopState): the value
//   whose wire text equals the given text, else FormatError "unknown value `<text>`" ("null" for
//   a missing value);
// - with a fall-back (Form, KnobModel, Surface, Weave): missing gives the enumeration's own default
//   (Weave: no weave at all), any other unknown value gives `other`;
// - a fixed test (PlaceKind): "switch" and "selector" are recognised, anything else is a knob.
#include "app/protocol/json.hpp"

#include <optional>
#include <string_view>

namespace ondrel::app {

enum class Format { netlist, schematic, nam, wav, looper, octaver, harmonizer, humbucker, p90, laws };
enum class LoopAction { record, play, stop, undo, clear };
enum class MidiKind { cc, cc14, note, program };
enum class MidiSet { rig, controller };
enum class MidiEncoding { absolute, twosComplement, offset64, signMagnitude };
enum class Form {
    pedalMini, pedal, pedalDouble, lunchbox, head, combo1x12, combo2x12, halfStack, fullStack,
    cabinet1x12, cabinet2x12, cabinet4x12, other
};
enum class KnobModel { plain, fluted, chickenHead, capped, aluminium, other };
enum class Surface { paint, matt, metallic, other };
enum class Weave { fine, basket, striped, bright, diamond, other };
enum class PlaceKind { knob, switch_, selector };
// Why the engine refused a request.
enum class Reason { protocol, unknownBlock, unknownAsset, unknownControl, badAsset, unsupported, full };
// The state of one looper track as the engine reports it.
enum class LoopState { empty, recording, playing, overdubbing, stopped };

std::string_view wireOf(Format value);
std::string_view wireOf(LoopAction value);
std::string_view wireOf(MidiKind value);
std::string_view wireOf(MidiSet value);
std::string_view wireOf(MidiEncoding value);
std::string_view wireOf(Form value);
std::string_view wireOf(KnobModel value);
std::string_view wireOf(Surface value);
std::string_view wireOf(Weave value);
std::string_view wireOf(PlaceKind value);
std::string_view wireOf(Reason value);
std::string_view wireOf(LoopState value);

// Strict readers: throw FormatError "unknown value `<text>`".
Format parseFormat(const Json& value);
LoopAction parseLoopAction(const Json& value);
MidiKind parseMidiKind(const Json& value);
MidiSet parseMidiSet(const Json& value);
MidiEncoding parseMidiEncoding(const Json& value);
Reason parseReason(const Json& value);
LoopState parseLoopState(const Json& value);

// Tolerant readers: never fail.
Form parseForm(const Json& value);
KnobModel parseKnobModel(const Json& value);
Surface parseSurface(const Json& value);
std::optional<Weave> parseWeave(const Json& value);
PlaceKind parsePlaceKind(const Json& value);

}  // namespace ondrel::app
