/*
 * Turns the samples of one take into a voice report, together with the small numeric helpers that
 * the report's sections are built on. `analyse_take` first tracks pitch points, measures the level
 * around each and cuts the points into sung notes; the later sections work from those points and
 * notes. Some results feed further steps: note releases go into intonation, whose matches go into
 * score timing, and the per-note results meet again in `note_records`. The missing reasons are
 * worked out last, from the filled report. The helpers hold no state, and most absorb NaN, empty
 * input or overflow so that the steps above them need not check.
 */
#include "ondrel-voice/analyse.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "ondrel-voice/dynamics.hpp"
#include "ondrel-voice/grain.hpp"
#include "ondrel-voice/intonation.hpp"
#include "ondrel-voice/legato.hpp"
#include "ondrel-voice/note_records.hpp"
#include "ondrel-voice/note_tone.hpp"
#include "ondrel-voice/reasons.hpp"
#include "ondrel-voice/rhythm.hpp"
#include "ondrel-voice/tone.hpp"

namespace ondrel::voice {
namespace {

// A real used as an index or a count: truncated, negative and NaN as 0, saturating at the top.
std::uint64_t count_of(double x) {
    // Negated so that NaN, which fails every comparison, lands here too and never reaches the
    // cast.
    if (!(x > 0)) return 0;
    // The literal rounds to 2^64 as a double. Casting a value that large or larger to 64 bits is
    // undefined, so it saturates first.
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Tests against the room left before adding, since an unsigned sum would wrap round to a small
    // number.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The floor of 1e-12 makes silence read -120 dB instead of minus infinity. A NaN power fails the
// comparison and takes the floor as well.
double decibels(double power) { return 10.0 * std::log10(power > 1e-12 ? power : 1e-12); }

// Twelve semitones per doubling, anchored at 440 Hz = 69: 880 Hz gives 69 + 12 = 81.
double midi_of_hertz(double hertz) { return 69.0 + 12.0 * std::log2(hertz / 440.0); }

// Long enough for vibrato and range; a NaN duration is not.
bool lasts_long(const SungNote& note) { return note.end - note.start >= 0.5; }

}  // namespace

const char* reason_text(MissingReason reason) {
    switch (reason) {
        case MissingReason::needs_score: return "needs_score";
        case MissingReason::needs_beats: return "needs_beats";
        case MissingReason::not_voiced: return "not_voiced";
        case MissingReason::too_short: return "too_short";
        case MissingReason::too_few: return "too_few";
        case MissingReason::absent: return "absent";
        case MissingReason::out_of_range: return "out_of_range";
        case MissingReason::too_noisy: return "too_noisy";
        case MissingReason::unreadable: return "unreadable";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new reason is not handled.
    return "absent";
}

std::optional<Stats> stats_of(std::span<const double> values) {
    std::vector<double> kept;
    kept.reserve(values.size());
    // NaN has no place in an ordering and would break the sort below, so non-finite values go
    // first; `count` is therefore the number kept, not the number given.
    for (double v : values)
        if (std::isfinite(v)) kept.push_back(v);
    if (kept.empty()) return std::nullopt;
    std::sort(kept.begin(), kept.end());
    const double last = static_cast<double>(kept.size() - 1);
    // Picks a real element, never an average. With five values `last` is 4: p10 takes index
    // round(0.4) = 0, the median 2 and p90 round(3.6) = 4. With four values the median is index
    // round(1.5) = 2, the upper of the middle two.
    auto at = [&](double q) { return kept[static_cast<std::size_t>(std::round(q * last))]; };
    return Stats{at(0.5), at(0.1), at(0.9), kept.size()};
}

std::vector<std::pair<double, double>> level_track(std::span<const float> samples, double rate, double window,
                                                   double hop) {
    const std::uint64_t n = samples.size();
    const std::uint64_t w = count_of(rate * window);
    std::uint64_t h = count_of(rate * hop);
    // A hop that truncates to zero samples would keep the loop on the same window.
    if (h == 0) h = 1;
    std::vector<std::pair<double, double>> track;
    for (std::uint64_t s = 0;; s = saturating_add(s, h)) {
        // Only whole windows count, except that the first always passes because the limit is at
        // least w. With 1000 samples, a window of 400 and a hop of 200, the starts are 0, 200, 400
        // and 600; 800 would run past the end.
        if (saturating_add(s, w) > std::max(n, w)) break;
        double sum = 0;
        for (std::uint64_t i = s, end = std::min(n, s + w); i < end; ++i) {
            const double x = samples[i];
            if (std::isfinite(x)) sum += x * x;
        }
        // Divides by the full window length, so samples beyond the end and non-finite ones weigh
        // as silence. A zero-length window gives the floor level instead of 0/0.
        const double power = w > 0 ? sum / static_cast<double>(w) : 0.0;
        track.emplace_back(static_cast<double>(s + w / 2) / rate, decibels(power));
        // Needed when w is 0: the check at the top would still let a window start at n itself.
        if (saturating_add(s, h) >= n) break;
    }
    return track;
}

const PitchPoint* point_at(std::span<const PitchPoint> points, double t) {
    if (points.empty()) return nullptr;
    const double t0 = points[0].time;
    // The first two points set the step for the whole list, so the lookup holds only for evenly
    // spaced points. A lone point gets an assumed step of 5 ms.
    const double dt = points.size() > 1 ? points[1].time - t0 : 0.005;
    const double index = std::round((t - t0) / dt);
    // Must come before the cast: it turns away NaN, infinities and times off either end. A time
    // less than half a step before the first point still rounds to index 0; with points every
    // 0.005 s from 0, t = 0.012 gives round(2.4) = 2.
    if (!(index >= 0) || index >= static_cast<double>(points.size())) return nullptr;
    return &points[static_cast<std::size_t>(index)];
}

std::span<const PitchPoint> points_within(std::span<const PitchPoint> points, double from, double to) {
    if (!(from <= to)) return {};  // also when either is NaN: no time lies between them
    // The first search stops at a point equal to `from` and the second passes those equal to `to`,
    // which makes both ends inclusive. Searching on from `first` is valid because from <= to.
    const auto first = std::lower_bound(points.begin(), points.end(), from,
                                        [](const PitchPoint& p, double t) { return p.time < t; });
    const auto last = std::upper_bound(first, points.end(), to, [](double t, const PitchPoint& p) { return t < p.time; });
    return {first, last};
}

std::vector<double> frame_levels(std::span<const PitchPoint> points, double rate, std::uint64_t half,
                                 std::span<const float> samples) {
    const std::uint64_t n = samples.size();
    // At least 1, so that a `half` of 0 does not divide by zero.
    const double divisor = 2.0 * static_cast<double>(half) < 1.0 ? 1.0 : 2.0 * static_cast<double>(half);
    std::vector<double> levels;
    levels.reserve(points.size());
    for (const PitchPoint& point : points) {
        const std::uint64_t c = count_of(point.time * rate);
        // Clamped at 0 because the unsigned difference would wrap for points near the start. The
        // fixed divisor then lowers the level there: at time 0 only half the window exists, so a
        // steady sound reads about 3 dB low.
        const std::uint64_t from = c > half ? c - half : 0;
        const std::uint64_t to = std::min(saturating_add(c, half), n);
        double sum = 0;
        for (std::uint64_t i = from; i < to; ++i) {
            const double x = samples[i];
            if (std::isfinite(x)) sum += x * x;
        }
        levels.push_back(decibels(sum / divisor));
    }
    return levels;
}

std::vector<std::pair<double, double>> voiced_values(std::span<const std::pair<double, double>> values,
                                                     std::span<const PitchPoint> points) {
    std::vector<std::pair<double, double>> kept;
    for (const auto& value : values) {
        const PitchPoint* point = point_at(points, value.first);
        // A value whose time falls off the points' grid finds no point and is dropped like an
        // unvoiced one.
        if (point && point->hertz) kept.push_back(value);
    }
    return kept;
}

void voiced_values_in_place(std::vector<std::pair<double, double>>& values, std::span<const PitchPoint> points) {
    // The predicate is the exact negation of the test in `voiced_values`; the two must change
    // together to keep the same values.
    std::erase_if(values, [points](const std::pair<double, double>& value) {
        const PitchPoint* point = point_at(points, value.first);
        return !(point && point->hertz);
    });
}

std::vector<std::optional<float>> pitch_track(std::span<const PitchPoint> points, double seconds) {
    // Rounded down, so the grid stops short of the end: 1 s gives 50 entries, from 0 to 0.98 s.
    const std::uint64_t count = count_of(std::floor(seconds / 0.02));
    std::vector<std::optional<float>> track;
    // The cap bounds only the memory taken up front; a longer track still grows past it.
    track.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 24)));
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each time is computed from i rather than summed up, so rounding errors do not build up.
        // Entries without pitch stay in the list, as an entry's index is its time.
        const PitchPoint* point = point_at(points, 0.02 * static_cast<double>(i));
        if (point && point->hertz)
            track.emplace_back(static_cast<float>(midi_of_hertz(*point->hertz)));
        else
            track.emplace_back(std::nullopt);
    }
    return track;
}

