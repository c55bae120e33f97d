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

// Partitioned overlap-save convolution in two sizes. The first `head_length` samples of the response
// run in partitions of 64 samples (real FFTs of 128), the rest in partitions of 1024 (real FFTs of
// 2048), so that a long response costs a fraction of what 64-sample partitions throughout would.
// The output is the input convolved with the response, exactly 64 samples late, whatever its length.
//
// The long partitions need a whole input block of 1024 before their product is known; the short
// head covers the two blocks it takes to have it ready, and their work is spread evenly over the
// sixteen short blocks of each long one, so that no 64-sample block carries a large share of it.
class Convolver {
public:
    static constexpr std::size_t block = 64;
    static constexpr std::size_t fft_size = 2 * block;
    static constexpr std::size_t bins = block + 1;
    static constexpr std::size_t tail_block = 1024;
    static constexpr std::size_t tail_fft_size = 2 * tail_block;
    static constexpr std::size_t tail_bins = tail_block + 1;
    static constexpr std::size_t head_length = 2 * tail_block;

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

    // Partitions of 64 samples (at most head_length / 64), and of 1024 for the rest of the response.
    std::size_t partitions() const { return partitions_; }
    std::size_t tail_partitions() const { return tail_partitions_; }
    // One spectrum of past input is kept per partition of 64.
    std::size_t history_length() const { return partitions_; }

private:
    void process_block() noexcept;
    void run_tail() noexcept;

    // Spectra are kept as separate real and imaginary rows of `stride` floats, so that the
    // multiply-accumulate over the bins runs as plain vector arithmetic.
    static constexpr std::size_t stride = 72;
    static constexpr std::size_t tail_stride = 1040;
    static constexpr std::size_t steps = tail_block / block;  // short blocks per long one

    RealFft<float> fft_;
    std::size_t partitions_ = 0;  // at least 1 once prepared
    std::vector<float> partition_re_, partition_im_;  // partitions_ rows
    std::vector<float> history_re_, history_im_;      // partitions_ rows, a ring ending at newest_
    std::vector<float> accumulator_re_, accumulator_im_;
    std::size_t newest_ = 0;
    std::vector<float> window_;  // fft_size: the previous block, then the block being filled
    std::vector<float> output_;  // block
    std::size_t fill_ = 0;

    // The long partitions, laid out as the short ones; none for a response within head_length.
    RealFft<float> tail_fft_;
    std::size_t tail_partitions_ = 0;
    std::vector<float> tail_partition_re_, tail_partition_im_;
    std::vector<float> tail_history_re_, tail_history_im_;
    std::vector<float> tail_accumulator_re_, tail_accumulator_im_;
    std::size_t tail_newest_ = 0;
    std::vector<float> tail_window_;  // tail_fft_size: the previous long block, then the one being filled
    // The long partitions' share of the output, one long block of it; the short block of index
    // `step_` within the long one adds its part.
    std::vector<float> tail_output_;
    std::size_t step_ = 0;  // short blocks completed within the current long one, modulo `steps`
    std::size_t tail_done_ = 0;  // long partitions already accumulated for the pending long block
};

}  // namespace ondrel::engine
