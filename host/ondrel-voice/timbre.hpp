#pragma once
// Voice quality and resonance at single moments of a take: harmonic levels with and without the
// formants' influence, spectral balance, the singer's formant, formants, harmonics-to-noise,
// subharmonics, high noise and the smoothed cepstral peak prominence (CPPS).
//
// samples are the take's floats, fs its rate in hertz; times are seconds from the take's start.
// Bands end 100 Hz below the Nyquist frequency.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ondrel-voice/dsp.hpp"

namespace ondrel::voice {

struct ToneFrame {
    std::optional<double> h1h2_corrected;  // dB, H1* − H2*
    std::optional<double> h1a3;            // dB
    std::optional<Formant> f1, f2, f3, f4;
    double time = 0;    // s
    double hertz = 0;   // the f0 used
    double h1h2 = 0;    // dB, uncorrected
    double alpha = 0;   // dB
    double spr = 0;     // dB
    double ring_centre = 0;  // Hz
    double centroid = 0;     // Hz
    double hnr = 0;          // dB
    double subharmonics = 0;  // dB
    double high_noise = 0;    // dB
};

// F1 to F4 picked from formants sorted by rising frequency, one forward pass with a floor that
// rises to 150 Hz above every formant found.
std::array<std::optional<Formant>, 4> pick_formants(std::span<const Formant> candidates);

// The gain in dB at `hertz` of a two-pole resonance of one formant, unity at 0 Hz.
double formant_gain(const Formant& formant, double hertz, double fs);

// Samples of the tone spectrum's segment: four periods, at least 40 ms, at most 100 ms.
std::size_t tone_frame_length(std::uint32_t fs, double f0);
// Samples of the subharmonic spectrum's segment: eight periods, at most 100 ms.
std::size_t subharmonic_length(std::uint32_t fs, double f0);

// The harmonics-to-noise window: six periods (at least 64 samples) and the lags searched.
struct HnrWindow {
    std::size_t length = 0;
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
};
HnrWindow hnr_window(std::uint32_t fs, double f0);

// The CPPS frame (a power of two of about 46 ms) and the quefrencies of its regression line (1 ms
// to 1/60 s).
struct CepstrumGrid {
    std::size_t frame = 0;
    std::uint64_t q_lo = 0;
    std::uint64_t q_hi = 0;
};
CepstrumGrid cepstrum_grid(std::uint32_t fs);

// The measures of the moment `time` with fundamental f0; none outside the take, without an H1 or
// H2 peak, or without a harmonic in either singer's-formant band.
std::optional<ToneFrame> measure_tone_frame(FftPlanner& planner, std::span<const float> samples, std::uint32_t fs,
                                            double time, double f0, double formant_ceiling);

// Energy at the half-integer multiples of f0 against the harmonics', over eight periods, in dB.
double subharmonic_ratio(FftPlanner& planner, std::span<const float> samples, std::uint32_t fs, double time,
                         double f0);

// Harmonics-to-noise ratio in dB from the window-corrected normalised autocorrelation of six periods
// around `centre`; 0 for silence.
double harmonics_to_noise(std::span<const float> samples, std::uint32_t fs, std::int64_t centre, double f0);
// The same, its window and the window's lag sums kept by the planner from call to call.
double harmonics_to_noise(FftPlanner& planner, std::span<const float> samples, std::uint32_t fs, std::int64_t centre,
                          double f0);

// One CPPS in dB per (time, f0) pair, in their order; each 10 ms grid frame is made once per call.
std::vector<double> cepstral_peak_prominences(FftPlanner& planner, std::span<const float> samples,
                                              std::uint32_t fs, std::span<const std::pair<double, double>> pairs);

}  // namespace ondrel::voice
