#pragma once
// Small helpers shared by the body's motion files.
#include <algorithm>
#include <cmath>

namespace ondrel::app::motion {

// The smoothstep v²(3 − 2v) of v clamped to [0, 1].
inline double smooth(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v * v * (3 - 2 * v);
}

// A level that follows x at rate r: it closes the share 1 − e^(−r·dt) of the gap.
inline void follow(double& level, double x, double rate, double dt) { level += (x - level) * (1 - std::exp(-rate * dt)); }

inline double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

}  // namespace ondrel::app::motion
