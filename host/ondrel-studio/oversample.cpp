#include "ondrel-studio/oversample.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace ondrel::engine {

namespace {

struct StageRow {
    std::uint32_t half_length;
    double attenuation_db;
};

constexpr std::array<StageRow, Oversampler::max_stages> stage_rows{{{37, 96.0}, {13, 106.0}, {9, 106.0}}};

}  // namespace

double bessel_i0(double x) {
    double sum = 0.0;
    double term = 1.0;
    for (int k = 0; k < 60; ++k) {
        if (k > 0) {
            const double f = x / (2.0 * k);
            term *= f * f;
        }
        sum += term;
    }
    return sum;
}

HalfBandStage design_stage(std::size_t index) {
    const StageRow row = stage_rows[index];
    const std::uint32_t n = row.half_length;
    const double beta = 0.1102 * (row.attenuation_db - 8.7);

    HalfBandStage stage;
    stage.half_length = n;
    stage.taps.resize(n + 1);
    double sum = 0.0;
    for (std::uint32_t i = 0; i <= n; ++i) {
        const double m = 2.0 * i - n;  // odd, since n is odd
        const double r = m / (n + 1.0);
        const double w = bessel_i0(beta * std::sqrt(1.0 - r * r));
        stage.taps[i] = w * std::sin(std::numbers::pi * m / 2.0) / (std::numbers::pi * m);
        sum += stage.taps[i];
    }
    for (double& t : stage.taps) t *= 0.5 / sum;

    const std::uint32_t l = 2u << index;
    stage.align = (l - ((2 * n - 1) % l)) % l;
    stage.input.assign(std::bit_ceil<std::size_t>(n + 1), 0.0);
    stage.output.assign(std::bit_ceil<std::size_t>(2 * n + stage.align + 2), 0.0);
    return stage;
}

void Oversampler::prepare(std::uint32_t factor) {
    count_ = factor > 7 ? 3 : factor >= 4 ? 2 : factor >= 2 ? 1 : 0;
    for (std::size_t s = 0; s < max_stages; ++s) stages_[s] = s < count_ ? design_stage(s) : HalfBandStage{};
}

void Oversampler::reset() noexcept {
    for (std::size_t s = 0; s < count_; ++s) {
        std::fill(stages_[s].input.begin(), stages_[s].input.end(), 0.0);
        std::fill(stages_[s].output.begin(), stages_[s].output.end(), 0.0);
        stages_[s].input_at = 0;
        stages_[s].output_at = 0;
    }
}

std::uint32_t Oversampler::latency() const {
    std::uint32_t total = 0;
    for (std::size_t s = 0; s < count_; ++s) {
        const HalfBandStage& stage = stages_[s];
        total += (2 * stage.half_length - 1 + stage.align) >> (s + 1);
    }
    return total;
}

}  // namespace ondrel::engine
