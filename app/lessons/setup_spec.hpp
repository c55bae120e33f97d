#pragma once
// The rig a lesson asks for, as the catalogue writes it in a lesson's "setups": a named chain of
// gear with control settings, input and output levels, assets the lesson carries for gear the
// library may lack, and named snapshots of that chain. Immutable records; a value of another JSON
// kind than a key takes throws TypeError, which refuses the whole lesson.
#include "app/protocol/json.hpp"
#include "app/rig/library.hpp"
#include "app/rig/presets.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app {

// Control name → value, in document order.
using GearControls = std::vector<std::pair<std::string, double>>;

// One block of a lesson setup (not the rig screen's gear).
struct Gear {
    std::string name;  // the library item wanted
    GearControls controls;
    bool bypassed = false;
    std::optional<Category> category;  // none for a text that names no category
    std::optional<std::string> asset;  // the asset id of the exact asset wanted

    static Gear fromJson(const Json& json);
};

// A snapshot's setting of one block of the setup's chain.
struct SetupSnapshotBlock {
    std::int64_t position = 0;  // index into the chain
    bool bypassed = false;
    GearControls controls;
};

struct SetupSnapshot {
    std::string name;
    std::optional<double> inputDb;   // none leaves the level alone
    std::optional<double> outputDb;
    std::vector<SetupSnapshotBlock> blocks;

    static SetupSnapshot fromJson(const Json& json);
};

struct SetupSpec {
    std::string name;
    double inputDb = 0;
    double outputDb = 0;
    std::vector<Gear> gear;  // the chain, in order
    std::string note;
    OrderedMap<PresetAsset> assets;  // by asset id
    std::vector<SetupSnapshot> snapshots;

    static SetupSpec fromJson(const Json& json);
};

}  // namespace ondrel::app
