#include "ondrel-voice/pitch.hpp"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "ondrel-fftw/planner.hpp"
#include "ondrel-voice/pitch_path.hpp"

namespace ondrel::voice {

namespace {

constexpr double pi = 3.141592653589793;

// A double turned into a count or an index: truncated, negative and NaN give 0, too large saturates.
std::size_t saturating_size(double value) {
    if (!(value > 0)) return 0;
    if (value >= 18446744073709551615.0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(value);
}

// Doubles in IEEE total order (NaN above infinity), as an integer key.
std::int64_t total_key(double value) {
    const auto bits = std::bit_cast<std::int64_t>(value);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// The transforms of one size and direction, made once per process and never destroyed: executing
// a plan on new arrays is thread-safe, making one is not.
enum class Direction { forward, inverse };

// The forward plans are made without FFTW_DESTROY_INPUT, so they keep their input (the zero padding
// of the scratch buffers is written once); the inverse may use its input as scratch space.
fftwf_plan plan_for(std::size_t size, Direction direction) {
    std::lock_guard lock(fftw_planner_mutex());
    // Never destroyed: the plans live as long as the process.
    static auto* cache = new std::map<std::pair<std::size_t, Direction>, fftwf_plan>();
    const auto key = std::pair{size, direction};
    if (auto found = cache->find(key); found != cache->end()) return found->second;
    float* real = fftwf_alloc_real(size);
    fftwf_complex* complex = fftwf_alloc_complex(size / 2 + 1);
    const int n = static_cast<int>(size);
    const fftwf_plan plan = direction == Direction::forward
                                ? fftwf_plan_dft_r2c_1d(n, real, complex, FFTW_MEASURE)
                                : fftwf_plan_dft_c2r_1d(n, complex, real, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    fftwf_free(real);
    fftwf_free(complex);
    if (!plan) std::abort();
    cache->emplace(key, plan);
    return plan;
}

// One entry of a frame's lag list: a candidate period and the prior weight that chose it.
struct LagEntry {
    std::size_t lag = 0;
    double weight = 0;
};
using LagList = std::vector<LagEntry>;

enum class Firmness { firm, uncertain };

// An octave check as the frame analysis recorded it, replayed for the alternative.
struct OctaveCheck {
    bool up = true;
    std::size_t lag = 0;    // the entry's lag
    double refined = 0;     // octave-down: its refined lag ℓ
    std::size_t dip = 0;    // octave-down: the dip D near 2ℓ
    Firmness firmness = Firmness::firm;
};

bool within(std::size_t lag, double target, double tolerance) { return std::abs(double(lag) - target) <= tolerance; }

double tolerance_of(double target) { return std::max(1.0, 0.02 * target); }

// The first entry with weight > 0 (or any weight) whose lag lies within the tolerance of target.
std::optional<std::size_t> entry_near(const LagList& list, double target, bool positive_only) {
    const double tolerance = tolerance_of(target);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (positive_only && !(list[i].weight > 0)) continue;
        if (within(list[i].lag, target, tolerance)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> positive_entry_with_lag(const LagList& list, std::size_t lag) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].lag == lag && list[i].weight > 0) return i;
    return std::nullopt;
}

void add_weight(LagList& list, std::optional<std::size_t> target, std::size_t new_lag, double weight) {
    if (target) {
        list[*target].weight += weight;
    } else {
        list.push_back({new_lag, weight});
    }
}

// Works out the windowed spectrum's bins up to `last` (at most frame) from the frame's spectrum of
// size 2·frame: the periodic Hann window 0.5 − 0.5·cos(2πi/frame) is, on that grid, the kernel
// (−1/4, 1/2, −1/4) over bins two apart.
void harmonic_bins_upto(std::size_t last, PitchScratch& scratch) {
    const std::size_t n = scratch.frame();
    const std::complex<float>* w = scratch.whole_spectrum;
    // Bin j of the spectrum for any j: the bins past n mirror those below it, conjugated.
    auto bin = [&](std::ptrdiff_t j) {
        if (j < 0) return std::conj(w[-j]);
        if (j > std::ptrdiff_t(n)) return std::conj(w[2 * std::ptrdiff_t(n) - j]);
        return w[j];
    };
    for (std::size_t b = scratch.harmonic_bins; b <= last; ++b) {
        const auto j = std::ptrdiff_t(b);
        scratch.harmonic_spectrum[b] = 0.5f * w[b] - 0.25f * (bin(j - 2) + bin(j + 2));
    }
    scratch.harmonic_bins = std::max(scratch.harmonic_bins, last + 1);
}

// The odd-harmonic verdict from the windowed spectrum in scratch.harmonic_spectrum, whose bins are
// worked out as they are read when `derived`, else all there.
OddHarmonics judge_harmonics(std::uint32_t rate, double lag, PitchScratch& scratch, bool derived) {
    const std::size_t n = scratch.frame();
    const double f0 = double(rate) / lag;
    const double width = double(rate) / double(2 * n);
    const std::size_t h = saturating_size(std::min(0.45 * double(rate), 4000.0) / f0);
    if (h < 2) return OddHarmonics::undecided;
    const std::size_t last_level = h + 1;  // level(k) is read for k ≤ h+1 at most
    if (scratch.levels.size() < last_level + 1) scratch.levels.resize(last_level + 1);
    std::vector<double>& levels = scratch.levels;
    std::fill(levels.begin(), levels.begin() + std::ptrdiff_t(last_level + 1), std::numeric_limits<double>::quiet_NaN());
    auto level = [&](std::size_t k) {
        double& cached = levels[k];
        if (!std::isnan(cached)) return cached;
        const double lo_at = (double(k) - 1.0 / 16) * f0 / width;
        const double hi_at = (double(k) + 1.0 / 16) * f0 / width;
        const std::size_t lo = std::min(saturating_size(std::round(lo_at)), n);
        const std::size_t hi = std::min(saturating_size(std::round(hi_at)), n);
        if (hi < lo) return cached = -300.0;
        if (derived && hi >= scratch.harmonic_bins) harmonic_bins_upto(hi, scratch);
        double peak = 0;
        for (std::size_t b = lo; b <= hi; ++b) {
            const std::complex<float> x = scratch.harmonic_spectrum[b];
            const double power = double(x.real() * x.real() + x.imag() * x.imag());
            if (power > peak) peak = power;
        }
        return cached = 10.0 * std::log10(std::max(peak, 1e-30));
    };
    double floor = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 2; k <= h; k += 2) {
        const double l = level(k);
        if (l > floor) floor = l;
    }
    floor -= 30.0;
    scratch.prominences.clear();
    bool loud = false;
    for (std::size_t k = 1; k < h; k += 2) {
        const double neighbours = k == 1 ? level(2) : (level(k - 1) + level(k + 1)) / 2;
        const double l = level(k);
        scratch.prominences.push_back(l - neighbours);
        if (l >= floor) loud = true;
    }
    const std::size_t count = scratch.prominences.size();
    if (count == 0) return OddHarmonics::undecided;
    if (count <= 3) return loud ? OddHarmonics::sparse : OddHarmonics::undecided;
    std::sort(scratch.prominences.begin(), scratch.prominences.end(),
              [](double a, double b) { return total_key(a) < total_key(b); });
    const double median = scratch.prominences[count / 2];
    if (median < -6.0) return OddHarmonics::weak;
    return loud ? OddHarmonics::present : OddHarmonics::undecided;
}

void windowed_spectrum(std::span<const float> samples, PitchScratch& scratch) {
    const std::size_t n = scratch.frame();
    // The forward transform keeps its input, so the zeros past n stay from the scratch's making.
    for (std::size_t i = 0; i < n; ++i) scratch.windowed[i] = samples[i] * scratch.window[i];
    scratch.forward(scratch.windowed, scratch.harmonic_spectrum);
    scratch.harmonic_bins = n + 1;
}

std::vector<PitchCandidate> to_candidates(const PitchConfig& config, std::span<const double> difference,
                                          const LagList& list) {
    std::vector<PitchCandidate> out;
    for (const LagEntry& entry : list) {
        if (!(entry.weight > 0)) continue;
        if (auto pitch = lag_to_pitch(config, difference, entry.lag))
            out.push_back({pitch->first, pitch->second, entry.weight});
    }
    return out;
}

}  // namespace

std::size_t pitch_bin(double hertz) {
    return saturating_size(std::round(std::log2(hertz / lowest_pitch) * 1200.0 / 10.0));
}

double bin_hertz(std::size_t bin) { return lowest_pitch * std::exp2(double(10 * bin) / 1200.0); }

PitchConfig::PitchConfig(std::uint32_t rate_hz) : rate(rate_hz) {
    double sum = 0;
    for (std::size_t i = 0; i < prior.size(); ++i) {
        const double s = double(i + 1) / 100.0;
        prior[i] = s * std::pow(1.0 - s, 17);
        sum += prior[i];
    }
    for (double& p : prior) p /= sum;
    const std::size_t least = saturating_size(std::floor(0.043 * double(rate_hz)));
    frame = 512;
    while (frame < least) frame *= 2;
    hop = std::max<std::size_t>(1, saturating_size(std::floor(0.005 * double(rate_hz))));
    min_lag = std::max<std::size_t>(2, saturating_size(std::floor(double(rate_hz) / 1500.0)));
    max_lag = frame / 2;
}

PitchScratch::PitchScratch(std::size_t frame) : frame_(frame) {
    const std::size_t size = 2 * frame;
    forward_plan_ = plan_for(size, Direction::forward);
    forward_frame_plan_ = plan_for(frame, Direction::forward);
    inverse_frame_plan_ = plan_for(frame, Direction::inverse);
    head = fftwf_alloc_real(frame);
    whole = fftwf_alloc_real(size);
    correlation = fftwf_alloc_real(frame);
    windowed = fftwf_alloc_real(size);
    head_spectrum = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(frame / 2 + 1));
    whole_spectrum = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(frame + 1));
    harmonic_spectrum = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(frame + 1));
    std::fill(head, head + frame, 0.0f);
    std::fill(whole, whole + size, 0.0f);
    std::fill(correlation, correlation + frame, 0.0f);
    std::fill(windowed, windowed + size, 0.0f);
    std::fill(head_spectrum, head_spectrum + frame / 2 + 1, std::complex<float>());
    std::fill(whole_spectrum, whole_spectrum + frame + 1, std::complex<float>());
    std::fill(harmonic_spectrum, harmonic_spectrum + frame + 1, std::complex<float>());
    energy.assign(frame + 1, 0.0);
    window.resize(frame);
    for (std::size_t i = 0; i < frame; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(frame)));
    prominences.reserve(frame);
    levels.reserve(frame);
    difference.assign(frame / 2 + 1, 0.0);
    normalised.assign(frame / 2 + 1, 0.0);
}

