/*
 * Builds one record per sung note by joining the note's own values with parallel lists indexed by
 * note, and makes the measures that need the pitch or level track. Level and swell come from the
 * same sustain window, so they describe the same stretch of sound. Release and slope are separate
 * calls; the release reaches a record only through the input lists.
 */
#include "ondrel-voice/note_records.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::voice {
namespace {

// Null past the end of the list, which is how a measure that was not taken is told from a value of
// 0.
template <typename T>
const T* entry(std::span<const T> list, std::size_t i) {
    return i < list.size() ? &list[i] : nullptr;
}

template <typename T>
std::optional<T> optional_entry(std::span<const std::optional<T>> list, std::size_t i) {
    return i < list.size() ? list[i] : std::nullopt;
}

std::optional<double> median_of(const std::vector<double>* values) {
    if (!values) return std::nullopt;
    const auto stats = stats_of(*values);
    if (!stats) return std::nullopt;
    return stats->median;
}

// Least-squares slope of y over x; none with fewer than two points or no spread in x.
std::optional<double> slope_of(std::span<const std::pair<double, double>> xy) {
    if (xy.size() < 2) return std::nullopt;
    double mx = 0, my = 0;
    for (const auto& [x, y] : xy) {
        mx += x;
        my += y;
    }
    mx /= static_cast<double>(xy.size());
    my /= static_cast<double>(xy.size());
    double sxx = 0, sxy = 0;
    for (const auto& [x, y] : xy) {
        sxx += (x - mx) * (x - mx);
        sxy += (x - mx) * (y - my);
    }
    // Written as a negation so that a NaN spread also gives no slope, along with points that all
    // share one time.
    if (!(sxx > 0)) return std::nullopt;
    return sxy / sxx;
}

}  // namespace

// Both ends are found by binary search, so unsorted values would give a wrong window. A note from
// 1.0 s to 1.5 s yields the values from 1.08 s to 1.47 s. The result is a view into `values` and
// lives no longer than they do.
std::span<const std::pair<double, double>> sustain_window(const SungNote& note,
                                                          std::span<const std::pair<double, double>> values) {
    const bool long_note = note.end - note.start > 0.24;
    const double from = long_note ? note.start + 0.08 : note.start;
    const double to = long_note ? note.end - 0.03 : note.end;
    const auto first = std::lower_bound(values.begin(), values.end(), from,
                                        [](const std::pair<double, double>& v, double t) { return v.first < t; });
    auto last = std::upper_bound(first, values.end(), to,
                                 [](double t, const std::pair<double, double>& v) { return t < v.first; });
    if (last < first) last = first;
    return {first, last};
}

std::optional<double> note_release(std::span<const SungNote> notes, std::size_t index,
                                   std::span<const PitchPoint> points) {
    if (index >= notes.size()) return std::nullopt;
    const SungNote& note = notes[index];
    const bool last = index + 1 == notes.size();
    // A free end needs a note of at least 0.3 s followed by a rest of at least 0.1 s or by no
    // note, so the next note's approach is not taken for a release.
    const bool free_end = note.end - note.start >= 0.3 && (last || notes[index + 1].start - note.end >= 0.1);
    if (!free_end) return std::nullopt;
    double sum = 0;
    std::size_t count = 0;
    for (int k = 0; k < 16; ++k) {
        // Sixteen probes 5 ms apart, from 80 ms to 5 ms before the end; unvoiced ones are left out
        // of the mean. A mean of 180 cents on a note at 200 gives −20, a fall.
        const PitchPoint* point = point_at(points, note.end - 0.08 + k * 0.005);
        if (!point || !point->hertz) continue;
        sum += cents_of_hertz(*point->hertz);
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count) - note.cents;
}

std::optional<double> sustain_slope(const SungNote& note, std::span<const PitchPoint> points) {
    // A NaN length fails this test too. The slope is then fitted without the first 80 ms and last
    // 30 ms, where the pitch may still be moving.
    if (!(note.end - note.start >= 1.5)) return std::nullopt;
    const auto slope = slope_of(cents_between(points, note.start + 0.08, note.end - 0.03));
    if (!slope || !std::isfinite(*slope)) return std::nullopt;
    return slope;
}

std::vector<TakeNote> note_records(std::span<const SungNote> notes, const NoteInputs& inputs) {
    std::vector<TakeNote> records;
    records.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const SungNote& note = notes[i];
        TakeNote record;
        record.start = note.start;
        record.end = note.end;
        // From cents re A4 to a fractional MIDI pitch: 0 gives 69 and −900 gives 60.
        record.pitch = note.cents / 100.0 + 69.0;
        record.name = note_name(record.pitch);
        if (const double* error = entry(inputs.errors, i)) record.error = *error;
        record.spread = note.spread;
        record.attack = note.attack;
        if (note.vibrato) record.vibrato = std::pair{note.vibrato->rate, note.vibrato->extent};

        const auto window = sustain_window(note, inputs.levels);
        // Stands in when no level falls inside the window. The reference is still subtracted, so
        // with a reference of −20 dB the record reads −100, and the swell is 0.
        double mean = -120.0;
        if (!window.empty()) {
            double sum = 0;
            for (const auto& [time, level] : window) sum += level;
            mean = sum / static_cast<double>(window.size());
        }
        record.level = mean - inputs.reference_level;
        record.swell = slope_of(window).value_or(0.0);

        record.vowel = optional_entry(inputs.vowels, i);
        record.h1h2 = median_of(entry(inputs.h1h2, i));
        record.cpps = median_of(entry(inputs.cpps, i));
        record.onset = optional_entry(inputs.onsets, i);
        record.release = optional_entry(inputs.releases, i);
        record.glide = optional_entry(inputs.glides, i);
        record.grain = optional_entry(inputs.grains, i);
        if (const auto match = optional_entry(inputs.matches, i)) record.target = match->cents / 100.0 + 69.0;
        record.onset_error = optional_entry(inputs.onset_errors, i);
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace ondrel::voice
