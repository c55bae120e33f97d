#include "ondrel-voice/timbre.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <map>

namespace ondrel::voice {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

std::uint64_t index_of(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::int64_t signed_round(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::round(x);
    if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::int64_t signed_trunc(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

std::int64_t as_centre(std::uint64_t index) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(index, std::numeric_limits<std::int64_t>::max()));
}

double top(double fs, double x) { return std::min(fs / 2 - 100, x); }

// The power of the loudest bin from `from` to `to` hertz, both truncated and kept within the bins,
// floored as a level is (0 for a window without a bin). Only these bins are read: the subharmonic
// ratio reads a few narrow windows.
double loudest_between(const PowerBins& power, double from, double to) {
    const std::uint64_t last = power.bins.size() - 1;
    const std::size_t lo = static_cast<std::size_t>(std::min(last, index_of(from / power.bin_hertz)));
    const std::size_t hi = static_cast<std::size_t>(std::min(last, index_of(to / power.bin_hertz)));
    double best = 0;
    for (std::size_t k = lo; k <= hi; ++k) {
        const double p = std::norm(power.bins[k]) / power.norm;
        best = std::max(best, p > 1e-20 ? p : 1e-20);
    }
    return best;
}

// The highest frequency a tone frame reads: the harmonic windows of H1, H2, the two singer's-formant
// bands and the A3 search (F3 lies below the ceiling), the alpha bands and the noise bands.
// Only the bins a tone frame reads are worked out, as powers: every value read is exactly what
// `power_spectrum`, `band_energy` and `band_centroid` give, up to the last bits of a level.
BinPowers tone_spectrum(FftPlanner& planner, std::span<const float> samples, std::int64_t centre, std::size_t length,
                        double rate, double f0, double formant_ceiling, double noise_top) {
    const PowerBins power = power_bins_of_take(planner, samples, centre, length, rate);
    const double reach = std::max({noise_top, top(rate, 5000), 2.25 * f0, std::max(2000.0, top(rate, 4000)) + 0.25 * f0,
                                   formant_ceiling + 1.25 * f0});
    const std::size_t bins = power.bins.size();
    const std::size_t last =
        std::isfinite(reach) ? static_cast<std::size_t>(std::min<std::uint64_t>(bins - 1, index_of(std::ceil(reach / power.bin_hertz)) + 2))
                             : bins - 1;
    return bin_powers(power, last);
}

}  // namespace

std::array<std::optional<Formant>, 4> pick_formants(std::span<const Formant> candidates) {
    struct Slot {
        double lowest;   // candidates below max(floor, lowest) are passed over
        double highest;  // the next one is the formant when it is no higher than this
    };
    static constexpr std::array<Slot, 4> slots{{{150, 1300}, {500, 3200}, {1500, 4200}, {2500, 5000}}};
    std::array<std::optional<Formant>, 4> picked;
    double floor = 0;
    std::size_t at = 0;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        const double lowest = std::max(floor, slots[s].lowest);
        while (at < candidates.size() && candidates[at].hertz < lowest) ++at;
        if (at == candidates.size()) break;
        if (candidates[at].hertz <= slots[s].highest) {
            picked[s] = candidates[at];
            floor = candidates[at].hertz + 150;
            ++at;
        }
    }
    return picked;
}

double formant_gain(const Formant& formant, double hertz, double fs) {
    const double r = std::exp(-std::numbers::pi * formant.bandwidth / fs);
    const double theta = two_pi * formant.hertz / fs;
    const double omega = two_pi * hertz / fs;
    const double at_zero = 1 - 2 * r * std::cos(theta) + r * r;
    const double plus = 1 - 2 * r * std::cos(omega + theta) + r * r;
    const double minus = 1 - 2 * r * std::cos(omega - theta) + r * r;
    return 10.0 * std::log10(at_zero * at_zero / (plus * minus));
}

std::size_t tone_frame_length(std::uint32_t fs, double f0) {
    const double rate = fs;
    return static_cast<std::size_t>(std::min(index_of(0.1 * rate), index_of(std::max(4 * rate / f0, 0.04 * rate))));
}