PitchScratch::~PitchScratch() { release(); }

PitchScratch::PitchScratch(PitchScratch&& other) noexcept { *this = std::move(other); }

PitchScratch& PitchScratch::operator=(PitchScratch&& other) noexcept {
    if (this != &other) {
        release();
        head = std::exchange(other.head, nullptr);
        whole = std::exchange(other.whole, nullptr);
        head_spectrum = std::exchange(other.head_spectrum, nullptr);
        whole_spectrum = std::exchange(other.whole_spectrum, nullptr);
        correlation = std::exchange(other.correlation, nullptr);
        windowed = std::exchange(other.windowed, nullptr);
        harmonic_spectrum = std::exchange(other.harmonic_spectrum, nullptr);
        harmonic_bins = std::exchange(other.harmonic_bins, 0);
        energy = std::move(other.energy);
        window = std::move(other.window);
        prominences = std::move(other.prominences);
        levels = std::move(other.levels);
        difference = std::move(other.difference);
        normalised = std::move(other.normalised);
        frame_ = std::exchange(other.frame_, 0);
        forward_plan_ = std::exchange(other.forward_plan_, nullptr);
        forward_frame_plan_ = std::exchange(other.forward_frame_plan_, nullptr);
        inverse_frame_plan_ = std::exchange(other.inverse_frame_plan_, nullptr);
    }
    return *this;
}

