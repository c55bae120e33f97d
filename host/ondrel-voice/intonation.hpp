#pragma once
// The report's intonation: the tuning reference, the note errors, the matching of sung notes to a
// target melody with the octave the singer sings it in, intervals, drift, precision and the pitch
// statistics of attacks, releases and sustains.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/note_records.hpp"
#include "ondrel-voice/notes.hpp"
#include "ondrel-voice/pitch.hpp"

namespace ondrel::voice {

struct IntonationResult {
    Intonation section;
    std::vector<double> errors;                    // cents, one per note
    std::vector<std::optional<NoteMatch>> matches; // one per note; target cents include the shift
    double octave_shift = 0;                       // cents, a multiple of 1200
};

// `seconds` is the take's length, `releases` one entry per note (`note_release`).
IntonationResult intonation_of(std::span<const SungNote> notes, std::span<const PitchPoint> points,
                               const AnalysisTarget& target, double seconds,
                               std::span<const std::optional<double>> releases);

// The pooled standard deviation in cents of the sung MIDI pitches grouped by the whole MIDI note of
// their key, and the number of groups of two or more; pairs are (key MIDI, sung MIDI).
std::pair<std::optional<double>, std::uint64_t> repeat_precision(std::span<const std::pair<double, double>> pairs);

// (interval, |interval − expected|) in cents for consecutive notes less than 1 s apart; expected is
// the target interval when both notes are matched, else the interval to the nearest 100 cents.
std::vector<std::pair<double, double>> interval_errors(std::span<const SungNote> notes,
                                                       std::span<const std::optional<NoteMatch>> matches);

// The errors of the intervals of at least 50 cents (up) or of at most −50 cents.
std::vector<double> directed_interval_errors(std::span<const std::pair<double, double>> intervals, bool up);

// (note index, sung minus target cents) of every matched note.
std::vector<std::pair<std::size_t, double>> target_differences(std::span<const SungNote> notes,
                                                               std::span<const std::optional<NoteMatch>> matches);

}  // namespace ondrel::voice
