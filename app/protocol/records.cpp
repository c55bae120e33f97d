/*
 * Reads and writes the rig's records as JSON and gives several of them equality and hashing. A
 * reader first checks that it has an object, then fills a record from required members, which
 * throw when missing, and optional ones, which fall back to a default or stay empty. Nested
 * records go down through listOf and recordsToJson, so a set-up hands its blocks to the block's
 * own functions, and one bad element fails the whole read. Equality here compares fields directly,
 * not JSON text, and the hashes at the end take in the same fields, so a field added to one
 * belongs in the other.
 */
#include "app/protocol/records.hpp"

#include "app/protocol/block_settings.hpp"

namespace ondrel::app {

PortLink PortLink::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a port link");
    return PortLink{requireText(object, "port"), requireText(object, "peer")};
}

// Each inner pair starts with a string, so the JSON library builds an object from this list and
// not an array of arrays.
Json PortLink::toJson() const { return {{"port", port}, {"peer", peer}}; }
namespace {

std::size_t hashDouble(double value) { return std::hash<double>{}(value); }
std::size_t hashText(const std::string& text) { return std::hash<std::string>{}(text); }

// Reads one element for controlsFrom; a control without a name or a value fails the whole list.
Control controlFrom(const Json& element) {
    const Json& object = requireObject(element, "a control");
    return Control{requireText(object, "name"), requireDouble(object, "value")};
}

}  // namespace

Json Control::toJson() const {
    Json json = Json::object();
    json["name"] = name;
    json["value"] = value;
    return json;
}

std::vector<Control> controlsFrom(const Json& object, std::string_view key) {
    return listOf<Control>(object, key, controlFrom);
}

// Order counts: the same controls in another sequence are a different list. Values are compared
// exactly, without tolerance, and a NaN value makes a list unequal even to itself.
bool sameControls(const std::vector<Control>& a, const std::vector<Control>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || !(a[i].value == b[i].value)) return false;
    return true;
}

// Starts from the length and mixes name and value in list order, the same things sameControls
// compares, so lists it calls equal get the same hash.
std::size_t hashControls(const std::vector<Control>& controls) {
    std::size_t seed = controls.size();
    for (const Control& control : controls) {
        hashCombine(seed, hashText(control.name));
        hashCombine(seed, hashDouble(control.value));
    }
    return seed;
}

Json controlsToJson(const std::vector<Control>& controls) { return recordsToJson(controls); }

// The members of a block are written by block_settings::write and read by block_settings::read, so
// a change to its wire form is made there and not in this pair.
Json SetupBlock::toJson() const {
    Json json = Json::object();
    block_settings::write(json, *this);
    return json;
}

SetupBlock SetupBlock::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a set-up block");
    // Starts from a default block that read fills in place.
    SetupBlock block;
    block_settings::read(object, block);
    return block;
}

// Compares the six fields that std::hash<SetupBlock> mixes. A field hashed but not compared here
// would let equal blocks get different hashes and be missed in a hashed container.
bool operator==(const SetupBlock& a, const SetupBlock& b) {
    return a.asset == b.asset && a.bypassed == b.bypassed && a.oversampling == b.oversampling &&
           a.laws == b.laws && a.learned == b.learned && sameControls(a.controls, b.controls);
}

Json RigSetup::toJson() const {
    Json json = Json::object();
    json["input_db"] = inputDb;
    json["output_db"] = outputDb;
    json["blocks"] = recordsToJson(blocks);
    return json;
}

RigSetup RigSetup::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a rig set-up");
    RigSetup setup;
    // A missing level reads as 0, whereas Snapshot keeps it empty. The writer puts out both levels
    // even when they are 0.
    setup.inputDb = optionalDouble(object, "input_db").value_or(0);
    setup.outputDb = optionalDouble(object, "output_db").value_or(0);
    setup.blocks = listOf<SetupBlock>(object, "blocks", SetupBlock::fromJson);
    return setup;
}

bool operator==(const RigSetup& a, const RigSetup& b) {
    return a.inputDb == b.inputDb && a.outputDb == b.outputDb && a.blocks == b.blocks;
}

Json SnapshotBlock::toJson() const {
    Json json = Json::object();
    json["position"] = position;
    json["asset"] = asset;
    // A block that is not bypassed and has no controls shrinks to its position and asset; fromJson
    // reads the missing flag as false.
    if (bypassed) json["bypassed"] = true;
    if (!controls.empty()) json["controls"] = controlsToJson(controls);
    return json;
}

