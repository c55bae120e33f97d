#pragma once
// The harmonizer block and its pitch shifter.
//
// PitchShifter is a phase vocoder: every quarter frame it analyses the input with a Hann-windowed
// real FFT, finds the spectral peaks, moves each peak with its four neighbouring bins to the shifted
// frequency under one common phase rotation, and resynthesises each of its voices by inverse FFT and
// overlap-add. The voices lag the input by frame_size() - 1 samples (4095 at 48 kHz).
//
// Harmonizer adds four shifted copies of the guitar (an octave down, an octave up, a fifth up, two
// octaves up), each with its own level and a fixed place between left and right, through a lowpass
// whose cutoff a slow oscillator may sweep; a sustain mode freezes the last spectrum and lets it
// ring out. The dry signal passes without delay.
//
// Threads: prepare() on the main thread (allocates every buffer and makes the FFT plans).
// set_control(), process() and reset() on the audio thread: noexcept, no allocation, lock or log.
#include "ondrel-studio/bank.hpp"
#include "ondrel-studio/fft.hpp"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ondrel::engine {

// Periodic Hann window of length n, in single precision.
std::vector<float> hann_window(std::size_t n);

// The smallest power of two not below round(rate x 4096 / 48000), at least 512.
std::size_t shifter_frame_size(double rate);

class PitchShifter {
public:
    static constexpr std::size_t voice_count = 4;

    PitchShifter() = default;
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;
    PitchShifter(PitchShifter&&) = default;
    PitchShifter& operator=(PitchShifter&&) = default;

    // Main thread.
    void prepare(double rate, const std::array<float, voice_count>& ratios, FftEffort effort = FftEffort::measure);
    // Rings, phases and peaks back to silence; the hold and its decay are kept.
    void reset() noexcept;

    // One input sample in; each voice's next output sample out. A frame runs every hop() samples.
    std::array<float, voice_count> push(float x) noexcept;
    // One analysis and synthesis frame over the input ring.
    void process_frame() noexcept;

    // Holding freezes the analysis: the voices resynthesise the last spectrum, each frame scaled by
    // decay (1: held unchanged). Letting go makes the next analysis measure no phase advance, so
    // that stale phases give no false frequencies.
    void hold(bool freeze, float decay) noexcept;
    bool frozen() const { return freeze_; }
    float decay() const { return decay_; }

    std::size_t frame_size() const { return n_; }
    std::size_t hop() const { return hop_; }
    std::size_t latency() const { return n_ - 1; }
    std::span<const std::uint32_t> peaks() const { return {peaks_.data(), peak_count_}; }

private:
    struct ShiftVoice {
        float ratio = 1;
        std::vector<float> synth_phase;
        std::vector<std::uint32_t> bins;  // written last frame, ascending
        std::size_t bin_count = 0;
        std::vector<float> ring;
    };

    void analyse() noexcept;
    void synthesise(ShiftVoice& voice) noexcept;

    std::size_t n_ = 0;
    std::size_t hop_ = 0;
    std::size_t bins_ = 0;
    RealFft<float> fft_;
    std::vector<float> window_;
    std::vector<float> input_;
    std::size_t write_ = 0;
    std::vector<float> magnitude_;
    std::vector<std::complex<float>> spectrum_;
    std::vector<float> phase_;
    std::vector<float> last_phase_;
    std::vector<float> true_bin_;
    std::vector<std::uint32_t> peaks_;
    std::size_t peak_count_ = 0;
    std::size_t since_frame_ = 0;
    std::size_t read_ = 0;
    bool freeze_ = false;
    bool released_ = false;
    float decay_ = 1;
    std::array<ShiftVoice, voice_count> voices_;
};

inline constexpr std::array<ControlDefault, 8> harmonizer_controls{{
    {"Dry", 0.8f},
    {"Oct Down", 0.5f},
    {"Oct Up", 0.5f},
    {"Fifth", 0.0f},
    {"2 Oct Up", 0.0f},
    {"Filter", 1.0f},
    {"Sweep", 0.0f},
    {"Sustain", 0.0f},
}};

class Harmonizer {
public:
    static constexpr std::size_t control_count = harmonizer_controls.size();
    // Octave down, octave up, fifth up, two octaves up.
    static constexpr std::array<float, 4> ratios{0.5f, 2.0f, 1.4983071f, 4.0f};

    Harmonizer() = default;
    Harmonizer(const Harmonizer&) = delete;
    Harmonizer& operator=(const Harmonizer&) = delete;
    Harmonizer(Harmonizer&&) = default;
    Harmonizer& operator=(Harmonizer&&) = default;

    // Main thread. Every control at its default and the gains at their targets; the factory then
    // applies the stored controls, towards which the gains glide.
    void prepare(double rate, FftEffort effort = FftEffort::measure);
    // Shifter, sweep and lowpass back to their start; controls kept, gains at their targets.
    void reset() noexcept;

    // Index above 7 ignored; value clamped to 0 .. 1.
    void set_control(std::size_t index, float value) noexcept;
    float control(std::size_t index) const { return controls_[index]; }

    // The shifter hears the pair's average; each voice has its fixed place in the pair.
    StereoFrame process(float left, float right) noexcept;
    void process_block(std::span<float> left, std::span<float> right) noexcept;

    // How far the voices lag the dry signal, in samples.
    std::size_t latency() const { return shifter_.latency(); }
    const PitchShifter& shifter() const { return shifter_; }
    float cutoff() const { return cutoff_; }

private:
    void update_cutoff() noexcept;
    // The voices' lowpass at `wanted` hertz, limited to 0.45 of the rate.
    void set_cutoff(float wanted) noexcept;

    PitchShifter shifter_;
    std::array<float, control_count> controls_{};
    std::array<float, 5> target_{};  // dry, octave down, octave up, fifth, two octaves up
    std::array<float, 5> current_{};
    float glide_ = 0;
    float rate_ = 0;
    float base_cutoff_ = 0;
    float cutoff_ = 0;
    float lowpass_ = 0;
    float sweep_phase_ = 0;
    float sweep_step_ = 0;
    float sweep_depth_ = 0;
    int countdown_ = 0;
    float a_left_ = 0, b_left_ = 0, a_right_ = 0, b_right_ = 0;
};

}  // namespace ondrel::engine