void PitchScratch::release() noexcept {
    // Buffers from fftwf_alloc are freed without the planner lock: only planning needs it.
    fftwf_free(head);
    fftwf_free(whole);
    fftwf_free(correlation);
    fftwf_free(windowed);
    fftwf_free(head_spectrum);
    fftwf_free(whole_spectrum);
    fftwf_free(harmonic_spectrum);
    head = whole = correlation = windowed = nullptr;
    head_spectrum = whole_spectrum = harmonic_spectrum = nullptr;
}

void PitchScratch::forward(float* input, std::complex<float>* output) const noexcept {
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forward_plan_), input, reinterpret_cast<fftwf_complex*>(output));
}

void PitchScratch::forward_frame(float* input, std::complex<float>* output) const noexcept {
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forward_frame_plan_), input,
                          reinterpret_cast<fftwf_complex*>(output));
}

void PitchScratch::inverse_frame(std::complex<float>* input, float* output) const noexcept {
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inverse_frame_plan_), reinterpret_cast<fftwf_complex*>(input),
                          output);
}

std::optional<std::size_t> nearest_dip(std::size_t min_lag, std::size_t max_lag, std::span<const double> difference,
                                       double target) {
    const double tolerance = std::max(1.0, 0.02 * target);
    if (max_lag == 0) return std::nullopt;
    const std::size_t hi = std::min(saturating_size(std::floor(target + tolerance)), max_lag - 1);
    const std::size_t lo = std::max(saturating_size(std::ceil(target - tolerance)), min_lag);
    if (hi < lo || hi >= difference.size()) return std::nullopt;
    std::size_t best = lo;
    for (std::size_t lag = lo + 1; lag <= hi; ++lag)
        if (total_key(difference[lag]) < total_key(difference[best])) best = lag;
    return best;
}

