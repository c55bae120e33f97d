/*
 * Draws one pose of the mascot into small images with one image pixel to a scene pixel, then
 * enlarges them without smoothing. The grid is sized first, then an OndrelPainter scaled by
 * 1/pixel fills each wanted layer, and the body's soft edges are hardened. Layers are shown in the
 * order they were made, so the body covers the shadow. The painter stores no images itself; a
 * caller who wants the shadow reused passes the previous result back in.
 */
#include "app/ui/ondrel/ondrel_pixels.hpp"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

// alpha → 12·alpha − 1402.5 on the unpremultiplied colour, red, green and blue kept: alpha
// below about 117 vanishes, above about 138 is opaque.
void hardenAlpha(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb premultiplied = row[x];
            const int alpha = qAlpha(premultiplied);
            if (alpha == 0 || alpha == 255) continue;  // both stay as they are
            // The stored channels are scaled by the old alpha, so the plain colour is recovered
            // before the new alpha goes in. Alpha 120 gives 37.5, stored as 38; 116 gives 0 and
            // 139 gives 255.
            const QRgb colour = qUnpremultiply(premultiplied);
            const int hard = static_cast<int>(std::lround(std::clamp(12.0 * alpha - 1402.5, 0.0, 255.0)));
            row[x] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), hard));
        }
    }
}

}  // namespace

OndrelPixelPainter::OndrelPixelPainter(const OndrelPose& pose, OndrelParts parts, double pixel)
    : pose_(pose), parts_(parts), pixel_(pixel) {}

QSize OndrelPixelPainter::grid(QSizeF size, double pixel) {
    // Written as a negation so that a NaN pixel size also gives an empty grid.
    if (!(pixel > 0)) return {0, 0};
    // A partly covered cell counts whole: a length of 100 at pixel 3 makes 34 cells.
    const auto count = [&](double length) { return length > 0 ? static_cast<int>(std::ceil(length / pixel)) : 0; };
    return {count(size.width()), count(size.height())};
}

// Pixel 2 is 3.2 body units in a box 100 wide, but 1.6 in one 200 wide, where 1.7 wins. The width
// must be above zero, which layers() ensures by checking the grid first.
double OndrelPixelPainter::lineFor(QSizeF size, double pixel) { return std::max(pixel * 160 / size.width(), 1.7); }

void OndrelPixelPainter::paint(QPainter& canvas, QSizeF size) const { show(canvas, layers(size)); }

OndrelPixelLayers OndrelPixelPainter::layers(QSizeF size, const OndrelPixelLayers* last) const {
    OndrelPixelLayers out;
    out.size = size;
    out.pixel = pixel_;
    out.parts = parts_;
    const QSize cells = grid(size, pixel_);
    if (cells.width() <= 0 || cells.height() <= 0) return out;
    const double line = lineFor(size, pixel_);
    // One skeleton serves both layers.
    const OndrelPainter first(pose_, {line, parts_ == OndrelParts::body ? OndrelParts::body : OndrelParts::shadow, false});
    // The same box, pixel and parts (compared exactly) draw the same shadow from the same oval.
    const bool alike = last != nullptr && last->size.width() == size.width() &&
                       last->size.height() == size.height() && last->pixel == pixel_ && last->parts == parts_ &&
                       !last->images.empty();
    for (const OndrelParts layer : {OndrelParts::shadow, OndrelParts::body}) {
        if (layer == OndrelParts::shadow && parts_ == OndrelParts::body) continue;
        if (layer == OndrelParts::body && parts_ == OndrelParts::shadow) continue;
        if (layer == OndrelParts::shadow) {
            out.shadow = first.shadow();
            // With equal parts the front image of `last` is its shadow layer. Two absent shadows
            // also compare equal, so a blank layer is taken over too.
            if (alike && last->shadow == out.shadow) {
                out.images.push_back(last->images.front());
                continue;
            }
        }
        QImage image(cells, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image's pixels are edited and the image
            // is moved.
            QPainter painter(&image);
            painter.scale(1 / pixel_, 1 / pixel_);
            // For `all`, `first` holds the shadow options, so the body takes the other branch and
            // borrows its skeleton.
            if (layer == first.parts())
                first.paint(painter, size);
            else
                OndrelPainter(first, {line, layer, false}).paint(painter, size);
        }
        if (layer == OndrelParts::body) hardenAlpha(image);
        out.images.push_back(std::move(image));
    }
    return out;
}

void OndrelPixelPainter::show(QPainter& canvas, const std::vector<QImage>& layers, double pixel, QPointF origin) {
    for (const QImage& image : layers) {
        // Sized from the image, not the box, so each cell stays exactly `pixel` wide even where
        // the last one sticks out.
        const QRectF target(origin.x(), origin.y(), image.width() * pixel, image.height() * pixel);
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
        canvas.drawImage(target, image, QRectF(0, 0, image.width(), image.height()));
        canvas.restore();
    }
}

}  // namespace ondrel::app
