/*
 * Reads one line from the engine into the message alternative that its "type" names.
 * Message::fromLine parses the line, checks the type against the table of kinds and hands the
 * object to read, which fills the matching record; nested records go through their own fromJson.
 * Failures inside read come up as TypeError or a library exception and are turned into FormatError
 * in fromLine alone. Since read does not test the last kind, it relies on that check having been
 * made first.
 */
#include "app/protocol/message.hpp"

#include <array>

namespace ondrel::app {
namespace {

// A missing or null member gives none, but one that is present has to be a complete record: a
// wrong kind or a missing required member inside it still throws.
template <class T>
std::optional<T> optionalRecord(const Json& object, std::string_view key) {
    const Json& value = optionalObjectMember(object, key);
    if (value.is_null()) return std::nullopt;
    return T::fromJson(value);
}

StylePlacement placementFrom(const Json& element) {
    const Json& object = requireObject(element, "a style placement");
    StylePlacement placement;
    placement.measure = requireText(object, "measure");
    placement.value = requireDouble(object, "value");
    placement.percentile = requireDouble(object, "percentile");
    placement.verdict = optionalText(object, "verdict");
    placement.weight = requireDouble(object, "weight");
    return placement;
}

// Elements after the second are ignored, so [1.5, 2, 9] reads as 1.5 to 2. The size is tested
// before indexing, because [] on a const array does not check its bounds. The order of start and
// end is not checked.
std::pair<double, double> gapFrom(const Json& element) {
    if (!element.is_array() || element.size() < 2) throw TypeError("a gap is not a list of two numbers");
    return {toDouble(element[0], "a gap's start"), toDouble(element[1], "a gap's end")};
}

// The type must be one of `kinds`: whatever matches no test falls through to the MIDI activity at
// the end. Braced initialisers are evaluated left to right, so the first bad member in the listed
// order decides the error text.
Message read(std::string_view type, const Json& o) {
    if (type == "welcome")
        return Welcome{requireInt(o, "protocol"), requireText(o, "engine"),
                       Capabilities::fromJson(requireObjectMember(o, "capabilities")),
                       RigState::fromJson(requireObjectMember(o, "state"))};
    if (type == "done") return Done{requireInt(o, "request")};
    if (type == "refused") {
        Refused refused;
        refused.request = requireInt(o, "request");
        // Uses member, not a require reader, so a missing reason reaches parseReason as null and
        // fails as "unknown value `null`".
        refused.reason = parseReason(member(o, "reason"));
        refused.detail = requireText(o, "detail");
        return refused;
    }
    if (type == "state") return StateMessage{RigState::fromJson(requireObjectMember(o, "state"))};
    if (type == "control")
        return ControlMoved{requireInt(o, "revision"), requireInt(o, "block"), requireInt(o, "control"),
                            requireDouble(o, "value")};
    if (type == "meters") {
        Meters m;
        m.inputPeak = requireDouble(o, "input_peak");
        m.outputPeak = requireDouble(o, "output_peak");
        m.outputPeakRight = optionalDouble(o, "output_peak_right");
        m.load = requireDouble(o, "load");
        // A missing position or recorded length reads as 0, whereas the voice and backing
        // positions below stay none, so their absence can still be told from a position of 0.
        m.position = optionalDouble(o, "position").value_or(0);
        m.recorded = optionalDouble(o, "recorded").value_or(0);
        m.voicePosition = optionalDouble(o, "voice_position");
        m.backingPosition = optionalDouble(o, "backing_position");
        m.loops = listOf<LoopMeter>(o, "loops", LoopMeter::fromJson);
        m.click = optionalRecord<Click>(o, "click");
        m.latency = optionalRecord<Latency>(o, "latency");
        m.guitar = optionalRecord<GuitarMeter>(o, "guitar");
        m.clock = optionalDouble(o, "clock");
        // The test keeps absence visible: a missing list leaves links at its default, while a list
        // that is present is assigned even when empty. listOf alone would give an empty vector in
        // both cases.
        if (optionalList(o, "links")) m.links = listOf<PortLink>(o, "links", PortLink::fromJson);
        m.soundLost = optionalFlag(o, "sound_lost").value_or(false);
        return m;
    }
    if (type == "tuner") {
        Tuner t;
        t.hertz = optionalDouble(o, "hertz");
        t.level = requireDouble(o, "level");
        t.strike = optionalDouble(o, "strike");
        t.clock = optionalDouble(o, "clock");
        t.strikeClock = optionalDouble(o, "strike_clock");
        return t;
    }
    if (type == "voice") {
        Voice v;
        v.hertz = optionalDouble(o, "hertz");
        v.voicing = requireDouble(o, "voicing");
        v.level = requireDouble(o, "level");
        v.clock = optionalDouble(o, "clock");
        return v;
    }
    if (type == "voice_take") {
        VoiceTake t;
        t.take = requireInt(o, "take");
        t.seconds = requireDouble(o, "seconds");
        // The list of peaks is required but may be empty; a single element that is not a number
        // fails the message. The gaps below may be missing altogether.
        for (const Json& peak : requireList(o, "peaks")) t.peaks.push_back(toDouble(peak, "a peak"));
        t.name = optionalText(o, "name");
        t.gaps = listOf<std::pair<double, double>>(o, "gaps", gapFrom);
        t.asset = optionalText(o, "asset");
        return t;
    }
    if (type == "voice_report") {
        VoiceReport r;
        r.take = requireInt(o, "take");
        // Checks only that the report is an object; its members are not examined here.
        r.report = requireObjectMember(o, "report");
        r.styles = listOf<StyleStanding>(o, "styles", StyleStanding::fromJson);
        return r;
    }
    if (type == "inspected") return Inspected{Block::fromJson(requireObjectMember(o, "block"))};
    if (type == "asset") {
        AssetMessage a;
        a.asset = requireText(o, "asset");
        a.name = requireText(o, "name");
        // Form, finish and layout may be missing and then take their defaults, and an unknown form
        // becomes `other`. The format is read strictly, so a missing or unknown one refuses the
        // whole asset message.
        a.form = parseForm(member(o, "form"));
        a.finish = Finish::fromJson(member(o, "finish"));
        a.layout = Place::listFromJson(member(o, "layout"));
        a.format = parseFormat(member(o, "format"));
        a.text = requireText(o, "text");
        return a;
    }
    if (type == "midi_learned")
        return MidiLearned{MidiMapping::fromJson(requireObjectMember(o, "mapping")),
                           optionalRecord<MidiTarget>(o, "replaced")};
    // midi_activity
    MidiActivity a;
    a.source = MidiSource::fromJson(requireObjectMember(o, "source"));
    a.value = requireDouble(o, "value");
    a.pickup = optionalDouble(o, "pickup");
    return a;
}

// The types fromLine accepts. A name added here without a branch in read would be read as a MIDI
// activity, and a branch added there without a name here would never be reached.
constexpr std::array<std::string_view, 14> kinds{
    "welcome", "done",       "refused",      "state",     "control", "meters",       "tuner",
    "voice",   "voice_take", "voice_report", "inspected", "asset",   "midi_learned", "midi_activity"};

}  // namespace

LoopMeter LoopMeter::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a loop meter");
    LoopMeter meter;
    meter.block = requireInt(object, "block");
    meter.track = requireInt(object, "track");
    // The state is strict: a missing or unknown one throws FormatError, and through listOf that
    // fails the whole meters message, not just this loop.
    meter.state = parseLoopState(member(object, "state"));
    meter.seconds = requireDouble(object, "seconds");
    meter.position = requireDouble(object, "position");
    return meter;
}

