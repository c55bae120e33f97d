#include "ondrel-studio/tuner.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ondrel::engine {

void TunerState::prepare(double rate) {
    rate_ = rate;
    const auto wanted = static_cast<std::size_t>(std::max(0.0, std::round(rate * 4096.0 / 48000.0)));
    size_ = std::clamp<std::size_t>(std::bit_ceil(wanted), 1024, 16384);
    frame_.assign(size_, 0.0f);
    nsdf_.assign(size_, 0.0);
    // Planned without measuring: a rate change rebuilds the tuner on the main thread, which must not
    // stall for the seconds that measuring transforms of this size can take.
    fft_.prepare(2 * size_, FftEffort::estimate);
}

TunerReading TunerState::analyse() {
    const std::size_t n = size_;
    const float* x = frame_.data();
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) energy += static_cast<double>(x[i]) * x[i];
    energy *= 2.0;
    TunerReading reading;
    reading.level = static_cast<float>(std::min(std::sqrt(energy / static_cast<double>(n)), 1.0));
    if (reading.level < 0.002f) return reading;

    // Autocorrelation through the power spectrum of the frame padded to twice its length.
    double* padded = fft_.time();
    for (std::size_t i = 0; i < n; ++i) padded[i] = x[i];
    std::fill(padded + n, padded + 2 * n, 0.0);
    fft_.forward();
    std::complex<double>* spectrum = fft_.spectrum();
    for (std::size_t k = 0; k < fft_.bins(); ++k) spectrum[k] = std::norm(spectrum[k]);
    fft_.inverse();
    const double scale = 1.0 / static_cast<double>(2 * n);

    double* nsdf = nsdf_.data();
    nsdf[0] = 1.0;
    double m = energy;
    for (std::size_t tau = 1; tau < n; ++tau) {
        const double a = x[tau - 1];
        const double b = x[n - tau];
        m -= a * a + b * b;
        nsdf[tau] = m > 1e-12 ? 2.0 * padded[tau] * scale / m : 0.0;
    }

    const auto lo = static_cast<std::size_t>(std::ceil(rate_ / 1500.0));
    const std::size_t hi = std::min(n / 2, static_cast<std::size_t>(std::trunc(rate_ / 25.0)));

    // Past the lobe around lag 0, each run of positive values gives one candidate: its highest
    // local peak at a lag of at least lo.
    std::size_t tau = 1;
    while (tau < hi && nsdf[tau] > 0.0) ++tau;
    std::size_t best_of_lobe = 0;  // 0: no local peak in this lobe yet (lags start at 1)
    struct Candidate {
        std::size_t lag;
        double value;
    };
    std::vector<Candidate> candidates;
    auto close_lobe = [&] {
        if (best_of_lobe != 0) candidates.push_back({best_of_lobe, nsdf[best_of_lobe]});
        best_of_lobe = 0;
    };
    for (; tau < hi; ++tau) {
        if (!(nsdf[tau] > 0.0)) {
            close_lobe();
            continue;
        }
        if (tau >= lo && nsdf[tau] >= nsdf[tau - 1] && nsdf[tau] >= nsdf[tau + 1] &&
            (best_of_lobe == 0 || nsdf[tau] > nsdf[best_of_lobe])) {
            best_of_lobe = tau;
        }
    }
    close_lobe();
    if (candidates.empty()) return reading;
    // The earliest candidate within 0.9 of the largest: the fundamental rather than a multiple of
    // its period.
    double best = 0.0;
    for (const Candidate& c : candidates) best = std::max(best, c.value);
    std::size_t chosen = 0;
    double value = 0.0;
    for (const Candidate& c : candidates) {
        if (c.value >= 0.9 * best) {
            chosen = c.lag;
            value = c.value;
            break;
        }
    }
    if (value < 0.8) return reading;

    const double before = nsdf[chosen - 1];
    const double after = nsdf[chosen + 1];
    const double d = after + before - 2.0 * nsdf[chosen];
    const double delta = std::abs(d) > 1e-9 ? (before - after) * 0.5 / d : 0.0;
    reading.hertz = static_cast<float>(rate_ / (static_cast<double>(chosen) + delta));
    return reading;
}

void StrikeDetector::prepare(double rate) {
    rate_ = static_cast<float>(rate);
    block_ = std::max<std::size_t>(8, static_cast<std::size_t>(std::round(rate / 1000.0)));
    const float block = static_cast<float>(block_);
    history_len_ = static_cast<std::size_t>(std::round(rate_ * 0.03f / block));
    recent_ = static_cast<std::size_t>(std::round(rate_ * 0.008f / block));
    min_gap_ = static_cast<std::uint64_t>(std::trunc(rate * 0.05));
    taken_.reserve(max_catch_up);
    restart(0);
}

void StrikeDetector::restart(std::uint64_t from) noexcept {
    seen_ = from;
    history_.clear();
    last_strike_.reset();
    peak_ = 0.0f;
    block_index_ = from / block_;
}

float StrikeDetector::threshold() const {
    if (history_.size() <= recent_) return 0.0f;
    const std::size_t count = history_.size() - recent_;
    const std::size_t w = std::min<std::size_t>(count, 10);
    float floor = 0.0f;
    for (std::size_t start = 0; start + w <= count; ++start) {
        float loudest = history_[start];
        for (std::size_t i = start + 1; i < start + w; ++i) loudest = std::max(loudest, history_[i]);
        floor = start == 0 ? loudest : std::min(floor, loudest);
    }
    return 1.5f * floor;
}

std::optional<float> StrikeDetector::scan(std::uint64_t first, std::uint64_t count) {
    bool found = false;
    for (std::size_t i = 0; i < taken_.size(); ++i) {
        const std::uint64_t s = first + i;
        if (s / block_ != block_index_) {
            if (peak_ >= min_peak && peak_ >= threshold()) {
                const std::uint64_t p = block_index_ * block_;
                if (!last_strike_ || p - *last_strike_ >= min_gap_) {
                    last_strike_ = p;
                    found = true;
                }
            }
            history_.push_back(peak_);
            while (history_.size() > history_len_) history_.pop_front();
            block_index_ = s / block_;
            peak_ = 0.0f;
        }
        const float magnitude = std::abs(taken_[i]);
        if (magnitude > peak_) peak_ = magnitude;
    }
    if (!found) return std::nullopt;
    return static_cast<float>(count - *last_strike_) / rate_;
}

}  // namespace ondrel::engine