SnapshotBlock SnapshotBlock::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a snapshot block");
    SnapshotBlock block;
    block.position = requireInt(object, "position");
    block.asset = requireText(object, "asset");
    block.bypassed = optionalFlag(object, "bypassed").value_or(false);
    block.controls = controlsFrom(object, "controls");
    return block;
}

bool operator==(const SnapshotBlock& a, const SnapshotBlock& b) {
    return a.position == b.position && a.asset == b.asset && a.bypassed == b.bypassed &&
           sameControls(a.controls, b.controls);
}

// A level that is not set is left out instead of being written as 0, so that fromJson can restore
// the difference between no level and a level of 0.
Json Snapshot::toJson() const {
    Json json = Json::object();
    if (inputDb) json["input_db"] = *inputDb;
    if (outputDb) json["output_db"] = *outputDb;
    json["blocks"] = recordsToJson(blocks);
    return json;
}

Snapshot Snapshot::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a snapshot");
    Snapshot snapshot;
    snapshot.inputDb = optionalDouble(object, "input_db");
    snapshot.outputDb = optionalDouble(object, "output_db");
    snapshot.blocks = listOf<SnapshotBlock>(object, "blocks", SnapshotBlock::fromJson);
    return snapshot;
}

// Two empty levels are equal, but an empty level and a level of 0 are not.
bool operator==(const Snapshot& a, const Snapshot& b) {
    return a.inputDb == b.inputDb && a.outputDb == b.outputDb && a.blocks == b.blocks;
}

Json Metronome::toJson() const {
    Json json = Json::object();
    json["on"] = on;
    json["bpm"] = bpm;
    json["beats"] = beats;
    json["unit"] = unit;
    json["volume"] = volume;
    json["drop"] = drop;
    json["keep_one"] = keepOne;
    return json;
}

Metronome Metronome::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a metronome");
    Metronome metronome;
    metronome.on = requireFlag(object, "on");
    metronome.bpm = requireDouble(object, "bpm");
    metronome.beats = requireInt(object, "beats");
    metronome.unit = requireInt(object, "unit");
    metronome.volume = requireDouble(object, "volume");
    // These two may be missing and then read as 0 and true, while the five members above are
    // required. The writer puts out all seven.
    metronome.drop = optionalDouble(object, "drop").value_or(0);
    metronome.keepOne = optionalFlag(object, "keep_one").value_or(true);
    return metronome;
}

// Each test asks whether a change is present, not what it holds, so turning the metronome off by
// passing false for on takes effect.
Metronome Metronome::copyWith(const MetronomeChanges& changes) const {
    Metronome next = *this;
    if (changes.on) next.on = *changes.on;
    if (changes.bpm) next.bpm = *changes.bpm;
    if (changes.beats) next.beats = *changes.beats;
    if (changes.unit) next.unit = *changes.unit;
    if (changes.volume) next.volume = *changes.volume;
    if (changes.drop) next.drop = *changes.drop;
    if (changes.keepOne) next.keepOne = *changes.keepOne;
    return next;
}

Json VoiceTarget::toJson() const {
    Json json = Json::object();
    if (!notes.empty()) {
        Json list = Json::array();
        for (const TargetNote& note : notes) {
            Json item = Json::object();
            item["start"] = note.start;
            item["end"] = note.end;
            item["midi"] = note.midi;
            list.push_back(std::move(item));
        }
        json["notes"] = std::move(list);
    }
    // The period decides whether there is a beat at all: without it, first and subdivision are
    // dropped. With period 0.5 and no first, the beat becomes {"first":0.0,"period":0.5}, because
    // fromJson requires first; reading it back gives first as 0 and no longer empty.
    if (period) {
        Json beat = Json::object();
        beat["first"] = first.value_or(0.0);
        beat["period"] = *period;
        if (subdivision) beat["subdivision"] = *subdivision;
        json["beat"] = std::move(beat);
    }
    return json;
}

VoiceTarget VoiceTarget::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a voice target");
    VoiceTarget target;
    target.notes = listOf<TargetNote>(object, "notes", [](const Json& element) {
        const Json& note = requireObject(element, "a target note");
        return TargetNote{requireDouble(note, "start"), requireDouble(note, "end"), requireDouble(note, "midi")};
    });
    const Json& beat = member(object, "beat");
    // Without a beat, first, period and subdivision all stay empty; with one, first and period are
    // both required.
    if (!beat.is_null()) {
        // Called only for its check, so that a beat of the wrong kind is reported under its own
        // name before its members are read.
        requireObject(beat, "\"beat\"");
        target.first = requireDouble(beat, "first");
        target.period = requireDouble(beat, "period");
        target.subdivision = optionalInt(beat, "subdivision");
    }
    return target;
}

