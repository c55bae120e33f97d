#pragma once
// Pickup blocks: the humbucker model, and what it shares with the P-90 model: the pickup circuits,
// the biquad that turns the reference pickup's response into a model's, and the two controls.
//
// A block is built on the main thread (prepare); afterwards set_control and process run on the audio
// thread and allocate nothing.
#include "ondrel-studio/block_controls.hpp"
#include "ondrel-studio/hum_canceller.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ondrel::engine {

// A pickup and its load: series L and R driving the pickup and cable capacitances, loaded by the
// volume and tone pots and a 1 Mohm input in parallel.
struct PickupCircuit {
    double inductance;           // henry
    double resistance;           // ohm
    double capacitance;          // farad, the pickup's own
    double volume_pot;           // ohm
    double tone_pot;             // ohm
    double cable_capacitance;    // farad
};

// The guitar assumed in front of the rig.
inline constexpr PickupCircuit reference_pickup{1.25, 6000.0, 120e-12, 250e3, 250e3, 500e-12};

struct Biquad {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// One sample through `f` in transposed direct form II; s1 and s2 are the block's filter state.
inline float run_biquad(const Biquad& f, float x, float& s1, float& s2) noexcept {
    const float y = f.b0 * x + s1;
    s1 = f.b1 * x - f.a1 * y + s2;
    s2 = f.b2 * x - f.a2 * y;
    return y;
}

// Poles of each circuit matched into the z-plane: the reference's become the zeros and the model's
// the poles, with the gain set so that the DC gain is the ratio of the circuits' DC gains.
Biquad pickup_filter(const PickupCircuit& reference, const PickupCircuit& model, double rate);

// The resonance of a circuit (its poles' frequency in hertz), 0 for two real poles.
double pickup_resonance_hz(const PickupCircuit& circuit);

// The two controls of both pickup blocks, in order.
inline constexpr std::array<ControlDefault, 2> pickup_controls{{{"Character", 0.0f}, {"Hum", 1.0f}}};

// A control value as the block holds it: clamped to 0 .. 1 (NaN counts as 0) and rounded to its
// positions, halves up: "Character" to 0, 0.5 or 1, "Hum" to 0 or 1.
float round_pickup_control(std::uint32_t index, float value);

// The block's controls, "Character" then "Hum": the stored value of the first control with exactly
// that name, else the default, rounded as the block holds it. `Stored` is a vector of records with
// `name` and `value`.
template <class Stored>
std::array<float, 2> default_controls(const Stored& stored) {
    using Record = typename Stored::value_type;
    const std::vector<Record> merged = engine::default_controls(std::span<const ControlDefault>(pickup_controls), stored);
    std::array<float, 2> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = round_pickup_control(static_cast<std::uint32_t>(i), static_cast<float>(merged[i].value));
    }
    return values;
}

struct HumbuckerModel {
    std::string_view name;
    double inductance_factor;
    double comb_mm;  // distance between the two coils' sensing points
    double level_db;
};

inline constexpr std::array<HumbuckerModel, 3> humbucker_models{{
    {"Vintage", 1.0, 20.0, 3.0},
    {"Modern", 0.7, 15.0, 9.0},
    {"PAF", 0.85, 18.0, 5.0},
}};

PickupCircuit humbucker_circuit(const HumbuckerModel& model);

class Humbucker {
public:
    static constexpr std::size_t comb_length = 64;

    // Main thread. Starts at the default model's comb delay and level and glides from there to the
    // model that `controls` selects ("Character", "Hum"; fewer entries leave the rest at defaults).
    void prepare(double rate, std::span<const float> controls);

    // Clears the filter, the comb and the canceller's learning; the glides jump to their targets.
    void reset() noexcept;

    // Audio thread. An index above 1 is ignored.
    void set_control(std::uint32_t index, float value) noexcept;

    // Audio thread, in place.
    void process(float* samples, std::size_t count) noexcept;

    float control(std::uint32_t index) const { return controls_[index]; }
    const Biquad& filter() const { return filter_; }
    float comb_delay() const { return delay_; }
    float target_comb_delay() const { return target_delay_; }
    float level() const { return level_; }
    float target_level() const { return target_level_; }
    const HumCanceller& canceller() const { return canceller_; }

private:
    HumCanceller canceller_;
    double rate_ = 48000.0;
    std::array<float, 2> controls_{0.0f, 1.0f};
    Biquad filter_;
    float s1_ = 0.0f, s2_ = 0.0f;
    std::array<float, comb_length> comb_{};
    std::size_t comb_at_ = 0;
    float target_delay_ = 0.0f, delay_ = 0.0f;
    float target_level_ = 1.0f, level_ = 1.0f;
    float glide_ = 0.0f;
};

}  // namespace ondrel::engine
