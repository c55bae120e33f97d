/*
 * Makes up a singer's pitch and the report on a take, and judges such a report against a target
 * melody and beat. The pitch curve and the notes are computed from the same scale, timing and
 * error formula, so the report's track and its notes agree. mockVoiceReport builds the notes
 * first, derives counts, phrases and averages from them, and fills the rest with fixed figures.
 * Given a target, it hands the finished report to mockJudge, which reads the notes back and
 * overwrites the judged values in place.
 */
#include "app/engine/mock_voice.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

constexpr std::array<int, 8> scale = {0, 2, 4, 5, 7, 9, 11, 12};  // semitones above MIDI 55
// Eight notes of 1.2 s make the 9.6 s cycle written out in mockSung, so a change here needs a
// change there. Each note leaves 0.15 s of silence before the next.
constexpr double noteEvery = 1.2;
constexpr double noteLength = 1.05;

Json stats(double median, double p10, double p90, long long count) {
    return Json{{"median", median}, {"p10", p10}, {"p90", p90}, {"count", count}};
}

// MIDI 55 gives 55 % 12 = 7, "G", and 55 / 12 - 1 = 3, so "G3". The number must not be negative,
// or the remainder would index outside the names.
std::string noteName(int midi) {
    static constexpr std::array<const char*, 12> names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(names[static_cast<std::size_t>(midi % 12)]) + std::to_string(midi / 12 - 1);
}

// Halves away from zero.
double roundHalfAway(double value) { return std::round(value); }

// The element at index round((count - 1) / 2) of the sorted list: the upper middle one.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Four values give (4 - 1) / 2 = 1.5, rounded to index 2. The list must hold at least one
    // value, since an empty one has no valid index; the callers check this first.
    const auto index = static_cast<std::size_t>(roundHalfAway((static_cast<double>(values.size()) - 1) / 2));
    return values[index];
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    // An empty list would divide zero by zero and give NaN, so callers check for values first.
    return sum / static_cast<double>(values.size());
}

}  // namespace

