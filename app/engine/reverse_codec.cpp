/*
 * Handles the engine's side of the JSON line protocol: it reads request lines into typed commands
 * and writes messages as lines. requestFromLine parses the line, reads the id and passes the
 * object to commandFromJson, which finds the reader for its "type" in a table; the reader fetches
 * and checks each field. Reading errors leave requestFromLine as FormatError. In the other
 * direction messageToLine picks a case by message type and builds the object from the toJson
 * functions, several of which leave out keys whose value is absent or off.
 */
#include "app/engine/reverse_codec.hpp"
#include "app/protocol/overload.hpp"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>

namespace ondrel::app {
namespace {

// Serves as the marker between the two passes: withLargestForOverflow writes this value as text
// and largestToInfinity looks for it, so the literals there must read back as exactly this double.
constexpr double largest = std::numeric_limits<double>::max();

// A number too large for a double (1e400) reads as an infinity, so that it meets the engine's
// checks for values that are not finite instead of making the whole line unreadable. The JSON
// reader refuses such numbers, so each is read as the largest double first and turned into an
// infinity afterwards.
std::string withLargestForOverflow(std::string_view line, bool& replaced) {
    std::string out;
    out.reserve(line.size());
    // Inside a JSON string everything is copied as it stands, so a name such as "1e400" is not
    // taken for a number.
    bool inText = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (inText) {
            out += c;
            // An escaped character is copied together with its backslash. Otherwise the quote in
            // \" would seem to end the string, and digits after it would be treated as numbers.
            if (c == '\\' && i + 1 < line.size())
                out += line[++i];
            else if (c == '"')
                inText = false;
            ++i;
            continue;
        }
        // The opening quote only sets the flag here; the next branch copies it, since it is
        // neither a digit nor a minus sign.
        if (c == '"') inText = true;
        if (c != '-' && (c < '0' || c > '9')) {
            out += c;
            ++i;
            continue;
        }
        // Takes every character that can occur in a number without checking their order:
        // "-12.5e3," gives the token -12.5e3. A token that does not overflow is copied unchanged,
        // so judging its form is left to the JSON parser.
        std::size_t end = i + 1;
        while (end < line.size() &&
               (std::isdigit(static_cast<unsigned char>(line[end])) != 0 || line[end] == '.' ||
                line[end] == 'e' || line[end] == 'E' || line[end] == '+' || line[end] == '-'))
            ++end;
        // strtod needs text that ends in a null character, which a piece of a string view does not
        // have.
        const std::string token(line.substr(i, end - i));
        const double value = std::strtod(token.c_str(), nullptr);
        // strtod answers an overflow with an infinity of the number's sign. A number too small for
        // a double does not come out infinite, so it is copied like any other.
        if (std::isinf(value)) {
            out += value > 0 ? "1.7976931348623157e308" : "-1.7976931348623157e308";
            replaced = true;
        } else {
            out += token;
        }
        i = end;
    }
    return out;
}

// Walks arrays and objects to any depth and changes the values in place. Integers are left alone,
// as the replacement text has an exponent and reads as a floating-point number.
void largestToInfinity(Json& json) {
    if (json.is_number_float()) {
        const double value = json.get<double>();
        if (std::abs(value) == largest)
            json = value > 0 ? std::numeric_limits<double>::infinity()
                             : -std::numeric_limits<double>::infinity();
    } else if (json.is_structured()) {
        for (Json& element : json) largestToInfinity(element);
    }
}

Json parseLine(std::string_view line) {
    bool replaced = false;
    const std::string text = withLargestForOverflow(line, replaced);
    // A line without an overflow is parsed from its original text and is not walked again, so a
    // largest double written out in it stays finite. Malformed text throws Json::exception here,
    // which requestFromLine catches.
    Json json = Json::parse(replaced ? std::string_view(text) : line);
    if (replaced) largestToInfinity(json);
    return json;
}

std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// Unsigned on the wire: a negative value is a line the engine cannot read.
std::int64_t natural(std::int64_t value, std::string_view what) {
    // The name of the value goes into the error, which requestFromLine passes on: a block of -1
    // ends as: not a request: "block" is negative.
    if (value < 0) throw TypeError(std::string(what) + " is negative");
    return value;
}

// Reads a required integer and refuses a negative one. The key is put in quotes for the error
// text, where checkTarget and its neighbours pass a description in words instead.
std::int64_t requireNatural(const Json& o, std::string_view key) {
    return natural(requireInt(o, key), quoted(key));
}

std::optional<std::int64_t> optionalNatural(const Json& o, std::string_view key) {
    const std::optional<std::int64_t> value = optionalInt(o, key);
    // Only a value that is there is checked; none is passed on as none, so each command chooses
    // its own default.
    if (value) natural(*value, quoted(key));
    return value;
}

std::vector<Json> objectsOf(const Json* list, std::string_view what) {
    std::vector<Json> out;
    // A null pointer stands for a list that was not given and reads as an empty one. In a list
    // that is given, an element that fails requireObject ends the whole reading.
    if (list == nullptr) return out;
    for (const Json& element : *list) out.push_back(requireObject(element, what));
    return out;
}

// Checks the numbers of a target after it has been read, since which of them must not be negative
// depends on its type. A new target type with a position or an index needs a case of its own here:
// the generic case at the end would accept it unchecked.
void checkTarget(const MidiTarget& target) {
    std::visit(Overload{
                   [](const MidiControl& t) {
                       natural(t.position, "a MIDI target's position");
                       natural(t.control, "a MIDI target's control");
                   },
                   [](const MidiBypass& t) { natural(t.position, "a MIDI target's position"); },
                   [](const MidiSnapshotRecall& t) { natural(t.index, "a MIDI target's index"); },
                   [](const MidiLoop& t) {
                       natural(t.position, "a MIDI target's position");
                       natural(t.track, "a MIDI target's track");
                   },
                   [](const auto&) {},  // a step may go back; the others carry no number
               },
               static_cast<const MidiTarget::variant&>(target));
}

// Used for a single snapshot and for each one in a MIDI snapshot list, so both refuse a negative
// block position.
Snapshot snapshotFrom(const Json& json) {
    Snapshot snapshot = Snapshot::fromJson(json);
    for (const SnapshotBlock& block : snapshot.blocks) natural(block.position, "a snapshot block's position");
    return snapshot;
}

// Reads a whole set-up and then refuses it if any block's oversampling is negative.
RigSetup setupFrom(const Json& json) {
    RigSetup setup = RigSetup::fromJson(json);
    for (const SetupBlock& block : setup.blocks) natural(block.oversampling, "a set-up block's oversampling");
    return setup;
}

// The mapping's target passes the same check as the target of "midi_learn".
MidiMapping mappingFrom(const Json& json) {
    MidiMapping mapping = MidiMapping::fromJson(json);
    checkTarget(mapping.target);
    return mapping;
}

// The snapshot itself is required, while the name and colour may be left out.
MidiSnapshot midiSnapshotFrom(const Json& element) {
    const Json& object = requireObject(element, "a MIDI snapshot");
    return MidiSnapshot{snapshotFrom(requireObjectMember(object, "snapshot")), optionalText(object, "name"),
                        optionalText(object, "colour")};
}

using Reader = std::function<Command(const Json&)>;

// The 41 commands in the order their "type" is compared.
const std::vector<std::pair<std::string_view, Reader>>& readers() {
    // Built on the first call and kept for the life of the program. Within a reader the fields are
    // read in the order written, in braces too, so when several are wrong that order decides which
    // error is reported. Optional fields get their defaults here, so a command leaves this table
    // complete.
    static const std::vector<std::pair<std::string_view, Reader>> table = {
        {"hello",
         [](const Json& o) -> Command {
             return Hello{requireNatural(o, "protocol"), requireText(o, "client")};
         }},
        {"get_state", [](const Json&) -> Command { return GetState{}; }},
        {"watch",
         [](const Json& o) -> Command {
             // Only "meters" is required; a stream that the request does not mention is off.
             return Watch{requireFlag(o, "meters"), optionalFlag(o, "tuner").value_or(false),
                          optionalFlag(o, "mute").value_or(false), optionalFlag(o, "voice").value_or(false),
                          optionalFlag(o, "midi").value_or(false)};
         }},
        {"get_asset", [](const Json& o) -> Command { return GetAsset{requireText(o, "asset")}; }},
        {"inspect", [](const Json& o) -> Command { return Inspect{requireText(o, "asset")}; }},
        {"set_audio",
         [](const Json& o) -> Command {
             return SetAudio{requireText(o, "input_device"), requireText(o, "output_device"),
                             requireNatural(o, "sample_rate"), requireNatural(o, "buffer_size"),
                             listOf<PortLink>(o, "links", PortLink::fromJson)};
         }},
        {"set_source",
         [](const Json& o) -> Command {
             return SetSource{Source::fromJson(requireObjectMember(o, "source"))};
         }},
        {"set_input_mute", [](const Json& o) -> Command { return SetInputMute{requireFlag(o, "muted")}; }},
        {"set_cabinets_off", [](const Json& o) -> Command { return SetCabinetsOff{requireFlag(o, "off")}; }},
        {"set_calibration",
         [](const Json& o) -> Command { return SetCalibration{optionalDouble(o, "input_dbu")}; }},
        {"set_player",
         [](const Json& o) -> Command {
             return SetPlayer{requireFlag(o, "playing"), requireFlag(o, "looping")};
         }},
        {"record", [](const Json& o) -> Command { return Record{requireFlag(o, "recording")}; }},
        {"put_asset",
         [](const Json& o) -> Command {
             PutAsset c;
             c.asset = requireText(o, "asset");
             // A missing name becomes an empty text, whereas the asset and its text are required.
             c.name = optionalText(o, "name").value_or("");
             c.form = parseForm(member(o, "form"));
             c.finish = Finish::fromJson(member(o, "finish"));
             c.layout = Place::listFromJson(member(o, "layout"));
             c.format = parseFormat(member(o, "format"));
             c.text = requireText(o, "text");
             return c;
         }},
        {"add_block",
         [](const Json& o) -> Command {
             return AddBlock{requireNatural(o, "at"), requireText(o, "asset")};
         }},
        {"remove_block", [](const Json& o) -> Command { return RemoveBlock{requireNatural(o, "block")}; }},
        {"move_block",
         [](const Json& o) -> Command {
             return MoveBlock{requireNatural(o, "block"), requireNatural(o, "to")};
         }},
        {"set_asset",
         [](const Json& o) -> Command {
             return SetAsset{requireNatural(o, "block"), requireText(o, "asset")};
         }},
        {"set_bypass",
         [](const Json& o) -> Command {
             return SetBypass{requireNatural(o, "block"), requireFlag(o, "bypassed")};
         }},
        {"loop",
         [](const Json& o) -> Command {
             return Loop{requireNatural(o, "block"), requireNatural(o, "track"),
                         parseLoopAction(member(o, "action"))};
         }},
        {"set_control",
         [](const Json& o) -> Command {
             // Block and control are positions that may not be negative; the value is a plain
             // double and may have either sign. An overflowing number arrives here as an infinity.
             return SetControl{requireNatural(o, "block"), requireNatural(o, "control"),
                               requireDouble(o, "value")};
         }},
        {"set_oversampling",
         [](const Json& o) -> Command {
             return SetOversampling{requireNatural(o, "block"), requireNatural(o, "factor")};
         }},
        {"set_laws",
         [](const Json& o) -> Command {
             return SetLaws{requireNatural(o, "block"), optionalText(o, "laws")};
         }},
        {"set_levels",
         [](const Json& o) -> Command {
             return SetLevels{requireDouble(o, "input_db"), requireDouble(o, "output_db")};
         }},
        {"set_metronome",
         [](const Json& o) -> Command {
             return SetMetronome{Metronome::fromJson(requireObjectMember(o, "metronome"))};
         }},
        {"play_guitar",
         [](const Json& o) -> Command {
             PlayGuitar c;
             c.bpm = requireInt(o, "bpm");
             // The notes must be given, even as an empty list. Tempo and signature changes may be
             // missing, in which case optionalList gives a null pointer and objectsOf an empty
             // list.
             c.notes = objectsOf(&requireList(o, "notes"), "a guitar note");
             c.throughRig = requireFlag(o, "through_rig");
             // Without a start the guitar plays from tick 0.
             c.from = optionalNatural(o, "from").value_or(0);
             c.tempos = objectsOf(optionalList(o, "tempos"), "a tempo change");
             c.signatures = objectsOf(optionalList(o, "signatures"), "a time signature");
             // Only the exact text "muted" mutes the input; any other value leaves it on and is
             // not refused.
             c.muteInput = member(o, "input") == "muted";
             return c;
         }},
        {"stop_guitar", [](const Json&) -> Command { return StopGuitar{}; }},
        {"seek_guitar", [](const Json& o) -> Command { return SeekGuitar{requireNatural(o, "tick")}; }},
        {"loop_guitar",
         [](const Json& o) -> Command {
             const Json& looping = member(o, "looping");
             // An explicit null is a valid request for no loop, so it must be caught before
             // GuitarLoop::fromJson, which is meant for an object.
             if (looping.is_null()) return LoopGuitar{};
             const GuitarLoop loop = GuitarLoop::fromJson(looping);
             // Start and end are each checked for their sign only; whether the end lies after the
             // start is not compared here.
             natural(loop.from, "a guitar loop's start");
             natural(loop.to, "a guitar loop's end");
             return LoopGuitar{loop};
         }},
        {"record_voice",
         [](const Json& o) -> Command {
             RecordVoice c;
             c.recording = requireFlag(o, "recording");
             const Json& target = member(o, "target");
             // A null target leaves c.target empty, and the recording then has no melody or beat
             // to be compared with.
             if (!target.is_null()) c.target = VoiceTarget::fromJson(target);
             return c;
         }},
        {"play_voice",
         [](const Json& o) -> Command {
             return PlayVoice{requireNatural(o, "take"), requireDouble(o, "from"), requireDouble(o, "to"),
                              requireFlag(o, "looping")};
         }},
        {"stop_voice", [](const Json&) -> Command { return StopVoice{}; }},
        {"play_backing",
         [](const Json& o) -> Command {
             // Only "at" may be missing; the range and the speed must be given.
             return PlayBacking{requireText(o, "asset"), optionalDouble(o, "at"), requireDouble(o, "from"),
                                requireDouble(o, "to"), requireDouble(o, "speed")};
         }},
        {"stop_backing", [](const Json&) -> Command { return StopBacking{}; }},
        {"load_voice",
         [](const Json& o) -> Command {
             return LoadVoice{requireText(o, "name"), requireText(o, "wav")};
         }},
        {"set_rig",
         [](const Json& o) -> Command { return SetRig{setupFrom(requireObjectMember(o, "setup"))}; }},
        {"set_snapshot",
         [](const Json& o) -> Command {
             // The index is optional but may not be negative. The snapshot's own block positions
             // are checked by snapshotFrom.
             return SetSnapshot{snapshotFrom(requireObjectMember(o, "snapshot")),
                                optionalNatural(o, "index")};
         }},
        {"set_midi_enabled",
         [](const Json& o) -> Command {
             return SetMidiEnabled{requireText(o, "device"), requireFlag(o, "enabled")};
         }},
        {"set_midi_map",
         [](const Json& o) -> Command {
             SetMidiMap c;
             c.set = parseMidiSet(member(o, "set"));
             // One mapping that cannot be read throws out of the reader, so the command is refused
             // as a whole and no shortened list gets through.
             for (const Json& element : requireList(o, "mappings"))
                 c.mappings.push_back(mappingFrom(element));
             return c;
         }},
        {"set_midi_snapshots",
         [](const Json& o) -> Command {
             SetMidiSnapshots c;
             for (const Json& element : requireList(o, "snapshots"))
                 c.snapshots.push_back(midiSnapshotFrom(element));
             return c;
         }},
        {"midi_learn",
         [](const Json& o) -> Command {
             // MidiLearn is created directly from its target, so the target is read and checked
             // before the set.
             MidiLearn c{MidiTarget::fromJson(requireObjectMember(o, "target"))};
             checkTarget(c.target);
             const Json& set = member(o, "set");
             // A null set means the rig's mappings; any other value must be one that parseMidiSet
             // accepts.
             c.set = set.is_null() ? MidiSet::rig : parseMidiSet(set);
             return c;
         }},
        {"midi_learn_cancel", [](const Json&) -> Command { return MidiLearnCancel{}; }},
    };
    return table;
}

std::string wire(std::string_view text) {
    return std::string(text);
}

template <class T>
Json listJson(const std::vector<T>& items) {
    // Starts as an array because a default Json is null: an empty vector must be written as [] and
    // not as null. The toJson overload is chosen by the element's type.
    Json list = Json::array();
    for (const T& item : items) list.push_back(toJson(item));
    return list;
}

Json integers(const std::vector<std::int64_t>& values) {
    Json list = Json::array();
    for (std::int64_t v : values) list.push_back(v);
    return list;
}

// Keeps the key with a null value, for fields that are written even without a reading; other
// optional fields in this file are left out instead.
Json optionalNumber(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// A "type" that is not a string and a name that is not in the table end in the same error, which
// quotes the value. Errors from the reader itself pass through to the caller.
Command commandFromJson(const Json& object) {
    const Json& type = member(object, "type");
    if (type.is_string()) {
        // The reference avoids a copy and is allowed only because the value has just been found to
        // be a string.
        const std::string& name = type.get_ref<const std::string&>();
        for (const auto& [wireName, read] : readers())
            if (name == wireName) return read(object);
    }
    throw FormatError("unknown command `" + describe(type) + "`");
}

Request requestFromLine(std::string_view line) {
    Json json;
    // Parsing has its own handler, so broken JSON is reported in the parser's words, without the
    // "not a request" that marks a readable line with wrong contents.
    try {
        json = parseLine(line);
    } catch (const Json::exception& e) {
        throw FormatError(e.what());
    }
    // Valid JSON such as 5 or [1] gets this far and is refused here, before any key is looked up.
    if (!json.is_object()) throw FormatError("not a request");
    try {
        Request request;
        // The id is read before the command, so a line with a bad id and an unknown command
        // reports the id.
        request.id = requireNatural(json, "id");
        request.command = commandFromJson(json);
        return request;
    } catch (const TypeError& e) {
        throw FormatError(std::string("not a request: ") + e.what());
    } catch (const Json::exception& e) {
        throw FormatError(std::string("not a request: ") + e.what());
    }
}

Json toJson(const Port& port) {
    return Json{{"id", port.id}, {"name", port.name}};
}

Json toJson(const Take& take) {
    return Json{{"asset", take.asset}, {"name", take.name}, {"seconds", take.seconds}};
}

Json toJson(const Build& build) {
    Json json = Json::object();
    // The error key is written in either case, null when the build has none. "stereo" and
    // "learned" appear only when they say something, so a missing key means false or 0.
    json["error"] = build.error ? Json(*build.error) : Json(nullptr);
    Json warnings = Json::array();
    for (const std::string& w : build.warnings) warnings.push_back(w);
    json["warnings"] = std::move(warnings);
    json["latency"] = build.latency;
    if (build.stereo) json["stereo"] = true;
    if (build.learned != 0) json["learned"] = build.learned;
    return json;
}

Json toJson(const Block& block) {
    Json json = Json::object();
    json["id"] = block.id;
    json["name"] = block.name;
    json["form"] = wire(wireOf(block.form));
    json["finish"] = block.finish.toJson();
    json["layout"] = placesToJson(block.layout);
    json["format"] = wire(wireOf(block.format));
    json["asset"] = block.asset;
    json["bypassed"] = block.bypassed;
    json["oversampling"] = block.oversampling;
    json["controls"] = controlsToJson(block.controls);
    // Laws are written when the block has them, even if the text is empty, because the test is for
    // presence. "learned" is a flag and appears only when true.
    if (block.laws) json["laws"] = *block.laws;
    if (block.learned) json["learned"] = true;
    json["build"] = toJson(block.build);
    return json;
}

Json toJson(const Rig& rig) {
    Json json = Json::object();
    json["input_db"] = rig.inputDb;
    json["output_db"] = rig.outputDb;
    json["blocks"] = listJson(rig.blocks);
    return json;
}

Json toJson(const Io& io) {
    Json json = Json::object();
    json["input_devices"] = listJson(io.inputDevices);
    json["input_device"] = io.inputDevice;
    // Flags that are off are left out, so a reader must take a missing key as false.
    if (io.inputMuted) json["input_muted"] = true;
    if (io.cabinetsOff) json["cabinets_off"] = true;
    // The test is for presence and not for the value: a calibration of 0 is still written.
    if (io.inputDbu) json["input_dbu"] = *io.inputDbu;
    json["output_devices"] = listJson(io.outputDevices);
    json["output_device"] = io.outputDevice;
    json["sample_rates"] = integers(io.sampleRates);
    json["sample_rate"] = io.sampleRate;
    json["buffer_sizes"] = integers(io.bufferSizes);
    json["buffer_size"] = io.bufferSize;
    json["inputs"] = listJson(io.inputs);
    json["source"] = io.source.toJson();
    json["clip_seconds"] = io.clipSeconds;
    json["playing"] = io.playing;
    json["looping"] = io.looping;
    json["recording"] = io.recording;
    json["takes"] = listJson(io.takes);
    return json;
}

Json toJson(const MidiDevice& device) {
    return Json{{"name", device.name}, {"input", device.input}, {"output", device.output}};
}

Json toJson(const Midi& midi) {
    // With nothing to tell, the result is an empty object; each list appears only when it has an
    // entry.
    Json json = Json::object();
    if (!midi.devices.empty()) json["devices"] = listJson(midi.devices);
    if (!midi.disabled.empty()) {
        Json names = Json::array();
        for (const std::string& name : midi.disabled) names.push_back(name);
        json["disabled"] = std::move(names);
    }
    if (!midi.mappings.empty()) json["mappings"] = recordsToJson(midi.mappings);
    // Snapshot 0 is an index like any other and is written; only the absence of an active snapshot
    // drops the key.
    if (midi.activeSnapshot) json["active_snapshot"] = *midi.activeSnapshot;
    return json;
}

Json toJson(const RigState& state) {
    Json json = Json::object();
    json["revision"] = state.revision;
    json["rig"] = toJson(state.rig);
    json["io"] = toJson(state.io);
    // A metronome equal to a default one is left out, so the reader must start from the same
    // defaults. The MIDI part is dropped likewise when it is empty.
    if (!(state.metronome == Metronome{})) json["metronome"] = state.metronome.toJson();
    if (!state.midi.isEmpty()) json["midi"] = toJson(state.midi);
    return json;
}

Json toJson(const Capabilities& c) {
    Json json = Json::object();
    Json formats = Json::array();
    for (Format f : c.formats) formats.push_back(wire(wireOf(f)));
    json["formats"] = std::move(formats);
    json["oversampling"] = integers(c.oversampling);
    json["max_blocks"] = c.maxBlocks;
    // "tuner" is written whether true or false, unlike "voice" below it, which appears only when
    // true.
    json["tuner"] = c.tuner;
    if (c.voice) json["voice"] = true;
    json["clips"] = c.clips;
    // Capabilities that are written only when present: an entry here pairs the wire key with its
    // flag, and the loop skips those that are off.
    const std::pair<const char*, bool> flags[] = {
        {"metronome", c.metronome},  {"guitar", c.guitar},           {"guitar_transport", c.guitarTransport},
        {"input_mute", c.inputMute}, {"calibration", c.calibration}, {"rig_presets", c.rigPresets},
        {"snapshots", c.snapshots}};
    for (const auto& [key, on] : flags)
        if (on) json[key] = true;
    json["recording_seconds"] = c.recordingSeconds;
    if (c.voiceTakes > 0) json["voice_takes"] = c.voiceTakes;
    if (c.midi) json["midi"] = true;
    if (c.backing) json["backing"] = true;
    if (c.strikes) json["strikes"] = true;
    return json;
}

Json toJson(const LoopMeter& loop) {
    return Json{{"block", loop.block},
                {"track", loop.track},
                {"state", wire(wireOf(loop.state))},
                {"seconds", loop.seconds},
                {"position", loop.position}};
}

Json toJson(const Click& click) {
    Json json = Json{{"count", click.count}, {"beat", click.beat}, {"heard", click.heard}};
    // The time since the click is left out when there is none, while the other three values are in
    // each click.
    if (click.ago) json["ago"] = *click.ago;
    return json;
}

Json toJson(const Latency& latency) {
    return Json{{"input", latency.input},
                {"waiting", latency.waiting},
                {"rig", latency.rig},
                {"output", latency.output}};
}

Json toJson(const GuitarMeter& guitar) {
    return Json{{"tick", guitar.tick}, {"ended", guitar.ended}};
}

Json messageToJson(const Message& message) {
    // Sets "type" before the other keys, so each case below starts from an object that already
    // names its message.
    const auto typed = [](const char* type) {
        Json json = Json::object();
        json["type"] = type;
        return json;
    };
    // There is one case for each message type and no generic one, so a type added to Message does
    // not compile until it has a case here. The cast gives std::visit the variant that Message is
    // built on.
    return std::visit(Overload{
                          [&](const Welcome& m) {
                              Json json = typed("welcome");
                              json["protocol"] = m.protocol;
                              json["engine"] = m.engine;
                              json["capabilities"] = toJson(m.capabilities);
                              json["state"] = toJson(m.state);
                              return json;
                          },
                          [&](const Done& m) {
                              Json json = typed("done");
                              json["request"] = m.request;
                              return json;
                          },
                          [&](const Refused& m) {
                              Json json = typed("refused");
                              json["request"] = m.request;
                              json["reason"] = wire(wireOf(m.reason));
                              json["detail"] = m.detail;
                              return json;
                          },
                          [&](const StateMessage& m) {
                              Json json = typed("state");
                              json["state"] = toJson(m.state);
                              return json;
                          },
                          [&](const ControlMoved& m) {
                              // Carries one moved control and the revision instead of the whole
                              // state.
                              Json json = typed("control");
                              json["revision"] = m.revision;
                              json["block"] = m.block;
                              json["control"] = m.control;
                              json["value"] = m.value;
                              return json;
                          },
                          [&](const Meters& m) {
                              Json json = typed("meters");
                              json["input_peak"] = m.inputPeak;
                              json["output_peak"] = m.outputPeak;
                              // Measurements that are absent are left out, so a mono output has no
                              // right peak and an empty loop list no "loops" key. The values above
                              // and below without a check are in each meter message.
                              if (m.outputPeakRight) json["output_peak_right"] = *m.outputPeakRight;
                              json["load"] = m.load;
                              json["position"] = m.position;
                              json["recorded"] = m.recorded;
                              if (m.voicePosition) json["voice_position"] = *m.voicePosition;
                              if (m.backingPosition) json["backing_position"] = *m.backingPosition;
                              if (!m.loops.empty()) json["loops"] = listJson(m.loops);
                              if (m.click) json["click"] = toJson(*m.click);
                              if (m.latency) json["latency"] = toJson(*m.latency);
                              if (m.guitar) json["guitar"] = toJson(*m.guitar);
                              if (m.clock) json["clock"] = *m.clock;
                              return json;
                          },
                          [&](const Tuner& m) {
                              Json json = typed("tuner");
                              // The pitch is null when none is heard, but its key stays, whereas
                              // the strike and the clocks vanish when absent.
                              json["hertz"] = optionalNumber(m.hertz);
                              json["level"] = m.level;
                              if (m.strike) json["strike"] = *m.strike;
                              if (m.clock) json["clock"] = *m.clock;
                              if (m.strikeClock) json["strike_clock"] = *m.strikeClock;
                              return json;
                          },
                          [&](const Voice& m) {
                              Json json = typed("voice");
                              json["hertz"] = optionalNumber(m.hertz);
                              json["voicing"] = m.voicing;
                              json["level"] = m.level;
                              if (m.clock) json["clock"] = *m.clock;
                              return json;
                          },
                          [&](const VoiceTake& m) {
                              Json json = typed("voice_take");
                              json["take"] = m.take;
                              json["seconds"] = m.seconds;
                              Json peaks = Json::array();
                              for (double p : m.peaks) peaks.push_back(p);
                              json["peaks"] = std::move(peaks);
                              if (m.name) json["name"] = *m.name;
                              // Gaps are written as pairs: one from 1.5 to 2.5 gives [[1.5, 2.5]].
                              // A take without gaps has no such key.
                              if (!m.gaps.empty()) {
                                  Json gaps = Json::array();
                                  for (const auto& [from, to] : m.gaps)
                                      gaps.push_back(Json::array({from, to}));
                                  json["gaps"] = std::move(gaps);
                              }
                              if (m.asset) json["asset"] = *m.asset;
                              return json;
                          },
                          [&](const VoiceReport& m) {
                              Json json = typed("voice_report");
                              json["take"] = m.take;
                              // The report is already JSON and goes in as it is, so its keys are
                              // those its maker gave it.
                              json["report"] = m.report;
                              if (!m.styles.empty()) json["styles"] = recordsToJson(m.styles);
                              return json;
                          },
                          [&](const Inspected& m) {
                              Json json = typed("inspected");
                              json["block"] = toJson(m.block);
                              return json;
                          },
                          [&](const AssetMessage& m) {
                              Json json = typed("asset");
                              json["asset"] = m.asset;
                              json["name"] = m.name;
                              json["form"] = wire(wireOf(m.form));
                              json["finish"] = m.finish.toJson();
                              json["layout"] = placesToJson(m.layout);
                              json["format"] = wire(wireOf(m.format));
                              json["text"] = m.text;
                              return json;
                          },
                          [&](const MidiLearned& m) {
                              Json json = typed("midi_learned");
                              json["mapping"] = m.mapping.toJson();
                              // Present only when the learned mapping took the place of another,
                              // which is then sent along in full.
                              if (m.replaced) json["replaced"] = m.replaced->toJson();
                              return json;
                          },
                          [&](const MidiActivity& m) {
                              Json json = typed("midi_activity");
                              json["source"] = m.source.toJson();
                              json["value"] = m.value;
                              if (m.pickup) json["pickup"] = *m.pickup;
                              return json;
                          },
                      },
                      static_cast<const Message::variant&>(message));
}

std::string messageToLine(const Message& message) {
    return writeCompact(messageToJson(message));
}

}  // namespace ondrel::app
