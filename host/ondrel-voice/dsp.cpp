/*
 * Turns stretches of audio into spectra, harmonic peaks, band levels, cepstra and formants.
 * FftPlanner owns a pair of FFTW plans and their buffers for each transform size; callers fill one
 * buffer, transform in place and read the other. Spans handed out this way show the planner's own
 * memory, so later work at the same size overwrites them. The peak and band searches are templates
 * that read either decibel levels or plain powers. Formants need no transform: a segment is cut,
 * decimated, pre-emphasised and windowed, then goes through linear prediction and root finding.
 */
#include "ondrel-voice/dsp.hpp"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>

#include "ondrel-fftw/planner.hpp"

namespace ondrel::voice {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// A level from a power, floored at -200 dB (a NaN power, as of an empty window, reads as the floor).
double level_of(double power) { return 10.0 * std::log10(power > 1e-20 ? power : 1e-20); }

// A real turned into an index: truncated, negative and NaN as 0, saturating.
std::uint64_t index_of(double x) {
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
    if (!(x > 0)) return 0;
    // The literal rounds to 2^64 as a double. Anything from there on does not fit, and converting
    // it would be undefined behaviour.
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// Gives 1 for 0 and 1, and keeps exact powers: 5 becomes 8, 8 stays 8.
std::size_t power_of_two_at_least(std::size_t n) {
    std::size_t size = 1;
    while (size < n) size <<= 1;
    return size;
}

}  // namespace

// The plans and buffers of one transform size. The plans are bound to these two arrays, so the
// arrays must live as long as the plans and cannot be swapped for others.
struct FftPlanner::Plans {
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    double* real = nullptr;
    fftw_complex* complex = nullptr;
    std::size_t zero_from = 0;  // real holds 0 from here on (the forward transform keeps its input)
};

// FFTW lets only fftw_execute run in several threads at once. Destroying a plan touches state
// shared by the process, hence the same mutex as in plans_for.
FftPlanner::~FftPlanner() {
    std::lock_guard lock(fftw_planner_mutex());
    for (auto& [size, plans] : plans_) {
        fftw_destroy_plan(plans->forward);
        fftw_destroy_plan(plans->inverse);
        fftw_free(plans->real);
        fftw_free(plans->complex);
        delete plans;
    }
}

// Finds the plans of a size or makes them on first use; they then stay until the planner is
// destroyed. The planner's own map is not locked here, only FFTW's shared planning state.
FftPlanner::Plans& FftPlanner::plans_for(std::size_t size) {
    if (auto found = plans_.find(size); found != plans_.end()) return *found->second;
    auto plans = new Plans;
    plans->real = fftw_alloc_real(size);
    plans->complex = fftw_alloc_complex(size / 2 + 1);
    // The new array holds no known values yet, so nothing in it may count as zero.
    plans->zero_from = size;
    {
        std::lock_guard lock(fftw_planner_mutex());
        const int n = static_cast<int>(size);
        // FFTW_ESTIMATE plans without running trial transforms. Keeping the input is what lets
        // zero_from stay true after a forward transform, and so lets padded skip clearing.
        plans->forward = fftw_plan_dft_r2c_1d(n, plans->real, plans->complex, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        // This direction may overwrite the complex side, so the bins must not be read again after
        // an inverse transform.
        plans->inverse = fftw_plan_dft_c2r_1d(n, plans->complex, plans->real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    plans_.emplace(size, plans);
    return *plans;
}

// Copies in and out of the planner's buffers. Input longer than size is cut, shorter input is
// padded with zeros, and only as many bins are written as the output holds, at most size / 2 + 1.
void FftPlanner::forward(std::size_t size, std::span<const double> input, std::span<std::complex<double>> output) {
    Plans& plans = plans_for(size);
    const std::size_t used = std::min(input.size(), size);
    std::copy_n(input.begin(), used, plans.real);
    std::fill(plans.real + used, plans.real + size, 0.0);
    plans.zero_from = used;
    fftw_execute(plans.forward);
    const std::size_t bins = std::min(output.size(), size / 2 + 1);
    for (std::size_t k = 0; k < bins; ++k) output[k] = {plans.complex[k][0], plans.complex[k][1]};
    ++transforms_;
}

// Missing bins count as zero. The result is FFTW's unscaled one: forward followed by inverse gives
// the values times size, and dividing is left to the caller.
void FftPlanner::inverse(std::size_t size, std::span<const std::complex<double>> input, std::span<double> output) {
    Plans& plans = plans_for(size);
    const std::size_t bins = size / 2 + 1;
    for (std::size_t k = 0; k < bins; ++k) {
        const std::complex<double> value = k < input.size() ? input[k] : std::complex<double>{};
        plans.complex[k][0] = value.real();
        plans.complex[k][1] = value.imag();
    }
    fftw_execute(plans.inverse);
    // The real side now holds results up to its end, so the next call of padded has to clear its
    // tail again.
    plans.zero_from = size;
    std::copy_n(plans.real, std::min(output.size(), size), output.begin());
    ++transforms_;
}

// The reference stays good until window_of empties its cache, which asking for a window of a new
// length can cause.
const FftPlanner::Window& FftPlanner::hann(std::size_t n) { return window_of(n); }

// Holds the tables of the latest rate and ceiling only. Asking for another pair replaces them and
// ends the life of the reference returned before.
const FormantTables& FftPlanner::formant_tables(double fs, double ceiling) {
    if (!formant_tables_ || formant_tables_->fs != fs || formant_tables_->ceiling != ceiling)
        formant_tables_ = std::make_unique<FormantTables>(voice::formant_tables(fs, ceiling));
    return *formant_tables_;
}

// Each cached window is counted as 2n values, for the window itself and for the lag sums that may
// join it later. When the next one would pass 2^20 values the whole cache is dropped; a window
// larger than that is still stored, on its own.
FftPlanner::Window& FftPlanner::window_of(std::size_t n) {
    if (auto found = windows_.find(n); found != windows_.end()) return found->second;
    constexpr std::size_t most_values = std::size_t{1} << 20;
    if (window_values_ + 2 * n > most_values) {
        windows_.clear();
        window_values_ = 0;
    }
    Window window;
    window.values = hann_window(n);
    for (double w : window.values) window.sum += w;
    window_values_ += 2 * n;
    return windows_.emplace(n, std::move(window)).first->second;
}

// Σ v[i]·v[i + lag] over i for `count` lags from `first` on, into sums. Eight lags run side by
// side so that their sums overlap in time; each still adds its products in rising i.
void lag_sums(std::span<const double> v, std::size_t first, std::size_t count, std::span<double> sums) {
    // The number of lags in one pass of the main loop; the loop after it takes the up to seven
    // that are left over.
    constexpr std::size_t width = 8;
    const std::size_t n = v.size();
    std::size_t j = 0;
    for (; j + width <= count; j += width) {
        const std::size_t lag = first + j;
        double s[width] = {};
        // The number of i for which all eight lags stay inside v. With n = 100 and lag = 10 it is
        // 83, since i = 82 with the longest lag, 17, reads v[99].
        const std::size_t common = n > lag + width - 1 ? n - (lag + width - 1) : 0;
        const double* ahead = v.data() + lag;
        for (std::size_t i = 0; i < common; ++i) {
            const double vi = v[i];
            for (std::size_t o = 0; o < width; ++o) s[o] += vi * ahead[i + o];
        }
        // The shorter lags have a few products left: offset 0 has seven more, offset 6 has one.
        // The longest lag is complete after the common part, so it is left out.
        for (std::size_t o = 0; o + 1 < width; ++o)
            for (std::size_t i = common; i + lag + o < n; ++i) s[o] += v[i] * v[i + lag + o];
        for (std::size_t o = 0; o < width; ++o) sums[j + o] = s[o];
    }
    for (; j < count; ++j) {
        double sum = 0;
        for (std::size_t i = 0; i + first + j < n; ++i) sum += v[i] * v[i + first + j];
        sums[j] = sum;
    }
}

// Sums of the window's products with itself shifted by each lag, worked out once per window and
// kept with it. first + count must not exceed n, the length of the store. The span lasts as long
// as the cached window.
std::span<const double> FftPlanner::hann_lag_sums(std::size_t n, std::size_t first, std::size_t count) {
    Window& window = window_of(n);
    const std::vector<double>& w = window.values;
    // NaN marks a lag that has not been summed yet. The sums of a finite window are finite, so no
    // real result can be taken for the mark.
    if (window.lag_sums.empty()) window.lag_sums.assign(n, std::numeric_limits<double>::quiet_NaN());
    // The lags not summed yet, a run at a time, eight side by side.
    for (std::size_t lag = first; lag < first + count;) {
        if (!std::isnan(window.lag_sums[lag])) {
            ++lag;
            continue;
        }
        // Gathers neighbouring missing lags into one run, because lag_sums gains its speed from
        // eight at a time.
        std::size_t end = lag + 1;
        while (end < first + count && std::isnan(window.lag_sums[end])) ++end;
        lag_sums(w, lag, end - lag, std::span(window.lag_sums).subspan(lag, end - lag));
        lag = end;
    }
    return std::span<const double>(window.lag_sums).subspan(first, count);
}

std::span<double> FftPlanner::real(std::size_t size) {
    Plans& plans = plans_for(size);
    plans.zero_from = size;  // the caller may write any of it
    return {plans.real, size};
}

// Hands out the real side for a caller that writes the first `used` values and leaves the rest
// alone. Only what may be nonzero is cleared: after a use of 1000 values, one of 800 clears 200
// and one of 1200 clears none.
std::span<double> FftPlanner::padded(std::size_t size, std::size_t used) {
    Plans& plans = plans_for(size);
    used = std::min(used, size);
    if (plans.zero_from > used) std::fill(plans.real + used, plans.real + plans.zero_from, 0.0);
    plans.zero_from = used;
    return {plans.real, size};
}

// Goes through plans_for, so the buffers exist even when no transform of this size has run yet.
std::span<std::complex<double>> FftPlanner::bins(std::size_t size) {
    // fftw_complex is two doubles, laid out as std::complex<double>.
    return {reinterpret_cast<std::complex<double>*>(plans_for(size).complex), size / 2 + 1};
}

// Transforms whatever real or padded was filled with. The real side is kept, and
// cepstrum_of_windowed may reuse it as work space afterwards.
std::span<std::complex<double>> FftPlanner::forward_in_place(std::size_t size) {
    fftw_execute(plans_for(size).forward);
    ++transforms_;
    return bins(size);
}

// Unscaled, as in inverse, and the bins it started from are lost.
std::span<double> FftPlanner::inverse_in_place(std::size_t size) {
    fftw_execute(plans_for(size).inverse);
    ++transforms_;
    return real(size);  // which also records that the values are no longer zero
}

// Replaces each power by 10·log10 of it, in single precision. Values must be positive and within
// the normal range of a float; zero would give a finite but meaningless level, so callers floor
// their powers first.
void single_decibels(std::span<double> powers) {
    // log2 of x = 2^e·m with m in [√½, √2): e from the exponent bits, and ln m from the series
    // 2·(z + z³/3 + z⁵/5 + z⁷/7 + z⁹/9) in z = (m − 1)/(m + 1), |z| ≤ 0.172, whose next term lies
    // below single precision. Without a branch, so that the loop runs several values at a time.
    double* values = powers.data();
    const std::size_t n = powers.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(values[i]);
        // Subtracting the bits of √½ moves the borders between exponents from 1 to √½, which keeps
        // m near 1, where the series is short.
        const std::int32_t shifted = std::bit_cast<std::int32_t>(x) - 0x3f3504f3;  // the bits of √½
        // The shift keeps the sign, so values below √½ get a negative exponent. For x = 8 the
        // exponent is 3 and m is 1, the series is 0 and the result is 9.03 dB.
        const std::int32_t exponent = shifted >> 23;
        const float m = std::bit_cast<float>((shifted & 0x7fffff) + 0x3f3504f3);
        const float z = (m - 1.0f) / (m + 1.0f);
        const float z2 = z * z;
        const float series = z * (2.0f + z2 * (0.6666666667f + z2 * (0.4f + z2 * (0.2857142857f + z2 * 0.2222222222f))));
        // 10·log10 x = ln m · 10/ln 10 + e · 10·log10 2
        values[i] = static_cast<double>(series * 4.3429448190f + static_cast<float>(exponent) * 3.0102999566f);
    }
}

std::uint64_t sample_index(double t, double fs) { return index_of(t * fs); }

// The segment starts length / 2 samples before the centre. Places outside the take and samples
// that are not finite stay 0, so the result has the asked length even at the edges.
std::vector<double> cut_segment(std::span<const float> samples, std::int64_t centre, std::size_t length) {
    std::vector<double> segment(length, 0.0);
    const std::int64_t first = centre - static_cast<std::int64_t>(length / 2);
    const auto n = static_cast<std::int64_t>(samples.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t at = first + static_cast<std::int64_t>(i);
        if (at < 0 || at >= n) continue;
        const float x = samples[static_cast<std::size_t>(at)];
        if (std::isfinite(x)) segment[i] = x;
    }
    return segment;
}

double PowerBins::level(std::size_t k) const { return level_of(std::norm(bins[k]) / norm); }

namespace {

// The transform of the windowed values value(0) … value(n − 1), zero-padded as power_spectrum pads.
template <typename Value>
PowerBins windowed_power_bins(FftPlanner& planner, std::size_t n, double fs, Value value) {
    // The padding puts the bins at least four times closer than the segment alone would: 1000
    // values are transformed at 4096. An empty segment still gets a transform of size 1.
    const std::size_t size = n == 0 ? 1 : power_of_two_at_least(4 * n);
    const std::span<double> windowed = planner.padded(size, n);
    double window_sum = 0;
    if (n > 0) {
        const FftPlanner::Window& window = planner.hann(n);
        for (std::size_t i = 0; i < n; ++i) windowed[i] = value(i) * window.values[i];
        window_sum = window.sum;
    }
    PowerBins power;
    // A sine of amplitude A at a bin's centre gives a magnitude of A times half the window sum.
    // Dividing by this square makes amplitude 1 read as 0 dB, whatever the length. For an empty
    // window it is 0, and the resulting NaN power reads as the floor.
    power.norm = (window_sum / 2) * (window_sum / 2);
    // The bins are a view of the planner's buffer, so they must be used or copied before the next
    // transform of this size.
    power.bins = planner.forward_in_place(size);
    power.bin_hertz = fs / static_cast<double>(size);
    return power;
}

}  // namespace

PowerBins power_bins(FftPlanner& planner, std::span<const double> x, double fs) {
    return windowed_power_bins(planner, x.size(), fs, [x](std::size_t i) { return x[i]; });
}

// Gives what power_bins gives for the segment of cut_segment, but reads the samples straight into
// the transform's buffer without a vector in between.
PowerBins power_bins_of_take(FftPlanner& planner, std::span<const float> samples, std::int64_t centre,
                             std::size_t length, double fs) {
    const std::int64_t first = centre - static_cast<std::int64_t>(length / 2);
    const auto n = static_cast<std::int64_t>(samples.size());
    return windowed_power_bins(planner, length, fs, [&](std::size_t i) {
        const std::int64_t at = first + static_cast<std::int64_t>(i);
        if (at < 0 || at >= n) return 0.0;
        const float x = samples[static_cast<std::size_t>(at)];
        return std::isfinite(x) ? static_cast<double>(x) : 0.0;
    });
}

// Copies the levels out, so unlike PowerBins the result does not depend on the planner's buffers.
Spectrum power_spectrum(FftPlanner& planner, std::span<const double> x, double fs) {
    const PowerBins power = power_bins(planner, x, fs);
    Spectrum spectrum;
    spectrum.bin_hertz = power.bin_hertz;
    spectrum.levels.resize(power.bins.size());
    for (std::size_t k = 0; k < power.bins.size(); ++k) spectrum.levels[k] = power.level(k);
    return spectrum;
}

namespace {

// The bins of a spectrum as the peak search and the band sums read them: `power(k)` is the power of
// bin k, max(power, 1e-20), and `louder(a, b)` whether bin a is at least as loud as bin b.
struct LevelReader {
    const Spectrum& spectrum;
    std::size_t bins() const { return spectrum.levels.size(); }
    double bin_hertz() const { return spectrum.bin_hertz; }
    bool louder(std::size_t a, std::size_t b) const { return spectrum.levels[a] >= spectrum.levels[b]; }
    double level(std::size_t k) const { return spectrum.levels[k]; }
    double power(std::size_t k) const { return std::pow(10.0, spectrum.levels[k] / 10.0); }
};

// bins() is the size of the whole spectrum, while powers may end earlier, at the `last` given to
// bin_powers. A search through this reader has to stay at or below that bin.
struct PowerReader {
    const BinPowers& spectrum;
    std::size_t bins() const { return spectrum.bins; }
    double bin_hertz() const { return spectrum.bin_hertz; }
    bool louder(std::size_t a, std::size_t b) const { return spectrum.powers[a] >= spectrum.powers[b]; }
    double level(std::size_t k) const { return spectrum.level(k); }
    double power(std::size_t k) const { return spectrum.powers[k]; }
};

// The nearest bin, held inside the spectrum: a frequency below 0 gives the first and one past the
// end gives the last.
template <typename Reader>
std::size_t bin_in(const Reader& reader, double hertz) {
    const std::size_t bins = reader.bins();
    if (bins == 0) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(bins - 1, index_of(std::round(hertz / reader.bin_hertz()))));
}

// Looks for the loudest bin within a quarter of f0 on either side of harmonic k. With f0 = 200, k
// = 3 and bins of 10 Hz it searches bins 55 to 65. The peak sits on a bin's frequency, without
// interpolation.
template <typename Reader>
std::optional<SpectralPeak> peak_of_harmonic(const Reader& reader, double f0, std::uint64_t k) {
    const std::size_t bins = reader.bins();
    if (bins == 0) return std::nullopt;
    const double centre = static_cast<double>(k) * f0;
    const std::uint64_t lo = index_of(std::round((centre - f0 / 4) / reader.bin_hertz()));
    const std::uint64_t hi = std::min<std::uint64_t>(bins - 1, index_of(std::round((centre + f0 / 4) / reader.bin_hertz())));
    // Refuses a window of less than two bins and one that touches the last bin. Since hi is
    // clamped to that bin, windows cut off by the end of the spectrum are refused here too.
    if (!(lo < hi && hi + 1 < bins)) return std::nullopt;
    std::size_t best = lo;
    // On equal levels the higher bin wins.
    for (std::size_t b = lo; b <= hi; ++b)
        if (reader.louder(b, best)) best = b;
    return SpectralPeak{static_cast<double>(best) * reader.bin_hertz(), reader.level(best)};
}

template <typename Reader>
std::optional<SpectralPeak> strongest_of(const Reader& reader, double f0, double lowest, double highest) {
    // Harmonics are counted from 1, as 0 would be the constant part. With f0 = 200 and a range of
    // 2000 to 3500 Hz, harmonics 10 to 17 are tried.
    const std::uint64_t first = std::max<std::uint64_t>(1, index_of(std::ceil(lowest / f0)));
    const std::uint64_t last = index_of(std::floor(highest / f0));
    std::optional<SpectralPeak> best;
    const double bins = static_cast<double>(reader.bins());
    for (std::uint64_t k = first; k <= last; ++k) {
        // From the harmonic whose window starts at the last bin on, no harmonic has a peak.
        if (std::round((static_cast<double>(k) * f0 - f0 / 4) / reader.bin_hertz()) >= bins - 1) break;
        const auto peak = peak_of_harmonic(reader, f0, k);
        // Equal peaks go to the higher harmonic, as equal bins do in peak_of_harmonic.
        if (peak && (!best || peak->level >= best->level)) best = peak;
        // With f0 = 0 both ends saturate at the largest value, and ++k would wrap to 0 and keep
        // the loop going.
        if (k == std::numeric_limits<std::uint64_t>::max()) break;
    }
    return best;
}

// Sums the powers of both end bins and all between, then turns the sum into a level. A band with
// its ends reversed sums nothing and gives the floor of -200 dB.
template <typename Reader>
double energy_of_band(const Reader& reader, double lowest, double highest) {
    if (reader.bins() == 0) return level_of(0);
    const std::size_t lo = bin_in(reader, lowest);
    const std::size_t hi = bin_in(reader, highest);
    double sum = 0;
    for (std::size_t k = lo; k <= hi; ++k) sum += reader.power(k);
    return level_of(sum);
}

// The mean frequency of the band, each bin weighted by its power; 0 stands for no result.
template <typename Reader>
double centroid_of_band(const Reader& reader, double lowest, double highest) {
    const std::size_t bins = reader.bins();
    if (bins == 0) return 0;
    const std::size_t lo = bin_in(reader, lowest);
    // Not clamped until it has been compared with lo, so a band with reversed ends is told from
    // one that only runs past the spectrum.
    const std::uint64_t upper = index_of(std::round(highest / reader.bin_hertz()));
    if (upper < lo) return 0;
    const std::size_t hi = static_cast<std::size_t>(std::min<std::uint64_t>(upper, bins - 1));
    double weighted = 0, total = 0;
    for (std::size_t k = lo; k <= hi; ++k) {
        const double power = reader.power(k);
        weighted += power * static_cast<double>(k) * reader.bin_hertz();
        total += power;
    }
    return total > 0 ? weighted / total : 0.0;
}

}  // namespace

// Needs no floor of its own, because bin_powers has already raised each power to at least 1e-20.
double BinPowers::level(std::size_t k) const { return 10.0 * std::log10(powers[k]); }

// Works out the powers up to `last` only, which spares the rest of a long spectrum. bins keeps the
// full count, so the edge checks of the searches match those on a whole Spectrum. For
// strongest_harmonic, last has to cover a quarter of f0 above the highest frequency asked for.
BinPowers bin_powers(const PowerBins& power, std::size_t last) {
    BinPowers spectrum;
    spectrum.bins = power.bins.size();
    spectrum.bin_hertz = power.bin_hertz;
    if (spectrum.bins == 0) return spectrum;
    last = std::min(last, spectrum.bins - 1);
    spectrum.powers.resize(last + 1);
    for (std::size_t k = 0; k <= last; ++k) {
        const double p = std::norm(power.bins[k]) / power.norm;
        spectrum.powers[k] = p > 1e-20 ? p : 1e-20;  // a NaN power reads as the floor, as its level does
    }
    return spectrum;
}

std::size_t bin_of(const Spectrum& spectrum, double hertz) { return bin_in(LevelReader{spectrum}, hertz); }
std::size_t bin_of(const BinPowers& spectrum, double hertz) { return bin_in(PowerReader{spectrum}, hertz); }

std::optional<SpectralPeak> harmonic_peak(const Spectrum& spectrum, double f0, std::uint64_t k) {
    return peak_of_harmonic(LevelReader{spectrum}, f0, k);
}
std::optional<SpectralPeak> harmonic_peak(const BinPowers& spectrum, double f0, std::uint64_t k) {
    return peak_of_harmonic(PowerReader{spectrum}, f0, k);
}

std::optional<SpectralPeak> strongest_harmonic(const Spectrum& spectrum, double f0, double lowest, double highest) {
    return strongest_of(LevelReader{spectrum}, f0, lowest, highest);
}
std::optional<SpectralPeak> strongest_harmonic(const BinPowers& spectrum, double f0, double lowest, double highest) {
    return strongest_of(PowerReader{spectrum}, f0, lowest, highest);
}

double band_energy(const Spectrum& spectrum, double lowest, double highest) {
    return energy_of_band(LevelReader{spectrum}, lowest, highest);
}
double band_energy(const BinPowers& spectrum, double lowest, double highest) {
    return energy_of_band(PowerReader{spectrum}, lowest, highest);
}

double band_centroid(const Spectrum& spectrum, double lowest, double highest) {
    return centroid_of_band(LevelReader{spectrum}, lowest, highest);
}
double band_centroid(const BinPowers& spectrum, double lowest, double highest) {
    return centroid_of_band(PowerReader{spectrum}, lowest, highest);
}

// A sinc under a Hamming window, with the cutoff in cycles per sample.
std::vector<double> lowpass_taps(double cutoff, std::size_t count) {
    std::vector<double> taps(count);
    if (count == 0) return taps;
    const double middle = static_cast<double>(count - 1) / 2.0;
    const double divisor = count == 1 ? 1.0 : static_cast<double>(count - 1);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.54 - 0.46 * std::cos(two_pi * static_cast<double>(i) / divisor);
        const double offset = static_cast<double>(i) - middle;
        // The middle tap takes the limit of the sinc, 2·cutoff, where the formula would divide 0
        // by 0. An even count has no such tap.
        taps[i] = offset == 0 ? w * 2.0 * cutoff
                              : w * std::sin(two_pi * cutoff * offset) / (std::numbers::pi * offset);
        sum += taps[i];
    }
    // Makes the taps add up to 1, so that a constant signal passes at its own level.
    for (double& tap : taps) tap /= sum;
    return taps;
}

// Filters and thins out in one step, working out only the outputs that are kept. Output i starts
// at input i·factor, so it belongs to the middle of the taps and not to that sample. The taps are
// applied unreversed, which is the same filter for the symmetric ones of lowpass_taps.
std::vector<double> decimate(std::span<const double> x, std::span<const double> taps, std::size_t factor,
                             std::size_t count) {
    std::vector<double> y(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t base = i * factor;
        // The taps that reach past the input (none when it holds what it must) are left out.
        const std::size_t reach = base < x.size() ? std::min(taps.size(), x.size() - base) : 0;
        const double* in = x.data() + base;
        double sum = 0;
        for (std::size_t k = 0; k < reach; ++k) sum += in[k] * taps[k];
        y[i] = sum;
    }
    return y;
}

// Solves for the p prediction coefficients by the Levinson-Durbin recursion on the
// autocorrelation. The leading 1 is left out of the result, as polynomial_roots expects. There is
// no result when x has p values or fewer, or is close to silent.
std::optional<std::vector<double>> linear_prediction(std::span<const double> x, std::size_t p) {
    const std::size_t n = x.size();
    if (p >= n) return std::nullopt;
    std::vector<double> r(p + 1, 0.0);
    for (std::size_t j = 0; j <= p; ++j)
        for (std::size_t i = 0; i + j < n; ++i) r[j] += x[i] * x[i + j];
    if (!(r[0] > 1e-12)) return std::nullopt;
    // Raising the zero lag very slightly, like adding faint white noise, keeps the recursion
    // stable on signals that are almost perfectly predictable.
    r[0] *= 1.000000001;
    std::vector<double> a(p + 1, 0.0), before(p + 1, 0.0);
    a[0] = 1.0;
    double error = r[0];
    for (std::size_t m = 1; m <= p; ++m) {
        double acc = r[m];
        for (std::size_t i = 1; i < m; ++i) acc += a[i] * r[m - i];
        const double kappa = -acc / error;
        // Both ends of the row are read while it is rewritten, so the new coefficients must come
        // from a copy of the old.
        before = a;
        for (std::size_t i = 1; i < m; ++i) a[i] = before[i] + kappa * before[m - i];
        a[m] = kappa;
        error *= 1.0 - kappa * kappa;
        // The remaining error has to stay positive, being the next step's divisor. This also stops
        // on NaN.
        if (!(error > 0)) return std::nullopt;
    }
    return std::vector<double>(a.begin() + 1, a.end());
}

// Finds all roots of z^p + a1·z^(p−1) + … + ap at once by the Durand-Kerner method. Each sweep
// moves every root by the polynomial's value over the product of its distances to the others. For
// the single coefficient −0.5 the start 1 moves by 0.5 and lands on the root.
std::vector<std::complex<double>> polynomial_roots(std::span<const double> coefficients) {
    const std::size_t p = coefficients.size();
    std::vector<std::complex<double>> z(p);
    if (p == 0) return z;
    // The starts are powers of a number that is neither real nor of modulus 1, which keeps them
    // apart and off any symmetry about the real axis.
    const std::complex<double> seed{0.4, 0.9};
    z[0] = 1.0;
    for (std::size_t k = 1; k < p; ++k) z[k] = z[k - 1] * seed;
    for (int sweep = 0; sweep < 500; ++sweep) {
        double largest = 0;
        for (std::size_t k = 0; k < p; ++k) {
            std::complex<double> d = 1.0;
            for (std::size_t j = 0; j < p; ++j)
                if (j != k) d *= z[k] - z[j];
            // Two estimates that have practically met would give a huge step, so this one waits
            // for the next sweep.
            if (std::abs(d) < 1e-300) continue;
            std::complex<double> value = 1.0;
            // Horner's scheme, started at the leading 1 that the coefficients leave out.
            for (double a : coefficients) value = value * z[k] + a;
            const std::complex<double> step = value / d;
            z[k] -= step;
            const double size = std::abs(step);
            if (size > largest) largest = size;  // a NaN step does not count
        }
        if (largest < 1e-12) break;
    }
    return z;
}

std::vector<Formant> formants_of_roots(std::span<const std::complex<double>> roots, double reduced_rate,
                                       double ceiling) {
    std::vector<Formant> found;
    for (const auto& z : roots) {
        // Complex roots of a real polynomial come in conjugate pairs; taking the upper one counts
        // each resonance once and drops real roots.
        if (!(z.imag() > 0)) continue;
        // The angle gives the frequency and the distance from the unit circle the bandwidth. At a
        // reduced rate of 12000 Hz, a root of modulus 0.95 at an angle of π/4 stands for 1500 Hz
        // with a bandwidth of about 196 Hz.
        const double hertz = std::atan2(z.imag(), z.real()) * reduced_rate / two_pi;
        const double bandwidth = -std::log(std::abs(z)) * reduced_rate / std::numbers::pi;
        // Resonances very low, close to the ceiling or very broad are taken as shape of the
        // spectrum and not as formants.
        if (hertz > 90 && hertz < ceiling - 50 && bandwidth < 600) found.push_back({hertz, bandwidth});
    }
    std::stable_sort(found.begin(), found.end(), [](const Formant& a, const Formant& b) { return a.hertz < b.hertz; });
    return found;
}

// Everything the formant search needs that depends only on rate and ceiling. For 48000 and 5500 Hz
// the factor is 4, the reduced rate 12000 Hz, the length 360 values (30 ms), and there are 33
// taps.
FormantTables formant_tables(double fs, double ceiling) {
    FormantTables tables;
    tables.fs = fs;
    tables.ceiling = ceiling;
    // Rounding down keeps the reduced rate at twice the ceiling or more, if the input rate is. At
    // least 1, so a low rate is left as it is.
    tables.factor = std::max<std::size_t>(1, static_cast<std::size_t>(index_of(std::floor(fs / (2 * ceiling)))));
    tables.reduced = fs / static_cast<double>(tables.factor);
    tables.length = static_cast<std::size_t>(index_of(0.03 * tables.reduced));
    tables.taps = lowpass_taps(ceiling / fs, 8 * tables.factor + 1);
    tables.emphasis = std::exp(-two_pi * 50.0 / tables.reduced);
    const double divisor = tables.length <= 1 ? 1.0 : static_cast<double>(tables.length - 1);
    tables.window.resize(tables.length);
    for (std::size_t i = 0; i < tables.length; ++i)
        tables.window[i] = 0.54 - 0.46 * std::cos(two_pi * static_cast<double>(i) / divisor);
    return tables;
}

std::vector<Formant> formants(std::span<const float> samples, std::int64_t centre, const FormantTables& tables) {
    const std::size_t length = tables.length;
    // Room for every output with all its taps: 4·360 + 33 = 1473 samples in the example above, of
    // which decimate reads 1469.
    const auto segment = cut_segment(samples, centre, tables.factor * length + tables.taps.size());
    std::vector<double> y = decimate(segment, tables.taps, tables.factor, length);
    // Runs from the end so that y[m − 1] is still the unfiltered value; going forwards would feed
    // filtered values back in.
    for (std::size_t m = length; m-- > 1;) y[m] -= tables.emphasis * y[m - 1];
    for (std::size_t i = 0; i < length; ++i) y[i] *= tables.window[i];
    // Order 10 leaves room for at most five conjugate pairs, and so for five formants.
    const auto a = linear_prediction(y, 10);
    if (!a) return {};
    return formants_of_roots(polynomial_roots(*a), tables.reduced, tables.ceiling);
}

// Builds the tables anew on each call; for many frames at one rate and ceiling, the other overload
// with FftPlanner::formant_tables saves that work.
std::vector<Formant> formants(std::span<const float> samples, double fs, std::int64_t centre, double ceiling) {
    return formants(samples, centre, formant_tables(fs, ceiling));
}

std::vector<double> hann_window(std::size_t n) {
    std::vector<double> window(n);
    if (n == 0) return window;
    // The window is symmetric, w[n − i] = w[i]: its first half is worked out and mirrored. The
    // cosines are turned on from one exact value to the next by the rotation of one step, started
    // afresh every 32 values, so that a value is within a few units in the last place of
    // cos(2πi/n) at a thirty-second of the cost.
    constexpr std::size_t block = 32;
    // Dividing by n and not n − 1 makes the window periodic: it starts at 0, but its last value is
    // not 0.
    const double step = two_pi / static_cast<double>(n);
    const double step_cos = std::cos(step), step_sin = std::sin(step);
    const std::size_t half = n / 2;
    for (std::size_t start = 0; start <= half; start += block) {
        const double angle = two_pi * static_cast<double>(start) / static_cast<double>(n);
        double c = std::cos(angle), s = std::sin(angle);
        for (std::size_t i = start; i < std::min(start + block, half + 1); ++i) {
            window[i] = 0.5 - 0.5 * c;
            const double turned = c * step_cos - s * step_sin;
            s = s * step_cos + c * step_sin;
            c = turned;
        }
    }
    // For n = 5, values 3 and 4 are copies of 2 and 1.
    for (std::size_t i = half + 1; i < n; ++i) window[i] = window[n - i];
    return window;
}

// Windows x into the planner's buffer and returns a view of it. window needs at least as many
// values as x.
std::span<const double> real_cepstrum_in_place(FftPlanner& planner, std::span<const double> x,
                                               std::span<const double> window) {
    const std::size_t n = x.size();
    if (n == 0) return {};
    const std::span<double> windowed = planner.real(n);
    for (std::size_t i = 0; i < n; ++i) windowed[i] = x[i] * window[i];
    return cepstrum_of_windowed(planner, n, n);
}

// Expects n windowed values already in planner.real(n) or padded(n, …), and count at most n. The
// result is the inverse transform of the decibel spectrum, lying in that same real buffer.
std::span<const double> cepstrum_of_windowed(FftPlanner& planner, std::size_t n, std::size_t count) {
    const std::span<std::complex<double>> bins = planner.forward_in_place(n);
    // The log spectrum is worked out in the transform's input, which the transform has done with.
    const std::span<double> levels = planner.real(n).first(bins.size());
    for (std::size_t k = 0; k < bins.size(); ++k) {
        const double power = std::norm(bins[k]);
        levels[k] = power > 1e-20 ? power : 1e-20;  // a NaN power reads as the floor
    }
    single_decibels(levels);
    // The levels go back as real numbers without phase, so the inverse transform is real and
    // symmetric.
    for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = {levels[k], 0.0};
    const std::span<double> cepstrum = planner.inverse_in_place(n).first(count);
    // Makes up for FFTW's missing scale. Only the count values returned are divided.
    for (double& c : cepstrum) c /= static_cast<double>(n);
    return cepstrum;
}

// Copies the result, so it outlives the planner's buffer.
std::vector<double> real_cepstrum(FftPlanner& planner, std::span<const double> x) {
    const auto cepstrum = real_cepstrum_in_place(planner, x, hann_window(x.size()));
    return {cepstrum.begin(), cepstrum.end()};
}

}  // namespace ondrel::voice
