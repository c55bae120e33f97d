/*
 * Measures how loudness moves through a take. The loudness range comes from the samples and the
 * voiced points, while phrases and onsets come from the notes, so neither waits on the other.
 * Phrases are built first because the breath count looks at the gaps between neighbouring phrases,
 * reading the coarse track there; onsets read the fine track around a note's start. The last
 * function runs these steps, keeps the phrases and onsets in its result and condenses them into
 * statistics.
 */
#include "ondrel-voice/dynamics.hpp"

#include <algorithm>
#include <cmath>

#include "ondrel-voice/loudness.hpp"

namespace ondrel::voice {
namespace {

// The fine track's level at a time: −120 dB before the take or past the track's end.
double level_at(LevelTrack fine, double t) {
    if (t < 0) return -120.0;
    const double t0 = fine.empty() ? 0.0 : fine.front().first;
    // Entries are taken to lie 5 ms apart from the first one's time, so the position is computed,
    // not searched: with the first at 0.005 s, 0.112 s gives 21.4 and reads entry 21. Times before
    // the first entry read that entry.
    const double k = std::round((t - t0) / 0.005);
    const double index = k > 0 ? k : 0.0;
    // Tested before the cast, and also the guard for an empty track, where index 0 already fails.
    if (!(index < static_cast<double>(fine.size()))) return -120.0;
    return fine[static_cast<std::size_t>(index)].second;
}

}  // namespace

std::optional<double> loudness_range(std::span<const float> samples, std::uint32_t rate,
                                     std::span<const PitchPoint> points) {
    const std::vector<float> narrowed = loudness_k_weighted_single(samples, rate);
    auto track = level_track(narrowed, rate, 0.4, 0.1);
    voiced_values_in_place(track, points);
    std::vector<double> levels;
    for (const auto& [time, level] : track) levels.push_back(level);
    const auto stats = stats_of(levels);
    if (!stats) return std::nullopt;
    return stats->p90 - stats->p10;
}

std::vector<std::pair<double, double>> phrases_of(std::span<const SungNote> notes) {
    std::vector<std::pair<double, double>> phrases;
    for (const SungNote& note : notes) {
        // The gap is measured from the latest note's end, so notes must come in time order: 0–1,
        // 1.2–2 and 2.5–3 s give the phrases 0–2 and 2.5–3.
        if (!phrases.empty() && note.start - phrases.back().second < 0.3)
            phrases.back().second = note.end;
        else
            phrases.emplace_back(note.start, note.end);
    }
    return phrases;
}

std::uint64_t audible_breaths(std::span<const std::pair<double, double>> phrases, LevelTrack coarse,
                              std::optional<double> noise_floor) {
    if (!noise_floor) return 0;
    std::uint64_t breaths = 0;
    for (std::size_t i = 0; i + 1 < phrases.size(); ++i) {
        const double from = phrases[i].second;
        const double to = phrases[i + 1].first;
        const double gap = to - from;
        if (!(gap >= 0.15 && gap <= 2.0)) continue;
        std::optional<double> loudest;
        // The 30 ms next to either phrase are left out, so a level there cannot pass for a breath.
        // A gap with no coarse entry inside counts nothing.
        for (const auto& [time, level] : coarse)
            if (time > from + 0.03 && time < to - 0.03) loudest = std::max(loudest.value_or(level), level);
        if (loudest && *loudest > *noise_floor + 10.0) ++breaths;
    }
    return breaths;
}

std::vector<std::optional<NoteOnset>> note_onsets(std::span<const SungNote> notes, LevelTrack fine) {
    // Sized up front so that positions keep matching the notes; skipped notes stay empty.
    std::vector<std::optional<NoteOnset>> onsets(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const SungNote& note = notes[i];
        if (!(note.end - note.start >= 0.2)) continue;
        if (i > 0 && !(note.start - notes[i - 1].end >= 0.1)) continue;
        // The reference is the level 0.1 s into the note, not a maximum over it.
        const double peak = level_at(fine, note.start + 0.1);
        NoteOnset onset;
        // From 0.15 s before the start up to 0.1 s after it, 5 ms apart: 50 steps.
        std::optional<double> t20, t3;
        for (int k = 0; k < 50 && !t3; ++k) {
            const double t = note.start - 0.15 + k * 0.005;
            const double level = level_at(fine, t);
            if (!t20 && level >= peak - 20.0) t20 = t;
            // With a reference of −20 dB, the rise runs from the first step at −40 dB or more to
            // the first at −23 dB or more from there on. Both may fall on one step, which gives 0
            // ms.
            if (t20 && level >= peak - 3.0) t3 = t;
        }
        if (t20 && t3) onset.rise_ms = (*t3 - *t20) * 1000.0;
        onset.before_db = level_at(fine, note.start - 0.04) - peak;
        onsets[i] = onset;
    }
    return onsets;
}

DynamicsResult dynamics_of(std::span<const SungNote> notes, std::span<const float> samples, std::uint32_t rate,
                           std::span<const PitchPoint> points, LevelTrack coarse, std::optional<double> noise_floor,
                           LevelTrack fine) {
    DynamicsResult result;
    Dynamics& out = result.section;
    out.range = loudness_range(samples, rate, points);

    result.phrases = phrases_of(notes);
    out.phrases = result.phrases.size();
    std::vector<double> lengths;
    for (const auto& [start, end] : result.phrases) lengths.push_back(end - start);
    out.phrase_seconds = stats_of(lengths);
    if (!lengths.empty()) out.longest_phrase = *std::max_element(lengths.begin(), lengths.end());
    out.audible_breaths = audible_breaths(result.phrases, coarse, noise_floor);

    result.onsets = note_onsets(notes, fine);
    std::vector<double> rises, before;
    for (const auto& onset : result.onsets) {
        if (!onset) continue;
        if (onset->rise_ms) rises.push_back(*onset->rise_ms);
        // An onset whose rise was not found still contributes its level before the note.
        before.push_back(onset->before_db);
    }
    out.onset_rise_ms = stats_of(rises);
    out.before_onset_db = stats_of(before);
    return result;
}

}  // namespace ondrel::voice
