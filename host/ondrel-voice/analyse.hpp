#pragma once
// The whole-take voice analysis: the voice report's records, the helpers every report section
// shares (statistics, level tracks, pitch-point lookup, the selections of notes and frames) and
// `analyse_take`, which turns one recorded take into one report.
//
// Everything here is pure and keeps nothing between calls; several takes may be analysed at once
// on their own threads.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "ondrel-voice/notes.hpp"
#include "ondrel-voice/pitch.hpp"

namespace ondrel::voice {

struct Stats {
    double median = 0;
    double p10 = 0;
    double p90 = 0;
    std::uint64_t count = 0;
};

enum class MissingReason { needs_score, needs_beats, not_voiced, too_short, too_few, absent, out_of_range, too_noisy, unreadable };

struct TargetNote {
    double start = 0;
    double end = 0;
    double midi = 0;
};

struct AnalysisTarget {
    std::optional<std::vector<double>> beats;       // seconds
    std::optional<std::vector<TargetNote>> notes;   // in the order given
    std::uint32_t subdivision = 2;                  // 0 counts as 1
};

struct Quality {
    double clipped = 0;
    double peak_dbfs = 0;
    double signal_to_noise = 0;
    double voiced = 0;
};

struct Intonation {
    std::uint64_t notes = 0;
    std::optional<double> tuning, mean_error, bias, within_25, within_50, interval_error, drift;
    std::optional<Stats> spread, attack;
    std::optional<double> score_matched, interval_up, interval_down, fast_error, slow_error;
    std::optional<Stats> release, sustain_slope;
    std::optional<double> precision;
    std::uint64_t repeated = 0;
};

struct Vibrato {
    std::optional<double> share;
    std::optional<Stats> rate, extent, regularity;
};

struct Legato {
    std::optional<double> connected;
    std::optional<Stats> glide_ms;
};

struct Breathiness {
    std::optional<double> h1h2_corrected, cpps, high_noise;
};

struct Pressedness {
    std::optional<double> h1h2_corrected, alpha, spr;
};

struct VoiceBreak {
    double time = 0;
    double from = 0;    // cents re A4
    double to = 0;      // cents re A4
    double change = 0;  // dB
};

struct Tone {
    std::optional<Stats> h1h2, h1h2_corrected, h1a3, alpha, cpps, hnr, centroid, subharmonics, high_noise;
    Breathiness breathiness;
    Pressedness pressedness;
    std::vector<VoiceBreak> breaks;
};

struct Grain {
    std::uint64_t grainy_notes = 0;
    std::optional<Stats> grain_onset, grain_offset;
    std::optional<double> consistency, grainy_spread, clean_spread;
    bool random = false;
    bool wavering = false;
};

struct Resonance {
    std::optional<Stats> spr, ring_centre, f1, f2, f3, f4;
    std::optional<double> r1_on_f0, r1_on_2f0, f1_unreadable;
};

struct Pronunciation {
    std::optional<std::pair<std::string, double>> main_vowel;
    std::optional<double> clarity, consistency;
};

struct Dynamics {
    std::optional<double> range;
    std::uint64_t phrases = 0;
    std::optional<Stats> phrase_seconds;
    std::optional<double> longest_phrase;
    std::uint64_t audible_breaths = 0;
    std::optional<Stats> onset_rise_ms, before_onset_db;
};

struct Rhythm {
    std::uint64_t onsets = 0;
    std::optional<double> pulse, steadiness, deviation_ms, ahead_behind_ms, beat_error_ms, score_ahead_behind_ms,
        score_onset_error_ms;
};

struct Range {
    std::optional<double> lowest, highest;  // MIDI
    std::optional<Stats> tessitura;
};

struct VowelEstimate {
    std::string vowel;                    // "a", "e", "i", "o" or "u"
    std::array<double, 5> probabilities{};  // a, e, i, o, u
    double distance = 0;
};

struct NoteOnset {
    std::optional<double> rise_ms;
    double before_db = 0;
};

struct NoteGrain {
    double start = 0;
    double end = 0;
    double share = 0;
    double amount = 0;
    std::uint64_t stretches = 0;
};

struct TakeNote {
    double start = 0;
    double end = 0;
    double pitch = 0;  // MIDI, fractional
    std::string name;
    double error = 0;
    double spread = 0;
    double attack = 0;
    std::optional<std::pair<double, double>> vibrato;  // (rate, extent)
    double level = 0;
    double swell = 0;
    std::optional<VowelEstimate> vowel;
    std::optional<double> h1h2, cpps;
    std::optional<NoteOnset> onset;
    std::optional<double> release, glide;
    std::optional<NoteGrain> grain;
    std::optional<double> target, onset_error;
};

struct TakeReport {
    std::uint32_t version = 1;
    double seconds = 0;
    Quality quality;
    Intonation intonation;
    Vibrato vibrato;
    Legato legato;
    Tone tone;
    Grain grain;
    Resonance resonance;
    Pronunciation pronunciation;
    Dynamics dynamics;
    Rhythm rhythm;
    Range range;
    std::vector<TakeNote> notes;
    std::vector<std::optional<float>> track;  // MIDI on a 20 ms grid
    std::vector<std::pair<double, double>> phrase_spans;
    std::vector<std::array<double, 3>> target_notes;
    std::vector<std::string> cautions;
    std::map<std::string, MissingReason> missing;  // ordered by key, byte order
};

// The text of a reason in the report ("needs_score" …).
const char* reason_text(MissingReason reason);

// Median, p10 and p90 by nearest rank over the finite values; none when there is none.
std::optional<Stats> stats_of(std::span<const double> values);

// (time s, level dB) of windows of `window` seconds every `hop` seconds; always at least one point.
std::vector<std::pair<double, double>> level_track(std::span<const float> samples, double rate, double window,
                                                   double hop);

// The point nearest to t on the points' own grid, or none outside it.
const PitchPoint* point_at(std::span<const PitchPoint> points, double t);

// The points whose time lies from `from` to `to`, both included; the points are in time order.
std::span<const PitchPoint> points_within(std::span<const PitchPoint> points, double from, double to);

// Cents re A4 = 440 Hz of a frequency.
inline double cents_of_hertz(double hertz) { return 1200.0 * std::log2(hertz / 440.0); }

// One level in dB per point: the mean square of the samples within `half` samples of the point,
// divided by 2·half whatever the window holds.
std::vector<double> frame_levels(std::span<const PitchPoint> points, double rate, std::uint64_t half,
                                 std::span<const float> samples);

// The values whose time falls on a voiced point.
std::vector<std::pair<double, double>> voiced_values(std::span<const std::pair<double, double>> values,
                                                     std::span<const PitchPoint> points);
// The same values kept in the given list itself, in order; the rest of the list goes.
void voiced_values_in_place(std::vector<std::pair<double, double>>& values, std::span<const PitchPoint> points);

// The report's track: MIDI of the point at every 20 ms, none where unvoiced.
std::vector<std::optional<float>> pitch_track(std::span<const PitchPoint> points, double seconds);

// The nearest note name with its octave: MIDI 61 is "C#4".
std::string note_name(double midi);

// MIDI pitch of every note lasting at least 0.5 s.
std::vector<double> long_note_pitches(std::span<const SungNote> notes);
// The notes lasting at least 0.5 s: long enough for vibrato and range.
std::vector<SungNote> long_notes(std::span<const SungNote> notes);
// The vibrato (rate, extent, fit) of each note that has one.
std::vector<NoteVibrato> vibrato_fits(std::span<const SungNote> notes);
// The values of the fast notes (under 0.25 s) when `fast`, else of the slow ones (a NaN duration
// is slow); value i belongs to note i, and notes past the end of the values give none.
std::vector<double> notes_by_speed(std::span<const SungNote> notes, std::span<const double> values, bool fast);
// The points, voiced or not, in the gap from `note`'s end to `next`'s start, widened by 0.05 s on
// each side (both ends included). A view of the given points.
std::span<const PitchPoint> frames_between(std::span<const PitchPoint> points, const SungNote& note,
                                           const SungNote& next);
// (time, cents) of every voiced point from `from` to `to`, both included.
std::vector<std::pair<double, double>> cents_between(std::span<const PitchPoint> points, double from, double to);
// Each number minus the one before: n − 1 values, none for fewer than two numbers.
std::vector<double> differences(std::span<const double> numbers);

// The fixed sentences of the report's cautions.
inline constexpr std::array<const char*, 4> standing_cautions{
    "Timbre values (H1–H2, alpha, CPPS, HNR, SPR) depend on the microphone and the room; compare takes made the same way.",
    "The vowel is judged against spoken English vowels; above about 350 Hz the first formant cannot be read.",
    "Onset types, breaths and register breaks are not yet checked against listeners.",
    "Breathiness and pressedness are given as their raw values: no single index until they are calibrated against teachers.",
};
inline constexpr const char* clipping_caution = "The recording clips: the tone measures are not reliable.";

// 5000 Hz when the median pitch of the voiced points is below 165 Hz, else (also with no voiced
// point) 5500 Hz: the ceiling the tone measures read formants under.
double formant_ceiling(std::span<const PitchPoint> points);

// The whole analysis of one take; rate is above 0. Between its steps it checks `stop`: once a stop
// is requested it returns what it has, which the caller is to drop.
TakeReport analyse_take(std::span<const float> samples, std::uint32_t rate, const AnalysisTarget& target,
                        std::stop_token stop = {});

}  // namespace ondrel::voice
