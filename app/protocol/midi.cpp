/*
 * Turns MIDI sources, targets and mappings into wire JSON and back, and rests equality and hashing
 * of targets and mappings on that same JSON. A mapping is read through the readers of its source
 * and target, so an error thrown by either ends the whole read. Writers leave out several members
 * that hold their default and readers put the same default back, so the two halves must change
 * together.
 */
#include "app/protocol/midi.hpp"
#include "app/protocol/overload.hpp"

namespace ondrel::app {

// Invalid UTF-8, for example in a device name, becomes the replacement character instead of making
// dump throw, so two texts that differ only in such bytes can compare equal.
std::string identityText(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json MidiSource::toJson() const {
    Json json = Json::object();
    json["device"] = device;
    json["channel"] = channel;
    json["kind"] = std::string(wireOf(kind));
    // Number 0 is left out and fromJson reads a missing number as 0, so controller 0 and note 0
    // survive the round trip.
    if (number != 0) json["number"] = number;
    return json;
}

MidiSource MidiSource::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a MIDI source");
    MidiSource source;
    source.device = requireText(object, "device");
    source.channel = requireInt(object, "channel");
    source.kind = parseMidiKind(member(object, "kind"));
    source.number = optionalInt(object, "number").value_or(0);
    return source;
}

// The Overload needs a lambda for each alternative: a new kind of target fails to compile here and
// in fields(), but fromJson still compiles and throws for it until it gets its own branch.
std::string_view MidiTarget::type() const {
    return std::visit(Overload{
                          [](const MidiControl&) { return std::string_view("control"); },
                          [](const MidiBypass&) { return std::string_view("bypass"); },
                          [](const MidiSnapshotRecall&) { return std::string_view("snapshot"); },
                          [](const MidiSnapshotStep&) { return std::string_view("snapshot_step"); },
                          [](const MidiLoop&) { return std::string_view("loop"); },
                          [](const MidiMetronome&) { return std::string_view("metronome"); },
                          [](const MidiTapTempo&) { return std::string_view("tap_tempo"); },
                      },
                      static_cast<const variant&>(*this));
}

// The metronome and tap tempo carry no data and both give {}, so a caller that must tell them
// apart has to add the type or the index.
Json MidiTarget::fields() const {
    Json json = Json::object();
    std::visit(Overload{
                   [&](const MidiControl& t) {
                       json["position"] = t.position;
                       json["control"] = t.control;
                   },
                   [&](const MidiBypass& t) { json["position"] = t.position; },
                   [&](const MidiSnapshotRecall& t) { json["index"] = t.index; },
                   [&](const MidiSnapshotStep& t) { json["delta"] = t.delta; },
                   [&](const MidiLoop& t) {
                       json["position"] = t.position;
                       json["track"] = t.track;
                       json["action"] = std::string(wireOf(t.action));
                   },
                   [](const MidiMetronome&) {},
                   [](const MidiTapTempo&) {},
               },
               static_cast<const variant&>(*this));
    return json;
}

Json MidiTarget::toJson() const {
    Json json = Json::object();
    json["type"] = std::string(type());
    Json own = fields();
    for (auto& [key, value] : own.items()) json[key] = std::move(value);
    return json;
}

MidiTarget MidiTarget::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a MIDI target");
    const Json& type = member(object, "type");
    // A JSON value that is not a string equals none of these texts, so a number or null as the
    // type falls through to the throw.
    if (type == "control") return MidiControl{requireInt(object, "position"), requireInt(object, "control")};
    if (type == "bypass") return MidiBypass{requireInt(object, "position")};
    if (type == "snapshot") return MidiSnapshotRecall{requireInt(object, "index")};
    if (type == "snapshot_step") return MidiSnapshotStep{requireInt(object, "delta")};
    if (type == "loop")
        return MidiLoop{requireInt(object, "position"), requireInt(object, "track"),
                        parseLoopAction(member(object, "action"))};
    if (type == "metronome") return MidiMetronome{};
    if (type == "tap_tempo") return MidiTapTempo{};
    throw FormatError("unknown MIDI target `" + describe(type) + "`");
}

