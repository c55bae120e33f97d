#pragma once
// The report's note list: one `TakeNote` per sung note, from the per-note values the take analysis
// gathers, and the per-note measures made here (name, level and swell, release, sustain slope).
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/notes.hpp"
#include "ondrel-voice/pitch.hpp"

namespace ondrel::voice {

// A sung note's target: the index in the target melody and its pitch in cents re A4.
struct NoteMatch {
    std::uint64_t index = 0;
    double cents = 0;
};

// The per-note values, one entry per note in note order. A list shorter than the notes (an empty
// one while its measure is not taken) leaves the later notes without that value.
struct NoteInputs {
    std::span<const double> errors;                       // cents
    std::span<const std::optional<VowelEstimate>> vowels;
    std::span<const std::vector<double>> h1h2;            // the note's tone frames' H1–H2, dB
    std::span<const std::vector<double>> cpps;            // the note's CPPS values, dB
    std::span<const std::optional<NoteOnset>> onsets;
    std::span<const std::optional<double>> releases;      // cents
    std::span<const std::optional<double>> glides;        // ms
    std::span<const std::optional<NoteGrain>> grains;
    std::span<const std::optional<NoteMatch>> matches;
    std::span<const std::optional<double>> onset_errors;  // ms
    std::span<const std::pair<double, double>> levels;    // (time s, dB) every 5 ms, in time order
    double reference_level = 0;                           // dB: the take's voiced level, or 0
};

std::vector<TakeNote> note_records(std::span<const SungNote> notes, const NoteInputs& inputs);

// The timed values (in time order) from start + 0.08 s to end − 0.03 s of a note longer than
// 0.24 s, of the whole note otherwise, both ends included.
std::span<const std::pair<double, double>> sustain_window(const SungNote& note,
                                                          std::span<const std::pair<double, double>> values);

// How far the last 80 ms of a note with a free end sit from its pitch, cents; none without a free
// end or a voiced point there.
std::optional<double> note_release(std::span<const SungNote> notes, std::size_t index,
                                   std::span<const PitchPoint> points);

// The pitch slope of the sustain of a note of 1.5 s or more, cents per second.
std::optional<double> sustain_slope(const SungNote& note, std::span<const PitchPoint> points);

}  // namespace ondrel::voice
