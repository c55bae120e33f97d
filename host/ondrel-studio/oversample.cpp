#include "ondrel-studio/oversample.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

// The run filters are built twice, with and without AVX, and the loader picks the one the
// processor runs: the wider registers take four of a run's sums at a time. Nothing is contracted
// into a fused multiply-add, so both builds give the same bits. Not under ThreadSanitizer: the
// clones' resolver runs while the program is being relocated, before its instrumentation can run.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define ONDREL_FILTER_CLONES __attribute__((target_clones("avx", "default")))
#else
#define ONDREL_FILTER_CLONES
#endif

namespace ondrel::engine {

namespace {

struct StageRow {
    std::uint32_t half_length;
    double attenuation_db;
};

constexpr std::array<StageRow, Oversampler::max_stages> stage_rows{{{37, 96.0}, {13, 106.0}, {9, 106.0}}};

// Sums worked out side by side in a run's filtering: independent chains of additions that the
// processor overlaps, each the same sum in the same order as the per-sample path.
constexpr std::size_t lanes = 8;

// A ring laid out in time order: the oldest of its samples first, the newest (at `at`) last.
void unroll(const std::vector<double>& ring, std::size_t at, double* to) {
    const std::size_t mask = ring.size() - 1;
    for (std::size_t i = 0; i < ring.size(); ++i) to[i] = ring[(at + 1 + i) & mask];
}

// The inverse: the last ring.size() samples of `from` back into the ring, the newest at `at`.
void roll(const double* from, std::size_t at, std::vector<double>& ring) {
    const std::size_t mask = ring.size() - 1;
    for (std::size_t i = 0; i < ring.size(); ++i) ring[(at + 1 + i) & mask] = from[i];
}

// For l below `count`: sum[l] = the sum of taps[k] * x[spread * l - spread * k] over k = 0 .. n, from
// 0.0 and in k order. A stage's filter at `count` places of a run at once.
template <std::size_t count>
[[gnu::always_inline]] inline void filter_at(const double* taps, std::size_t n, const double* x, std::size_t spread, double* sum) {
    double s[count] = {};
    for (std::size_t k = 0; k <= n; ++k) {
        const double t = taps[k];
        const double* from = x - spread * k;
        for (std::size_t l = 0; l < count; ++l) s[l] += t * from[spread * l];
    }
    for (std::size_t l = 0; l < count; ++l) sum[l] = s[l];
}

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
    std::size_t longest = 0;
    for (std::size_t s = 0; s < max_stages; ++s) {
        stages_[s] = s < count_ ? design_stage(s) : HalfBandStage{};
        longest = std::max({longest, stages_[s].input.size(), stages_[s].output.size()});
    }
    for (std::size_t s = 0; s <= max_stages; ++s) rates_[s].assign(s == 0 || s > count_ ? 0 : run_length << s, 0.0);
    window_.assign(count_ == 0 ? 0 : longest + (run_length << count_), 0.0);
}

ONDREL_FILTER_CLONES void Oversampler::up(std::size_t level, const double* in, std::size_t count, double* out) noexcept {
    HalfBandStage& s = stages_[level];
    const std::size_t n = s.half_length, size = s.input.size();
    const double* taps = s.taps.data();
    double* w = window_.data();
    unroll(s.input, s.input_at, w);
    std::copy_n(in, count, w + size);
    // The run's sample j stands at w[size + j].
    for (std::size_t j = 0; j < count;) {
        double sum[lanes];
        const std::size_t at = count - j >= lanes ? lanes : 1;
        if (at == lanes) {
            filter_at<lanes>(taps, n, w + size + j, 1, sum);
        } else {
            filter_at<1>(taps, n, w + size + j, 1, sum);
        }
        for (std::size_t l = 0; l < at; ++l, ++j) {
            out[2 * j] = sum[l] * 2.0;
            out[2 * j + 1] = w[size + j - n / 2];
        }
    }
    s.input_at = (s.input_at + count) & (size - 1);
    roll(w + count, s.input_at, s.input);
}

ONDREL_FILTER_CLONES void Oversampler::down(std::size_t level, const double* in, std::size_t count, double* out) noexcept {
    HalfBandStage& s = stages_[level];
    const std::size_t n = s.half_length, size = s.output.size();
    const double* taps = s.taps.data();
    double* w = window_.data();
    unroll(s.output, s.output_at, w);
    std::copy_n(in, 2 * count, w + size);
    // After the run's pair j the newest sample stands at w[size + 2j + 1]; the ring is long enough
    // that every sum reaches back no further than its start.
    const std::size_t first = size + 1 - s.align;
    for (std::size_t j = 0; j < count;) {
        double sum[lanes];
        const std::size_t at = count - j >= lanes ? lanes : 1;
        if (at == lanes) {
            filter_at<lanes>(taps, n, w + first + 2 * j, 2, sum);
        } else {
            filter_at<1>(taps, n, w + first + 2 * j, 2, sum);
        }
        for (std::size_t l = 0; l < at; ++l, ++j) out[j] = sum[l] + 0.5 * w[first + 2 * j - n];
    }
    s.output_at = (s.output_at + 2 * count) & (size - 1);
    roll(w + 2 * count, s.output_at, s.output);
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
