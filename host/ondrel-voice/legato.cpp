#include "ondrel-voice/legato.hpp"

#include <cmath>

namespace ondrel::voice {

Vibrato vibrato_of(std::span<const SungNote> notes) {
    Vibrato out;
    std::size_t long_notes = 0;
    std::vector<double> rates, extents, fits;
    for (const SungNote& note : notes) {
        if (!(note.end - note.start >= 0.5)) continue;
        ++long_notes;
        if (!note.vibrato) continue;
        rates.push_back(note.vibrato->rate);
        extents.push_back(note.vibrato->extent);
        fits.push_back(note.vibrato->fit);
    }
    if (long_notes > 0) out.share = static_cast<double>(rates.size()) / static_cast<double>(long_notes);
    out.rate = stats_of(rates);
    out.extent = stats_of(extents);
    out.regularity = stats_of(fits);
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
        bool voiced = true;
        for (const PitchPoint& point : points_within(points, cur.end - 0.05, next.start + 0.05))
            if (!point.hertz) voiced = false;
        if (!voiced) continue;
        ++connected;
        // The last moment still on the first note and the first already on the second.
        std::optional<double> t1, t2;
        for (const PitchPoint& point : points_within(points, cur.start + 0.08, next.end - 0.03)) {
            if (!point.hertz) continue;
            const double cents = cents_of_hertz(*point.hertz);
            if (point.time <= next.start && std::abs(cents - cur.cents) <= 30.0) t1 = point.time;
            if (!t2 && point.time >= cur.end - 0.05 && std::abs(cents - next.cents) <= 30.0) t2 = point.time;
        }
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
