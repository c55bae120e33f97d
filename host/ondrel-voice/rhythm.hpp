#pragma once
// The report's rhythm: a pulse found in the note onsets alone, the onsets against the take's beat
// grid, and the note starts against the target melody with each note's onset error.
#include <optional>
#include <span>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/note_records.hpp"
#include "ondrel-voice/notes.hpp"

namespace ondrel::voice {

// Onset times ascending, in seconds; the two score fields stay absent.
Rhythm rhythm_of(std::span<const double> onsets, const AnalysisTarget& target);

// The note starts against the starts of their matched targets (the first note on a target only):
// fills the report's score fields and returns each note's onset error in ms.
std::vector<std::optional<double>> score_timing(Rhythm& rhythm, std::span<const SungNote> notes,
                                                std::span<const std::optional<NoteMatch>> matches,
                                                std::span<const TargetNote> targets);

// The points of the beat grid: each beat and `subdivision` − 1 points between it and the next.
std::vector<double> beat_grid(std::span<const double> beats, std::uint32_t subdivision);

// Each time minus the grid time nearest it, the earlier grid time on a tie; empty for an empty grid.
std::vector<double> nearest_grid_offsets(std::span<const double> times, std::span<const double> grid);

}  // namespace ondrel::voice