void mockJudge(Json& report, const VoiceTarget& target) {
    // The report must already hold "notes", "rhythm" and "intonation": adding a key to the report
    // itself could move the array this reference points to.
    Json& notes = report["notes"];
    // The score values start as null, so their keys are there even when the target has no notes or
    // too few onsets match.
    report["rhythm"]["score_ahead_behind_ms"] = nullptr;
    report["rhythm"]["score_onset_error_ms"] = nullptr;
    for (Json& note : notes) {
        note["target"] = nullptr;
        note["onset_error"] = nullptr;
    }
    if (!target.notes.empty()) {
        std::vector<std::optional<std::size_t>> match(notes.size());
        std::vector<double> deltas;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const double start = notes[i]["start"].get<double>();
            const double end = notes[i]["end"].get<double>();
            // Starting at 0 with a strict comparison leaves a sung note unmatched when it only
            // touches a target note or misses them all. Of two equal overlaps the earlier target
            // note wins.
            double best = 0;
            for (std::size_t t = 0; t < target.notes.size(); ++t) {
                // A note sung from 1.2 to 2.25 s against a target from 1.0 to 2.0 s overlaps by
                // 2.0 - 1.2 = 0.8 s; notes that lie apart give a negative value.
                const double overlap = std::min(end, target.notes[t].end) - std::max(start, target.notes[t].start);
                if (overlap > best) {
                    best = overlap;
                    match[i] = t;
                }
            }
            // Differences are in cents, one for each matched sung note in order. Singing 57.1
            // against a target of 69 gives -1190.
            if (match[i]) deltas.push_back(100 * (notes[i]["pitch"].get<double>() - target.notes[*match[i]].midi));
        }
        // The whole octaves nearest the median difference: -1190 / 1200 rounds to -1, so octave is
        // -1200 cents. The median keeps a few wrong notes from shifting the octave.
        const double octave = deltas.empty() ? 0.0 : 1200 * roundHalfAway(median(deltas) / 1200);
        std::vector<double> shifted;
        for (double d : deltas) shifted.push_back(d - octave);
        // What remains of the median once the octave is out is the singer's overall tuning: -1190
        // + 1200 = 10 cents sharp.
        const double tuning = shifted.empty() ? 0.0 : median(shifted);

        std::vector<double> errors;
        std::vector<std::pair<std::size_t, double>> onsets;  // sung note, onset difference
        // Marks the target notes already taken. Only the first sung note on a target note gives an
        // onset, so a target note sung in two pieces is not counted as a late entry.
        std::vector<bool> matched(target.notes.size(), false);
        std::size_t k = 0;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (!match[i]) continue;
            const TargetNote& wanted = target.notes[*match[i]];
            // deltas skips the unmatched notes, so k moves only here, after the same check that
            // filled the list; the two loops must stay in step.
            const double error = deltas[k++] - octave - tuning;
            notes[i]["error"] = error;
            // The octave is in cents and the pitch in semitones, hence the division: a target of
            // 69 sung an octave lower is shown as 57.
            notes[i]["target"] = wanted.midi + octave / 100;
            errors.push_back(error);
            if (!matched[*match[i]]) {
                matched[*match[i]] = true;
                onsets.emplace_back(i, notes[i]["start"].get<double>() - wanted.start);
            }
        }
        Json& intonation = report["intonation"];
        // Without a match the tuning already in the report stays.
        if (!deltas.empty()) intonation["tuning"] = tuning;
        if (errors.empty()) {
            for (const char* key : {"mean_error", "bias", "within_25", "within_50"}) intonation[key] = nullptr;
        } else {
            std::vector<double> absolute;
            double within25 = 0, within50 = 0;
            for (double e : errors) {
                absolute.push_back(std::abs(e));
                // Both limits are inclusive and apply to either direction: an error of -25 cents
                // counts in both shares.
                within25 += std::abs(e) <= 25 ? 1 : 0;
                within50 += std::abs(e) <= 50 ? 1 : 0;
            }
            intonation["mean_error"] = mean(absolute);
            intonation["bias"] = mean(errors);
            intonation["within_25"] = within25 / static_cast<double>(errors.size());
            intonation["within_50"] = within50 / static_cast<double>(errors.size());
        }
        // Counts target notes, not sung ones: two sung notes on the same target note count once,
        // and three of four target notes reached give 0.75.
        const auto distinct = static_cast<double>(std::count(matched.begin(), matched.end(), true));
        intonation["score_matched"] = distinct / static_cast<double>(target.notes.size());
        // A single onset would equal its own mean and show no error, so two are needed.
        // Differences of 0.10 and 0.20 s give a mean of 150 ms behind, onset errors of -50 and 50
        // ms, and a median error of 50 ms.
        if (onsets.size() >= 2) {
            std::vector<double> differences;
            for (const auto& onset : onsets) differences.push_back(onset.second);
            const double m = mean(differences);
            std::vector<double> spread;
            for (double d : differences) spread.push_back(std::abs(d - m));
            report["rhythm"]["score_ahead_behind_ms"] = 1000 * m;
            report["rhythm"]["score_onset_error_ms"] = 1000 * median(spread);
            for (const auto& onset : onsets) notes[onset.first]["onset_error"] = 1000 * (onset.second - m);
        }
        Json targetNotes = Json::array();
        // The target melody is written in the octave sung, so it can be compared directly with the
        // pitches of the sung notes.
        for (const TargetNote& note : target.notes)
            targetNotes.push_back(Json::array({note.start, note.end, note.midi + octave / 100}));
        report["target_notes"] = std::move(targetNotes);
    }
    // "target_notes" may have grown the report's key list: look the notes up again.
    const Json& sung = report["notes"];
    if (target.period && !sung.empty()) {
        const double step = *target.period / static_cast<double>(target.subdivision.value_or(2));
        const double first = target.first.value_or(0.0);
        const auto grid = [&](double s) { return roundHalfAway((s - first) / step) * step + first; };
        std::vector<double> offsets;
        for (const Json& note : sung) {
            const double s = note["start"].get<double>();
            offsets.push_back(s - grid(s));
        }
        const double ahead = mean(offsets);
        report["rhythm"]["ahead_behind_ms"] = 1000 * ahead;
        std::vector<double> distances;
        for (const Json& note : sung) {
            // The mean offset is taken out before measuring again, so steady lateness is not
            // counted as unevenness. Notes at 0.35 and 0.65 s on a 0.3 s grid are 50 ms behind
            // with a beat error of 0.
            const double w = note["start"].get<double>() - ahead;
            distances.push_back(std::abs(w - grid(w)));
        }
        report["rhythm"]["beat_error_ms"] = 1000 * median(distances);
    }
}

