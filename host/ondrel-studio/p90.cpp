#include "ondrel-studio/p90.hpp"

namespace ondrel::engine {

PickupCircuit p90_circuit(const P90Model& model) {
    return {model.inductance, model.resistance, 120e-12, 500e3, 500e3, 500e-12};
}

void P90::prepare(double rate, std::span<const float> controls) {
    rate_ = rate;
    canceller_.prepare(rate);
    glide_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * rate)));
    // The default model, already reached; the stored controls then glide from it.
    set_control(0, 0.0f);
    set_control(1, 1.0f);
    reset();
    for (std::size_t i = 0; i < controls.size(); ++i) set_control(static_cast<std::uint32_t>(i), controls[i]);
}

void P90::reset() noexcept {
    s1_ = s2_ = 0.0f;
    level_ = target_level_;
    canceller_.reset();
}

void P90::set_control(std::uint32_t index, float value) noexcept {
    if (index > 1) return;
    controls_[index] = round_pickup_control(index, value);
    const auto row = static_cast<std::size_t>(std::round(2.0f * controls_[0]));
    filter_ = pickup_filter(reference_pickup, p90_circuit(p90_models[row]), rate_);
    target_level_ = static_cast<float>(std::pow(10.0, p90_models[row].level_db / 20.0));
    canceller_.set_enabled(controls_[1] >= 0.5f);
}

}  // namespace ondrel::engine
