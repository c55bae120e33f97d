#pragma once
// A small vowel synthesizer for the tone tests and benchmarks: a band-limited harmonic source
// (harmonic k at 1/k, falling 6 dB an octave like a glottal source; the fundamental's gain set apart) through four two-pole formant
// resonators of unity gain at 0 Hz: an all-pole vowel whose formants are known exactly. A rough
// voice alternates the amplitude of successive periods, which puts energy at the half-integer
// multiples of f0.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ondrel::voice::testing {

// One stretch of singing: the pitch glides exponentially from start to end hertz.
struct VowelStretch {
    double seconds = 1.0;
    double start_hertz = 200;
    double end_hertz = 0;          // 0: the same as start
    double fundamental_gain = 1;   // gain of harmonic 1 against the others
    double rough = 0;              // 0 to 1: depth of the period-to-period amplitude alternation
    double amplitude = 0.3;        // 0: a silent stretch
};

struct Vowel {
    std::uint32_t rate = 48000;
    std::array<double, 4> formants{700, 1220, 2600, 3300};
    std::array<double, 4> bandwidths{80, 90, 120, 150};
};

inline std::vector<float> sing_vowel(const Vowel& vowel, const std::vector<VowelStretch>& stretches) {
    constexpr double two_pi = 2 * std::numbers::pi;
    const double rate = vowel.rate;
    const double ceiling = std::min(0.45 * rate, 5000.0);
    std::vector<double> out;
    std::vector<double> gains;  // per-sample output level, applied after the formants
    double phase = 0;           // of half the fundamental, so that periods can alternate
    for (const VowelStretch& stretch : stretches) {
        const std::size_t count = std::size_t(stretch.seconds * rate);
        const double end_hertz = stretch.end_hertz > 0 ? stretch.end_hertz : stretch.start_hertz;
        for (std::size_t i = 0; i < count; ++i) {
            const double t = double(i) / rate;
            const double f0 = stretch.start_hertz * std::pow(end_hertz / stretch.start_hertz, t / stretch.seconds);
            const double theta = 2 * phase;  // the fundamental's phase
            const double c = std::cos(theta), s = std::sin(theta);
            double ck = c, sk = s, sum = 0;
            const int harmonics = int(ceiling / f0);
            for (int k = 1; k <= harmonics; ++k) {
                sum += (k == 1 ? stretch.fundamental_gain : 1.0 / k) * ck;
                const double next = ck * c - sk * s;
                sk = sk * c + ck * s;
                ck = next;
            }
            out.push_back(sum * (1 + stretch.rough * std::cos(phase)));
            gains.push_back(stretch.amplitude);
            phase = std::fmod(phase + std::numbers::pi * f0 / rate, two_pi);
        }
    }
    for (std::size_t f = 0; f < vowel.formants.size(); ++f) {
        const double r = std::exp(-std::numbers::pi * vowel.bandwidths[f] / rate);
        const double a1 = 2 * r * std::cos(two_pi * vowel.formants[f] / rate);
        const double a2 = -r * r;
        const double g = 1 - a1 - a2;
        double y1 = 0, y2 = 0;
        for (double& x : out) {
            const double y = g * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            x = y;
        }
    }
    double peak = 0;
    for (double x : out) peak = std::max(peak, std::abs(x));
    std::vector<float> samples(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) samples[i] = float(peak > 0 ? out[i] * gains[i] / peak : 0.0);
    return samples;
}

// One steady vowel.
struct SteadyVowel {
    std::uint32_t rate = 48000;
    double seconds = 1.0;
    double hertz = 200;
    double rough = 0;
};

inline std::vector<float> all_pole_vowel(const SteadyVowel& tone) {
    return sing_vowel(Vowel{.rate = tone.rate}, {VowelStretch{.seconds = tone.seconds, .start_hertz = tone.hertz,
                                                              .rough = tone.rough}});
}

}  // namespace ondrel::voice::testing
