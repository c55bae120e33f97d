#pragma once
// The block factory: the one place where an asset's text becomes the running form of a block (a
// BlockSlot for the audio thread), its control list and the build report the app shows beside it.
// Main thread only; a build never refuses: every fault of the asset becomes the report's error or a
// warning.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ondrel-studio/audio_shared.hpp"
#include "ondrel-studio/protocol.hpp"

namespace ondrel::engine {

// The text of a "laws" asset with the block's learned flag.
struct LearnedLaws {
    std::string text;
    bool learned = false;
};

struct BuildOutcome {
    protocol::Build build;
    // none: keep the list the block has (only a circuit whose text cannot be read gives none)
    std::optional<std::vector<protocol::Control>> controls;
    BlockSlotPtr slot;  // with its left processor, no twin, not bypassed; none when the build failed
};

struct BuildInput {
    protocol::Format format = protocol::Format::looper;
    std::string_view text;
    std::uint32_t oversampling = 1;
    const std::vector<protocol::Control>* stored = nullptr;  // none: a new block
    const LearnedLaws* laws = nullptr;
};

inline constexpr std::string_view laws_not_a_block = "learned laws are not a block: give them to a circuit (set_laws)";

// `rate` is the rig's rate, `input_dbu` the interface calibration.
BuildOutcome build_block(const BuildInput& input, double rate, std::optional<float> input_dbu);

// Why a format does not take an oversampling factor, or none when it does.
std::optional<std::string> oversampling_note(protocol::Format format, std::uint32_t factor);

// The loudness in dB that a netlist states in its first fitting "* loudness: " line.
std::optional<float> netlist_loudness(std::string_view text);

// The calibration factor: the peak voltage at which the input reaches full scale, 1 without one.
double calibration_factor(std::optional<float> input_dbu);

}  // namespace ondrel::engine
