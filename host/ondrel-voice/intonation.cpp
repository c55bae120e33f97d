/*
 * Judges how true the sung notes are, in cents where 0 is MIDI note 69. It first settles a tuning
 * reference and one error per note: from the notes' own position between semitones, then, where a
 * target melody overlaps them, from the distance to that melody. The later figures, such as bias,
 * speed, drift and repeats, build on that reference or those errors, so the order of the steps
 * matters. The matches, shifted to the sung octave, and the errors stay aligned with the notes by
 * position and are returned beside the section.
 */
#include "ondrel-voice/intonation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <tuple>

namespace ondrel::voice {
namespace {

// Distance from the nearest multiple of 100 cents, in [−50, 50].
double grid_error(double x) { return x - std::round(x / 100.0) * 100.0; }

// An empty input gives no mean instead of a division by zero, so the report fields filled from it
// stay unset.
std::optional<double> mean_of(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

std::optional<double> mean_magnitude(std::span<const double> values) {
    std::vector<double> magnitudes;
    magnitudes.reserve(values.size());
    for (double v : values) magnitudes.push_back(std::abs(v));
    return mean_of(magnitudes);
}

double duration(const SungNote& note) { return note.end - note.start; }

std::optional<double> median_of(std::span<const double> values) {
    const auto stats = stats_of(values);
    if (!stats) return std::nullopt;
    return stats->median;
}

// The target each note overlaps most, the later one on a tie; none without any overlap.
std::vector<std::optional<NoteMatch>> match_targets(std::span<const SungNote> notes,
                                                    std::span<const TargetNote> targets) {
    std::vector<std::optional<NoteMatch>> matches(notes.size());
    if (targets.empty()) return matches;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        std::size_t best = 0;
        double best_overlap = -std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < targets.size(); ++j) {
            const double overlap =
                std::max(0.0, std::min(notes[i].end, targets[j].end) - std::max(notes[i].start, targets[j].start));
            // Accepting equality makes the later target win a tie. A note that touches nothing
            // ends with overlap 0 on the last target, which the check after the loop turns into no
            // match.
            if (best_overlap <= overlap) {
                best = j;
                best_overlap = overlap;
            }
        }
        // MIDI notes become cents from note 69, the scale of the sung notes: 60 gives −900.
        if (best_overlap > 0) matches[i] = NoteMatch{best, (targets[best].midi - 69.0) * 100.0};
    }
    return matches;
}

}  // namespace

// Pools the scatter of repeated pitches: values are grouped by their key rounded to a whole note,
// and squared deviations from each group's own mean are summed. Dividing by the sum of group sizes
// less one keeps small groups from looking too precise. Values 69.0 and 69.2 under one key deviate
// by 10 cents either way, so the result is √(200/1), about 14.1 cents, with one repeated pitch.
std::pair<std::optional<double>, std::uint64_t> repeat_precision(std::span<const std::pair<double, double>> pairs) {
    std::vector<double> keys;
    // Runs parallel to the keys: a key's position is also its group's.
    std::vector<std::vector<double>> groups;
    for (const auto& [key, value] : pairs) {
        const double whole = std::round(key);
        const auto at = std::find(keys.begin(), keys.end(), whole);
        if (at == keys.end()) {
            keys.push_back(whole);
            groups.push_back({value});
        } else {
            groups[static_cast<std::size_t>(at - keys.begin())].push_back(value);
        }
    }
    double total = 0;
    double freedom = 0;
    std::uint64_t counted = 0;
    for (const auto& group : groups) {
        // A pitch sung once says nothing about repeatability and is neither summed nor counted.
        if (group.size() < 2) continue;
        const double mean = *mean_of(group);
        for (double v : group) total += ((v - mean) * 100.0) * ((v - mean) * 100.0);
        freedom += static_cast<double>(group.size() - 1);
        ++counted;
    }
    if (freedom == 0) return {std::nullopt, counted};
    return {std::sqrt(total / freedom), counted};
}

