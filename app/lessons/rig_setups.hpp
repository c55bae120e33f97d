#pragma once
// A lesson's rig setup against the user's gear: finding each gear's library item (or an asset the
// lesson carries), proposing substitutes for gear that is missing or that the engine cannot play,
// resolving the setup into a rig setup for the engine, a setup snapshot on that rig setup, and the
// list of differences between the running chain and a target for the user to confirm.
//
// The operations that change the rig (applying a setup, recalling its snapshots, restoring the rig
// before, the user's own rig for a lesson) are Lessons' own (lessons.hpp); they are written in
// rig_setups.cpp beside the rules they use.
#include "app/lessons/setup_spec.hpp"
#include "app/protocol/records.hpp"
#include "app/protocol/state.hpp"
#include "app/rig/library.hpp"
#include "app/rig/presets.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrel::app {

// The asset formats the engine can play; none while it has not said, which rules out nothing.
using EngineFormats = std::optional<std::set<Format>>;

// The library item for one gear of the setup: by name, else by the asset id it names (an item or a
// version), else a kept asset of the setup whose text hashes to that id; none otherwise.
std::optional<LibraryItem> findGearItem(const SetupSpec& spec, const Gear& gear,
                                        const std::vector<LibraryItem>& library);

// For each gear that is not found or cannot be played: gear name → the proposed substitute (none
// when no item of the category sought is playable).
OrderedMap<std::optional<LibraryItem>> substitutes(const SetupSpec& spec, const std::vector<LibraryItem>& library,
                                                   const EngineFormats& formats);

struct SetupResolution {
    OrderedMap<LibraryItem> assets;    // asset id → item, in chain order
    std::vector<std::string> missing;  // names of the gear nothing provides
    RigSetup setup;
};

// The setup as a rig setup; substitutes (gear name → item) stand in for gear not found or unplayable.
SetupResolution resolve(const SetupSpec& spec, const std::vector<LibraryItem>& library, const EngineFormats& formats,
                        const OrderedMap<LibraryItem>& chosen = {});

// The setup snapshot for the rig setup: its levels (none left out) and its block entries that lie
// within the chain, each with the asset of the chain's block at that position.
Snapshot snapshotOn(const SetupSnapshot& snapshot, const RigSetup& setup);

enum class RigChange { added, removed, changed, kept };
std::string_view nameOf(RigChange change);

struct RigDifference {
    std::string name;                   // the block's display name
    RigChange change = RigChange::kept;
    std::vector<std::string> controls;  // the controls that change, then "bypass"

    // The change, the name and the controls, separated by single spaces.
    std::string text() const;
    std::size_t hash() const;
    // Names and changes equal, and the control lists joined with "|" give one text.
    friend bool operator==(const RigDifference& a, const RigDifference& b);
};

// What changes from the running chain to the target: each target block matched with the first
// unmatched running block of its asset (added without one), then the running blocks never matched
// (removed). defaults gives the controls of a fresh block of an asset, nameOf an asset's display name.
std::vector<RigDifference> rigDiff(const std::vector<Block>& current, const RigSetup& target,
                                   const std::map<std::string, std::vector<Control>>& defaults,
                                   const std::map<std::string, std::string>& nameOf);

}  // namespace ondrel::app

template <>
struct std::hash<ondrel::app::RigDifference> {
    std::size_t operator()(const ondrel::app::RigDifference& d) const noexcept { return d.hash(); }
};
