#pragma once
// The spectral building blocks of the tone measures: a windowed power spectrum and the harmonic
// peaks, band energies and centroids read from it, a windowed-sinc low-pass with decimation, linear
// prediction, polynomial roots, formants and the real cepstrum.
//
// Every routine is a pure function of its arguments, in 64-bit arithmetic; the transforms come from
// an `FftPlanner` that the caller owns for one take analysis and lends to every call.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ondrel::voice {

struct FormantTables;

// Forward real-to-complex and inverse complex-to-real transforms of any size, both unnormalised, in
// double precision. Each size's plans are made once, under the process-wide FFTW planner lock, and
// kept until the planner goes. One planner serves one take analysis on one thread.
class FftPlanner {
public:
    FftPlanner() = default;
    ~FftPlanner();
    FftPlanner(const FftPlanner&) = delete;
    FftPlanner& operator=(const FftPlanner&) = delete;

    // The transform of `input` padded with zeros to `size` values (size > 0, input no longer than
    // size) into size/2 + 1 bins.
    void forward(std::size_t size, std::span<const double> input, std::span<std::complex<double>> output);
    // The inverse transform of size/2 + 1 bins into `size` values.
    void inverse(std::size_t size, std::span<const std::complex<double>> input, std::span<double> output);

    // The same transforms on the planner's own buffers of a size, without copying in or out: fill
    // `real(size)` (all of it), run `forward_in_place(size)` and read its bins; or write the bins
    // and run `inverse_in_place(size)`, which leaves its values in `real(size)` (and destroys the
    // bins). A buffer stays valid until the planner goes and is overwritten by the next transform
    // of its size.
    std::span<double> real(std::size_t size);
    // The buffer `real(size)` with its values from `used` on set to 0, for a caller that writes
    // only the first `used`: the zeros a forward transform left (it keeps its input) are not
    // written again.
    std::span<double> padded(std::size_t size, std::size_t used);
    std::span<std::complex<double>> bins(std::size_t size);
    std::span<std::complex<double>> forward_in_place(std::size_t size);
    std::span<double> inverse_in_place(std::size_t size);

    // The Hann window 0.5 − 0.5·cos(2πi/n) of n values (n > 0) with the sum of its values added in
    // rising i, made once per size while the planner lasts: the same values `hann_window(n)` gives.
    // The reference holds until the next call; past a few megabytes of windows the kept ones are
    // dropped and made again as they are asked for.
    struct Window {
        std::vector<double> values;
        double sum = 0;
        std::vector<double> lag_sums;  // Σ values[i]·values[i + lag] in rising i; NaN until asked for
    };
    const Window& hann(std::size_t n);
    // The window's lag sums for lags first … first + count − 1 (all below n), each summed once.
    std::span<const double> hann_lag_sums(std::size_t n, std::size_t first, std::size_t count);

    // The tables of `formants` for a rate and a ceiling (one take has one of each), made when
    // asked for another; the reference holds until then.
    const FormantTables& formant_tables(double fs, double ceiling);

    // How many transforms ran, either direction (for the tests of the work saved).
    std::uint64_t transforms() const { return transforms_; }
    // Whether plans of this size were made.
    bool planned(std::size_t size) const { return plans_.contains(size); }

private:
    struct Plans;
    Plans& plans_for(std::size_t size);
    Window& window_of(std::size_t n);

    std::map<std::size_t, Plans*> plans_;
    std::map<std::size_t, Window> windows_;
    std::unique_ptr<FormantTables> formant_tables_;
    std::size_t window_values_ = 0;
    std::uint64_t transforms_ = 0;
};

struct Spectrum {
    std::vector<double> levels;  // dB, bins 0 to size/2
    double bin_hertz = 0;
};

struct SpectralPeak {
    double hertz = 0;
    double level = 0;  // dB
};

struct Formant {
    double hertz = 0;
    double bandwidth = 0;
};

// Every power (positive and finite) becomes 10·log10(power), with the logarithm taken in single
// precision: within about 3e-5 dB of it for powers from 1e-30 to 1e30, at a fraction of the cost.
// The log spectra of the cepstra use it: a take's cepstra take tens of millions of logarithms.
void single_decibels(std::span<double> powers);

// Index of the sample at time t: trunc(t·fs), negative and NaN as 0, saturating.
std::uint64_t sample_index(double t, double fs);

// `length` values starting at centre − floor(length/2); samples outside the take or not finite are 0.
std::vector<double> cut_segment(std::span<const float> samples, std::int64_t centre, std::size_t length);

// Σ v[i]·v[i + lag] over i, for the `count` lags from `first` on (all below v's length), into sums:
// each lag's products added in rising i, eight lags side by side.
void lag_sums(std::span<const double> v, std::size_t first, std::size_t count, std::span<double> sums);

// Hann-windowed power spectrum, zero-padded to the smallest power of two of at least 4·N; a full-scale
// sine on a bin reads about 0 dB.
Spectrum power_spectrum(FftPlanner& planner, std::span<const double> x, double fs);

// The transform behind `power_spectrum`, for a caller that reads a few bins: level(k) is exactly
// levels[k] of that spectrum. The bins live in the planner's buffer (see FftPlanner::bins).
struct PowerBins {
    std::span<const std::complex<double>> bins;  // 0 to size/2
    double norm = 1;
    double bin_hertz = 0;