std::vector<double> long_note_pitches(std::span<const SungNote> notes) {
    std::vector<double> pitches;
    // Note pitches are held in cents from A4, which is MIDI 69: -900 cents gives -9 + 69 = 60.
    for (const SungNote& note : notes)
        if (lasts_long(note)) pitches.push_back(note.cents / 100.0 + 69.0);
    return pitches;
}

std::vector<SungNote> long_notes(std::span<const SungNote> notes) {
    std::vector<SungNote> kept;
    for (const SungNote& note : notes)
        if (lasts_long(note)) kept.push_back(note);
    return kept;
}

std::vector<NoteVibrato> vibrato_fits(std::span<const SungNote> notes) {
    std::vector<NoteVibrato> fits;
    for (const SungNote& note : notes)
        if (note.vibrato) fits.push_back(*note.vibrato);
    return fits;
}

std::vector<double> notes_by_speed(std::span<const SungNote> notes, std::span<const double> values, bool fast) {
    std::vector<double> kept;
    // The shorter length bounds i, so values beyond the last note are ignored too.
    for (std::size_t i = 0; i < std::min(notes.size(), values.size()); ++i)
        if ((notes[i].end - notes[i].start < 0.25) == fast) kept.push_back(values[i]);
    return kept;
}

std::span<const PitchPoint> frames_between(std::span<const PitchPoint> points, const SungNote& note,
                                           const SungNote& next) {
    // For an end at 1.00 s and a start at 1.02 s this covers 0.95 to 1.07 s. Notes that overlap by
    // more than 0.1 s turn the range round, and `points_within` then gives an empty view.
    return points_within(points, note.end - 0.05, next.start + 0.05);
}

