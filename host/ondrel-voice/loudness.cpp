/*
 * Filters a take through two biquads in series, a shelf and then a high pass, whose coefficients
 * are worked out from the sample rate. Each filter carries its own history, so samples must arrive
 * in order and a new take needs freshly made filters.
 */
#include "ondrel-voice/loudness.hpp"

#include <cmath>

namespace ondrel::voice {
namespace {

// The older history slot is filled before the newer one is overwritten; the other order would lose
// a sample.
double step(Biquad& f, double x) {
    const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

void run_in_place(Biquad& f, std::vector<double>& signal) {
    for (double& x : signal) x = step(f, x);
}

}  // namespace

std::vector<double> run_biquad(Biquad& filter, std::span<const double> inputs) {
    std::vector<double> out(inputs.begin(), inputs.end());
    run_in_place(filter, out);
    return out;
}

// The coefficients give a gain of 1 at 0 Hz and of vh, about 4 dB, at half the sample rate.
Biquad k_shelf(std::uint32_t rate) {
    constexpr double vh = 1.5848647011308556;
    constexpr double vb = 1.2587209302325617;
    constexpr double q = 0.7071752369554196;
    const double k = std::tan(5284.078578647628 / static_cast<double>(rate));
    const double a0 = 1 + k / q + k * k;
    Biquad f;
    f.b0 = (vh + vb * k / q + k * k) / a0;
    f.b1 = 2 * (k * k - vh) / a0;
    f.b2 = (vh - vb * k / q + k * k) / a0;
    f.a1 = 2 * (k * k - 1) / a0;
    f.a2 = (1 - k / q + k * k) / a0;
    return f;
}

// The numerator sums to 0, so a constant offset dies away. It is not divided by a0, which leaves a
// gain of a0 at half the rate, about 1.005 at 48000.
Biquad k_high_pass(std::uint32_t rate) {
    constexpr double q = 0.5003270373238773;
    const double k = std::tan(119.8061151453059 / static_cast<double>(rate));
    const double a0 = 1 + k / q + k * k;
    Biquad f;
    f.b0 = 1;
    f.b1 = -2;
    f.b2 = 1;
    f.a1 = 2 * (k * k - 1) / a0;
    f.a2 = (1 - k / q + k * k) / a0;
    return f;
}

namespace {

template <typename Out>
std::vector<Out> k_weighted(std::span<const float> samples, std::uint32_t rate) {
    Biquad shelf = k_shelf(rate);
    Biquad high_pass = k_high_pass(rate);
    std::vector<Out> out(samples.size());
    // Both stages in one pass, sample by sample: the same steps as one stage over the whole take
    // and then the other, with the two recursions overlapping in time.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A NaN let in here would stay in the recursion and spoil every later output.
        const double x = std::isfinite(samples[i]) ? static_cast<double>(samples[i]) : 0.0;
        out[i] = static_cast<Out>(step(high_pass, step(shelf, x)));
    }
    return out;
}

}  // namespace

std::vector<double> loudness_k_weighted(std::span<const float> samples, std::uint32_t rate) {
    return k_weighted<double>(samples, rate);
}

std::vector<float> loudness_k_weighted_single(std::span<const float> samples, std::uint32_t rate) {
    return k_weighted<float>(samples, rate);
}

}  // namespace ondrel::voice