    double level(std::size_t k) const;
};
PowerBins power_bins(FftPlanner& planner, std::span<const double> x, double fs);
// The same for `cut_segment(samples, centre, length)`, read from the take as it is windowed.
PowerBins power_bins_of_take(FftPlanner& planner, std::span<const float> samples, std::int64_t centre,
                             std::size_t length, double fs);

// The same spectrum held as the power behind each level, max(power, 1e-20), for a reader that sums
// bands and seeks peaks: the level of a bin is 10·log10 of its power, so a louder level is a larger
// power and only the peaks found need a logarithm. `powers` holds the bins a reader reaches (up to
// the last bin worked out); `bins` counts all of them, size/2 + 1.
struct BinPowers {
    std::vector<double> powers;
    std::size_t bins = 0;
    double bin_hertz = 0;

    double level(std::size_t k) const;
};
// The powers of bins 0 to `last` (kept within the bins) of the transform in `power`.
BinPowers bin_powers(const PowerBins& power, std::size_t last);

// The bin of a frequency: round(h/bin_hertz) kept within the levels.
std::size_t bin_of(const Spectrum& spectrum, double hertz);
std::size_t bin_of(const BinPowers& spectrum, double hertz);

// The loudest bin within a quarter of f0 of harmonic k; none when the window is empty or reaches the
// last bin.
std::optional<SpectralPeak> harmonic_peak(const Spectrum& spectrum, double f0, std::uint64_t k);
std::optional<SpectralPeak> harmonic_peak(const BinPowers& spectrum, double f0, std::uint64_t k);

// The loudest harmonic peak among the harmonics lying from `lowest` to `highest` hertz.
std::optional<SpectralPeak> strongest_harmonic(const Spectrum& spectrum, double f0, double lowest, double highest);
std::optional<SpectralPeak> strongest_harmonic(const BinPowers& spectrum, double f0, double lowest, double highest);

// Energy of the bins from the bin of `lowest` to that of `highest`, in dB (−200 dB when empty).
double band_energy(const Spectrum& spectrum, double lowest, double highest);
double band_energy(const BinPowers& spectrum, double lowest, double highest);

// Power-weighted mean frequency of a band; 0 when there is nothing to weigh.
double band_centroid(const Spectrum& spectrum, double lowest, double highest);
double band_centroid(const BinPowers& spectrum, double lowest, double highest);

// Hamming-windowed sinc low-pass of `count` taps summing to 1; cutoff in cycles per sample.
std::vector<double> lowpass_taps(double cutoff, std::size_t count);

// y[i] = Σ x[i·factor + k]·taps[k], for `count` outputs; x must hold (count − 1)·factor + taps values.
std::vector<double> decimate(std::span<const double> x, std::span<const double> taps, std::size_t factor,
                             std::size_t count);

// Predictor coefficients a1 … ap by the autocorrelation method; none for a silent or degenerate
// signal or when p is not below the signal's length.
std::optional<std::vector<double>> linear_prediction(std::span<const double> x, std::size_t p);

// The roots of z^p + a1·z^(p−1) + … + ap (Durand–Kerner).
std::vector<std::complex<double>> polynomial_roots(std::span<const double> coefficients);

// The formants of a 30 ms frame centred on `centre`, read below `ceiling` hertz, by rising frequency.
std::vector<Formant> formants(std::span<const float> samples, double fs, std::int64_t centre, double ceiling);

// What `formants` works out from the rate and the ceiling alone, the same for every frame of a take:
// the decimation, the low-pass taps, the pre-emphasis and the Hamming window of the reduced frame.
struct FormantTables {
    double fs = 0;
    double ceiling = 0;
    std::size_t factor = 1;  // decimation
    double reduced = 0;      // fs / factor
    std::size_t length = 0;  // samples of the reduced 30 ms frame
    std::vector<double> taps;
    double emphasis = 0;     // the pre-emphasis coefficient
    std::vector<double> window;
};
FormantTables formant_tables(double fs, double ceiling);
// `formants` with its tables made beforehand.
std::vector<Formant> formants(std::span<const float> samples, std::int64_t centre, const FormantTables& tables);

// The formants among the roots of a predictor at rate fs' (roots above the real axis, above 90 Hz,
// below ceiling − 50 Hz, narrower than 600 Hz), by rising frequency.
std::vector<Formant> formants_of_roots(std::span<const std::complex<double>> roots, double reduced_rate,
                                       double ceiling);

// Real cepstrum in dB units of a Hann-windowed frame of N values (N a power of two); the log
// spectrum's levels are taken by `single_decibels`.
std::vector<double> real_cepstrum(FftPlanner& planner, std::span<const double> x);

// The Hann window of `real_cepstrum` and `power_spectrum` for N values: 0.5 − 0.5·cos(2πi/N).
std::vector<double> hann_window(std::size_t n);

// `real_cepstrum` of x (N values) with its window made beforehand by `hann_window(N)`, left in the
// planner's buffer `real(N)`; exactly the values `real_cepstrum` gives.
std::span<const double> real_cepstrum_in_place(FftPlanner& planner, std::span<const double> x,
                                               std::span<const double> window);

// The steps of `real_cepstrum_in_place` after the windowing, on the windowed frame the caller left in
// `planner.real(N)`: the first `count` values of the cepstrum (count ≤ N), in that buffer.
std::span<const double> cepstrum_of_windowed(FftPlanner& planner, std::size_t n, std::size_t count);

}  // namespace ondrel::voice
