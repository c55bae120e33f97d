// The peaks thumbnail painted on an image: one line per pixel column, each the loudest peak of its
// share of the list, half as high as the square root of that peak over half the height.
#include "app/ui/voice_peaks/voice_peaks.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ondrel::app {
namespace {

// The painted rows of column x: first and last (-1, -1 for none).
std::pair<int, int> paintedRows(const QImage& image, int x) {
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 0) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

QImage painted(int width, int height, const std::vector<double>& peaks) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintPeaks(painter, QSizeF(width, height), peaks, QColor(0x20, 0x40, 0x60));
    return image;
}

TEST(PeaksPainter, eachColumnIsOneLineOfTheSquareRootOfItsLoudestPeak) {
    // Eight peaks over four columns: each column takes the louder of its two.
    const QImage image = painted(4, 42, {1.0, 0.2, 0.0, 0.25, 0.04, 0.01, 2.0, -1.0});
    struct Case {
        int x;
        double peak;
    };
    for (const Case& c : {Case{0, 1.0}, Case{1, 0.25}, Case{2, 0.04}, Case{3, 1.0}}) {
        const double half = std::max(0.5, std::sqrt(c.peak) * (42.0 / 2 - 1));
        const auto [first, last] = paintedRows(image, c.x);
        EXPECT_NEAR(last - first + 1, 2 * half, 1.01) << "column " << c.x;
        EXPECT_NEAR((first + last + 1) / 2.0, 21, 0.51) << "column " << c.x;
    }
    // The ink at 70 % opacity.
    EXPECT_NEAR(qAlpha(image.pixel(0, 21)), 0.7 * 255, 2);
}

TEST(PeaksPainter, fewPeaksSpreadOverManyColumnsAndSilenceStillShows) {
    const QImage image = painted(10, 22, {0.0, 1.0});
    for (int x = 0; x < 5; ++x) {
        const auto [first, last] = paintedRows(image, x);
        EXPECT_LE(last - first + 1, 2) << x;  // at least half a pixel either side of the middle
        EXPECT_GE(first, 0) << x;
    }
    for (int x = 5; x < 10; ++x) {
        const auto [first, last] = paintedRows(image, x);
        EXPECT_NEAR(last - first + 1, 20, 1.01) << x;
    }
    // No peaks: nothing.
    const QImage empty = painted(10, 22, {});
    for (int x = 0; x < 10; ++x) EXPECT_EQ(paintedRows(empty, x).first, -1);
}

}  // namespace
}  // namespace ondrel::app
