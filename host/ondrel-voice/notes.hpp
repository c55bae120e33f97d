#pragma once
// Sung notes: the pitch track of a take cut into notes (voiced runs, step cuts, vibrato re-joining,
// level-dip cuts, measurement), and the line-plus-sinusoid fits that describe a stretch of pitch.
//
// Pure functions: every call works on its arguments alone and may run on any thread.
#include <optional>
#include <span>
#include <vector>

#include "ondrel-voice/pitch.hpp"

namespace ondrel::voice {

struct LineSineFit {
    std::optional<double> rate;       // Hz; present when a rate was given
    std::optional<double> amplitude;  // √(b_sin² + b_cos²); present when a rate was given
    std::vector<double> residuals;    // value − model, per point
    double intercept = 0;             // the line's value at the mid time
};

struct NoteVibrato {
    double rate = 0;    // Hz
    double extent = 0;  // cents, peak to peak
    double fit = 0;     // share of the line's residual energy the sinusoid explains
};

struct PitchFit {
    std::optional<NoteVibrato> vibrato;
    double centre = 0;  // cents at the middle of the stretch
    double rms = 0;     // cents around the chosen fit
};

struct SungNote {
    std::optional<NoteVibrato> vibrato;
    double start = 0;   // s, first point
    double end = 0;     // s, last point + frame step
    double cents = 0;   // re A4 = 440 Hz
    double spread = 0;  // cents
    double attack = 0;  // cents: mean of the attack minus `cents`; 0 without an attack
};

struct NoteOptions {
    bool split_at_dips = true;
    double dip_db = 5.0;
    double step_window = 0.1;  // s
    double step_cents = 90.0;
    // Seconds of sound each track point's pitch is the mean of (PitchConfig::analysed_seconds);
    // 0 for points that give the pitch at their instant. The vibrato fits read the voice's swing
    // through it.
    double pitch_span = 0.0;
};

// Least squares of a line (measured from `mid`) and, with one rate, a sinusoid (phase from time 0).
// Uses as many points as the shorter list holds.
LineSineFit fit_line_sine(std::span<const double> times, std::span<const double> values,
                          std::span<const double> rates, double mid);

// The share of a sinusoidal swing of `rate` Hz that is left in means of it over `span` seconds
// (sin(π·rate·span) / (π·rate·span); 1 for a span of 0). Meant for rate·span well below 1, as for
// vibrato rates up to 9 Hz and the tracker's spans of at most 43 ms.
double swing_seen(double rate, double span);

// Times relative to the stretch's first point; pitches in cents. `span`: the seconds of sound
// each pitch is the mean of (0: the pitch at that instant). A vibrato's extent is the swing of the
// voice: the fitted sinusoid's width divided by what the means leave of a swing of its rate; the
// 50 cents a vibrato needs are the voice's, too. The fit share, centre and rms are those of the
// points as they are.
PitchFit fit_vibrato(std::span<const double> times, std::span<const double> cents, double span = 0.0);

// Never fails: degenerate input gives no notes. `levels` holds one dB value per track frame.
std::vector<SungNote> segment_notes(const NoteOptions& options, std::span<const PitchPoint> track,
                                    const std::vector<double>* levels);

}  // namespace ondrel::voice
