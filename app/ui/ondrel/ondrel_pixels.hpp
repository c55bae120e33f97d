#pragma once
// The mascot in scene pixels, so that it matches the pixel-art studio room.
#include "app/ui/ondrel/ondrel_painter.hpp"

#include <QImage>
#include <QPointF>
#include <QSize>

#include <optional>
#include <vector>

namespace ondrel::app {

// The layers of one pose (see OndrelPixelPainter::layers) with what they were made for, so that
// the next pose can take over what it would draw alike.
struct OndrelPixelLayers {
    std::vector<QImage> images;  // shadow first
    QSizeF size;
    double pixel = 0;
    OndrelParts parts = OndrelParts::all;
    // The shadow the shadow layer shows, when there is one.
    std::optional<OndrelShadow> shadow;
};

// The same picture at the studio scene's pixel size: each layer (the shadow, then the body) is
// drawn on a grid of ceil(width/pixel) × ceil(height/pixel) scene pixels and shown scaled up by
// `pixel` without smoothing. The body layer's alpha is pushed to 0 or 255 (12·alpha − 1402.5),
// so no half-transparent fringe remains.
class OndrelPixelPainter {
  public:
    OndrelPixelPainter(const OndrelPose& pose, OndrelParts parts, double pixel);

    // Nothing is drawn when the grid has no column or no row (or the pixel is not positive).
    void paint(QPainter& canvas, QSizeF size) const;
    // The layers paint() shows, each on the grid of scene pixels, shadow first: two poses whose
    // layers are equal look the same.
    std::vector<QImage> layers(QSizeF size) const { return layers(size, nullptr).images; }
    // The same layers, taking over from `last` (an earlier pose's) what cannot differ: its shadow
    // layer, made for the same box, pixel and parts, while the shadow's oval and alpha stay.
    OndrelPixelLayers layers(QSizeF size, const OndrelPixelLayers* last) const;
    // Shows layers made for a box of this size.
    void show(QPainter& canvas, const std::vector<QImage>& layers) const { show(canvas, layers, pixel_, {}); }
    // Shows layers of scene pixels this large with the box's top left corner at `origin`.
    static void show(QPainter& canvas, const std::vector<QImage>& layers, double pixel, QPointF origin);
    bool shouldRepaint(const OndrelPixelPainter& old) const {
        return !(old.pose_ == pose_) || old.pixel_ != pixel_ || old.parts_ != parts_;
    }

    // The grid of scene pixels for a box: columns × rows.
    static QSize grid(QSizeF size, double pixel);
    // The outline width: one scene pixel, never thinner than the smooth painter's 1.7.
    static double lineFor(QSizeF size, double pixel);

    const OndrelPose& pose() const { return pose_; }
    OndrelParts parts() const { return parts_; }
    double pixel() const { return pixel_; }

  private:
    OndrelPose pose_;
    OndrelParts parts_;
    double pixel_;
};

}  // namespace ondrel::app