// Compares the step between neighbouring notes with the step expected, as (sung interval, size of
// the error). A constant tuning offset or octave shift cancels in the differences.
std::vector<std::pair<double, double>> interval_errors(std::span<const SungNote> notes,
                                                       std::span<const std::optional<NoteMatch>> matches) {
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        // A silence of a second or more breaks the melodic link, so no interval is taken across
        // it.
        if (!(notes[i + 1].start - notes[i].end < 1.0)) continue;
        const double interval = notes[i + 1].cents - notes[i].cents;
        const bool matched = i + 1 < matches.size() && matches[i] && matches[i + 1];
        // With both notes matched, a sung 230 against a written 200 is off by 30. Otherwise the
        // nearest whole semitone step is expected: 270 is measured against 300.
        const double expected = matched ? matches[i + 1]->cents - matches[i]->cents : std::round(interval / 100.0) * 100.0;
        out.emplace_back(interval, std::abs(interval - expected));
    }
    return out;
}

std::vector<double> directed_interval_errors(std::span<const std::pair<double, double>> intervals, bool up) {
    std::vector<double> out;
    // Steps smaller than 50 cents count as repeated notes and go into neither direction.
    for (const auto& [interval, error] : intervals)
        if (up ? interval >= 50.0 : interval <= -50.0) out.push_back(error);
    return out;
}

// The note's index travels with its difference, because unmatched notes are skipped and positions
// alone would no longer tell which note is meant.
std::vector<std::pair<std::size_t, double>> target_differences(std::span<const SungNote> notes,
                                                               std::span<const std::optional<NoteMatch>> matches) {
    std::vector<std::pair<std::size_t, double>> out;
    for (std::size_t i = 0; i < notes.size() && i < matches.size(); ++i)
        if (matches[i]) out.emplace_back(i, notes[i].cents - matches[i]->cents);
    return out;
}