std::optional<double> mockSung(double t) {
    double u = std::fmod(t, 9.6);
    // fmod keeps the sign of t, so a negative time is brought into the cycle: -1 becomes 8.6.
    if (u < 0) u += 9.6;
    const int k = static_cast<int>(std::floor(u / noteEvery));
    const double v = u - noteEvery * k;
    // At t = 11.0, u is 1.4, k is 1 and v is 0.2, so the second note sounds, at about 57.09. A v
    // above 1.05 falls in the gap.
    if (v > noteLength) return std::nullopt;
    // Vibrato sets in half a second into a note. Its rate of 5.5 and its full swing of 80 cents,
    // twice the 40 here, are the pair each note in the report carries.
    const double vibrato = v > 0.5 ? 40 * std::sin(2 * std::numbers::pi * 5.5 * t) : 0.0;
    return 55 + (100.0 * scale[static_cast<std::size_t>(k)] + 12 * std::sin(2.3 * k) + vibrato) / 100;
}

Json mockVoiceReport(double x, const std::optional<VoiceTarget>& target) {
    Json notes = Json::array();
    double errorSum = 0;
    // Only notes that have ended within the take count: at 3 s the notes ending at 1.05 and 2.25 s
    // are in, the one ending at 3.45 s is not.
    for (long long k = 0; k * noteEvery + noteLength <= x; ++k) {
        const int step = static_cast<int>(k % 8);
        const int d = scale[static_cast<std::size_t>(step)];
        const double e = 12 * std::sin(2.3 * step);
        // Runs 0, 1, 2 over the notes, which gives spreads of 6, 8 and 10 and attacks of -20, -14
        // and -8, the figures the intonation summary states as its percentiles and medians.
        const long long a = k % 3;
        errorSum += std::abs(e);
        notes.push_back(Json{{"start", k * noteEvery},
                             {"end", k * noteEvery + noteLength},
                             {"pitch", 55 + d + e / 100},
                             {"name", noteName(55 + d)},
                             {"error", e},
                             {"spread", static_cast<double>(6 + 2 * a)},
                             {"attack", static_cast<double>(-20 + 6 * a)},
                             {"vibrato", Json::array({5.5, 80.0})},
                             {"level", static_cast<double>(-12 - k % 4)},
                             {"swell", 1.5},
                             {"vowel", Json{{"vowel", "a"}, {"probabilities", Json::array({0.7, 0.1, 0.05, 0.1, 0.05})}, {"distance", 0.6}}},
                             {"h1h2", static_cast<double>(4 + k % 2)},
                             {"cpps", static_cast<double>(18 + a)},
                             {"onset", nullptr},
                             {"release", k % 4 == 3 ? -70.0 : -5.0},
                             {"glide", nullptr}});
    }
    // Counted here because the list is moved into the report further down.
    const auto n = static_cast<long long>(notes.size());
    const bool some = n >= 1;
    const Json mean = some ? Json(errorSum / static_cast<double>(n)) : Json(nullptr);
    const auto orNull = [some](Json value) { return some ? value : Json(nullptr); };

    Json spans = Json::array();
    // Four notes make a phrase and the last one may be shorter: six notes give the spans of notes
    // 0 to 3 and 4 to 5.
    for (long long first = 0; first < n; first += 4) {
        const long long last = std::min(first + 3, n - 1);
        spans.push_back(Json::array({notes[static_cast<std::size_t>(first)]["start"], notes[static_cast<std::size_t>(last)]["end"]}));
    }
    const auto phrases = static_cast<long long>(spans.size());

    Json track = Json::array();
    // One pitch every 20 ms, null in the gaps, so the index times 0.02 is the time. A take of 0.05
    // s gives three values.
    for (long long j = 0; j * 0.02 < x; ++j) {
        const std::optional<double> pitch = mockSung(j * 0.02);
        track.push_back(pitch ? Json(*pitch) : Json(nullptr));
    }

    Json report;
    report["version"] = 1;
    report["seconds"] = x;
    report["quality"] = Json{{"clipped", 0.0}, {"peak_dbfs", -9.5}, {"signal_to_noise", 42.0}, {"voiced", 0.85}};
    // The shares of 1.0 agree with the notes, whose errors stay within 12 cents. Values that need
    // a note are null without one, and mean is read as a number only when there is one.
    report["intonation"] = Json{{"notes", n},
                                {"tuning", 0.0},
                                {"mean_error", mean},
                                {"bias", 2.0},
                                {"within_25", orNull(1.0)},
                                {"within_50", orNull(1.0)},
                                {"interval_error", some ? Json(mean.get<double>() * 1.3) : Json(nullptr)},
                                {"drift", nullptr},
                                {"spread", orNull(stats(8.0, 6.0, 10.0, n))},
                                {"attack", orNull(stats(-14.0, -20.0, -8.0, n))},
                                {"interval_up", mean},
                                {"interval_down", mean},
                                {"fast_error", nullptr},
                                {"slow_error", mean},
                                {"release", nullptr},
                                {"sustain_slope", nullptr},
                                {"score_matched", nullptr}};
    report["vibrato"] = Json{{"share", orNull(1.0)},
                             {"rate", orNull(stats(5.5, 5.4, 5.6, n))},
                             {"extent", orNull(stats(80.0, 76.0, 84.0, n))},
                             {"regularity", orNull(stats(0.9, 0.85, 0.95, n))}};
    report["legato"] = Json{{"connected", 0.0}, {"glide_ms", nullptr}};
    // These figures do not depend on the take, apart from the break, which appears once eight
    // notes are sung: 8.4 s is the start of the eighth, 7 * 1.2.
    report["tone"] = Json{{"h1h2", stats(4.5, 3.0, 6.0, 50)},
                          {"h1h2_corrected", stats(2.0, 0.0, 4.0, 50)},
                          {"h1a3", stats(18.0, 14.0, 22.0, 50)},
                          {"alpha", stats(-14.0, -18.0, -10.0, 50)},
                          {"cpps", stats(19.0, 17.0, 21.0, 50)},
                          {"hnr", stats(22.0, 18.0, 26.0, 50)},
                          {"centroid", stats(900.0, 700.0, 1100.0, 50)},
                          {"subharmonics", stats(-40.0, -48.0, -32.0, 50)},
                          {"breaks", n >= 8 ? Json::array({Json::array({8.4, -300, -200, 7.0})}) : Json::array()}};
    report["resonance"] = Json{{"spr", stats(-24.0, -30.0, -18.0, 50)},
                               {"ring_centre", stats(2900.0, 2700.0, 3100.0, 50)},
                               {"f1", stats(720.0, 650.0, 800.0, 50)},
                               {"f2", stats(1250.0, 1150.0, 1350.0, 50)},
                               {"f3", stats(2600.0, 2450.0, 2750.0, 50)},
                               {"f4", stats(3500.0, 3300.0, 3700.0, 40)},
                               {"r1_on_f0", 0.0},
                               {"r1_on_2f0", 0.1},
                               {"f1_unreadable", 0.0}};
    report["pronunciation"] = Json{{"main_vowel", orNull(Json::array({"a", 1.0}))}, {"clarity", 0.7}, {"consistency", 1.0}};
    // 4.65 s is the span of a full phrase of four notes, 3 * 1.2 + 1.05.
    report["dynamics"] = Json{{"range", 4.0},
                              {"phrases", phrases},
                              {"phrase_seconds", stats(4.5, 4.5, 4.5, phrases)},
                              {"longest_phrase", phrases >= 1 ? Json(4.65) : Json(nullptr)},
                              {"audible_breaths", 0},
                              {"onset_rise_ms", nullptr},
                              {"before_onset_db", nullptr}};
    // Pulse values need three notes; the pulse of 1.2 s is the distance between note starts.
    const bool pulse = n >= 3;
    report["rhythm"] = Json{{"onsets", n},
                            {"pulse", pulse ? Json(1.2) : Json(nullptr)},
                            {"steadiness", pulse ? Json(0.99) : Json(nullptr)},
                            {"deviation_ms", pulse ? Json(4.0) : Json(nullptr)},
                            {"ahead_behind_ms", nullptr},
                            {"beat_error_ms", nullptr}};
    // The highest scale step reached so far: three notes give 55 + 4 = 59, eight or more give 67.
    // Without notes the index would be -1, hence the check.
    const double highest = some ? 55.0 + scale[static_cast<std::size_t>(std::min<long long>(n, 8) - 1)] : 0.0;
    report["range"] = Json{{"lowest", orNull(55.0)}, {"highest", orNull(highest)}, {"tessitura", orNull(stats(60.0, 56.0, 65.0, 200))}};
    report["notes"] = std::move(notes);
    report["track"] = std::move(track);
    report["phrase_spans"] = std::move(spans);
    report["cautions"] = Json::array({"The mock engine made this report up: it heard no voice."});
    // Judging comes last because it looks up the notes, intonation and rhythm in the report
    // itself.
    if (target) mockJudge(report, *target);
    return report;
}

}  // namespace ondrel::app
