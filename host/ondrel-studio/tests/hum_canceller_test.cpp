/*
 * Measures how far the canceller pushes mains hum down, how closely it follows the mains
 * frequency, and how little it harms a guitar played over it. Signals are synthesised sample by
 * sample and sent through process one value at a time; the results are compared as levels in dB.
 * Two banks run in series, the first for 50 Hz and the second for 60 Hz, and the tests read their
 * frequency, lock and weights directly. A canceller is prepared with the sample rate before it is
 * enabled, and it learns as it goes, so the order and number of samples matter.
 */
#include "ondrel-studio/hum_canceller.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace ondrel::engine {
namespace {

constexpr double hum_rate = 48000.0;

// Mains hum: a fundamental of 0.1 with a third harmonic of 0.03.
float hum_at(std::size_t i, double hz) {
    const double t = static_cast<double>(i) / hum_rate;
    return static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * hz * t) +
                              0.03 * std::sin(2 * std::numbers::pi * 3 * hz * t + 0.4));
}

// Amplitude of the component at `hz`, Hann-windowed so that nearby notes do not leak into it.
double hum_amplitude_at(const std::vector<float>& x, std::size_t from, std::size_t to, double hz) {
    // Correlating with both cosine and sine makes the result independent of phase. A sine of
    // amplitude 0.1 sums to 0.1 * weight / 2, which the factor 2 and the division turn back into
    // 0.1. The range must not be empty, or weight is zero.
    double re = 0.0, im = 0.0, weight = 0.0;
    const double n = static_cast<double>(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - from) / n);
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / hum_rate;
        re += w * x[i] * std::cos(phase);
        im += w * x[i] * std::sin(phase);
        weight += w;
    }
    return 2.0 * std::hypot(re, im) / weight;
}

// Divides by the length, so the range must not be empty. The test hum gives sqrt((0.1² + 0.03²) /
// 2), about 0.074.
double hum_rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Plucked notes of an A major arpeggio, one every half second, each ringing on with its harmonics
// decaying the faster the higher they are.
std::vector<float> guitar(std::size_t count) {
    const double notes[] = {82.41, 110.0, 164.81, 220.0, 277.18, 329.63};
    std::vector<float> out(count, 0.0f);
    const auto spacing = static_cast<std::size_t>(0.5 * hum_rate);
    // A note starts every 24000 samples and sounds to the end of the buffer, so later notes add to
    // earlier ones. Four seconds hold eight notes; the seventh starts the pattern over.
    for (std::size_t n = 0; n * spacing < count; ++n) {
        const double f = notes[n % 6];
        for (std::size_t i = n * spacing; i < count; ++i) {
            const double t = static_cast<double>(i - n * spacing) / hum_rate;
            double v = 0.0;
            for (int h = 1; h <= 10; ++h) {
                // The first harmonic decays at 1.8 per second, the tenth at 7.2.
                v += 0.25 / h * std::exp(-t * (1.2 + 0.6 * h)) * std::sin(2 * std::numbers::pi * f * h * t);
            }
            out[i] += static_cast<float>(v);
        }
    }
    return out;
}

HumCanceller enabled_canceller() {
    HumCanceller canceller;
    canceller.prepare(hum_rate);
    canceller.set_enabled(true);
    return canceller;
}

// Takes the canceller by reference, so a test can look at what its banks have learned afterwards.
std::vector<float> cancel(HumCanceller& canceller, const std::vector<float>& input) {
    std::vector<float> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) out[i] = canceller.process(input[i]);
    return out;
}

TEST(HumCanceller, SteadyMainsHumFallsWithinSeconds) {
    // The 60 Hz bank runs behind the 50 Hz one, whose own start disturbs its first frequency
    // estimates: it reaches the same depth later.
    const struct {
        double hz, seconds, db;
    } cases[] = {{50.0, 1.0, 30.0}, {50.0, 2.0, 45.0}, {60.0, 1.0, 30.0}, {60.0, 4.0, 45.0}};
    for (const auto& c : cases) {
        const auto end = static_cast<std::size_t>(c.seconds * hum_rate);
        std::vector<float> hum(end);
        for (std::size_t i = 0; i < hum.size(); ++i) hum[i] = hum_at(i, c.hz);
        HumCanceller canceller = enabled_canceller();
        const auto out = cancel(canceller, hum);
        // Compares the first second of the hum with the last 0.1 s of the output, so a case must
        // last at least one second. 4800 samples are 5 cycles at 50 Hz and 6 at 60 Hz, which keeps
        // partial cycles out of the level. 30 dB means a drop from about 0.074 to 0.0023.
        const double down = 20 * std::log10(hum_rms(hum, 0, 48000) / hum_rms(out, end - 4800, end));
        EXPECT_GT(down, c.db) << c.hz << " Hz after " << c.seconds << " s";
        std::printf("%.0f Hz hum: %.1f dB down after %.0f s\n", c.hz, down, c.seconds);
    }
}

