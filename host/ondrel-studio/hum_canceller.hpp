#pragma once
// Adaptive mains-hum canceller: two banks, 50 Hz then 60 Hz, each an LMS predictor of the first
// eight harmonics that follows the mains frequency within 0.25 Hz of its nominal value.
//
// Everything here runs on the audio thread once built: no operation allocates, locks or blocks.
#include <array>
#include <cstdint>

namespace ondrel::engine {

struct HumBank {
    static constexpr int harmonics = 8;
    static constexpr std::uint32_t estimate_period = 512;
    static constexpr std::uint32_t renormalise_period = 4096;
    static constexpr double max_offset_hz = 0.25;

    struct Complex {
        double re = 0.0;
        double im = 0.0;
    };

    bool running = false;
    double nominal_hz = 50.0;
    double tracked_hz = 50.0;
    bool locked = false;
    double last_angle = 0.0;
    double rate = 48000.0;
    std::array<Complex, harmonics> oscillators{};  // unit phasors, (cos, sin)
    std::array<Complex, harmonics> rotations{};    // one sample's turn of each oscillator
    std::array<Complex, harmonics> weights{};      // learned amplitude and phase of each harmonic
    double mu = 8.0 / 48000.0;
    std::uint32_t estimate_counter = 0;
    std::uint32_t renormalise_counter = 0;

    // Stops the bank and forgets what it learned.
    void stop() noexcept;
    // Starts from nothing at the nominal frequency.
    void start() noexcept;
    // The input less the predicted hum.
    double process(double e) noexcept;

private:
    void set_rotations(double hz) noexcept;
    void estimate() noexcept;

    // Each rotation turned a quarter, (-sin, cos): a turn is then two products and a sum.
    std::array<Complex, harmonics> rotations_turned_{};
};

class HumCanceller {
public:
    // Both banks stopped and the canceller off.
    void prepare(double rate) noexcept;
    // Stops and clears both banks; the enabled flag stays as it is and restarts them when set.
    void reset() noexcept;

    // Turning it off stops and clears both banks; turning it on starts them from nothing. Setting the
    // flag it already has changes nothing.
    void set_enabled(bool on) noexcept;
    bool enabled() const { return enabled_; }

    float process(float x) noexcept {
        if (!enabled_) return x;
        const double y = banks_[1].process(banks_[0].process(x));
        return static_cast<float>(y);
    }

    // 0: the 50 Hz bank, 1: the 60 Hz bank.
    const HumBank& bank(int index) const { return banks_[index]; }

private:
    bool enabled_ = false;
    std::array<HumBank, 2> banks_{};
};

}  // namespace ondrel::engine