std::size_t subharmonic_length(std::uint32_t fs, double f0) {
    const double rate = fs;
    return static_cast<std::size_t>(std::min(index_of(0.1 * rate), index_of(8 * rate / f0)));
}

HnrWindow hnr_window(std::uint32_t fs, double f0) {
    const double period = static_cast<double>(fs) / f0;
    const std::size_t n = static_cast<std::size_t>(std::max<std::uint64_t>(64, index_of(6 * period)));
    return {n, std::max<std::uint64_t>(2, index_of(0.9 * period)),
            std::min<std::uint64_t>(n - 2, index_of(std::ceil(1.1 * period)))};
}

CepstrumGrid cepstrum_grid(std::uint32_t fs) {
    const double rate = fs;
    const std::uint64_t least = index_of(0.046 * rate);
    std::size_t n = 1;
    if (least >= 2)
        while (n < least) n <<= 1;
    return {n, index_of(0.001 * rate), std::min<std::uint64_t>(n / 2 >= 2 ? n / 2 - 2 : 0, index_of(rate / 60))};
}

std::optional<ToneFrame> measure_tone_frame(FftPlanner& planner, std::span<const float> samples, std::uint32_t fs,
                                            double time, double f0, double formant_ceiling) {
    const double rate = fs;
    if (time < 0) return std::nullopt;
    const std::uint64_t centre = sample_index(time, rate);
    if (centre >= samples.size()) return std::nullopt;

    const double noise_top = top(rate, 8000);
    const BinPowers spectrum =
        tone_spectrum(planner, samples, as_centre(centre), tone_frame_length(fs, f0), rate, f0, formant_ceiling, noise_top);

    const auto h1 = harmonic_peak(spectrum, f0, 1);
    const auto h2 = harmonic_peak(spectrum, f0, 2);
    if (!h1 || !h2) return std::nullopt;
    const auto high = strongest_harmonic(spectrum, f0, 2000, top(rate, 4000));
    const auto low = strongest_harmonic(spectrum, f0, 1, 2000);
    if (!high || !low) return std::nullopt;

    ToneFrame frame;
    frame.time = time;
    frame.hertz = f0;
    const auto found = formants(samples, as_centre(centre), planner.formant_tables(rate, formant_ceiling));
    const auto picked = pick_formants(found);
    frame.f1 = picked[0];
    frame.f2 = picked[1];
    frame.f3 = picked[2];
    frame.f4 = picked[3];

    frame.h1h2 = h1->level - h2->level;
    if (frame.f1 && frame.f2) {
        const double h1_star = h1->level - formant_gain(*frame.f1, f0, rate) - formant_gain(*frame.f2, f0, rate);
        const double h2_star =
            h2->level - formant_gain(*frame.f1, h2->hertz, rate) - formant_gain(*frame.f2, h2->hertz, rate);
        frame.h1h2_corrected = h1_star - h2_star;
    }
    if (frame.f3) {
        const double f3 = frame.f3->hertz;
        if (const auto a3 = strongest_harmonic(spectrum, f0, f3 - f0, f3 + f0)) frame.h1a3 = h1->level - a3->level;
    }
    frame.alpha = band_energy(spectrum, 1000, top(rate, 5000)) - band_energy(spectrum, 50, 1000);
    frame.spr = high->level - low->level;

    double harmonic = 0, noise = 0;
    for (std::size_t k = 0; k < spectrum.bins; ++k) {
        const double h = static_cast<double>(k) * spectrum.bin_hertz;
        if (h < 50) continue;
        if (h > noise_top) break;
        const double ratio = h / f0;
        if (f0 * std::abs(ratio - std::round(ratio)) <= f0 / 4)
            harmonic += spectrum.powers[k];
        else if (h >= 3000)
            noise += spectrum.powers[k];
    }
    frame.high_noise = 10.0 * std::log10(std::max(noise, 1e-20) / std::max(harmonic, 1e-20));
    frame.ring_centre = band_centroid(spectrum, 2000, top(rate, 4000));
    frame.centroid = band_centroid(spectrum, 50, noise_top);
    frame.hnr = harmonics_to_noise(planner, samples, fs, as_centre(centre), f0);
    frame.subharmonics = subharmonic_ratio(planner, samples, fs, time, f0);
    return frame;
}