// The four numbers fill the members by position, so this order has to follow the declaration of
// Latency.
Latency Latency::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a latency");
    return Latency{requireDouble(object, "input"), requireDouble(object, "waiting"), requireDouble(object, "rig"),
                   requireDouble(object, "output")};
}

Click Click::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a click");
    Click click;
    click.count = requireInt(object, "count");
    click.beat = requireInt(object, "beat");
    click.heard = requireFlag(object, "heard");
    click.ago = optionalDouble(object, "ago");
    return click;
}

GuitarMeter GuitarMeter::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a guitar meter");
    GuitarMeter meter;
    meter.tick = requireInt(object, "tick");
    meter.ended = requireFlag(object, "ended");
    return meter;
}

StyleStanding StyleStanding::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a style standing");
    StyleStanding standing;
    standing.style = requireText(object, "style");
    standing.profile = optionalFlag(object, "profile").value_or(false);
    // A missing list gives no placements, which matches toJson leaving the key out when there are
    // none.
    standing.placements = listOf<StylePlacement>(object, "placements", placementFrom);
    return standing;
}

// Writes the form that fromJson reads: profile is written even when false, while an empty list of
// placements and a missing verdict are left out.
Json StyleStanding::toJson() const {
    Json json = Json::object();
    json["style"] = style;
    json["profile"] = profile;
    if (!placements.empty()) {
        Json list = Json::array();
        for (const StylePlacement& p : placements) {
            Json item = Json::object();
            item["measure"] = p.measure;
            item["value"] = p.value;
            item["percentile"] = p.percentile;
            if (p.verdict) item["verdict"] = *p.verdict;
            item["weight"] = p.weight;
            list.push_back(std::move(item));
        }
        json["placements"] = std::move(list);
    }
    return json;
}

// Works in two stages, so that a line that is not JSON, one that is not an object and one of
// unknown type each get their own text before any member is read. An empty line already fails in
// the parser.
Message Message::fromLine(std::string_view line) {
    Json json;
    try {
        json = Json::parse(line);
    } catch (const Json::exception& e) {
        // A syntax error, and also a number too large for a double (out_of_range, not parse_error).
        throw FormatError(e.what());
    }
    if (!json.is_object()) throw FormatError("not a message");

    const Json& type = member(json, "type");
    // Points into the static table, so the name stays valid while read uses it. It stays null when
    // the type is missing, not a text or not listed; a missing type is then named `null` in the
    // error.
    const std::string_view* kind = nullptr;
    if (type.is_string())
        for (const std::string_view& name : kinds)
            if (name == type.get_ref<const std::string&>()) kind = &name;
    if (!kind) throw FormatError("unknown message `" + describe(type) + "`");

    // Gives wrong members the prefix "not a message: ". A FormatError from a strict reader matches
    // neither handler and passes on with its own text, such as "unknown value `null`".
    try {
        return read(*kind, json);
    } catch (const TypeError& e) {
        throw FormatError(std::string("not a message: ") + e.what());
    } catch (const Json::exception& e) {
        throw FormatError(std::string("not a message: ") + e.what());
    }
}

}  // namespace ondrel::app