std::vector<std::pair<double, double>> cents_between(std::span<const PitchPoint> points, double from, double to) {
    std::vector<std::pair<double, double>> cents;
    // Unvoiced points leave no entry, so neighbours in the result may be more than one grid step
    // apart; go by their times, not their positions.
    for (const PitchPoint& point : points_within(points, from, to))
        if (point.hertz) cents.emplace_back(point.time, cents_of_hertz(*point.hertz));
    return cents;
}

std::vector<double> differences(std::span<const double> numbers) {
    std::vector<double> steps;
    // Starting at 1 also covers an empty list, where size() - 1 would wrap. {3, 5, 4} gives {2,
    // -1}.
    for (std::size_t k = 1; k < numbers.size(); ++k) steps.push_back(numbers[k] - numbers[k - 1]);
    return steps;
}

double formant_ceiling(std::span<const PitchPoint> points) {
    std::vector<double> hertz;
    for (const PitchPoint& point : points)
        if (point.hertz) hertz.push_back(*point.hertz);
    const auto stats = stats_of(hertz);
    return stats && stats->median < 165.0 ? 5000.0 : 5500.0;
}

std::string note_name(double midi) {
    static constexpr std::array<const char*, 12> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const double nearest = std::round(midi);
    // Rounding passes NaN and infinities through, and they have no name.
    if (!std::isfinite(nearest)) return "";
    // The clamp keeps the value within what long long can hold before the cast.
    const auto whole = static_cast<long long>(std::clamp(nearest, -1e15, 1e15));
    // Integer division truncates towards zero, so negatives are shifted by 11 to round down, which
    // keeps `step` within 0 to 11. 61 gives 61 / 12 - 1 = 4 and step 1, "C#4"; -1 gives -12 / 12 -
    // 1 = -2 and step 11, "B-2".
    const long long octave = (whole >= 0 ? whole / 12 : (whole - 11) / 12) - 1;
    const long long step = whole - (octave + 1) * 12;
    return std::string(names[static_cast<std::size_t>(step)]) + std::to_string(octave);
}

