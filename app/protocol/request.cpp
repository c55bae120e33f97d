/*
 * Turns engine commands into JSON objects and a request into one line of text. Request::toJson
 * asks its Command for the wire name and the fields, Command passes both questions to the
 * alternative it holds, and the fields are merged in behind the id. The fields() methods build a
 * fresh object from their own members and change nothing, so no state is shared and calls may come
 * in any order. No method here checks a range: numbers are written as they stand.
 */
#include "app/protocol/request.hpp"

namespace ondrel::app {
namespace {

// Starting from an array rather than a default Json matters for an empty list, which comes out as
// [] and not as null.
Json objectsToJson(const std::vector<Json>& items) {
    Json list = Json::array();
    for (const Json& item : items) list.push_back(item);
    return list;
}

std::string wireText(std::string_view wire) { return std::string(wire); }

}  // namespace

Json Hello::fields() const { return {{"protocol", protocol}, {"client", client}}; }

// The first two flags are always written, even when false; the other three appear only when true.
// A default Watch thus gives just meters and tuner, both false.
Json Watch::fields() const {
    Json json = {{"meters", meters}, {"tuner", tuner}};
    if (mute) json["mute"] = true;
    if (voice) json["voice"] = true;
    if (midi) json["midi"] = true;
    return json;
}

Json GetAsset::fields() const { return {{"asset", asset}}; }
Json Inspect::fields() const { return {{"asset", asset}}; }

Json SetAudio::fields() const {
    Json fields = {{"input_device", inputDevice},
                   {"output_device", outputDevice},
                   {"sample_rate", sampleRate},
                   {"buffer_size", bufferSize}};
    if (!links.empty()) fields["links"] = recordsToJson(links);
    return fields;
}

Json SetSource::fields() const { return {{"source", source.toJson()}}; }
Json SetPlayer::fields() const { return {{"playing", playing}, {"looping", looping}}; }
Json Record::fields() const { return {{"recording", recording}}; }

Json PutAsset::fields() const {
    Json json = Json::object();
    json["asset"] = asset;
    json["name"] = name;
    json["form"] = wireText(wireOf(form));
    json["finish"] = finish.toJson();
    json["layout"] = placesToJson(layout);
    json["format"] = wireText(wireOf(format));
    json["text"] = this->text;
    return json;
}

Json AddBlock::fields() const { return {{"at", at}, {"asset", asset}}; }
Json RemoveBlock::fields() const { return {{"block", block}}; }
Json MoveBlock::fields() const { return {{"block", block}, {"to", to}}; }
Json SetAsset::fields() const { return {{"block", block}, {"asset", asset}}; }
Json SetBypass::fields() const { return {{"block", block}, {"bypassed", bypassed}}; }

Json Loop::fields() const { return {{"block", block}, {"track", track}, {"action", wireText(wireOf(action))}}; }

Json SetControl::fields() const { return {{"block", block}, {"control", control}, {"value", value}}; }

Json SetLaws::fields() const {
    Json json = {{"block", block}};
    // Tests whether laws are present, not whether the text is empty, so an empty text is still
    // sent.
    if (laws) json["laws"] = *laws;
    return json;
}

Json SetOversampling::fields() const { return {{"block", block}, {"factor", factor}}; }
Json SetInputMute::fields() const { return {{"muted", muted}}; }
Json SetCabinetsOff::fields() const { return {{"off", off}}; }

Json SetCalibration::fields() const {
    Json json = Json::object();
    if (inputDbu) json["input_dbu"] = *inputDbu;
    return json;
}

Json SetLevels::fields() const { return {{"input_db", inputDb}, {"output_db", outputDb}}; }
Json SetMetronome::fields() const { return {{"metronome", metronome.toJson()}}; }

// An empty notes list is still written, while empty tempos or signatures and a from of 0 are left
// out.
Json PlayGuitar::fields() const {
    Json json = Json::object();
    json["bpm"] = bpm;
    json["notes"] = objectsToJson(notes);
    json["through_rig"] = throughRig;
    if (from != 0) json["from"] = from;
    if (!tempos.empty()) json["tempos"] = objectsToJson(tempos);
    if (!signatures.empty()) json["signatures"] = objectsToJson(signatures);
    if (muteInput) json["input"] = "muted";
    return json;
}

Json SeekGuitar::fields() const { return {{"tick", tick}}; }

Json LoopGuitar::fields() const {
    Json json = Json::object();
    // The key is written in both cases: a default Json is null, so having no loop is said
    // outright.
    json["looping"] = looping ? looping->toJson() : Json();
    return json;
}

Json RecordVoice::fields() const {
    Json json = {{"recording", recording}};
    if (target) json["target"] = target->toJson();
    return json;
}

Json PlayVoice::fields() const { return {{"take", take}, {"from", from}, {"to", to}, {"looping", looping}}; }

Json PlayBacking::fields() const {
    Json json = {{"asset", asset}};
    // An at of 0 is still written; only an absent one is left out.
    if (at) json["at"] = *at;
    json["from"] = from;
    json["to"] = to;
    json["speed"] = speed;
    return json;
}

Json LoadVoice::fields() const { return {{"name", name}, {"wav", wav}}; }
Json SetRig::fields() const { return {{"setup", setup.toJson()}}; }

Json SetSnapshot::fields() const {
    Json json = {{"snapshot", snapshot.toJson()}};
    if (index) json["index"] = *index;
    return json;
}

Json SetMidiEnabled::fields() const { return {{"device", device}, {"enabled", enabled}}; }

Json SetMidiMap::fields() const { return {{"set", wireText(wireOf(set))}, {"mappings", recordsToJson(mappings)}}; }

Json SetMidiSnapshots::fields() const { return {{"snapshots", recordsToJson(snapshots)}}; }

Json MidiLearn::fields() const {
    Json json = {{"target", target.toJson()}};
    if (set != MidiSet::rig) json["set"] = wireText(wireOf(set));
    return json;
}

// Reads the static name of the held alternative, so the view stays valid after the command is
// gone. decltype gives a const reference here, which has no members to name, hence the decay.
std::string_view Command::type() const {
    return std::visit([](const auto& command) { return std::decay_t<decltype(command)>::type; },
                      static_cast<const variant&>(*this));
}

Json Command::fields() const {
    return std::visit([](const auto& command) { return command.fields(); }, static_cast<const variant&>(*this));
}

Json Request::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["type"] = wireText(command.type());
    Json fields = command.fields();
    // Assigning by key would overwrite, so no command may name a field id or type. The values can
    // be moved because fields is a local that is not used again. For example, id 7 with a
    // SeekGuitar at tick 960 gives id 7, type seek_guitar, tick 960.
    for (auto& [key, value] : fields.items()) json[key] = std::move(value);
    return json;
}

std::string Request::toLine() const { return writeCompact(toJson()); }

}  // namespace ondrel::app