IntonationResult intonation_of(std::span<const SungNote> notes, std::span<const PitchPoint> points,
                               const AnalysisTarget& target, double seconds,
                               std::span<const std::optional<double>> releases) {
    IntonationResult result;
    Intonation& out = result.section;
    out.notes = notes.size();
    // Sized even without a target, since the repeat step at the end indexes the matches by note.
    result.matches.resize(notes.size());

    // Where the notes sit between the tempered pitches, long notes counting up to a second each.
    std::optional<double> tuning;
    if (!notes.empty()) {
        double s = 0, c = 0;
        for (const SungNote& note : notes) {
            // Each semitone is mapped to a full turn and the directions are averaged, because
            // positions wrap: notes 2 cents above and 2 below a semitone average to 0, where a
            // plain mean of 2 and 98 would say 50. The result lies within −50 to 50 cents.
            const double angle = note.cents * 2 * std::numbers::pi / 100.0;
            const double weight = std::min(duration(note), 1.0);
            s += weight * std::sin(angle);
            c += weight * std::cos(angle);
        }
        tuning = std::atan2(s, c) * 100.0 / (2 * std::numbers::pi);
        for (const SungNote& note : notes) result.errors.push_back(grid_error(note.cents - *tuning));
    }

    // Against a target melody: the octave it is sung in, then how far off the singer sits from it.
    if (target.notes && !notes.empty()) {
        result.matches = match_targets(notes, *target.notes);
        const auto differences = target_differences(notes, result.matches);
        if (!differences.empty()) {
            std::vector<double> values;
            for (const auto& [i, d] : differences) values.push_back(d);
            // Only notes sung on their target's note, in some octave and within a semitone, tell
            // the octave the melody is sung in and how far off it the singer sits: a wrong note
            // (a held note while the melody moves on) says neither. Without such a note the
            // melody stays where it was written and the notes' own tuning is the reference.
            std::vector<double> on_note;
            // A difference of −1180 is 20 cents from −1200 and is kept; −700 is 500 away from its
            // nearest octave and is dropped.
            for (double d : values)
                if (std::isfinite(d) && std::abs(d - std::round(d / 1200.0) * 1200.0) <= 100.0) on_note.push_back(d);
            // The median of the kept differences is rounded to whole octaves, so −1180 gives a
            // shift of −1200. That leaves 20 as the singer's offset from the melody below.
            if (const auto median = median_of(on_note)) result.octave_shift = std::round(*median / 1200.0) * 1200.0;
            for (double& d : values) d -= result.octave_shift;
            for (double& d : on_note) d -= result.octave_shift;
            const double offset = on_note.empty() ? tuning.value_or(0.0) : median_of(on_note).value_or(0.0);
            tuning = offset;
            // All notes first get an error against the semitone grid at the new offset; matched
            // ones are then overwritten with their distance from the target. That distance is not
            // folded, so a wrong note can show an error far beyond 50 cents. Reversing the two
            // loops would lose it.
            for (std::size_t i = 0; i < notes.size(); ++i) result.errors[i] = grid_error(notes[i].cents - offset);
            for (std::size_t k = 0; k < differences.size(); ++k) result.errors[differences[k].first] = values[k] - offset;
            // Moves the matches to the octave actually sung, which the repeat keys rely on.
            for (auto& match : result.matches)
                if (match) match->cents += result.octave_shift;
        }
    }
    out.tuning = tuning;

    if (target.notes) {
        // A set of target indices, so several notes sung on one target count it once.
        std::set<std::uint64_t> matched;
        for (const auto& match : result.matches)
            if (match) matched.insert(match->index);
        // The lower bound of 1 keeps an empty target melody from dividing by zero; it then scores
        // 0.
        out.score_matched =
            static_cast<double>(matched.size()) / static_cast<double>(std::max<std::size_t>(target.notes->size(), 1));
    }

    const std::span<const double> errors = result.errors;
    if (!errors.empty()) {
        out.mean_error = mean_magnitude(errors);
        out.bias = mean_of(errors);
        std::size_t within_25 = 0, within_50 = 0;
        for (double e : errors) {
            if (std::abs(e) <= 25.0) ++within_25;
            if (std::abs(e) <= 50.0) ++within_50;
        }
        out.within_25 = static_cast<double>(within_25) / static_cast<double>(errors.size());
        out.within_50 = static_cast<double>(within_50) / static_cast<double>(errors.size());
    }

    const auto intervals = interval_errors(notes, result.matches);
    std::vector<double> interval_values;
    for (const auto& [interval, error] : intervals) interval_values.push_back(error);
    out.interval_error = mean_of(interval_values);
    out.interval_up = mean_of(directed_interval_errors(intervals, true));
    out.interval_down = mean_of(directed_interval_errors(intervals, false));

    out.fast_error = mean_magnitude(notes_by_speed(notes, errors, true));
    out.slow_error = mean_magnitude(notes_by_speed(notes, errors, false));

    // Short takes and fewer than four notes get no drift, as a slope through them would say
    // little.
    if (seconds > 10.0 && notes.size() >= 4) {
        const double reference = tuning.value_or(0.0);
        std::vector<std::pair<double, double>> drift;
        double mt = 0, my = 0;
        for (const SungNote& note : notes) {
            // The time is the note's middle in minutes, so the least-squares slope below is in
            // cents per minute. The error is folded to the grid here even for matched notes, which
            // keeps wrong notes from tilting the line by whole semitones.
            drift.emplace_back((note.start + note.end) / 2.0 / 60.0, grid_error(note.cents - reference));
            mt += drift.back().first;
            my += drift.back().second;
        }
        mt /= static_cast<double>(drift.size());
        my /= static_cast<double>(drift.size());
        double sxx = 0, sxy = 0;
        for (const auto& [t, y] : drift) {
            sxx += (t - mt) * (t - mt);
            sxy += (t - mt) * (y - my);
        }
        // The spread in time is zero when all the notes share one middle, and no slope exists
        // then.
        if (sxx > 0) out.drift = sxy / sxx;
    }

    std::vector<double> spreads, attacks, release_values, slopes;
    for (const SungNote& note : notes) {
        spreads.push_back(note.spread);
        // Notes of 0.24 s or less leave the attack figures untouched but still count for the
        // spread.
        if (duration(note) > 0.24) attacks.push_back(note.attack);
        if (const auto slope = sustain_slope(note, points)) slopes.push_back(*slope);
    }
    for (const auto& release : releases)
        if (release) release_values.push_back(*release);
    out.spread = stats_of(spreads);
    out.attack = stats_of(attacks);
    out.release = stats_of(release_values);
    out.sustain_slope = stats_of(slopes);

    // The same pitch sung more than once: how close the repeats come to each other.
    std::vector<std::pair<double, double>> repeats;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // The key is the pitch meant: the matched target's, or the sung pitch less its error.
        // Without a match, 230 cents at a tuning of 20 has error 10 and key 71.2, which groups
        // under 71. A steady tuning offset therefore does not split repeats unless it carries the
        // key past a half.
        const double key = result.matches[i] ? result.matches[i]->cents / 100.0 + 69.0
                                             : (notes[i].cents - errors[i]) / 100.0 + 69.0;
        repeats.emplace_back(key, notes[i].cents / 100.0 + 69.0);
    }
    std::tie(out.precision, out.repeated) = repeat_precision(repeats);
    return result;
}

}  // namespace ondrel::voice
