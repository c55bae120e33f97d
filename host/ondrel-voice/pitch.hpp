#pragma once
// The voice pitch tracker: a probabilistic threshold search on the cumulative mean normalised
// difference function of every 5 ms frame, octave checks against the frame's harmonic spectrum, and
// a hidden-Markov path choice over pitch bins of 10 cents.
//
// Nothing here is shared between threads: every caller owns its PitchConfig and PitchScratch. The
// FFT plans behind a scratch are made once per size for the whole process (under the process-wide
// FFTW planner lock) and only executed afterwards.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ondrel::voice {

// Bin b stands for 60·2^(b/120) Hz; candidates only ever fall in bins 0..557.
inline constexpr double lowest_pitch = 60.0;
inline constexpr double highest_pitch = 1500.0;
inline constexpr std::size_t voiced_states = 559;   // states 0..558, one per bin
inline constexpr std::size_t unvoiced_state = 559;
inline constexpr std::size_t pitch_states = 560;

// The bin of a frequency in 60..1500 Hz (both included), nearest with halves away from zero.
std::size_t pitch_bin(double hertz);
// The centre frequency of a bin.
double bin_hertz(std::size_t bin);

// Built once for a sample rate; read-only afterwards.
struct PitchConfig {
    explicit PitchConfig(std::uint32_t rate);

    std::array<double, 100> prior{};  // threshold prior: entry i belongs to the threshold (i+1)/100
    std::size_t frame = 0;            // samples per analysis frame
    std::size_t hop = 0;              // samples per point
    std::size_t min_lag = 0;
    std::size_t max_lag = 0;
    double unvoiced_scale = 0.02;
    double silence_db = 40.0;
    std::uint32_t rate = 0;

    // The seconds of sound whose mean period a point's pitch is: the analysed first half of a
    // frame (frame − max_lag samples). A pitch that swings shows in the track through that mean,
    // narrower the faster it swings (see swing_seen in notes.hpp).
    double analysed_seconds() const { return rate > 0 ? static_cast<double>(frame - max_lag) / rate : 0.0; }
};

// The working state of one analyser for a frame size: the transforms and every buffer a frame and
// its harmonic checks use, made once and overwritten by every frame.
class PitchScratch {
public:
    explicit PitchScratch(std::size_t frame);
    ~PitchScratch();
    PitchScratch(const PitchScratch&) = delete;
    PitchScratch& operator=(const PitchScratch&) = delete;
    PitchScratch(PitchScratch&& other) noexcept;
    PitchScratch& operator=(PitchScratch&& other) noexcept;

    std::size_t frame() const { return frame_; }

    // The transforms over the buffers below: `forward` of size 2·frame from a real input of 2·frame
    // into frame+1 bins; `forward_frame` of size frame into frame/2+1 bins and `inverse_frame` back,
    // unnormalised (it may use its input as scratch space).
    void forward(float* input, std::complex<float>* output) const noexcept;
    void forward_frame(float* input, std::complex<float>* output) const noexcept;
    void inverse_frame(std::complex<float>* input, float* output) const noexcept;

    // The frame's own transforms. The correlation of the analysed half with the frame reaches at
    // most frame − 1 samples, so transforms of size frame hold it without wrapping round; the
    // frame's spectrum of size frame is every second bin of its spectrum of size 2·frame.
    float* head = nullptr;                           // frame: the analysed half, zero past it
    float* whole = nullptr;                          // 2·frame: the frame, zero past it
    std::complex<float>* head_spectrum = nullptr;    // frame/2+1, then the correlation's spectrum
    std::complex<float>* whole_spectrum = nullptr;   // frame+1, of size 2·frame
    float* correlation = nullptr;                    // frame
    // The harmonic check's windowed spectrum of size 2·frame: frame+1 bins, of which the first
    // `harmonic_bins` are worked out.
    float* windowed = nullptr;                       // 2·frame: the windowed input, zero past frame
    std::complex<float>* harmonic_spectrum = nullptr;  // frame+1
    std::size_t harmonic_bins = 0;
    std::vector<double> energy;                      // frame+1 running sums of squares
    std::vector<float> window;                       // periodic Hann, frame values
    std::vector<double> prominences;                 // room for frame values
    std::vector<double> levels;                      // harmonic levels of one check
    std::vector<double> difference;                  // d(0..max_lag)
    std::vector<double> normalised;                  // c(0..max_lag)

private:
    void release() noexcept;

    std::size_t frame_ = 0;
    // Owned by the process-wide plan cache.
    void* forward_plan_ = nullptr;
    void* forward_frame_plan_ = nullptr;
    void* inverse_frame_plan_ = nullptr;
};

struct PitchCandidate {
    std::uint64_t bin = 0;  // 0..557
    double hertz = 0;
    double weight = 0;      // > 0
    friend bool operator==(const PitchCandidate&, const PitchCandidate&) = default;
};

struct FrameAnalysis {
    std::vector<PitchCandidate> candidates;
    std::vector<std::uint64_t> raised_bins;  // bins that gained weight in a firm octave-up move
    std::optional<std::vector<PitchCandidate>> alternative;  // only after an uncertain octave check
    double voiced = 0;  // prior weight of the thresholds that found a dip, before any octave move
    double power = 0;   // mean square of the analysed half of the frame
};

struct PitchPoint {
    std::optional<double> hertz;  // present exactly when voiced
    double time = 0;              // seconds
    float voicing = 0;
};

enum class OddHarmonics { weak, present, sparse, undecided };

// The whole-take tracker: one point per hop, point k at k·hop/rate.
std::vector<PitchPoint> track_pitch(const PitchConfig& config, std::span<const float> samples);

// Analyses exactly config.frame samples (fewer or more is a programming error).
FrameAnalysis pitch_frame(const PitchConfig& config, std::span<const float> samples, PitchScratch& scratch);

// Frames whose power is strictly below peak·10^(−silence_db/10) lose their candidates, raised bins,
// alternative and voiced probability; their power stays.
void gate_silence(std::span<FrameAnalysis> frames, double peak, double silence_db);

// Dip operations on a difference function d(0..max_lag).
std::optional<std::size_t> nearest_dip(std::size_t min_lag, std::size_t max_lag, std::span<const double> difference,
                                       double target);
std::pair<double, double> refine_dip(const PitchConfig& config, std::span<const double> difference, std::size_t lag);
std::optional<std::pair<std::size_t, double>> lag_to_pitch(const PitchConfig& config,
                                                           std::span<const double> difference, std::size_t lag);

// Judges the odd harmonics of the trial fundamental rate/lag in the windowed spectrum of the samples
// (scratch.frame() of them; any other count is undecided).
OddHarmonics harmonic_verdict(std::span<const float> samples, std::uint32_t rate, double lag, PitchScratch& scratch);

}  // namespace ondrel::voice