double subharmonic_ratio(FftPlanner& planner, std::span<const float> samples, std::uint32_t fs, double time,
                         double f0) {
    const double rate = fs;
    const std::uint64_t centre = sample_index(time, rate);
    const PowerBins spectrum = power_bins_of_take(planner, samples, as_centre(centre), subharmonic_length(fs, f0), rate);
    const double limit = top(rate, 8000);
    double harmonic = 0, mid = 0;
    bool counted = false;
    for (int i = 1; i <= 8 && (i + 0.5) * f0 < limit; ++i) {
        const double at = i * f0;
        const double between = (i - 0.5) * f0;
        harmonic += loudest_between(spectrum, at - f0 / 8, at + f0 / 8);
        mid += loudest_between(spectrum, between - f0 / 8, between + f0 / 8);
        counted = true;
    }
    if (!counted) return 0;
    return 10.0 * std::log10(std::max(mid, 1e-20) / std::max(harmonic, 1e-20));
}

double harmonics_to_noise(std::span<const float> samples, std::uint32_t fs, std::int64_t centre, double f0) {
    FftPlanner planner;
    return harmonics_to_noise(planner, samples, fs, centre, f0);
}

double harmonics_to_noise(FftPlanner& planner, std::span<const float> samples, std::uint32_t fs, std::int64_t centre,
                          double f0) {
    const auto [n, lo, hi] = hnr_window(fs, f0);
    const auto x = cut_segment(samples, centre, n);
    double mean = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(n);
    const std::vector<double>& w = planner.hann(n).values;
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = (x[i] - mean) * w[i];
    // Only the lags the search and its refinement read are summed: 0 and lo − 1 to hi + 1.
    double ry0 = 0;
    for (std::size_t i = 0; i < n; ++i) ry0 += y[i] * y[i];
    if (!(ry0 > 1e-12)) return 0;
    if (lo >= hi) return 0;
    const double rw0 = planner.hann_lag_sums(n, 0, 1)[0];
    const std::size_t lags = static_cast<std::size_t>(hi - lo + 3);
    std::vector<double> r(lags);
    lag_sums(y, static_cast<std::size_t>(lo - 1), lags, r);
    const std::span<const double> rw = planner.hann_lag_sums(n, static_cast<std::size_t>(lo - 1), lags);
    for (std::size_t j = 0; j < lags; ++j) r[j] = (r[j] / ry0) / (rw[j] / rw0);
    std::uint64_t best = lo;
    for (std::uint64_t lag = lo; lag <= hi; ++lag)
        if (r[lag - (lo - 1)] >= r[best - (lo - 1)]) best = lag;
    const double a = r[best - lo];
    double b = r[best - lo + 1];
    const double c = r[best - lo + 2];
    const double d = a - 2 * b + c;
    if (d < 0) b += (a - c) * (a - c) / (-8 * d);
    const double rho = std::clamp(b, 1e-6, 0.999999);
    return 10.0 * std::log10(rho / (1 - rho));
}

