#pragma once
// The K-weighting of loudness measurement (a high shelf, then a high pass), designed for the take's
// own sample rate, and the direct-form biquad it runs on.
#include <cstdint>
#include <span>
#include <vector>

namespace ondrel::voice {

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // a0 is 1
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// One output per input; the state is left after the last input.
std::vector<double> run_biquad(Biquad& filter, std::span<const double> inputs);

// The two stages for a rate, from a zero state.
Biquad k_shelf(std::uint32_t rate);
Biquad k_high_pass(std::uint32_t rate);

// The K-weighted take, one value per sample; samples that are not finite count as 0.
std::vector<double> loudness_k_weighted(std::span<const float> samples, std::uint32_t rate);

// The same values, each narrowed to single precision.
std::vector<float> loudness_k_weighted_single(std::span<const float> samples, std::uint32_t rate);

}  // namespace ondrel::voice