TEST(HumCanceller, FollowsMainsOffItsNominalFrequency) {
    std::vector<float> hum(static_cast<std::size_t>(6 * hum_rate));
    for (std::size_t i = 0; i < hum.size(); ++i) hum[i] = hum_at(i, 50.2);
    HumCanceller canceller = enabled_canceller();
    const auto out = cancel(canceller, hum);
    // The estimate may settle slightly below the true 50.2 Hz: 50.17 to 50.21 is accepted.
    EXPECT_NEAR(canceller.bank(0).tracked_hz, 50.19, 0.02);
    EXPECT_TRUE(canceller.bank(0).locked);
    EXPECT_GT(20 * std::log10(hum_rms(hum, 0, 48000) / hum_rms(out, hum.size() - 4800, hum.size())), 30.0);
}

TEST(HumCanceller, SilenceTeachesNothing) {
    HumCanceller canceller = enabled_canceller();
    // Exact zeros are expected, not small values: any weight that moved off zero would add sound
    // to a silent input.
    for (int i = 0; i < 48000; ++i) EXPECT_EQ(canceller.process(0.0f), 0.0f);
    for (int b = 0; b < 2; ++b) {
        const HumBank& bank = canceller.bank(b);
        // Running and locked are separate states: enabling starts a bank, but only a signal can
        // lock it.
        EXPECT_TRUE(bank.running);
        EXPECT_FALSE(bank.locked);
        EXPECT_EQ(bank.tracked_hz, bank.nominal_hz);
        for (const auto& w : bank.weights) EXPECT_EQ(w.re == 0.0 && w.im == 0.0, true);
    }
}

TEST(HumCanceller, OffPassesTheInputAndOnStartsOver) {
    HumCanceller canceller;
    canceller.prepare(hum_rate);
    EXPECT_FALSE(canceller.enabled());
    EXPECT_FALSE(canceller.bank(0).running);
    EXPECT_EQ(canceller.process(0.123f), 0.123f);

    canceller.set_enabled(true);
    // A tenth of a second is enough to move the weights off zero, which is what the next checks
    // rely on.
    for (std::size_t i = 0; i < 4800; ++i) canceller.process(hum_at(i, 50.0));
    EXPECT_NE(canceller.bank(0).weights[0].re, 0.0);
    canceller.set_enabled(true);  // unchanged: keeps what it learned
    EXPECT_NE(canceller.bank(0).weights[0].re, 0.0);

    // Switching off clears the weights at once rather than at the next start, and the input then
    // passes exactly.
    canceller.set_enabled(false);
    EXPECT_FALSE(canceller.bank(0).running);
    EXPECT_EQ(canceller.bank(0).weights[0].re, 0.0);
    EXPECT_EQ(canceller.process(0.5f), 0.5f);
    canceller.set_enabled(true);
    EXPECT_TRUE(canceller.bank(0).running && canceller.bank(1).running);
    EXPECT_EQ(canceller.bank(0).weights[0].re, 0.0);
    // The oscillator is back at its starting phase too, so nothing of the earlier run carries
    // over.
    EXPECT_EQ(canceller.bank(0).oscillators[0].re, 1.0);
    // The first sample after a fresh start predicts nothing: it passes unchanged.
    EXPECT_EQ(canceller.process(0.25f), 0.25f);
}

TEST(HumCanceller, RemovesHumFromAPlayedGuitar) {
    const std::size_t count = static_cast<std::size_t>(4 * hum_rate);
    const auto clean = guitar(count);
    std::vector<float> hum(count), input(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Hum and guitar are kept apart as well as mixed, because the level of the hum and the
        // error against the guitar are both needed below.
        hum[i] = hum_at(i, 50.0);
        input[i] = clean[i] + hum[i];
    }
    HumCanceller canceller = enabled_canceller();
    const auto out = cancel(canceller, input);
    // Over seconds 2 to 4: what is left of the hum at its own frequencies, and everything by which the
    // output differs from the clean guitar (the hum left, and what the canceller took of the notes).
    std::vector<float> residual(count);
    for (std::size_t i = 0; i < count; ++i) residual[i] = out[i] - clean[i];
    // Leaves the first two seconds for the canceller to settle, and two seconds for measuring,
    // long enough to separate 150 Hz from the note at 164.81 Hz.
    const std::size_t from = count / 2;
    auto hum_power = [&](const std::vector<float>& x) {
        const double a = hum_amplitude_at(x, from, count, 50.0), b = hum_amplitude_at(x, from, count, 150.0);
        return a * a + b * b;
    };
    // These are powers, hence the factor 10; the RMS values below are amplitudes and take 20. The
    // limit of 25 dB is a power ratio of about 316.
    const double hum_down = 10 * std::log10(hum_power(hum) / hum_power(residual));
    const double overall = 20 * std::log10(hum_rms(hum, from, count) / hum_rms(residual, from, count));
    EXPECT_GT(hum_down, 25.0);
    // The limit is lower than the one above because this residual also counts whatever was taken
    // from the notes; 15 dB leaves it below about 18 % of the hum's level.
    EXPECT_GT(overall, 15.0);
    std::printf("hum under a played guitar, seconds 2 to 4: %.1f dB down at its frequencies; "
                "all that the output differs from the clean guitar by lies %.1f dB below the hum\n",
                hum_down, overall);
}

}  // namespace
}  // namespace ondrel::engine
