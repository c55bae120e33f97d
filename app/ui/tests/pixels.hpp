#pragma once
// Comparing pixels of drawn images.
#include <QColor>

#include <algorithm>
#include <cstdlib>

namespace ondrel::app::testing {

// How far apart two colours are: the largest difference of one channel.
inline int colourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace ondrel::app::testing
