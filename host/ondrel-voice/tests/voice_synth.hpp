#pragma once
// A small singing-voice synthesizer for the pitch tests and benchmarks: a band-limited pulse train
// (harmonics falling as 1/k) with glides and vibrato, through three formant resonators. The pitch it
// sings at any moment is known exactly, which is what the tests measure against.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ondrel::voice::testing {

struct SungTone {
    std::uint32_t rate = 48000;
    double seconds = 1.0;
    double start_hertz = 220;  // the glide runs exponentially from start to end
    double end_hertz = 220;
    double vibrato_rate = 0;   // Hz
    double vibrato_cents = 0;  // peak deviation
    // A vibrato as singers' wanders: its rate swings by this many Hz either way, once every
    // 1/0.7 s, and the level swells by this share either way twice a cycle (a harmonic sweeping
    // over a formant), both 0 for an even vibrato.
    double vibrato_wobble = 0;
    double tremolo = 0;
    // Seconds of straight tone before the vibrato sets in; it then widens to its full width over
    // 0.3 s, its tremolo with it.
    double vibrato_onset = 0;
    double amplitude = 0.3;    // peak of the output
    double fundamental_gain = 1;  // gain of harmonic 1
    double odd_gain = 1;          // gain of the odd harmonics 3, 5, 7 …
    std::array<double, 3> formants{700, 1220, 2600};
    std::array<double, 3> bandwidths{130, 70, 160};
};

// The phase of the vibrato at time t: 2π times the integral of its rate, which wobbles as
// vibrato_rate + vibrato_wobble·sin(2π·0.7·t).
inline double vibrato_phase(const SungTone& tone, double t) {
    constexpr double two_pi = 2 * 3.141592653589793;
    constexpr double wobble_hertz = 0.7;
    return two_pi * tone.vibrato_rate * t + tone.vibrato_wobble / wobble_hertz * (1 - std::cos(two_pi * wobble_hertz * t));
}

// How far the vibrato has set in at time t, 0 to 1.
inline double vibrato_share(const SungTone& tone, double t) {
    return tone.vibrato_onset > 0 ? std::clamp((t - tone.vibrato_onset) / 0.3, 0.0, 1.0) : 1.0;
}

// The pitch the tone sings at time t (seconds).
inline double sung_hertz(const SungTone& tone, double t) {
    const double glide = tone.start_hertz * std::pow(tone.end_hertz / tone.start_hertz, t / tone.seconds);
    const double vibrato = vibrato_share(tone, t) * tone.vibrato_cents * std::sin(vibrato_phase(tone, t));
    return glide * std::exp2(vibrato / 1200);
}

inline std::vector<float> sing(const SungTone& tone) {
    constexpr double two_pi = 2 * 3.141592653589793;
    const std::size_t count = std::size_t(tone.seconds * tone.rate);
    const double rate = tone.rate;
    const double ceiling = std::min(0.45 * rate, 5000.0);
    std::vector<double> out(count);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double f0 = sung_hertz(tone, double(i) / rate);
        const double c = std::cos(phase);
        const double s = std::sin(phase);
        double ck = c, sk = s, sum = 0;
        const int harmonics = int(ceiling / f0);
        for (int k = 1; k <= harmonics; ++k) {
            double gain = 1.0 / k;
            if (k == 1) gain *= tone.fundamental_gain;
            else if (k % 2 == 1) gain *= tone.odd_gain;
            sum += gain * sk;
            const double next_c = ck * c - sk * s;
            sk = sk * c + ck * s;
            ck = next_c;
        }
        const double t = double(i) / rate;
        out[i] = tone.tremolo > 0 ? sum * (1 + vibrato_share(tone, t) * tone.tremolo * std::cos(2 * vibrato_phase(tone, t))) : sum;
        phase = std::fmod(phase + two_pi * f0 / rate, two_pi);
    }
    for (std::size_t f = 0; f < tone.formants.size(); ++f) {
        const double r = std::exp(-3.141592653589793 * tone.bandwidths[f] / rate);
        const double a1 = 2 * r * std::cos(two_pi * tone.formants[f] / rate);
        const double a2 = -r * r;
        double y1 = 0, y2 = 0;
        for (double& x : out) {
            const double y = (1 - r) * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            x = y;
        }
    }
    double peak = 0;
    for (double x : out) peak = std::max(peak, std::abs(x));
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = float(peak > 0 ? out[i] * tone.amplitude / peak : 0.0);
    return samples;
}

inline double cents_between(double hertz, double reference) { return 1200 * std::log2(hertz / reference); }

}  // namespace ondrel::voice::testing
