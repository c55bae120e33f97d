#include "app/rig/presets.hpp"

#include "app/rig/store_failures.hpp"

#include <fmt/format.h>

namespace ondrel::app {
namespace {

// Reads an optional JSON object of records into an ordered map, in the file's order.
template <class V, class Read>
OrderedMap<V> mapOf(const Json& object, std::string_view key, Read read) {
    OrderedMap<V> out;
    const Json& entries = optionalObjectMember(object, key);
    if (entries.is_null()) return out;
    for (auto it = entries.begin(); it != entries.end(); ++it) out.put(it.key(), read(it.value()));
    return out;
}

template <class V>
Json mapToJson(const OrderedMap<V>& map) {
    Json out = Json::object();
    for (const auto& [key, value] : map) out[key] = value.toJson();
    return out;
}

}  // namespace

Json PresetAsset::toJson() const {
    Json out = Json::object();
    out["name"] = name;
    out["form"] = std::string(wireOf(form));
    out["finish"] = finish.toJson();
    out["layout"] = placesToJson(layout);
    out["format"] = std::string(wireOf(format));
    out["text"] = text;
    return out;
}

PresetAsset PresetAsset::fromJson(const Json& value) {
    const Json& object = requireObject(value, "a kept asset");
    PresetAsset asset;
    asset.name = optionalText(object, "name").value_or("");
    asset.form = parseForm(member(object, "form"));
    asset.format = parseFormat(member(object, "format"));
    asset.finish = Finish::fromJson(member(object, "finish"));
    asset.layout = Place::listFromJson(member(object, "layout"));
    asset.text = requireText(object, "text");
    return asset;
}

PutAsset PresetAsset::put(std::string assetId) const {
    return PutAsset{std::move(assetId), name, form, finish, layout, format, text};
}

std::string colourText(std::uint32_t colour) { return fmt::format("#{:06X}", colour & 0xFFFFFFu); }

std::optional<std::uint32_t> colourOf(std::string_view text) {
    // Six digits at most: a longer value is not a 24-bit colour and could not be sent as one.
    if (text.size() < 2 || text.size() > 7 || text[0] != '#') return std::nullopt;
    std::uint32_t colour = 0;
    for (char c : text.substr(1)) {
        int digit = 0;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        colour = colour * 16 + static_cast<std::uint32_t>(digit);
    }
    return colour;
}

Json NamedSnapshot::toJson() const {
    Json out = Json::object();
    out["name"] = name;
    out["snapshot"] = snapshot.toJson();
    if (colour) out["colour"] = colourText(*colour);
    return out;
}

NamedSnapshot NamedSnapshot::fromJson(const Json& value) {
    const Json& object = requireObject(value, "a snapshot entry");
    NamedSnapshot out;
    out.name = requireText(object, "name");
    out.snapshot = Snapshot::fromJson(requireObjectMember(object, "snapshot"));
    const Json& colour = member(object, "colour");
    if (colour.is_string()) out.colour = colourOf(colour.get_ref<const std::string&>());
    return out;
}

NamedSnapshot NamedSnapshot::copyWith(const NamedSnapshotChanges& changes) const {
    NamedSnapshot next = *this;
    if (changes.name) next.name = *changes.name;
    if (changes.snapshot) next.snapshot = *changes.snapshot;
    if (changes.colour) next.colour = *changes.colour;
    return next;
}

std::string savedText(const QDateTime& time) {
    if (time.timeSpec() == Qt::LocalTime)
        return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

QDateTime savedTimeOf(std::string_view text) {
    return QDateTime::fromString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                 Qt::ISODateWithMs);
}

Json Preset::toJson() const {
    Json out = Json::object();
    out["version"] = version();
    out["id"] = id;
    out["name"] = name;
    if (!notes.empty()) out["notes"] = notes;
    out["saved"] = savedText(saved);
    out["setup"] = setup.toJson();
    out["snapshots"] = recordsToJson(snapshots);
    out["assets"] = mapToJson(assets);
    if (!toneReferences.empty()) out["tone3000"] = mapToJson(toneReferences);
    if (hasLooper) out["has_looper"] = true;
    if (!midi.empty()) out["midi"] = recordsToJson(midi);
    return out;
}

Preset Preset::fromJson(const Json& value) {
    const Json& object = requireObject(value, "a preset");
    checkPresetCounts(object);
    const std::int64_t version = optionalInt(object, "version").value_or(1);
    if (version > highestPresetVersion)
        throw FormatError(fmt::format("this preset is of version {} and this app reads up to {}", version,
                                      highestPresetVersion));
    Preset preset;
    preset.id = requireText(object, "id");
    preset.name = optionalText(object, "name").value_or("");
    preset.notes = optionalText(object, "notes").value_or("");
    preset.setup = RigSetup::fromJson(requireObjectMember(object, "setup"));
    preset.snapshots = listOf<NamedSnapshot>(object, "snapshots", NamedSnapshot::fromJson);
    preset.assets = mapOf<PresetAsset>(object, "assets", PresetAsset::fromJson);
    preset.toneReferences = mapOf<ToneReference>(object, "tone3000", ToneReference::fromJson);
    preset.hasLooper = optionalFlag(object, "has_looper").value_or(false);
    preset.midi = listOf<MidiMapping>(object, "midi", MidiMapping::fromJson);
    if (const std::optional<std::string> saved = optionalText(object, "saved")) {
        const QDateTime time = savedTimeOf(*saved);
        if (time.isValid()) preset.saved = time;
    }
    checkPresetValues(preset);
    return preset;
}

Preset Preset::copyWith(const PresetChanges& changes) const {
    Preset next = *this;
    if (changes.id) next.id = *changes.id;
    if (changes.name) next.name = *changes.name;
    if (changes.setup) next.setup = *changes.setup;
    if (changes.snapshots) next.snapshots = *changes.snapshots;
    if (changes.assets) next.assets = *changes.assets;
    if (changes.toneReferences) next.toneReferences = *changes.toneReferences;
    if (changes.hasLooper) next.hasLooper = *changes.hasLooper;
    if (changes.midi) next.midi = *changes.midi;
    return next;
}

// ---- the bounds of a preset file and the failures of the store (store_failures.hpp) ----

namespace {

std::string presetProblemText(PresetProblem::Kind kind, std::int64_t value, std::int64_t limit, std::size_t where) {
    switch (kind) {
        case PresetProblem::Kind::snapshots:
            return fmt::format("this preset holds {} snapshots, more than the {} a preset may hold", value, limit);
        case PresetProblem::Kind::blocks:
            return fmt::format("this preset holds {} blocks, more than the {} a rig may hold", value, limit);
        case PresetProblem::Kind::snapshotBlocks:
            return fmt::format("snapshot {} of this preset names {} blocks, more than the {} a rig may hold", where,
                               value, limit);
        case PresetProblem::Kind::oversampling:
            return fmt::format("block {} of this preset has the oversampling {}: it may be 1, 2, 4 or 8", where, value);
        case PresetProblem::Kind::position:
            return fmt::format("snapshot {} of this preset names the position {}, outside the rig", where, value);
    }
    return "this preset cannot be read";
}

void checkPresetCount(const Json& object, std::string_view key, std::size_t limit, PresetProblem::Kind kind,
                      std::size_t where = 0) {
    if (const Json* list = optionalList(object, key); list && list->size() > limit)
        throw PresetProblem(kind, static_cast<std::int64_t>(list->size()), static_cast<std::int64_t>(limit), where);
}

}  // namespace

int systemErrorOf(const std::exception& failure) {
    const auto* system = dynamic_cast<const SystemFileError*>(&failure);
    return system ? system->code : 0;
}

PresetProblem::PresetProblem(Kind kind, std::int64_t value, std::int64_t limit, std::size_t where)
    : FormatError(presetProblemText(kind, value, limit, where)), kind(kind), value(value), limit(limit), where(where) {}

DamagedAsset::DamagedAsset(std::string key, std::string name)
    : FormatError(fmt::format("asset {} of this preset is damaged", key)), key(std::move(key)), name(std::move(name)) {}

void checkPresetCounts(const Json& object) {
    if (!object.is_object()) return;
    checkPresetCount(object, "snapshots", maxPresetSnapshots, PresetProblem::Kind::snapshots);
    if (const auto setup = object.find("setup"); setup != object.end() && setup->is_object())
        checkPresetCount(*setup, "blocks", maxPresetBlocks, PresetProblem::Kind::blocks);
    if (const Json* list = optionalList(object, "snapshots")) {
        std::size_t at = 0;
        for (const Json& named : *list) {
            ++at;
            if (!named.is_object()) continue;
            const auto snapshot = named.find("snapshot");
            if (snapshot != named.end() && snapshot->is_object())
                checkPresetCount(*snapshot, "blocks", maxPresetBlocks, PresetProblem::Kind::snapshotBlocks, at);
        }
    }
}

void checkPresetValues(const Preset& preset) {
    for (std::size_t at = 0; at < preset.setup.blocks.size(); ++at) {
        const std::int64_t factor = preset.setup.blocks[at].oversampling;
        if (factor != 1 && factor != 2 && factor != 4 && factor != 8)
            throw PresetProblem(PresetProblem::Kind::oversampling, factor, 0, at + 1);
    }
    for (std::size_t at = 0; at < preset.snapshots.size(); ++at)
        for (const SnapshotBlock& block : preset.snapshots[at].snapshot.blocks)
            if (block.position < 0 || block.position >= static_cast<std::int64_t>(maxPresetBlocks))
                throw PresetProblem(PresetProblem::Kind::position, block.position, 0, at + 1);
}

}  // namespace ondrel::app
