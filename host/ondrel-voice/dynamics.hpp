#pragma once
// The report's dynamics: the loudness range while singing, the phrases and the audible breaths
// between them, and the onset of each note (its rise and the level just before it).
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/notes.hpp"
#include "ondrel-voice/pitch.hpp"

namespace ondrel::voice {

using LevelTrack = std::span<const std::pair<double, double>>;  // (time s, dB) in time order

struct DynamicsResult {
    Dynamics section;
    std::vector<std::pair<double, double>> phrases;  // (start, end) s
    std::vector<std::optional<NoteOnset>> onsets;    // one per note
};

// `coarse` is the take's 50 ms level track with its noise floor, `fine` its 10 ms level track.
DynamicsResult dynamics_of(std::span<const SungNote> notes, std::span<const float> samples, std::uint32_t rate,
                           std::span<const PitchPoint> points, LevelTrack coarse, std::optional<double> noise_floor,
                           LevelTrack fine);

// 90th minus 10th percentile of the K-weighted 400 ms levels that fall on voiced points, dB.
std::optional<double> loudness_range(std::span<const float> samples, std::uint32_t rate,
                                     std::span<const PitchPoint> points);

// Notes less than 0.3 s after the phrase's end join it.
std::vector<std::pair<double, double>> phrases_of(std::span<const SungNote> notes);

// Gaps of 0.15 to 2 s between phrases whose loudest coarse level is more than 10 dB above the floor.
std::uint64_t audible_breaths(std::span<const std::pair<double, double>> phrases, LevelTrack coarse,
                              std::optional<double> noise_floor);

// The onset of every note of at least 0.2 s that starts 0.1 s or more after the one before.
std::vector<std::optional<NoteOnset>> note_onsets(std::span<const SungNote> notes, LevelTrack fine);

}  // namespace ondrel::voice
