#pragma once
// Cabinet blocks: impulse responses loaded from WAV files, and the partitioned convolver that plays
// the guitar through one.
//
// load_cabinet and Convolver::prepare run on the main thread and allocate; Convolver::process_sample
// runs on the audio thread and never allocates, locks or blocks.
#include "ondrel-studio/fft.hpp"
#include "ondrel-studio/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::engine {

// One or two channels of a response at the rig's rate, both scaled by one gain so that the mean
// spectral power between 100 Hz and 5 kHz is 1 whatever the file's level.
struct CabinetResponse {
    std::vector<float> left;  // never empty
    std::vector<std::string> warnings;
    std::optional<std::vector<float>> right;
};

// A response is cut to this length at the rig's rate.
inline constexpr double cabinet_max_seconds = 1.0;
// The resampler produces at most this much of a response, at the rig's rate: a file that states an
// absurdly low rate would otherwise ask for billions of samples. Far beyond the cut, it changes
// nothing for a real response.
inline constexpr double cabinet_max_resampled_seconds = 10.0;

// Main thread. `text` is a WAV file in base64. Errors: "not base64", the WAV reader's text, "the
// response is silent", and "the response has no power between 100 Hz and 5 kHz" for a response that
// cannot be brought to the reference loudness. Non-finite samples of the file read as 0.
Result<CabinetResponse> load_cabinet(std::string_view text, double rig_rate);

// One channel brought to the rig: resampled when the rates differ by more than 0.5 Hz, its tail below
// 1e-4 of the peak trimmed, cut to one second. Fails with "the response is silent". Warnings are
// appended to `warnings`.
Result<std::vector<float>> prepare_response(std::vector<float> samples, double file_rate, double rig_rate,
                                            std::vector<std::string>& warnings);

// Windowed-sinc resampling (32 zero crossings each side, cutoff 0.97 of the narrower Nyquist),
// computed in doubles. Gives ceil(length * rig_rate / file_rate) samples, at most `max_samples`.
std::vector<float> resample_response(std::span<const float> samples, double file_rate, double rig_rate,
                                     std::size_t max_samples = SIZE_MAX);

// The mean power of the response's spectrum between 100 Hz and 5 kHz (an FFT of at least 4096).
float response_power(double rate, std::span<const float> samples);

// Uniformly partitioned overlap-save convolution: partitions of 64 samples, real FFTs of 128. Its
// output is the input convolved with the response, exactly 64 samples late.
class Convolver {
public:
    static constexpr std::size_t block = 64;
    static constexpr std::size_t fft_size = 2 * block;
    static constexpr std::size_t bins = block + 1;

    Convolver() = default;
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;
    Convolver(Convolver&&) noexcept = default;
    Convolver& operator=(Convolver&&) noexcept = default;

    // Main thread: makes the plans and every buffer, and the spectra of the response's partitions.
    // An empty response counts as one sample of silence.
    void prepare(std::span<const float> response);

    // Clears the input history and the pending output. No allocation.
    void reset() noexcept;

    // Audio thread: one sample in, one out.
    float process_sample(float x) noexcept {
        window_[block + fill_] = x;
        const float y = output_[fill_];
        if (++fill_ == block) {
            fill_ = 0;
            process_block();
        }
        return y;
    }

    // Audio thread: process_sample over a buffer in place.
    void process(float* samples, std::size_t count) noexcept {
        for (std::size_t i = 0; i < count; ++i) samples[i] = process_sample(samples[i]);
    }

    std::size_t partitions() const { return partitions_; }
    // One spectrum of past input is kept per partition.
    std::size_t history_length() const { return partitions_; }

private:
    void process_block() noexcept;

    // Spectra are kept as separate real and imaginary rows of `stride` floats, so that the
    // multiply-accumulate over the bins runs as plain vector arithmetic.
    static constexpr std::size_t stride = 72;

    RealFft<float> fft_;
    std::size_t partitions_ = 0;  // at least 1 once prepared
    std::vector<float> partition_re_, partition_im_;  // partitions_ rows
    std::vector<float> history_re_, history_im_;      // partitions_ rows, a ring ending at newest_
    std::vector<float> accumulator_re_, accumulator_im_;
    std::size_t newest_ = 0;
    std::vector<float> window_;  // fft_size: the previous block, then the block being filled
    std::vector<float> output_;  // block
    std::size_t fill_ = 0;
};

}  // namespace ondrel::engine