Json GuitarLoop::toJson() const {
    Json json = Json::object();
    json["from"] = from;
    json["to"] = to;
    return json;
}

GuitarLoop GuitarLoop::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a guitar loop");
    return GuitarLoop{requireInt(object, "from"), requireInt(object, "to")};
}

Json Source::toJson() const {
    Json json = Json::object();
    if (const auto* port = std::get_if<PortSource>(this)) {
        json["kind"] = "port";
        json["port"] = port->port;
    } else {
        json["kind"] = "clip";
        // Whatever is not a port is taken to be a clip. Another alternative added to the variant
        // would still compile here, but std::get would throw std::bad_variant_access at run time.
        json["asset"] = std::get<ClipSource>(*this).asset;
    }
    return json;
}

Source Source::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a source");
    const Json& kind = member(object, "kind");
    // The kind chooses which member is required: a port needs "port", a clip needs "asset".
    if (kind == "port") return PortSource{requireText(object, "port")};
    if (kind == "clip") return ClipSource{requireText(object, "asset")};
    throw FormatError("unknown source `" + describe(kind) + "`");
}

}  // namespace ondrel::app

using namespace ondrel::app;

// The flags go in as 0 or 1, and the controls go through hashControls to match sameControls.
std::size_t std::hash<SetupBlock>::operator()(const SetupBlock& block) const {
    std::size_t seed = std::hash<std::string>{}(block.asset);
    hashCombine(seed, block.bypassed);
    hashCombine(seed, std::hash<std::int64_t>{}(block.oversampling));
    hashCombine(seed, std::hash<std::optional<std::string>>{}(block.laws));
    hashCombine(seed, block.learned);
    hashCombine(seed, hashControls(block.controls));
    return seed;
}

std::size_t std::hash<RigSetup>::operator()(const RigSetup& setup) const {
    std::size_t seed = std::hash<double>{}(setup.inputDb);
    hashCombine(seed, std::hash<double>{}(setup.outputDb));
    // Blocks are mixed in chain order, as the equality of the two vectors also compares them in
    // order.
    for (const SetupBlock& block : setup.blocks) hashCombine(seed, std::hash<SetupBlock>{}(block));
    return seed;
}

std::size_t std::hash<SnapshotBlock>::operator()(const SnapshotBlock& block) const {
    std::size_t seed = std::hash<std::int64_t>{}(block.position);
    hashCombine(seed, std::hash<std::string>{}(block.asset));
    hashCombine(seed, block.bypassed);
    hashCombine(seed, hashControls(block.controls));
    return seed;
}

std::size_t std::hash<Snapshot>::operator()(const Snapshot& snapshot) const {
    // Hashing the optional itself keeps this in line with equality, where two empty levels match.
    std::size_t seed = std::hash<std::optional<double>>{}(snapshot.inputDb);
    hashCombine(seed, std::hash<std::optional<double>>{}(snapshot.outputDb));
    for (const SnapshotBlock& block : snapshot.blocks) hashCombine(seed, std::hash<SnapshotBlock>{}(block));
    return seed;
}

std::size_t std::hash<Metronome>::operator()(const Metronome& m) const {
    std::size_t seed = m.on;
    hashCombine(seed, std::hash<double>{}(m.bpm));
    hashCombine(seed, std::hash<std::int64_t>{}(m.beats));
    hashCombine(seed, std::hash<std::int64_t>{}(m.unit));
    hashCombine(seed, std::hash<double>{}(m.volume));
    hashCombine(seed, std::hash<double>{}(m.drop));
    hashCombine(seed, m.keepOne);
    return seed;
}

std::size_t std::hash<PortSource>::operator()(const PortSource& source) const {
    return std::hash<std::string>{}(source.port);
}

std::size_t std::hash<ClipSource>::operator()(const ClipSource& source) const {
    return std::hash<std::string>{}(source.asset);
}

std::size_t std::hash<Source>::operator()(const Source& source) const {
    // The index goes in first because a port and a clip with the same text hash alike on their
    // own.
    std::size_t seed = source.index();
    // The visitor sees a const reference, so decay_t strips it to the plain type that std::hash is
    // specialised for.
    hashCombine(seed, std::visit([](const auto& s) { return std::hash<std::decay_t<decltype(s)>>{}(s); },
                                 static_cast<const Source::variant&>(source)));
    return seed;
}
