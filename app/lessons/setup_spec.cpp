/*
 * Reads a lesson's setup from JSON into plain records. SetupSpec::fromJson is the outermost reader
 * and hands each gear, carried asset and snapshot to that type's own reader, so an exception from
 * any of them ends the whole read. A name is required throughout, while most other keys fall back
 * to a default or stay empty.
 */
#include "app/lessons/setup_spec.hpp"

namespace ondrel::app {
namespace {

// Serves gear and snapshot blocks alike; a missing member gives no controls. Each control's name
// is passed along as the label of its value.
GearControls controlsOf(const Json& object) {
    GearControls controls;
    const Json& values = optionalObjectMember(object, "controls");
    if (values.is_null()) return controls;
    for (const auto& [name, value] : values.items()) controls.emplace_back(name, toDouble(value, name));
    return controls;
}

// The text must match nameOf exactly. A new category has to be added to this list as well, or its
// text would be read as none.
std::optional<Category> categoryNamed(const std::string& text) {
    for (Category category : {Category::dynamics, Category::boost, Category::drive, Category::fuzz, Category::modulation,
                              Category::pitch, Category::space, Category::looping, Category::amp, Category::cabinet})
        if (nameOf(category) == text) return category;
    return std::nullopt;
}

}  // namespace

Gear Gear::fromJson(const Json& json) {
    requireObject(json, "a gear");
    Gear gear;
    gear.name = requireText(json, "name");
    gear.controls = controlsOf(json);
    gear.bypassed = optionalFlag(json, "bypassed").value_or(false);
    if (auto category = optionalText(json, "category")) gear.category = categoryNamed(*category);
    gear.asset = optionalText(json, "asset");
    return gear;
}

SetupSnapshot SetupSnapshot::fromJson(const Json& json) {
    requireObject(json, "a snapshot");
    SetupSnapshot snapshot;
    snapshot.name = requireText(json, "name");
    // Kept optional, unlike the setup's own levels, where a missing key means 0.
    snapshot.inputDb = optionalDouble(json, "input_db");
    snapshot.outputDb = optionalDouble(json, "output_db");
    snapshot.blocks = listOf<SetupSnapshotBlock>(json, "blocks", [](const Json& block) {
        requireObject(block, "a snapshot block");
        return SetupSnapshotBlock{requireInt(block, "position"), optionalFlag(block, "bypassed").value_or(false),
                                  controlsOf(block)};
    });
    return snapshot;
}

SetupSpec SetupSpec::fromJson(const Json& json) {
    requireObject(json, "a setup");
    SetupSpec setup;
    setup.name = requireText(json, "name");
    setup.inputDb = optionalDouble(json, "input_db").value_or(0);
    setup.outputDb = optionalDouble(json, "output_db").value_or(0);
    setup.gear = listOf<Gear>(json, "gear", Gear::fromJson);
    setup.note = optionalText(json, "note").value_or("");
    const Json& assets = optionalObjectMember(json, "assets");
    // The ids are taken as written; findGearItem checks them against the text when an asset is
    // needed.
    if (!assets.is_null())
        for (const auto& [id, asset] : assets.items()) setup.assets.put(id, PresetAsset::fromJson(asset));
    setup.snapshots = listOf<SetupSnapshot>(json, "snapshots", SetupSnapshot::fromJson);
    return setup;
}

}  // namespace ondrel::app
