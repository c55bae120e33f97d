#pragma once
// Oversampling around a circuit: a cascade of up to three 2x half-band stages, outermost first.
//
// Each rig-rate sample goes up through the stages to 2, 4 or 8 times the rig's rate, steps the
// circuit once per sample at that rate, and comes back down through the same stages. Stage s runs
// between 2^s and 2^(s+1) times the rig's rate. All filtering is in doubles.
//
// prepare() designs the stages and allocates (main thread); process_circuit() allocates nothing and
// runs on the audio thread.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ondrel::engine {

struct HalfBandStage {
    std::uint32_t half_length = 0;  // N: the full half-band filter has 2N + 1 taps
    std::vector<double> taps;       // the N + 1 odd-phase taps; symmetric, summing to 0.5
    std::vector<double> input;      // ring of the stage's latest input samples
    std::size_t input_at = 0;
    std::vector<double> output;  // ring of the latest samples at the doubled rate
    std::size_t output_at = 0;
    // Extra delay at the doubled rate that makes the stage's round trip a whole number of rig-rate
    // samples.
    std::uint32_t align = 0;
};

// Designs stage `index` (0 to 2) from its fixed row: half length 37, 13, 9; stopband 96, 106, 106 dB.
HalfBandStage design_stage(std::size_t index);

// The modified Bessel function I0 by its power series (60 terms), as the Kaiser window needs it.
double bessel_i0(double x);

class Oversampler {
public:
    static constexpr std::size_t max_stages = 3;

    // Main thread. Factor 0 or 1: no stage; 2 or 3: one; 4 to 7: two; 8 and above: three.
    void prepare(std::uint32_t factor);

    // Zeroes every history. No allocation.
    void reset() noexcept;

    std::size_t stages() const { return count_; }
    const HalfBandStage& stage(std::size_t index) const { return stages_[index]; }

    // The round trip's delay in rig-rate samples: 0, 37, 44 and 47 for one to three stages.
    std::uint32_t latency() const;

    // Audio thread. `step` is called with each sample at the innermost rate and returns the circuit's
    // output for it; 2^stages() calls per rig-rate sample.
    template <class Step>
    double process_circuit(double x, Step& step) noexcept {
        return run(0, x, step);
    }

    // Audio thread. The same as process_circuit on each of `count` samples in order, in place: the
    // same values, the same calls of `step` in the same order. Each stage filters a whole run of
    // samples at a time, several sums side by side (each still summed in its own order), so the
    // filters cost little beside the circuit; the circuit is stepped over the run's innermost
    // samples one after another.
    template <class Step>
    void process_circuit(double* samples, std::size_t count, Step& step) noexcept;

    // Rig-rate samples that one run through the stages takes at most; longer buffers go in runs.
    static constexpr std::size_t run_length = 128;

private:
    template <class Step>
    double run(std::size_t level, double x, Step& step) noexcept;
    void up(std::size_t level, const double* in, std::size_t count, double* out) noexcept;
    void down(std::size_t level, const double* in, std::size_t count, double* out) noexcept;

    std::array<HalfBandStage, max_stages> stages_{};
    std::size_t count_ = 0;
    // The samples entering each rate of a run (rig rate first, innermost last), and a stage's
    // history laid out in time order with the run's new samples after it. Sized by prepare().
    std::array<std::vector<double>, max_stages + 1> rates_;
    std::vector<double> window_;
};

template <class Step>
double Oversampler::run(std::size_t level, double x, Step& step) noexcept {
    if (level == count_) return step(x);
    HalfBandStage& s = stages_[level];
    const std::size_t n = s.half_length;
    const double* taps = s.taps.data();

    const std::size_t in_mask = s.input.size() - 1;
    s.input_at = (s.input_at + 1) & in_mask;
    double* in = s.input.data();
    in[s.input_at] = x;
    double interpolated = 0.0;
    for (std::size_t k = 0; k <= n; ++k) interpolated += taps[k] * in[(s.input_at - k) & in_mask];
    interpolated *= 2.0;
    const double direct = in[(s.input_at - n / 2) & in_mask];

    const double y_interpolated = run(level + 1, interpolated, step);
    const double y_direct = run(level + 1, direct, step);

    const std::size_t out_mask = s.output.size() - 1;
    double* out = s.output.data();
    out[(s.output_at + 1) & out_mask] = y_interpolated;
    s.output_at = (s.output_at + 2) & out_mask;
    out[s.output_at] = y_direct;
    double y = 0.0;
    for (std::size_t k = 0; k <= n; ++k) y += taps[k] * out[(s.output_at - s.align - 2 * k) & out_mask];
    return y + 0.5 * out[(s.output_at - s.align - n) & out_mask];
}

template <class Step>
void Oversampler::process_circuit(double* samples, std::size_t count, Step& step) noexcept {
    if (count_ == 0) {
        for (std::size_t i = 0; i < count; ++i) samples[i] = step(samples[i]);
        return;
    }
    for (std::size_t from = 0; from < count; from += run_length) {
        const std::size_t c = std::min(run_length, count - from);
        up(0, samples + from, c, rates_[1].data());
        for (std::size_t level = 1; level < count_; ++level) up(level, rates_[level].data(), c << level, rates_[level + 1].data());
        double* inner = rates_[count_].data();
        for (std::size_t i = 0, n = c << count_; i < n; ++i) inner[i] = step(inner[i]);
        for (std::size_t level = count_; level-- > 1;) down(level, rates_[level + 1].data(), c << level, rates_[level].data());
        down(0, rates_[1].data(), c, samples + from);
    }
}

}  // namespace ondrel::engine
