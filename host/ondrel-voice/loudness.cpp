#include "ondrel-voice/loudness.hpp"

#include <cmath>

namespace ondrel::voice {
namespace {

// In place, so the two passes share one buffer.
void run_in_place(Biquad& f, std::vector<double>& signal) {
    for (double& x : signal) {
        const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = y;
        x = y;
    }
}

}  // namespace

std::vector<double> run_biquad(Biquad& filter, std::span<const double> inputs) {
    std::vector<double> out(inputs.begin(), inputs.end());
    run_in_place(filter, out);
    return out;
}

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

std::vector<double> loudness_k_weighted(std::span<const float> samples, std::uint32_t rate) {
    std::vector<double> signal;
    signal.reserve(samples.size());
    for (float x : samples) signal.push_back(std::isfinite(x) ? static_cast<double>(x) : 0.0);
    Biquad shelf = k_shelf(rate);
    run_in_place(shelf, signal);
    Biquad high_pass = k_high_pass(rate);
    run_in_place(high_pass, signal);
    return signal;
}

}  // namespace ondrel::voice