TakeReport analyse_take(std::span<const float> samples, std::uint32_t rate, const AnalysisTarget& target,
                        std::stop_token stop) {
    TakeReport report;
    const double r = rate;
    const std::size_t n = samples.size();

    // Pitch points, the level around each and the sung notes.
    const PitchConfig config(rate);
    const std::vector<PitchPoint> points = track_pitch(config, samples);
    // From here on a stop returns a report whose remaining fields, `missing` among them, hold
    // their defaults.
    if (stop.stop_requested()) return report;
    // The half-window is 10 ms in samples, 480 at 48000 Hz. The list holds one level per point, in
    // the same order.
    const std::vector<double> levels = frame_levels(points, r, count_of(r * 0.01), samples);
    const std::vector<SungNote> notes =
        segment_notes(NoteOptions{true, 5.0, 0.1, 90.0, config.analysed_seconds()}, points, &levels);
    if (stop.stop_requested()) return report;

    report.cautions.assign(standing_cautions.begin(), standing_cautions.end());

    // Quality: the clipped share and the peak are held in single precision.
    std::size_t clipped = 0;
    float peak = 0;
    for (float x : samples) {
        // NaN fails both tests below. An infinite sample counts as clipped but is kept out of the
        // peak, which it would otherwise make infinite.
        const float magnitude = std::abs(x);
        if (magnitude >= 0.999f) ++clipped;
        if (std::isfinite(magnitude)) peak = std::max(peak, magnitude);
    }
    const float clipped_share = n > 0 ? static_cast<float>(clipped) / static_cast<float>(n) : 0.0f;
    report.quality.clipped = clipped_share;
    // The floor makes an empty or silent take read about -180 dBFS instead of minus infinity.
    report.quality.peak_dbfs = 20.0 * std::log10(static_cast<double>(std::max(peak, 1e-9f)));

    const auto coarse = level_track(samples, r, 0.05, 0.025);
    std::vector<double> finite_levels;
    for (const auto& [time, level] : coarse)
        if (std::isfinite(level)) finite_levels.push_back(level);
    std::optional<double> noise_floor;
    // The noise floor is the level that the quietest tenth of all windows stays under, whether
    // voiced or not; the voiced level below is a median over voiced windows only.
    if (const auto stats = stats_of(finite_levels)) noise_floor = stats->p10;
    std::vector<double> voiced_levels;
    for (const auto& [time, level] : voiced_values(coarse, points)) voiced_levels.push_back(level);
    std::optional<double> voiced_level;
    if (const auto stats = stats_of(voiced_levels)) voiced_level = stats->median;

    std::size_t voiced = 0;
    for (const PitchPoint& point : points)
        if (point.hertz) ++voiced;
    // The divisor of at least 1 gives a share of 0, not NaN, when there are no points.
    report.quality.voiced = static_cast<double>(voiced) / static_cast<double>(std::max<std::size_t>(points.size(), 1));
    // More than one sample in a thousand: of 48000 samples, 49 clipped ones add the caution and 48
    // do not.
    if (clipped_share > 0.001f) report.cautions.emplace_back(clipping_caution);
    const double ceiling = formant_ceiling(points);
    report.seconds = static_cast<double>(n) / r;
    if (stop.stop_requested()) return report;

    // Tone frames of every note and their CPPS.
    FftPlanner planner;
    const NoteTones tones = measure_note_tones(planner, samples, rate, points, notes, ceiling);
    if (stop.stop_requested()) return report;

    // Intonation: the note errors, the target matches and the octave the target is sung in.
    std::vector<std::optional<double>> releases;
    releases.reserve(notes.size());
    // Entry i belongs to note i. The releases are needed before `intonation_of`, and again for the
    // note records.
    for (std::size_t i = 0; i < notes.size(); ++i) releases.push_back(note_release(notes, i, points));
    // The whole result is kept, not just its section: the matches, errors and octave shift are
    // used further down.
    IntonationResult intonation = intonation_of(notes, points, target, report.seconds, releases);
    report.intonation = intonation.section;
    if (stop.stop_requested()) return report;

    LegatoResult legato = legato_of(notes, points);
    report.legato = legato.section;
    report.vibrato = vibrato_of(notes);
    if (stop.stop_requested()) return report;

    // Windows of 10 ms every 5 ms, finer than the 50 ms of `coarse`. The dynamics take both
    // tracks, and the note records read their levels from this one.
    const auto fine = level_track(samples, r, 0.01, 0.005);
    DynamicsResult dynamics = dynamics_of(notes, samples, rate, points, coarse, noise_floor, fine);
    report.dynamics = dynamics.section;
    report.phrase_spans = dynamics.phrases;
    if (stop.stop_requested()) return report;

    std::vector<double> onsets;
    onsets.reserve(notes.size());
    for (const SungNote& note : notes) onsets.push_back(note.start);
    report.rhythm = rhythm_of(onsets, target);
    std::vector<std::optional<double>> onset_errors;
    // Has to follow `rhythm_of`, whose result it is handed and whose assignment replaces the whole
    // section. Without target notes the errors stay empty.
    if (target.notes) onset_errors = score_timing(report.rhythm, notes, intonation.matches, *target.notes);
    if (stop.stop_requested()) return report;

    report.tone = tone_section(tones, voice_breaks(planner, samples, rate, points, ceiling));
    const auto grains = note_grains(planner, notes, points, samples, rate, tones.frames);
    report.grain = grain_section(notes, grains);
    report.resonance = resonance_section(tones);
    const auto vowels = note_vowels(tones.frames);
    report.pronunciation = pronunciation_section(vowels);
    if (stop.stop_requested()) return report;

    // Range.
    const auto long_pitches = long_note_pitches(notes);
    // With no long note the extremes stay unset; min_element on an empty list would give an end
    // iterator that must not be read.
    if (!long_pitches.empty()) {
        report.range.lowest = *std::min_element(long_pitches.begin(), long_pitches.end());
        report.range.highest = *std::max_element(long_pitches.begin(), long_pitches.end());
    }
    std::vector<double> voiced_midi;
    voiced_midi.reserve(voiced);
    for (const PitchPoint& point : points)
        if (point.hertz) voiced_midi.push_back(midi_of_hertz(*point.hertz));
    // Taken over every voiced point, short notes included, whereas lowest and highest come from
    // long notes only.
    report.range.tessitura = stats_of(voiced_midi);

    NoteInputs inputs;
    inputs.errors = intonation.errors;
    inputs.vowels = vowels;
    inputs.onsets = dynamics.onsets;
    inputs.releases = releases;
    inputs.glides = legato.glides;
    inputs.grains = grains;
    inputs.matches = intonation.matches;
    inputs.onset_errors = onset_errors;
    inputs.levels = fine;
    // Without any voiced level the reference is 0 dB.
    inputs.reference_level = voiced_level.value_or(0.0);
    report.notes = note_records(notes, inputs);
    // Each note's H1–H2 and CPPS: the medians of its tone frames' values.
    for (std::size_t i = 0; i < report.notes.size() && i < tones.frames.size(); ++i) {
        // Tone frames are matched to notes by index, so both lists must keep the order of `notes`.
        report.notes[i].h1h2 = note_h1h2(tones.frames[i]);
        report.notes[i].cpps = note_cpps(tones.cpps[i]);
    }

    // A voiced level of -20 dB over a floor of -60 dB gives 40 dB. If either is absent the field
    // keeps its default of 0.
    if (voiced_level && noise_floor) report.quality.signal_to_noise = *voiced_level - *noise_floor;
    report.track = pitch_track(points, report.seconds);
    if (target.notes)
        for (const TargetNote& note : *target.notes)
            report.target_notes.push_back({note.start, note.end, note.midi + intonation.octave_shift / 100.0});

    // A report cut short by a stop carries 1 as well, from the field's default, so the version
    // does not mark a complete one.
    report.version = 1;
    // Reads the report itself, so it must come after every section has been filled in.
    report.missing = missing_reasons(report, target);
    return report;
}

}  // namespace ondrel::voice
