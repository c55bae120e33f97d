/*
 * Turns the reference pickup's signal into that of a chosen humbucker. Each sample passes through
 * the hum canceller, a biquad that swaps one pickup circuit's response for another's, and a comb
 * that averages the signal with a delayed copy of itself. Changing a control recomputes the biquad
 * and the comb's targets; processing then glides delay and level towards them sample by sample.
 * The rate has to be stored before any control is set, since the filter and the delay are derived
 * from it.
 */
#include "ondrel-studio/humbucker.hpp"

#include <algorithm>
#include <numbers>

namespace ondrel::engine {

namespace {

struct CircuitTerms {
    double a, b, c;  // the denominator a s^2 + b s + c
    double load;     // Rp
};

// Rp is the parallel of both pots and the 1 Mohm input, summed as conductances: two 500k pots give
// 1 / (2e-6 + 2e-6 + 1e-6) = 200k, two 250k pots about 111k.
CircuitTerms terms_of(const PickupCircuit& p) {
    const double ct = p.capacitance + p.cable_capacitance;
    const double rp = 1.0 / (1.0 / p.volume_pot + 1.0 / p.tone_pot + 0.000001);
    return {p.inductance * rp * ct, p.inductance + p.resistance * rp * ct, p.resistance + rp, rp};
}

// The poles of a s^2 + b s + c mapped with z = exp(s T), as 1 + p1 z^-1 + p2 z^-2.
std::array<double, 2> z_polynomial(const CircuitTerms& t, double rate) {
    const double period = 1.0 / rate;
    const double d = t.b * t.b - 4.0 * t.a * t.c;
    const double sigma = -t.b / (2.0 * t.a);
    // A negative discriminant means a conjugate pole pair, whose product is r * r and whose sum is
    // 2 r cos(omega T). Otherwise both poles are real and are mapped separately.
    if (d < 0.0) {
        const double r = std::exp(sigma * period);
        const double omega = std::sqrt(-d) / (2.0 * t.a);
        return {-2.0 * r * std::cos(omega * period), r * r};
    }
    const double delta = std::sqrt(d) / (2.0 * t.a);
    const double z1 = std::exp((sigma + delta) * period);
    const double z2 = std::exp((sigma - delta) * period);
    return {-(z1 + z2), z1 * z2};
}

}  // namespace

Biquad pickup_filter(const PickupCircuit& reference, const PickupCircuit& model, double rate) {
    const CircuitTerms r = terms_of(reference);
    const CircuitTerms m = terms_of(model);
    const auto [p1r, p2r] = z_polynomial(r, rate);
    const auto [p1m, p2m] = z_polynomial(m, rate);
    const double dc_ratio = (m.load / (m.load + model.resistance)) / (r.load / (r.load + reference.resistance));
    // At DC z is 1, so each polynomial sums to 1 + p1 + p2; dividing those sums out leaves exactly
    // dc_ratio.
    const double gain = dc_ratio * (1.0 + p1m + p2m) / (1.0 + p1r + p2r);
    return {static_cast<float>(gain), static_cast<float>(gain * p1r), static_cast<float>(gain * p2r),
            static_cast<float>(p1m), static_cast<float>(p2m)};
}

double pickup_resonance_hz(const PickupCircuit& circuit) {
    const CircuitTerms t = terms_of(circuit);
    const double d = t.b * t.b - 4.0 * t.a * t.c;
    if (d >= 0.0) return 0.0;
    return std::sqrt(-d) / (2.0 * t.a) / (2.0 * std::numbers::pi);
}

float round_pickup_control(std::uint32_t index, float value) {
    // NaN is caught first because std::clamp would hand it back unchanged.
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    const float steps = index == 0 ? 2.0f : 1.0f;
    return std::round(clamped * steps) / steps;
}

PickupCircuit humbucker_circuit(const HumbuckerModel& model) {
    return {9.0 * model.inductance_factor, 8000.0, 100e-12, 500e3, 500e3, 500e-12};
}

void Humbucker::prepare(double rate, std::span<const float> controls) {
    rate_ = rate;
    canceller_.prepare(rate);
    glide_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * rate)));
    // The default model, already reached; the stored controls then glide from it.
    set_control(0, 0.0f);
    set_control(1, 1.0f);
    // Copies the default model's targets into the current delay and level, so the controls set
    // next move only the targets.
    reset();
    for (std::size_t i = 0; i < controls.size(); ++i) set_control(static_cast<std::uint32_t>(i), controls[i]);
}

void Humbucker::reset() noexcept {
    s1_ = s2_ = 0.0f;
    comb_.fill(0.0f);
    comb_at_ = 0;
    delay_ = target_delay_;
    level_ = target_level_;
    canceller_.reset();
}

void Humbucker::set_control(std::uint32_t index, float value) noexcept {
    if (index > 1) return;
    controls_[index] = round_pickup_control(index, value);
    // Positions 0, 0.5 and 1 select rows 0, 1 and 2.
    const auto row = static_cast<std::size_t>(std::round(2.0f * controls_[0]));
    const HumbuckerModel& model = humbucker_models[row];
    filter_ = pickup_filter(reference_pickup, humbucker_circuit(model), rate_);
    // The two coils sense the string at points d apart; 213.84 m/s stands for the speed of the wave
    // along the string.
    target_delay_ = static_cast<float>(std::min(model.comb_mm / 1000.0 / 213.84 * rate_, 62.0));
    target_level_ = static_cast<float>(std::pow(10.0, model.level_db / 20.0));
    canceller_.set_enabled(controls_[1] >= 0.5f);
}

void Humbucker::process(float* samples, std::size_t count) noexcept {
    const Biquad f = filter_;
    for (std::size_t i = 0; i < count; ++i) {
        const float y = canceller_.process(samples[i]);
        const float g = run_biquad(f, y, s1_, s2_);
        delay_ += (target_delay_ - delay_) * glide_;
        level_ += (target_level_ - level_) * glide_;
        comb_at_ = (comb_at_ + 1) % comb_length;
        comb_[comb_at_] = g;
        const auto j = static_cast<std::size_t>(delay_);
        const float t = delay_ - static_cast<float>(j);
        // Adding comb_length first keeps the unsigned index from wrapping below zero. A delay of
        // 4.49 blends the samples 4 and 5 steps back, with 0.49 of the weight on the older.
        const float m0 = comb_[(comb_at_ + comb_length - j) % comb_length];
        const float m1 = comb_[(comb_at_ + comb_length - j - 1) % comb_length];
        const float delayed = m0 + t * (m1 - m0);
        samples[i] = 0.5f * level_ * (g + delayed);
    }
}

}  // namespace ondrel::engine
