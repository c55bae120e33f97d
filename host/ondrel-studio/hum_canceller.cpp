/*
 * Removes mains hum with two banks, one around 50 Hz and one around 60 Hz. A bank keeps a rotating
 * oscillator per harmonic and a weight pair that learns that harmonic's amplitude and phase; their
 * weighted sum predicts the hum, and process returns what remains. That remainder also steers the
 * weights, so each sample depends on the one before. At intervals, estimate reads the drift of the
 * weights and retunes the oscillators. The canceller prepares the banks first, then starts and
 * stops them together.
 */
#include "ondrel-studio/hum_canceller.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace ondrel::engine {

void HumBank::stop() noexcept {
    running = false;
    weights.fill({});
    oscillators.fill({1.0, 0.0});
    locked = false;
    estimate_counter = 0;
}

void HumBank::start() noexcept {
    stop();
    running = true;
    tracked_hz = nominal_hz;
    set_rotations(nominal_hz);
}

// Index h turns at h + 1 times the frequency. The turned copy is the rotation multiplied by i,
// used by the SSE2 path, so both must change together. The oscillators keep their phase, so
// retuning causes no jump.
void HumBank::set_rotations(double hz) noexcept {
    for (int h = 0; h < harmonics; ++h) {
        const double step = 2.0 * std::numbers::pi * hz * (h + 1) / rate;
        rotations[h] = {std::cos(step), std::sin(step)};
        rotations_turned_[h] = {-rotations[h].im, rotations[h].re};
    }
}

double HumBank::process(double e) noexcept {
    if (!running) return e;
    // The sample's error waits on the prediction, and the next prediction on the weights this one
    // moves: the products are summed as a tree rather than one after another, so that the chain
    // from sample to sample stays short.
#if defined(__SSE2__) || defined(_M_X64)
    __m128d oscillator[harmonics];
    __m128d products[harmonics];
    for (int h = 0; h < harmonics; ++h) {
        const __m128d o = _mm_loadu_pd(&oscillators[h].re);
        // The value before the turn is kept because the weights must move along the same
        // oscillator values that made the prediction.
        oscillator[h] = o;
        products[h] = _mm_mul_pd(_mm_loadu_pd(&weights[h].re), o);
        // The turn does not wait on the error: (o.re r.re - o.im r.im, o.re r.im + o.im r.re) as
        // o.re (r.re, r.im) + o.im (-r.im, r.re).
        const __m128d turned = _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(o, o), _mm_loadu_pd(&rotations[h].re)),
                                          _mm_mul_pd(_mm_unpackhi_pd(o, o), _mm_loadu_pd(&rotations_turned_[h].re)));
        _mm_storeu_pd(&oscillators[h].re, turned);
    }
    // Halving the width reaches every product only if the number of harmonics is a power of two:
    // eight would be summed in widths 4, 2 and 1.
    for (int width = harmonics / 2; width >= 1; width /= 2) {
        for (int h = 0; h < width; ++h) products[h] = _mm_add_pd(products[h], products[h + width]);
    }
    const double prediction = _mm_cvtsd_f64(_mm_add_sd(products[0], _mm_unpackhi_pd(products[0], products[0])));
    const double error = e - prediction;
    const __m128d step = _mm_set1_pd(mu * error);
    for (int h = 0; h < harmonics; ++h) {
        _mm_storeu_pd(&weights[h].re, _mm_add_pd(_mm_loadu_pd(&weights[h].re), _mm_mul_pd(step, oscillator[h])));
    }
#else
    std::array<double, harmonics> products;
    for (int h = 0; h < harmonics; ++h) {
        products[h] = weights[h].re * oscillators[h].re + weights[h].im * oscillators[h].im;
    }
    for (int width = harmonics / 2; width >= 1; width /= 2) {
        for (int h = 0; h < width; ++h) products[h] += products[h + width];
    }
    const double error = e - products[0];
    const double step = mu * error;
    for (int h = 0; h < harmonics; ++h) {
        // The weights move before the oscillator turns, for the same reason as in the SSE2 path.
        weights[h].re += step * oscillators[h].re;
        weights[h].im += step * oscillators[h].im;
        const Complex o = oscillators[h];
        const Complex r = rotations[h];
        oscillators[h] = {o.re * r.re - o.im * r.im, o.re * r.im + o.im * r.re};
    }
#endif
    if (++estimate_counter == estimate_period) {
        estimate_counter = 0;
        estimate();
    }
    if (++renormalise_counter == renormalise_period) {
        renormalise_counter = 0;
        // Rounding in the repeated turns slowly changes the oscillators' length; this brings it
        // back to 1.
        for (Complex& o : oscillators) {
            const double magnitude = std::hypot(o.re, o.im);
            o.re /= magnitude;
            o.im /= magnitude;
        }
    }
    return error;
}

// The strongest harmonic's phase drifts when the mains runs off the tracked frequency: its turn over
// one estimate period moves the tracked frequency a little way towards the true one.
void HumBank::estimate() noexcept {
    int strongest = 0;
    double magnitude = std::hypot(weights[0].re, weights[0].im);
    for (int h = 1; h < harmonics; ++h) {
        const double m = std::hypot(weights[h].re, weights[h].im);
        if (m > magnitude) {
            magnitude = m;
            strongest = h;
        }
    }
    // With almost no hum the angle is mostly noise. Unlocking makes the next usable angle a new
    // starting point instead of a difference across the gap.
    if (magnitude < 0.00001) {
        locked = false;
        return;
    }
    const double angle = std::atan2(weights[strongest].im, weights[strongest].re);
    if (locked) {
        constexpr double turn = 2.0 * std::numbers::pi;
        double dphi = angle - last_angle;
        // Takes the shortest way round: from 3.0 to -3.0 the difference is -6.0, which becomes
        // about 0.28.
        dphi -= turn * std::round(dphi / turn);
        const double harmonic = strongest + 1;
        // Mains above the tracked frequency makes the weight angle fall, hence the minus sign.
        // Dividing by the harmonic brings the error back to the fundamental, and only 0.5% of it
        // is applied each time: an error of 0.1 Hz moves the frequency by 0.0005 Hz.
        tracked_hz += 0.005 * dphi / (turn * harmonic * (-static_cast<double>(estimate_period) / rate));
        tracked_hz = std::clamp(tracked_hz, nominal_hz - max_offset_hz, nominal_hz + max_offset_hz);
        set_rotations(tracked_hz);
    }
    locked = true;
    last_angle = angle;
}

void HumCanceller::prepare(double rate) noexcept {
    enabled_ = false;
    const double nominal[2] = {50.0, 60.0};
    for (int b = 0; b < 2; ++b) {
        HumBank& bank = banks_[b];
        bank = HumBank{};
        bank.nominal_hz = nominal[b];
        bank.tracked_hz = nominal[b];
        bank.rate = rate;
        // Scaling the step by the rate keeps the learning speed per second about equal at every
        // rate.
        bank.mu = 8.0 / rate;
        bank.stop();
    }
}

void HumCanceller::reset() noexcept {
    for (HumBank& bank : banks_) {
        bank.stop();
        if (enabled_) bank.start();
    }
}

void HumCanceller::set_enabled(bool on) noexcept {
    // Repeating the current setting returns early, so a running bank keeps what it has learned.
    if (on == enabled_) return;
    enabled_ = on;
    for (HumBank& bank : banks_) {
        if (!on && bank.running) bank.stop();
        if (on && !bank.running) bank.start();
    }
}

}  // namespace ondrel::engine
