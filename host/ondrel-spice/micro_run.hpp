#pragma once
// A circuit block's audio path: each rig-rate sample goes through the oversampler to the circuit
// (one Circuit::step per sample at the innermost rate) and back, then through a DC blocker with
// its corner near 10 Hz and the output gain.
//
// The oversampler is a template parameter (the engine's half-band cascade, whose
// process_circuit(x, step) calls step once per innermost sample, and process_circuit(samples,
// count, step) does so over a buffer in place), so that the simulator does not
// depend on the engine library. Built on the main thread; process() runs on the audio thread
// and allocates nothing.
#include "ondrel-spice/solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace ondrel::spice {

template <class Oversampler>
struct CircuitRun {
    Circuit circuit;
    Oversampler oversampler;
    float dc_last_in = 0;
    float dc_last_out = 0;
    float dc_coefficient = 0;
    float gain = 1;

    // The blocker's pole for a corner near 10 Hz at the rig rate, computed in double precision.
    static float dc_blocker_coefficient(double rig_rate) {
        return static_cast<float>(std::exp(-2.0 * 3.141592653589793 * 10.0 / rig_rate));
    }

    CircuitRun(Circuit c, Oversampler o, double rig_rate, float output_gain)
        : circuit(std::move(c)), oversampler(std::move(o)), dc_coefficient(dc_blocker_coefficient(rig_rate)),
          gain(output_gain) {}

    // One rig-rate sample through the oversampled circuit, before the blocker.
    double process_circuit(double x) noexcept {
        auto step = [this](double v) { return circuit.step(v); };
        return oversampler.process_circuit(x, step);
    }

    // Replaces every sample of the buffer by the block's output for it: the same as
    // process_circuit sample by sample, with the oversampler taking a run of samples at a time.
    void process(float* samples, std::size_t count) noexcept {
        constexpr std::size_t run = 128;
        double wide[run];
        auto step = [this](double v) { return circuit.step(v); };
        for (std::size_t from = 0; from < count; from += run) {
            const std::size_t n = std::min(run, count - from);
            for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<double>(samples[from + i]);
            oversampler.process_circuit(wide, n, step);
            for (std::size_t i = 0; i < n; ++i) {
                const float y = static_cast<float>(wide[i]);
                const float z = (y - dc_last_in) + dc_coefficient * dc_last_out;
                dc_last_in = y;
                dc_last_out = z;
                samples[from + i] = z * gain;
            }
        }
    }
};

}  // namespace ondrel::spice