std::vector<double> cepstral_peak_prominences(FftPlanner& planner, std::span<const float> samples,
                                              std::uint32_t fs, std::span<const std::pair<double, double>> pairs) {
    const double rate = fs;
    const CepstrumGrid grid = cepstrum_grid(fs);
    const std::size_t n = grid.frame;
    const std::uint64_t q_lo = grid.q_lo;
    const std::uint64_t q_hi = grid.q_hi;
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(q_hi + 2, n));

    // The frames of the 10 ms grid, each made at most once for the whole list of pairs: a frame holds
    // its smoothed levels already divided by the seven frames of the time average. Frames more than
    // the average's reach behind a pair in time order are dropped and their room used again; a pair
    // that goes back in time makes its frames anew, to the same values.
    std::map<std::int64_t, std::vector<double>> frames;
    std::vector<std::vector<double>> spare;
    const std::vector<double>& window = planner.hann(n).values;
    const auto size = static_cast<std::int64_t>(samples.size());
    auto frame_at = [&](std::int64_t g) -> const std::vector<double>& {
        auto found = frames.find(g);
        if (found != frames.end()) return found->second;
        const std::int64_t centre = signed_trunc(static_cast<double>(g) * 0.01 * rate);
        const std::int64_t first = centre - static_cast<std::int64_t>(n / 2);
        const std::span<double> windowed = planner.real(n);
        // The frame's samples inside the take are i = from … to − 1; the rest are 0.
        const auto length = static_cast<std::int64_t>(n);
        const std::int64_t from = std::clamp<std::int64_t>(-first, 0, length);
        const std::int64_t to = std::clamp<std::int64_t>(size - first, from, length);
        std::fill(windowed.begin(), windowed.begin() + from, 0.0);
        for (std::int64_t i = from; i < to; ++i) {
            const float v = samples[static_cast<std::size_t>(first + i)];
            const double x = std::isfinite(v) ? static_cast<double>(v) : 0.0;
            windowed[static_cast<std::size_t>(i)] = x * window[static_cast<std::size_t>(i)];
        }
        std::fill(windowed.begin() + to, windowed.end(), 0.0);
        const auto cepstrum = cepstrum_of_windowed(planner, n, kept);
        std::vector<double> s;
        if (!spare.empty()) {
            s = std::move(spare.back());
            spare.pop_back();
        }
        s.resize(kept);
        for (std::size_t q = 0; q < kept; ++q) s[q] = std::max(cepstrum[q] * cepstrum[q], 1e-30);
        single_decibels(s);
        for (double& level : s) level /= 7;
        return frames.emplace(g, std::move(s)).first->second;
    };
    std::vector<double> results;
    results.reserve(pairs.size());
    const std::size_t span = static_cast<std::size_t>(q_hi + 2);
    std::vector<double> acc(span), m(span);
    for (const auto& [t, f0] : pairs) {
        std::fill(acc.begin(), acc.end(), 0.0);
        const std::int64_t earliest = signed_round((t + 0.01 * -3) / 0.01);
        while (!frames.empty() && frames.begin()->first < earliest) {
            spare.push_back(std::move(frames.begin()->second));
            frames.erase(frames.begin());
        }
        for (int o = -3; o <= 3; ++o) {
            const auto& s = frame_at(signed_round((t + 0.01 * o) / 0.01));
            for (std::size_t q = 0; q < kept; ++q) acc[q] += s[q];
        }
        for (std::size_t q = 0; q < span; ++q) {
            double sum = acc[q];
            int count = 1;
            if (q > 0) sum += acc[q - 1], ++count;
            if (q + 1 < span) sum += acc[q + 1], ++count;
            m[q] = sum / count;
        }
        double mean_q = 0, mean_m = 0;
        const double points = static_cast<double>(q_hi - q_lo + 1);
        for (std::uint64_t q = q_lo; q <= q_hi; ++q) mean_q += static_cast<double>(q), mean_m += m[q];
        mean_q /= points;
        mean_m /= points;
        double sxy = 0, sxx = 0;
        for (std::uint64_t q = q_lo; q <= q_hi; ++q) {
            const double dq = static_cast<double>(q) - mean_q;
            sxy += dq * (m[q] - mean_m);
            sxx += dq * dq;
        }
        const double slope = sxy / std::max(sxx, 1e-12);
        const std::uint64_t p_lo = std::max(index_of(0.9 * rate / f0), q_lo);
        const std::uint64_t p_hi = std::min(q_hi, index_of(1.1 * rate / f0));
        if (p_lo >= p_hi) {
            results.push_back(0);
            continue;
        }
        std::uint64_t peak = p_lo;
        for (std::uint64_t q = p_lo; q <= p_hi; ++q)
            if (m[q] >= m[peak]) peak = q;
        results.push_back(m[peak] - (mean_m + slope * (static_cast<double>(peak) - mean_q)));
    }
    return results;
}

}  // namespace ondrel::voice