std::pair<double, double> refine_dip(const PitchConfig& config, std::span<const double> d, std::size_t lag) {
    // Every lag the tracker hands in lies in min_lag..max_lag−1; others are kept inside d.
    if (d.size() < 3) return {double(lag), 0.0};
    std::size_t t = std::clamp<std::size_t>(lag, 1, d.size() - 2);
    for (int step = 0; step < 2; ++step) {
        if (t > config.min_lag && d[t] > d[t - 1]) {
            --t;
        } else if (t + 1 < config.max_lag && d[t] > d[t + 1]) {
            ++t;
        }
    }
    const double a = d[t - 1];
    const double b = d[t];
    const double c = d[t + 1];
    const double k = a - 2 * b + c;
    const double offset = std::abs(k) <= 1e-12 ? 0.0 : std::clamp((a - c) / (2 * k), -1.0, 1.0);
    const double depth = std::clamp(b - (a - c) * offset / 4, 0.0, b);
    return {double(t) + offset, depth};
}

std::optional<std::pair<std::size_t, double>> lag_to_pitch(const PitchConfig& config, std::span<const double> d,
                                                           std::size_t lag) {
    auto [refined, depth] = refine_dip(config, d, lag);
    if (auto dip = nearest_dip(config.min_lag, config.max_lag, d, 2 * refined)) {
        const auto [double_lag, double_depth] = refine_dip(config, d, *dip);
        if (double_depth < depth) refined = double_lag / 2;
    }
    const double hertz = double(config.rate) / refined;
    if (!(hertz >= lowest_pitch && hertz <= highest_pitch)) return std::nullopt;
    return std::pair{pitch_bin(hertz), hertz};
}

OddHarmonics harmonic_verdict(std::span<const float> samples, std::uint32_t rate, double lag, PitchScratch& scratch) {
    if (samples.size() != scratch.frame()) return OddHarmonics::undecided;
    windowed_spectrum(samples, scratch);
    return judge_harmonics(rate, lag, scratch, false);
}

