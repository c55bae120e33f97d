#pragma once
// Measuring pickup blocks with sines: shared by the humbucker and P-90 tests.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace ondrel::engine::testing {

inline std::vector<float> pickup_sine(double hz, double rate, std::size_t count, double amplitude = 0.1) {
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return x;
}

// Gain of `out` against `in` at `hz` over the last `count` samples (a whole number of periods).
inline double gain_at(const std::vector<float>& in, const std::vector<float>& out, double hz, double rate,
                      std::size_t count) {
    auto component = [&](const std::vector<float>& x) {
        std::complex<double> sum;
        for (std::size_t i = x.size() - count; i < x.size(); ++i) {
            sum += static_cast<double>(x[i]) *
                   std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
        }
        return std::abs(sum);
    };
    return component(out) / component(in);
}

}  // namespace ondrel::engine::testing
