#pragma once
// The rig side of the simulated engine: the asset table's records, blocks built from assets (the
// controls of a netlist or LiveSPICE schematic read from its text, fixed controls for every other
// format), control values set by name, learned laws, and the check of a voice take's target. The
// simulated engine runs no circuits: a block only carries its controls, a latency, a stereo flag
// and a build result, so the rig screens and presets work with it as with the engine host.
#include "app/protocol/enums.hpp"
#include "app/protocol/look.hpp"
#include "app/protocol/records.hpp"
#include "app/protocol/state.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

// One entry of the simulated engine's asset table, kept under the asset id of its text.
struct MockAsset {
    Finish finish;
    Form form = Form::pedal;
    Format format = Format::netlist;
    std::vector<Place> layout;
    std::string name;
    std::string text;
};

// An asset the simulated engine starts with; one in the rig also becomes a block, in seed order.
struct MockSeed : MockAsset {
    bool inRig = false;
};

using MockAssets = std::map<std::string, MockAsset, std::less<>>;

// Why the simulated engine refuses a request: the reason and the engine's English sentence.
struct MockRefusal {
    Reason reason = Reason::unsupported;
    std::string detail;
};

// A number as the refusal sentences write it: integers as digits, doubles in their shortest form
// that reads back as the same value, with ".0" for whole values ("Infinity" for an infinite one).
std::string mockNumber(double value);

// The controls of a netlist text; throws FormatError (the block's build error) for a netlist
// without anything after its title or without a voltage source.
std::vector<Control> netlistControls(std::string_view text);
// The controls of a LiveSPICE schematic text: one per potentiometer or variable resistor;
// throws FormatError "not a LiveSPICE schematic".
std::vector<Control> schematicControls(std::string_view text);

// A block built from the asset `asset` (which must be in assets) under id at the oversampling
// factor, with the values of `kept` for the controls of the same name. Never fails: an asset that
// cannot be read gives a block without controls whose build carries the error.
Block buildMockBlock(const MockAssets& assets, std::int64_t id, const std::string& asset, std::int64_t factor,
                     const std::vector<Control>& kept);

// The block with each given control set, by exact name, to its value clamped to 0..1; a value
// that is not finite and a name the block lacks are skipped.
Block withNamedControls(Block block, const std::vector<Control>& controls);

// The block with its laws, learned flag and the build's learned count set (0 without laws).
Block withLaws(Block block, std::optional<std::string> laws, bool learned, std::int64_t count);
// `fresh` with the laws, learned flag and learned count of `old`.
Block withLawsOf(Block fresh, const Block& old);

// The number of learned networks in a laws text: its lines that begin with "signature ".
std::int64_t networksIn(std::string_view laws);

// The sentence that refuses a voice take's target, or none when it is sound.
std::optional<std::string> badTarget(const VoiceTarget& target);

}  // namespace ondrel::app