bool operator==(const MidiTarget& a, const MidiTarget& b) {
    // The index comes first because the fields of a metronome and of a tap tempo have the same
    // text.
    return a.index() == b.index() && identityText(a.fields()) == identityText(b.fields());
}

Json MidiMapping::toJson() const {
    Json json = Json::object();
    json["source"] = source.toJson();
    json["target"] = target.toJson();
    // From here on only values that differ from the default are written: a mapping with max 0.5
    // and all else default gives source, target and "max":0.5. The default step, 1/128, is exact
    // in binary, so the plain comparison recognises it.
    if (set != MidiSet::rig) json["set"] = std::string(wireOf(set));
    if (min != 0) json["min"] = min;
    if (max != 1) json["max"] = max;
    if (encoding != MidiEncoding::absolute) json["encoding"] = std::string(wireOf(encoding));
    if (step != 0.0078125) json["step"] = step;
    if (!toggle) json["toggle"] = false;
    if (dim != 0) json["dim"] = dim;
    return json;
}

MidiMapping MidiMapping::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a MIDI mapping");
    MidiMapping mapping;
    mapping.source = MidiSource::fromJson(requireObjectMember(object, "source"));
    mapping.target = MidiTarget::fromJson(requireObjectMember(object, "target"));
    const Json& set = member(object, "set");
    mapping.set = set.is_null() ? MidiSet::rig : parseMidiSet(set);
    mapping.min = optionalDouble(object, "min").value_or(0);
    mapping.max = optionalDouble(object, "max").value_or(1);
    const Json& encoding = member(object, "encoding");
    mapping.encoding = encoding.is_null() ? MidiEncoding::absolute : parseMidiEncoding(encoding);
    mapping.step = optionalDouble(object, "step").value_or(0.0078125);
    mapping.toggle = optionalFlag(object, "toggle").value_or(true);
    mapping.dim = optionalInt(object, "dim").value_or(0);
    return mapping;
}

// A change counts when it is present, whatever its value: toggle holding false switches it off,
// while an empty toggle keeps the current one.
MidiMapping MidiMapping::copyWith(const MidiMappingChanges& changes) const {
    MidiMapping next = *this;
    if (changes.target) next.target = *changes.target;
    if (changes.set) next.set = *changes.set;
    if (changes.min) next.min = *changes.min;
    if (changes.max) next.max = *changes.max;
    if (changes.encoding) next.encoding = *changes.encoding;
    if (changes.toggle) next.toggle = *changes.toggle;
    return next;
}

// Unlike comparing the doubles, this makes two mappings with NaN in the same field equal, since
// both are written as null.
bool operator==(const MidiMapping& a, const MidiMapping& b) {
    return identityText(a.toJson()) == identityText(b.toJson());
}

Json MidiSnapshot::toJson() const {
    Json json = Json::object();
    json["snapshot"] = snapshot.toJson();
    if (name) json["name"] = *name;
    if (colour) json["colour"] = *colour;
    return json;
}

}  // namespace ondrel::app

using namespace ondrel::app;

// Mixes the same four fields that the defaulted equality compares, so equal sources hash alike.
std::size_t std::hash<MidiSource>::operator()(const MidiSource& source) const {
    std::size_t seed = std::hash<std::string>{}(source.device);
    hashCombine(seed, std::hash<std::int64_t>{}(source.channel));
    hashCombine(seed, static_cast<std::size_t>(source.kind));
    hashCombine(seed, std::hash<std::int64_t>{}(source.number));
    return seed;
}

std::size_t std::hash<MidiTarget>::operator()(const MidiTarget& target) const {
    // Equal targets have the same index and so the same type text, which keeps this hash in step
    // with equality.
    std::size_t seed = std::hash<std::string_view>{}(target.type());
    hashCombine(seed, std::hash<std::string>{}(identityText(target.fields())));
    return seed;
}

std::size_t std::hash<MidiMapping>::operator()(const MidiMapping& mapping) const {
    return std::hash<std::string>{}(identityText(mapping.toJson()));
}
