#include "app/ui/image_blur.hpp"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace ondrel::app {

std::vector<float> gaussianKernel(double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += std::exp(-k * k / (2 * sigma * sigma));
    for (int k = -radius; k <= radius; ++k)
        kernel[static_cast<std::size_t>(k + radius)] = static_cast<float>(std::exp(-k * k / (2 * sigma * sigma)) / sum);
    return kernel;
}

void inBands(int count, std::size_t cost, const std::function<void(int from, int to)>& work) {
    if (count <= 0) return;
    // Below about a quarter of a million floats a band's hand-over costs more than it saves.
    constexpr std::size_t worthSplitting = 1U << 18;
    const int threads = std::max(1, QThread::idealThreadCount());
    const int bands = cost < worthSplitting ? 1 : std::min(count, threads * 2);
    if (bands <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        const int from = static_cast<int>(static_cast<long long>(count) * b / bands);
        const int to = static_cast<int>(static_cast<long long>(count) * (b + 1) / bands);
        if (to > from) ranges.emplace_back(from, to);
    }
    QtConcurrent::blockingMap(ranges, [&work](std::pair<int, int>& range) { work(range.first, range.second); });
}

PixelPlane::PixelPlane(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      data_(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(width_) * height_ * 4)) {}

PixelPlane PixelPlane::of(const QImage& image) {
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PixelPlane plane(source.width(), source.height());
    inBands(plane.height_, plane.stride() * plane.height_, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            float* p = plane.row(y);
            for (int x = 0; x < plane.width_; ++x, p += 4) {
                p[0] = static_cast<float>(qRed(line[x]));
                p[1] = static_cast<float>(qGreen(line[x]));
                p[2] = static_cast<float>(qBlue(line[x]));
                p[3] = static_cast<float>(qAlpha(line[x]));
            }
        }
    });
    return plane;
}

QImage PixelPlane::toImage() const {
    QImage image(width_, height_, QImage::Format_ARGB32_Premultiplied);
    inBands(height_, stride() * height_, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const float* p = row(y);
            for (int x = 0; x < width_; ++x, p += 4) {
                const auto ch = [&](int c) { return std::clamp(static_cast<int>(p[c] + 0.5F), 0, 255); };
                const int a = ch(3);
                line[x] = qRgba(std::min(ch(0), a), std::min(ch(1), a), std::min(ch(2), a), a);
            }
        }
    });
    return image;
}