FrameAnalysis pitch_frame(const PitchConfig& config, std::span<const float> x, PitchScratch& scratch) {
    const std::size_t n = config.frame;
    if (x.size() != n || scratch.frame() != n) std::abort();
    const std::size_t w = n - config.max_lag;
    const std::size_t max_lag = config.max_lag;
    FrameAnalysis result;

    // Energies first: a silent frame needs nothing more.
    std::vector<double>& energy = scratch.energy;
    energy[0] = 0;
    for (std::size_t i = 0; i < n; ++i) energy[i + 1] = energy[i] + double(x[i]) * double(x[i]);
    const double e0 = energy[w];
    result.power = e0 / double(w);
    if (result.power < 1e-10) return result;

    // Cross-correlation of the analysed half with the whole frame, by FFT. head is zero past w and
    // whole past n from the scratch's making: the forward transforms keep their input.
    std::copy(x.begin(), x.begin() + std::ptrdiff_t(w), scratch.head);
    std::copy(x.begin(), x.end(), scratch.whole);
    scratch.forward_frame(scratch.head, scratch.head_spectrum);
    scratch.forward(scratch.whole, scratch.whole_spectrum);
    scratch.harmonic_bins = 0;
    for (std::size_t b = 0; b <= n / 2; ++b) {
        const std::complex<float> h = scratch.head_spectrum[b];
        const std::complex<float> f = scratch.whole_spectrum[2 * b];
        scratch.head_spectrum[b] = {h.real() * f.real() + h.imag() * f.imag(), h.real() * f.imag() - h.imag() * f.real()};
    }
    scratch.inverse_frame(scratch.head_spectrum, scratch.correlation);
    const float scale = 1.0f / float(n);

    // Difference function and its cumulative mean normalisation.
    std::vector<double>& d = scratch.difference;
    std::vector<double>& c = scratch.normalised;
    d[0] = 0;
    c[0] = 1;
    // Three passes, so that the two without a running sum run several lags at a time: the
    // difference, the running sums S(τ) (held in c), then c(τ) = τ·d(τ)/S(τ).
    for (std::size_t tau = 1; tau <= max_lag; ++tau) {
        const double r = double(scratch.correlation[tau] * scale);
        const double value = e0 + (energy[tau + w] - energy[tau]) - 2 * r;
        d[tau] = value > 0 ? value : 0.0;  // also NaN
    }
    double sum = 0;
    for (std::size_t tau = 1; tau <= max_lag; ++tau) {
        sum += d[tau];
        c[tau] = sum;
    }
    // The sums never fall (no d is negative): the lags with S(τ) = 0 come first.
    std::size_t summed = 1;
    while (summed <= max_lag && !(c[summed] > 0)) c[summed++] = 1.0;
    // τ as a 32-bit integer, which converts to a double several at a time (max_lag is frame/2).
    const auto last = static_cast<std::int32_t>(max_lag);
    double* const cv = c.data();
    const double* const dv = d.data();
    for (auto tau = static_cast<std::int32_t>(summed); tau <= last; ++tau) cv[tau] = double(tau) * dv[tau] / cv[tau];

    // Threshold search. The first lag below a threshold is the first running minimum of c below it,
    // so one scan gives every threshold's dip: the strict new minima, each with its descent.
    LagList list;
    {
        struct Low {
            std::size_t lag;
            double value;
            std::size_t dip;
        };
        // No threshold lies above 1, so minima from 1 up are never chosen: the scan starts at 1.
        std::vector<Low> lows;
        const double* const normalised = c.data();
        double lowest = 1.0;
        for (std::size_t tau = config.min_lag; tau < max_lag; ++tau) {
            if (normalised[tau] < lowest) {
                lowest = normalised[tau];
                lows.push_back({tau, lowest, 0});
            }
        }
        for (Low& low : lows) {
            std::size_t t = low.lag;
            while (t + 1 < max_lag && normalised[t + 1] < normalised[t]) ++t;
            low.dip = t;
        }
        // lows[j].value decreases with j; for a threshold s the answer is the first j with value < s,
        // which moves to smaller j as s grows.
        std::size_t first = lows.size();
        for (std::size_t i = 0; i < config.prior.size(); ++i) {
            const double s = double(i + 1) / 100.0;
            while (first > 0 && lows[first - 1].value < s) --first;
            if (first == lows.size()) continue;
            const std::size_t dip = lows[first].dip;
            auto found = std::find_if(list.begin(), list.end(), [&](const LagEntry& e) { return e.lag == dip; });
            if (found != list.end()) {
                found->weight += config.prior[i];
            } else {
                list.push_back({dip, config.prior[i]});
            }
        }
    }
    for (const LagEntry& entry : list) result.voiced += entry.weight;
    const LagList start = list;

    auto verdict = [&](double lag) { return judge_harmonics(config.rate, lag, scratch, true); };

    std::vector<OctaveCheck> checks;
    std::vector<std::size_t> raised;

    // Octave up: a dip at half the lag whose odd harmonics are weak takes the weight.
    const std::size_t before_up = list.size();
    for (std::size_t e = 0; e < before_up; ++e) {
        const std::size_t lag = list[e].lag;
        const double weight = list[e].weight;
        if (!(weight > 0)) continue;
        const double half = double(lag) / 2;
        const auto existing = entry_near(list, half, true);
        std::optional<std::size_t> new_lag;
        if (!existing) {
            new_lag = nearest_dip(config.min_lag, max_lag, d, half);
            if (!new_lag) continue;
        }
        const OddHarmonics judged = verdict(refine_dip(config, d, lag).first);
        if (judged == OddHarmonics::weak) {
            const std::size_t target_lag = existing ? list[*existing].lag : *new_lag;
            add_weight(list, existing, target_lag, weight);
            list[e].weight = 0;
            raised.push_back(target_lag);
            checks.push_back({true, lag, 0, 0, Firmness::firm});
        } else if (judged == OddHarmonics::sparse && existing) {
            checks.push_back({true, lag, 0, 0, Firmness::uncertain});
        }
    }

    // Octave down: a deep dip at twice the lag whose odd harmonics are present takes the weight.
    const std::size_t before_down = list.size();
    for (std::size_t e = 0; e < before_down; ++e) {
        if (!(list[e].weight > 0)) continue;
        const std::size_t lag = list[e].lag;
        const auto [refined, depth] = refine_dip(config, d, lag);
        const auto dip = nearest_dip(config.min_lag, max_lag, d, 2 * refined);
        if (!dip) continue;
        const auto [double_lag, double_depth] = refine_dip(config, d, *dip);
        if (double_depth > depth / 2) continue;
        const OddHarmonics judged = verdict(double_lag);
        Firmness firmness;
        if (judged == OddHarmonics::present) {
            firmness = Firmness::firm;
        } else if (judged == OddHarmonics::sparse) {
            firmness = Firmness::uncertain;
        } else {
            continue;
        }
        checks.push_back({false, lag, refined, *dip, firmness});
        const double weight = list[e].weight;
        add_weight(list, entry_near(list, 2 * refined, false), *dip, weight);
        list[e].weight = 0;
    }

    // The alternative: every octave-up move, only the firm octave-down moves.
    const bool uncertain = std::any_of(checks.begin(), checks.end(),
                                       [](const OctaveCheck& k) { return k.firmness == Firmness::uncertain; });
    if (uncertain) {
        LagList other = start;
        for (const OctaveCheck& check : checks) {
            const auto entry = positive_entry_with_lag(other, check.lag);
            if (!entry) continue;
            if (check.up) {
                const double half = double(check.lag) / 2;
                const auto existing = entry_near(other, half, true);
                std::optional<std::size_t> new_lag;
                if (!existing) {
                    new_lag = nearest_dip(config.min_lag, max_lag, d, half);
                    if (!new_lag) continue;
                }
                const double weight = other[*entry].weight;
                add_weight(other, existing, new_lag.value_or(0), weight);
                other[*entry].weight = 0;
            } else if (check.firmness == Firmness::firm) {
                const double weight = other[*entry].weight;
                add_weight(other, entry_near(other, 2 * check.refined, false), check.dip, weight);
                other[*entry].weight = 0;
            }
        }
        result.alternative = to_candidates(config, d, other);
    }

    result.candidates = to_candidates(config, d, list);
    for (std::size_t lag : raised)
        if (auto pitch = lag_to_pitch(config, d, lag)) result.raised_bins.push_back(pitch->first);
    return result;
}

