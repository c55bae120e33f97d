/*
 * Turns the protocol's enumerations into wire texts and back through one table of texts for each,
 * indexed by the enumerator's position. Writing casts the value to an index; the table readers
 * scan the same texts and cast the matching index back. What a failed scan means depends on the
 * reader: strict throws, tolerant separates a missing value from an unknown one, and parseWeave
 * and parsePlaceKind keep rules of their own. The enumerators in the header and the texts here
 * have to change together.
 */
#include "app/protocol/enums.hpp"

#include <array>

namespace ondrel::app {
namespace {

// Wire texts in declaration order, so a value's index is its position in the table.
constexpr std::array<std::string_view, 10> formats{
    "netlist", "schematic", "nam", "wav", "looper", "octaver", "harmonizer", "humbucker", "p90", "laws"};
constexpr std::array<std::string_view, 5> loopActions{"record", "play", "stop", "undo", "clear"};
constexpr std::array<std::string_view, 4> midiKinds{"cc", "cc14", "note", "program"};
constexpr std::array<std::string_view, 2> midiSets{"rig", "controller"};
constexpr std::array<std::string_view, 4> midiEncodings{"absolute", "twos_complement", "offset64", "sign_magnitude"};
// Position carries the meaning: Form::combo2x12 is the seventh enumerator, index 6, and so gets
// "combo_2x12". A text inserted without its enumerator at the same place would shift those after
// it.
constexpr std::array<std::string_view, 13> forms{
    "pedal_mini",   "pedal",        "pedal_double", "lunchbox",     "head",
    "combo_1x12",   "combo_2x12",   "half_stack",   "full_stack",   "cabinet_1x12",
    "cabinet_2x12", "cabinet_4x12", "other"};
constexpr std::array<std::string_view, 6> knobModels{"plain", "fluted", "chicken_head", "capped", "aluminium", "other"};
constexpr std::array<std::string_view, 4> surfaces{"paint", "matt", "metallic", "other"};
constexpr std::array<std::string_view, 6> weaves{"fine", "basket", "striped", "bright", "diamond", "other"};
constexpr std::array<std::string_view, 3> placeKinds{"knob", "switch", "selector"};
constexpr std::array<std::string_view, 7> reasons{
    "protocol", "unknown_block", "unknown_asset", "unknown_control", "bad_asset", "unsupported", "full"};
constexpr std::array<std::string_view, 5> loopStates{"empty", "recording", "playing", "overdubbing", "stopped"};

template <class E, std::size_t N>
std::string_view wire(const std::array<std::string_view, N>& table, E value) {
    // at() checks the index, so a value past the end of the table throws std::out_of_range instead
    // of reading beyond it.
    return table.at(static_cast<std::size_t>(value));
}

// The kind is tested before get_ref, which would throw on anything but a text. The match is exact,
// case included: in loopActions "stop" is found at i = 2 and becomes LoopAction::stop.
template <class E, std::size_t N>
std::optional<E> find(const std::array<std::string_view, N>& table, const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

// A missing member arrives as null, which find never matches, so it fails like an unknown text.
template <class E, std::size_t N>
E strict(const std::array<std::string_view, N>& table, const Json& value) {
    if (auto found = find<E>(table, value)) return *found;
    throw FormatError("unknown value `" + describe(value) + "`");
}

// Works only for an enumeration that has an `other` enumerator. Null is tested first, because find
// would not match it and it would end as `other` instead of `missing`.
template <class E, std::size_t N>
E tolerant(const std::array<std::string_view, N>& table, const Json& value, E missing) {
    if (value.is_null()) return missing;
    return find<E>(table, value).value_or(E::other);
}

}  // namespace

std::string_view wireOf(Format value) { return wire(formats, value); }
std::string_view wireOf(LoopAction value) { return wire(loopActions, value); }
std::string_view wireOf(MidiKind value) { return wire(midiKinds, value); }
std::string_view wireOf(MidiSet value) { return wire(midiSets, value); }
std::string_view wireOf(MidiEncoding value) { return wire(midiEncodings, value); }
std::string_view wireOf(Form value) { return wire(forms, value); }
std::string_view wireOf(KnobModel value) { return wire(knobModels, value); }
std::string_view wireOf(Surface value) { return wire(surfaces, value); }
std::string_view wireOf(Weave value) { return wire(weaves, value); }
std::string_view wireOf(PlaceKind value) { return wire(placeKinds, value); }
std::string_view wireOf(Reason value) { return wire(reasons, value); }
std::string_view wireOf(LoopState value) { return wire(loopStates, value); }

Format parseFormat(const Json& value) { return strict<Format>(formats, value); }
LoopAction parseLoopAction(const Json& value) { return strict<LoopAction>(loopActions, value); }
MidiKind parseMidiKind(const Json& value) { return strict<MidiKind>(midiKinds, value); }
MidiSet parseMidiSet(const Json& value) { return strict<MidiSet>(midiSets, value); }
MidiEncoding parseMidiEncoding(const Json& value) { return strict<MidiEncoding>(midiEncodings, value); }
Reason parseReason(const Json& value) { return strict<Reason>(reasons, value); }
LoopState parseLoopState(const Json& value) { return strict<LoopState>(loopStates, value); }

Form parseForm(const Json& value) { return tolerant(forms, value, Form::pedal); }
KnobModel parseKnobModel(const Json& value) { return tolerant(knobModels, value, KnobModel::plain); }
Surface parseSurface(const Json& value) { return tolerant(surfaces, value, Surface::paint); }

// Null has to stay apart from every weave, so it gives none, while an unlisted text such as
// "zigzag" gives Weave::other.
std::optional<Weave> parseWeave(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return find<Weave>(weaves, value).value_or(Weave::other);
}

// Comparing a Json value of another kind with a text is simply false, so null or 3 ends as a knob
// without an error. The table placeKinds serves writing only; a new kind also needs its own test
// here.
PlaceKind parsePlaceKind(const Json& value) {
    if (value == "switch") return PlaceKind::switch_;
    if (value == "selector") return PlaceKind::selector;
    return PlaceKind::knob;
}

}  // namespace ondrel::app