namespace {

using Index = std::ptrdiff_t;

// The two loops every Gaussian pass spends its time in, built for AVX2 as well where the
// processor has it (the same multiplications and additions, so the same results). Not in the
// sanitizer builds: the clones' resolver runs while the library is being relocated, before
// ThreadSanitizer's instrumentation of it can run.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ONDREL_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ONDREL_WIDE_LOOP
#endif

// out[i] = w × in[i]
ONDREL_WIDE_LOOP void scaledInto(float* __restrict out, const float* __restrict in, float w, Index n) {
    for (Index i = 0; i < n; ++i) out[i] = w * in[i];
}

// out[i] += w × in[i]
ONDREL_WIDE_LOOP void addScaled(float* __restrict out, const float* __restrict in, float w, Index n) {
    for (Index i = 0; i < n; ++i) out[i] += w * in[i];
}

// One row through the kernel (taps -radius..radius). Every output is the sum of its taps in
// order, from the leftmost; the taps beyond the row follow the edge rule.
void gaussianRow(const float* in, float* out, int width, const std::vector<float>& kernel, BlurEdge edge) {
    const int radius = static_cast<int>(kernel.size() / 2);
    const int from = std::min(radius, width), to = std::max(from, width - radius);
    const Index a = static_cast<Index>(from) * 4, b = static_cast<Index>(to) * 4;
    // Inside, every tap lies in the row: one shifted, weighted sum per tap.
    for (int k = -radius; k <= radius; ++k) {
        const float w = kernel[static_cast<std::size_t>(k + radius)];
        const Index shift = static_cast<Index>(k) * 4;
        if (k == -radius) {
            scaledInto(out + a, in + a + shift, w, b - a);
        } else {
            addScaled(out + a, in + a + shift, w, b - a);
        }
    }
    // Near the ends.
    for (int x = 0; x < width; ++x) {
        if (x == from && to > from) x = to;
        if (x >= width) break;
        float sum[4] = {0, 0, 0, 0};
        for (int k = -radius; k <= radius; ++k) {
            int j = x + k;
            if (j < 0 || j >= width) {
                if (edge == BlurEdge::decal) continue;
                j = std::clamp(j, 0, width - 1);
            }
            const float w = kernel[static_cast<std::size_t>(k + radius)];
            for (int c = 0; c < 4; ++c) sum[c] += w * in[static_cast<Index>(j) * 4 + c];
        }
        std::copy_n(sum, 4, out + static_cast<Index>(x) * 4);
    }
}

// The row y of a plane, or, beyond it, the edge row (clamp) or none (decal).
const float* rowOrEdge(const PixelPlane& plane, int y, BlurEdge edge) {
    if (y < 0 || y >= plane.height()) {
        if (edge == BlurEdge::decal) return nullptr;
        y = std::clamp(y, 0, plane.height() - 1);
    }
    return plane.row(y);
}

void gaussianColumns(const PixelPlane& in, PixelPlane& out, const std::vector<float>& kernel, BlurEdge edge) {
    const int radius = static_cast<int>(kernel.size() / 2);
    const Index line = static_cast<Index>(in.stride());
    inBands(in.height(), in.stride() * in.height() * kernel.size(), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            float* o = out.row(y);
            bool first = true;
            for (int k = -radius; k <= radius; ++k) {
                const float* r = rowOrEdge(in, y + k, edge);
                if (r == nullptr) continue;
                const float w = kernel[static_cast<std::size_t>(k + radius)];
                if (first) {
                    scaledInto(o, r, w, line);
                    first = false;
                } else {
                    addScaled(o, r, w, line);
                }
            }
            if (first) std::fill_n(o, line, 0.F);
        }
    });
}

// A box of `size` pixels whose window reaches `left` pixels to the left of the centre, along
// each row, as a running sum.
void boxRows(const PixelPlane& in, PixelPlane& out, int size, int left, BlurEdge edge) {
    const int width = in.width();
    inBands(in.height(), in.stride() * in.height(), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const float* r = in.row(y);
            float* o = out.row(y);
            const auto at = [&](int j, int c) -> float {
                if (j < 0 || j >= width) {
                    if (edge == BlurEdge::decal) return 0.F;
                    j = std::clamp(j, 0, width - 1);
                }
                return r[static_cast<Index>(j) * 4 + c];
            };
            double acc[4] = {0, 0, 0, 0};
            for (int k = -left; k < size - left; ++k)
                for (int c = 0; c < 4; ++c) acc[c] += at(k, c);
            for (int i = 0; i < width; ++i) {
                float* p = o + static_cast<Index>(i) * 4;
                for (int c = 0; c < 4; ++c) p[c] = static_cast<float>(acc[c] / size);
                for (int c = 0; c < 4; ++c) acc[c] += at(i + size - left, c) - at(i - left, c);
            }
        }
    });
}

// The same box down each column: bands of columns, each with its own running sums, row by row.
void boxColumns(const PixelPlane& in, PixelPlane& out, int size, int left, BlurEdge edge) {
    const int height = in.height();
    inBands(in.width(), in.stride() * in.height(), [&](int from, int to) {
        const Index first = static_cast<Index>(from) * 4, count = static_cast<Index>(to - from) * 4;
        std::vector<double> acc(static_cast<std::size_t>(count), 0.0);
        const auto add = [&](int y, double sign) {
            const float* r = rowOrEdge(in, y, edge);
            if (r == nullptr) return;
            r += first;
            for (Index i = 0; i < count; ++i) acc[static_cast<std::size_t>(i)] += sign * r[i];
        };
        for (int k = -left; k < size - left; ++k) add(k, 1);
        for (int y = 0; y < height; ++y) {
            float* o = out.row(y) + first;
            for (Index i = 0; i < count; ++i) o[i] = static_cast<float>(acc[static_cast<std::size_t>(i)] / size);
            add(y + size - left, 1);
            add(y - left, -1);
        }
    });
}

