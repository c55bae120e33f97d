/*
 * Measures vibrato and legato from the sung notes and the pitch track. Vibrato is fitted on the
 * long notes and summarised. Legato walks neighbouring pairs, picks out the pitch changes, keeps
 * those voiced across the gap and times the move between the two pitches.
 */
#include "ondrel-voice/legato.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::voice {

Vibrato vibrato_of(std::span<const SungNote> notes) {
    Vibrato out;
    const std::vector<SungNote> long_ones = long_notes(notes);
    const std::vector<NoteVibrato> fits = vibrato_fits(long_ones);
    std::vector<double> rates, extents, regularities;
    for (const NoteVibrato& fit : fits) {
        rates.push_back(fit.rate);
        extents.push_back(fit.extent);
        regularities.push_back(fit.fit);
    }
    if (!long_ones.empty()) out.share = static_cast<double>(fits.size()) / static_cast<double>(long_ones.size());
    out.rate = stats_of(rates);
    out.extent = stats_of(extents);
    out.regularity = stats_of(regularities);
    return out;
}

LegatoResult legato_of(std::span<const SungNote> notes, std::span<const PitchPoint> points) {
    LegatoResult result;
    result.glides.resize(notes.size());
    std::size_t changes = 0, connected = 0;
    std::vector<double> glides;
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        const SungNote& cur = notes[i];
        const SungNote& next = notes[i + 1];
        if (!(next.start - cur.end < 0.3 && std::abs(next.cents - cur.cents) >= 50.0)) continue;
        ++changes;
        const auto gap = frames_between(points, cur, next);
        // all_of holds for an empty range, so a pair with no frames between its notes counts as
        // connected.
        if (!std::all_of(gap.begin(), gap.end(), [](const PitchPoint& point) { return point.hertz.has_value(); }))
            continue;
        ++connected;
        // The last moment still on the first note and the first already on the second.
        std::optional<double> t1, t2;
        for (const auto& [time, cents] : cents_between(points, cur.start + 0.08, next.end - 0.03)) {
            if (time <= next.start && std::abs(cents - cur.cents) <= 30.0) t1 = time;
            if (!t2 && time >= cur.end - 0.05 && std::abs(cents - next.cents) <= 30.0) t2 = time;
        }
        // The two searches overlap in time, so they can cross or find nothing; such a pair still
        // counts as connected but gets no glide. From 2.00 s to 2.06 s gives 60 ms, stored under
        // the second note.
        if (t1 && t2 && *t1 < *t2) {
            result.glides[i + 1] = (*t2 - *t1) * 1000.0;
            glides.push_back(*result.glides[i + 1]);
        }
    }
    if (changes > 0) result.section.connected = static_cast<double>(connected) / static_cast<double>(changes);
    result.section.glide_ms = stats_of(glides);
    return result;
}

}  // namespace ondrel::voice
