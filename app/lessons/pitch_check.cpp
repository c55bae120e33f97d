#include "app/lessons/pitch_check.hpp"

#include <cmath>
#include <utility>

namespace ondrel::app {

PitchCheck::PitchCheck(std::vector<int> targets, double tolerance, bool sing)
    : targets_(std::move(targets)), tolerance_(tolerance), sing_(sing) {}

void PitchCheck::hear(std::optional<double> hertz, double t) {
    if (complete()) return;
    if (hertz && *hertz > 0 && std::isfinite(*hertz)) {
        double d = 12.0 * std::log2(*hertz / 440.0) + 69.0 - targets_[index_];
        if (sing_) {
            double folded = std::fmod(d + 6.0, 12.0);
            if (folded < 0) folded += 12.0;
            d = folded - 6.0;
        }
        cents_ = 100.0 * d;
        if (std::abs(*cents_) <= tolerance_) {
            if (!since_) since_ = t;
            if (t - *since_ >= hold - 1e-9) {
                ++index_;
                since_.reset();
                cents_.reset();
            }
            return;
        }
    } else {
        cents_.reset();
    }
    since_.reset();
}

}  // namespace ondrel::app