// One pass of a blur: reads one plane, writes all of another of the same size.
using Pass = std::function<void(const PixelPlane& in, PixelPlane& out)>;

// The passes of a blur of sigma, rows first: one Gaussian pass per axis up to sigma 3, else
// three boxes per axis.
std::vector<Pass> passesOf(double sigma, BlurEdge edge) {
    std::vector<Pass> passes;
    for (const bool rows : {true, false}) {
        if (sigma <= 3) {
            const std::vector<float> kernel = gaussianKernel(sigma);
            if (rows) {
                passes.emplace_back([kernel, edge](const PixelPlane& a, PixelPlane& b) {
                    inBands(a.height(), a.stride() * a.height() * kernel.size(), [&](int from, int to) {
                        for (int y = from; y < to; ++y) gaussianRow(a.row(y), b.row(y), a.width(), kernel, edge);
                    });
                });
            } else {
                passes.emplace_back([kernel, edge](const PixelPlane& a, PixelPlane& b) { gaussianColumns(a, b, kernel, edge); });
            }
        } else {
            // Three boxes of width d: centred when d is odd; else two of width d either side of
            // the centre and one of width d + 1 centred.
            const int d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
            const std::array<std::pair<int, int>, 3> boxes =
                d % 2 == 1 ? std::array<std::pair<int, int>, 3>{{{d, d / 2}, {d, d / 2}, {d, d / 2}}}
                           : std::array<std::pair<int, int>, 3>{{{d, d / 2}, {d, d / 2 - 1}, {d + 1, d / 2}}};
            for (const auto& [size, left] : boxes) {
                passes.emplace_back([rows, size = size, left = left, edge](const PixelPlane& a, PixelPlane& b) {
                    if (rows) {
                        boxRows(a, b, size, left, edge);
                    } else {
                        boxColumns(a, b, size, left, edge);
                    }
                });
            }
        }
    }
    return passes;
}

}  // namespace

void blurPlane(PixelPlane& plane, PixelPlane& scratch, double sigma, BlurEdge edge) {
    if (sigma <= 0 || plane.width_ <= 0 || plane.height_ <= 0) return;
    // Each pass reads one plane and writes the other; an odd number of passes leaves the result
    // in the scratch plane, and the two swap.
    PixelPlane* in = &plane;
    PixelPlane* out = &scratch;
    for (const Pass& pass : passesOf(sigma, edge)) {
        pass(*in, *out);
        std::swap(in, out);
    }
    if (in != &plane) std::swap(plane.data_, scratch.data_);
}

void blurPlaneInto(const PixelPlane& source, PixelPlane& target, PixelPlane& scratch, double sigma, BlurEdge edge) {
    if (source.width_ <= 0 || source.height_ <= 0) return;
    const std::vector<Pass> passes = sigma > 0 ? passesOf(sigma, edge) : std::vector<Pass>{};
    if (passes.empty()) {
        std::copy_n(source.data_.get(), source.stride() * source.height_, target.data_.get());
        return;
    }
    // The first pass reads the source; the outputs alternate so that the last is the target.
    PixelPlane* out = passes.size() % 2 == 1 ? &target : &scratch;
    PixelPlane* other = passes.size() % 2 == 1 ? &scratch : &target;
    const PixelPlane* in = &source;
    for (const Pass& pass : passes) {
        pass(*in, *out);
        in = out;
        std::swap(out, other);
    }
}

void gaussianBlur(QImage& image, double sigma, BlurEdge edge) {
    if (sigma <= 0 || image.isNull()) return;
    PixelPlane plane = PixelPlane::of(image);
    PixelPlane scratch(plane.width(), plane.height());
    blurPlane(plane, scratch, sigma, edge);
    const qreal ratio = image.devicePixelRatio();
    image = plane.toImage();
    image.setDevicePixelRatio(ratio);
}

}  // namespace ondrel::app
