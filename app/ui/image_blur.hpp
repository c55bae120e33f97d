#pragma once
// Blurs of premultiplied images for the painters (the studio room, the far view, lit gear). The
// work is done on a float copy of the image, split into bands of rows (or columns) that run on
// the global thread pool when the image is large enough for that to pay.
#include <QImage>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace ondrel::app {

// How a blur treats pixels beyond the image: the edge pixel repeated, or transparent.
enum class BlurEdge { clamp, decal };

// The normalised weights of a Gaussian of sigma, taps -r..r with r = ⌈3 sigma⌉.
std::vector<float> gaussianKernel(double sigma);

// A Gaussian blur of both axes, in place, on a premultiplied image. Sigmas above 3 use the usual
// three successive box blurs per axis, whose result is within a level or two of the Gaussian.
void gaussianBlur(QImage& image, double sigma, BlurEdge edge);

// A premultiplied RGBA image as four floats a pixel, row after row. Its pixels start undefined.
class PixelPlane {
  public:
    PixelPlane(int width, int height);
    // The image's pixels (converted to premultiplied ARGB first when they are not).
    static PixelPlane of(const QImage& image);

    int width() const { return width_; }
    int height() const { return height_; }
    // Floats a row: four a pixel.
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }
    float* row(int y) { return data_.get() + static_cast<std::size_t>(y) * stride(); }
    const float* row(int y) const { return data_.get() + static_cast<std::size_t>(y) * stride(); }

    // Each channel rounded to the nearest level and kept within 0..255 and the pixel's alpha.
    QImage toImage() const;

  private:
    friend void blurPlane(PixelPlane& plane, PixelPlane& scratch, double sigma, BlurEdge edge);
    friend void blurPlaneInto(const PixelPlane& source, PixelPlane& target, PixelPlane& scratch, double sigma,
                              BlurEdge edge);
    int width_;
    int height_;
    std::unique_ptr<float[]> data_;
};

// The blur of gaussianBlur on a plane, in place; scratch is a plane of the same size whose
// pixels are left undefined.
void blurPlane(PixelPlane& plane, PixelPlane& scratch, double sigma, BlurEdge edge);

// The same blur of source into target, source unchanged; the three planes are of one size and
// distinct.
void blurPlaneInto(const PixelPlane& source, PixelPlane& target, PixelPlane& scratch, double sigma, BlurEdge edge);

// Runs work over [0, count) split into contiguous ranges, on the global thread pool when the
// job is large (cost: the number of floats touched), and returns when all are done.
void inBands(int count, std::size_t cost, const std::function<void(int from, int to)>& work);

}  // namespace ondrel::app