void gate_silence(std::span<FrameAnalysis> frames, double peak, double silence_db) {
    const double gate = peak * std::pow(10.0, -silence_db / 10.0);
    for (FrameAnalysis& frame : frames) {
        if (frame.power < gate) {
            frame.voiced = 0;
            frame.candidates.clear();
            frame.raised_bins.clear();
            frame.alternative.reset();
        }
    }
}

std::vector<PitchPoint> track_pitch(const PitchConfig& config, std::span<const float> samples) {
    const std::size_t n = samples.size();
    if (n == 0) return {};
    const std::size_t lead = config.frame / 4;
    std::vector<float> padded(lead + n + config.frame, 0.0f);
    for (std::size_t i = 0; i < n; ++i) padded[lead + i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;

    const std::size_t count = (n + config.hop - 1) / config.hop;
    PitchScratch scratch(config.frame);
    std::vector<FrameAnalysis> frames;
    frames.reserve(count);
    double peak = 0;
    for (std::size_t k = 0; k < count; ++k) {
        frames.push_back(pitch_frame(config, std::span(padded).subspan(k * config.hop, config.frame), scratch));
        if (frames.back().power > peak) peak = frames.back().power;
    }
    gate_silence(frames, peak, config.silence_db);
    std::vector<double> voiced(count);
    for (std::size_t k = 0; k < count; ++k) voiced[k] = frames[k].voiced;

    const auto lists = choose_observations(config, frames, voiced, false);
    const auto points = decode_pitch(config, lists, voiced);
    return align_track(points, double(config.hop) / double(config.rate));
}

}  // namespace ondrel::voice
