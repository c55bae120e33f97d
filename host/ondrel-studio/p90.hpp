#pragma once
// The P-90 pickup block: the hum canceller, the biquad from the reference pickup to the model's, and
// the model's level. Built on the main thread (prepare); set_control and process run on the audio
// thread and allocate nothing.
#include "ondrel-studio/humbucker.hpp"

namespace ondrel::engine {

struct P90Model {
    std::string_view name;
    double inductance;  // henry
    double resistance;  // ohm
    double level_db;
};

inline constexpr std::array<P90Model, 3> p90_models{{
    {"Soapbar", 6.0, 8000.0, 4.0},
    {"Dog Ear", 5.0, 7500.0, 3.0},
    {"Hot", 8.0, 10000.0, 8.0},
}};

PickupCircuit p90_circuit(const P90Model& model);

class P90 {
public:
    // Main thread. Starts at the default model's level and glides to the one `controls` selects.
    void prepare(double rate, std::span<const float> controls);
    void reset() noexcept;

    // Audio thread. An index above 1 is ignored.
    void set_control(std::uint32_t index, float value) noexcept;

    float process(float x) noexcept {
        const float y = canceller_.process(x);
        const float g = run_biquad(filter_, y, s1_, s2_);
        level_ += (target_level_ - level_) * glide_;
        return g * level_;
    }

    void process(float* samples, std::size_t count) noexcept {
        for (std::size_t i = 0; i < count; ++i) samples[i] = process(samples[i]);
    }

    float control(std::uint32_t index) const { return controls_[index]; }
    const Biquad& filter() const { return filter_; }
    float level() const { return level_; }
    float target_level() const { return target_level_; }
    const HumCanceller& canceller() const { return canceller_; }

private:
    HumCanceller canceller_;
    double rate_ = 48000.0;
    std::array<float, 2> controls_{0.0f, 1.0f};
    Biquad filter_;
    float s1_ = 0.0f, s2_ = 0.0f;
    float target_level_ = 1.0f, level_ = 1.0f;
    float glide_ = 0.0f;
};

}  // namespace ondrel::engine
