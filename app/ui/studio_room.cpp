/*
 * Turns a small painted room into a blurred, screen-sized picture, draws a gradient veil, swaps a
 * live child for a hazed capture, and holds the scene switch. In StudioRoom a setter's
 * configChanged runs want(), which finds or paints the image for the current key and marks the
 * composed picture stale; shown() rebuilds it when next needed. In DistantBase a change runs
 * through changedConfig(), build(), ask() and capture(), and the finished capture returns to
 * build(). Both finish work on later event-loop turns, so the late steps compare a key or token
 * before using a result.
 */
#include "app/ui/studio_room.hpp"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::app {
namespace {

int roomsPainted = 0;

// Keeps the alpha byte, which the half-transparent veil stops need; building a QColor straight
// from a QRgb would make it opaque.
QColor colourOf(QRgb argb) { return QColor::fromRgba(argb); }

}  // namespace

std::array<std::pair<double, double>, 5> depthStops(double horizon, std::optional<FocusBand> focus, double height) {
    double f = height, t = height;
    // Clamping in this order keeps the five stops in rising y while the horizon lies within the
    // box, even for a band that starts above the horizon or ends before it starts. With height
    // 400, horizon 200 and a band of 250 to 300, the stops are (0, 1), (200, 0.75), (250, 0),
    // (300, 0) and (400, 0.35). Without a band, f and t stay at the bottom edge, so the blur fades
    // out only there.
    if (focus) {
        f = std::clamp(focus->from, horizon, std::max(horizon, height));
        t = std::clamp(focus->to, f, std::max(f, height));
    }
    return {{{0, 1.0}, {horizon, 0.75}, {f, 0}, {t, 0}, {height, 0.35}}};
}

// Works on positions scaled to 0..1, so a box without height gives the first stop's value instead
// of dividing by zero. In the example of depthStops(), y = 225 lies halfway between 0.75 and 0, so
// v = 0.375 and the weights are 0.75 and 0; at the horizon v = 0.75 gives 1 and 0.5.
std::array<double, 2> depthWeights(const std::array<std::pair<double, double>, 5>& stops, double y, double height) {
    const auto position = [&](std::size_t i) { return height > 0 ? std::clamp(stops[i].first / height, 0.0, 1.0) : 0.0; };
    const double p = height > 0 ? std::clamp(y / height, 0.0, 1.0) : 0.0;
    double v = stops.back().second;
    if (p <= position(0)) {
        v = stops[0].second;
    } else {
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            const double a = position(i), b = position(i + 1);
            // The first stop beyond p ends the segment, so stops at the same y are passed over and
            // b - a is above zero. At p = 1 no stop qualifies and the last stop's value stays.
            if (p < b) {
                v = stops[i].second + (stops[i + 1].second - stops[i].second) * (p - a) / (b - a);
                break;
            }
        }
    }
    return {std::clamp(2 * v, 0.0, 1.0), std::clamp(2 * v - 1, 0.0, 1.0)};
}

QImage composeRoom(const QImage& room, double pixel, double horizon, std::optional<FocusBand> focus, QSizeF box,
                   double ratio, double backdropSigma) {
    const int w = static_cast<int>(std::ceil(box.width() * ratio));
    const int h = static_cast<int>(std::ceil(box.height() * ratio));
    if (w <= 0 || h <= 0 || room.isNull()) return {};
    const QImage source = room.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage base(w, h, QImage::Format_ARGB32_Premultiplied);
    // Nearest neighbour: device pixel x shows the scene pixel under its centre; beyond the scaled
    // room the box is transparent.
    const double step = pixel * ratio;
    const int shownW = std::min(w, static_cast<int>(std::round(source.width() * step)));
    const int shownH = std::min(h, static_cast<int>(std::round(source.height() * step)));
    // The scene column is worked out once for all rows. With pixel 2 and ratio 1.5 a scene pixel
    // covers 3 device pixels, so x = 4 reads column int(4.5 / 3) = 1; the cap at the last column
    // guards against shownW having been rounded up.
    std::vector<int> columnOf(static_cast<std::size_t>(std::max(0, shownW)));
    for (int x = 0; x < shownW; ++x)
        columnOf[static_cast<std::size_t>(x)] = std::min(source.width() - 1, static_cast<int>((x + 0.5) / step));
    const std::size_t pixels = static_cast<std::size_t>(w) * h * 4;
    inBands(h, pixels, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            auto* out = reinterpret_cast<QRgb*>(base.scanLine(y));
            int x = 0;
            if (y < shownH) {
                const auto* in = reinterpret_cast<const QRgb*>(
                    source.constScanLine(std::min(source.height() - 1, static_cast<int>((y + 0.5) / step))));
                for (; x < shownW; ++x) out[x] = in[columnOf[static_cast<std::size_t>(x)]];
            }
            std::fill(out + x, out + w, QRgb{0});
        }
    });
    // The two depth layers, each kept as the 8-bit image it would be on its own.
    PixelPlane far = PixelPlane::of(base);
    PixelPlane near(w, h);
    {
        PixelPlane scratch(w, h);
        // The weaker blur is taken first, while far still holds the sharp base; the next call then
        // blurs far in place, so both layers start from the same picture.
        blurPlaneInto(far, near, scratch, 1.2 * ratio, BlurEdge::clamp);
        blurPlane(far, scratch, 2.4 * ratio, BlurEdge::clamp);
    }
    const auto stops = depthStops(horizon, focus, box.height());
    // Each layer over what is there, at its row's weight, into the first layer's plane.
    PixelPlane& mixed = near;
    // near doubles as the output: all channels of a pixel are read from both layers before that
    // pixel is overwritten, and far is only read here.
    inBands(h, pixels, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const auto weights = depthWeights(stops, (y + 0.5) / ratio, box.height());
            const auto* b = reinterpret_cast<const QRgb*>(base.constScanLine(y));
            float* o = mixed.row(y);
            const float* l2 = far.row(y);
            for (int x = 0; x < w; ++x, o += 4, l2 += 4) {
                double ch[4] = {static_cast<double>(qRed(b[x])), static_cast<double>(qGreen(b[x])),
                                static_cast<double>(qBlue(b[x])), static_cast<double>(qAlpha(b[x]))};
                const float* layers[2] = {o, l2};
                for (int k = 0; k < 2; ++k) {
                    const double a = weights[static_cast<std::size_t>(k)];
                    if (a == 0) continue;
                    const float* p = layers[k];
                    const auto level = [&](int c) { return std::clamp(static_cast<int>(p[c] + 0.5F), 0, 255); };
                    // Colour is capped at alpha because the pixels are premultiplied, where a
                    // channel above its alpha is not a valid colour.
                    const int alpha = level(3);
                    const double lc[4] = {static_cast<double>(std::min(level(0), alpha)),
                                          static_cast<double>(std::min(level(1), alpha)),
                                          static_cast<double>(std::min(level(2), alpha)), static_cast<double>(alpha)};
                    for (int c = 0; c < 4; ++c) ch[c] = ch[c] * (1 - a) + lc[c] * a;
                }
                for (int c = 0; c < 4; ++c) o[c] = static_cast<float>(std::lround(ch[c]));
            }
        }
    });
    if (backdropSigma > 0) blurPlane(mixed, far, backdropSigma * ratio, BlurEdge::clamp);
    QImage out = mixed.toImage();
    out.setDevicePixelRatio(ratio);
    return out;
}

// ---- the room ----

StudioRoom::StudioRoom(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setOpaquePainting(true);
    connect(this, &StudioRoom::configChanged, this, &StudioRoom::want);
}

// The queued step in want() shares this flag; once it is false that step still stores its image in
// the cache but leaves the item alone.
StudioRoom::~StudioRoom() { *alive_ = false; }

void StudioRoom::setHorizon(qreal v) {
    if (v == horizon_) return;
    horizon_ = v;
    emit configChanged();
}

void StudioRoom::setWallLimit(qreal v) {
    if (v == wallLimit_) return;
    wallLimit_ = v;
    emit configChanged();
}

QVariant StudioRoom::rug() const {
    if (!rug_) return {};
    return QVariantMap{{QStringLiteral("centre"), rug_->centre},
                       {QStringLiteral("top"), rug_->top},
                       {QStringLiteral("halfWidth"), rug_->halfWidth},
                       {QStringLiteral("bottom"), rug_->bottom}};
}

// A missing key reads as 0, and an invalid or null value removes the rug. The comparison is by
// value so that a new map holding the same numbers does not start another round of want().
void StudioRoom::setRug(const QVariant& rug) {
    std::optional<RoomRugBox> now;
    if (rug.isValid() && !rug.isNull()) {
        const QVariantMap m = rug.toMap();
        now = RoomRugBox{m.value(QStringLiteral("centre")).toDouble(), m.value(QStringLiteral("top")).toDouble(),
                         m.value(QStringLiteral("halfWidth")).toDouble(), m.value(QStringLiteral("bottom")).toDouble()};
    }
    const auto same = [](const std::optional<RoomRugBox>& a, const std::optional<RoomRugBox>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || (a->centre == b->centre && a->top == b->top && a->halfWidth == b->halfWidth && a->bottom == b->bottom);
    };
    if (same(now, rug_)) return;
    rug_ = now;
    emit configChanged();
}

QVariant StudioRoom::focusBand() const {
    if (!focus_) return {};
    return QVariantMap{{QStringLiteral("from"), focus_->from}, {QStringLiteral("to"), focus_->to}};
}

void StudioRoom::setFocusBand(const QVariant& focus) {
    std::optional<FocusBand> now;
    if (focus.isValid() && !focus.isNull()) {
        const QVariantMap m = focus.toMap();
        now = FocusBand{m.value(QStringLiteral("from")).toDouble(), m.value(QStringLiteral("to")).toDouble()};
    }
    if (now == focus_) return;
    focus_ = now;
    emit configChanged();
}

void StudioRoom::setLightText(const QString& light) {
    const StudioLight now = light == QLatin1String("evening") ? StudioLight::evening : StudioLight::daylight;
    if (now == light_) return;
    light_ = now;
    emit configChanged();
}

void StudioRoom::setBackdropBlur(qreal sigma) {
    if (sigma == backdropBlur_) return;
    backdropBlur_ = sigma;
    emit configChanged();
}

int StudioRoom::paintCount() { return roomsPainted; }

void StudioRoom::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) want();
}

// An item without area asks for nothing yet; geometryChange() calls again when it gets a size.
// Focus band and backdrop blur are not part of the key, so changing them only recomposes the image
// at hand. While a new room is on its way image_ keeps the previous one, which is then shown with
// the new settings.
void StudioRoom::want() {
    if (width() <= 0 || height() <= 0) return;
    geometry_ = roomGeometry(size(), horizon_, wallLimit_, rug_, light_);
    if (geometry_.key != key_) {
        key_ = geometry_.key;
        RoomImageCache& cache = RoomImageCache::shared();
        if (geometry_.flat) {
            image_.reset();
        } else if (std::optional<QImage> cached = cache.take(key_)) {
            image_ = std::move(*cached);
        } else {
            // Painted now; made into an image on a later turn of the event loop.
            auto bytes = std::make_shared<std::vector<std::uint8_t>>(
                paintRoom(geometry_.columns, geometry_.rows, geometry_.horizon, geometry_.wallLimit, geometry_.rug,
                          geometry_.light));
            ++roomsPainted;
            const int columns = geometry_.columns, rows = geometry_.rows;
            // The application object is the timer's context, so the step runs even if this item is
            // gone, and the painted room still reaches the cache. bytes is shared to keep the
            // buffer alive until then.
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [bytes, columns, rows, key = key_, alive = alive_, self = QPointer<StudioRoom>(this)] {
                                   // This QImage only refers to the buffer, hence the copy(),
                                   // which gives the cached image pixels of its own.
                                   QImage image = QImage(bytes->data(), columns, rows, columns * 4,
                                                         QImage::Format_RGBA8888)
                                                      .copy();
                                   RoomImageCache::shared().store(key, image);
                                   // After the wait the item may be destroyed or want another key;
                                   // a late image must not replace a newer one.
                                   if (!*alive || self.isNull() || self->key_ != key) return;
                                   self->image_ = std::move(image);
                                   self->recompose();
                                   emit self->imageChanged();
                               });
        }
    }
    recompose();
}

void StudioRoom::recompose() {
    // Composing blurs the whole room: the settings of a view being built change one after the
    // other, and only the last of them is drawn.
    stale_ = true;
    update();
}

const QImage& StudioRoom::shown() const {
    if (!stale_) return composed_;
    stale_ = false;
    if (!image_) {
        composed_ = QImage();
    } else {
        const double ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
        composed_ = composeRoom(*image_, geometry_.pixel, horizon_, focus_, size(), ratio, backdropBlur_);
    }
    return composed_;
}

void StudioRoom::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    const QImage& composed = shown();
    if (composed.isNull()) {
        painter->fillRect(box, QColor::fromRgb(roomFill));
        return;
    }
    painter->drawImage(box, composed, QRectF(0, 0, composed.width(), composed.height()));
}

// ---- the veil ----

StudioVeil::StudioVeil(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void StudioVeil::paint(QPainter* painter) {
    QLinearGradient gradient(0, 0, 0, height());
    for (const auto& [at, colour] : veilStops) gradient.setColorAt(at, colourOf(colour));
    painter->fillRect(QRectF(0, 0, width(), height()), gradient);
}

// ---- the far view ----

const std::array<double, 20>& distantMatrix() {
    // Built on the first call and kept. Each colour row sums to 0.528 before its offset, so white
    // becomes about (144, 143, 148) and black (10, 9, 14), which flattens the contrast towards the
    // haze.
    static const std::array<double, 20> matrix = [] {
        // c' = 0.6 × 0.88 × (0.55 c + 0.45 Y) + 0.4 × haze, Y = 0.2126 R + 0.7152 G + 0.0722 B.
        const std::array<double, 3> luma{0.2126, 0.7152, 0.0722};
        const std::array<double, 3> haze{24, 22, 34};
        std::array<double, 20> m{};
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t col = 0; col < 3; ++col)
                m[row * 5 + col] = 0.6 * 0.88 * ((row == col ? 0.55 : 0.0) + 0.45 * luma[col]);
            m[row * 5 + 4] = 0.4 * haze[row];
        }
        m[18] = 1;
        return m;
    }();
    return matrix;
}

void applyDistantHaze(QImage& image) {
    // The offsets are meant for plain colour values: added to premultiplied ones they would tint
    // transparent pixels and push channels above alpha. Converting back at the end restores the
    // premultiplied form.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const auto& m = distantMatrix();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double c[3] = {static_cast<double>(qRed(line[x])), static_cast<double>(qGreen(line[x])),
                                 static_cast<double>(qBlue(line[x]))};
            int out[3];
            for (std::size_t row = 0; row < 3; ++row) {
                const double v = m[row * 5] * c[0] + m[row * 5 + 1] * c[1] + m[row * 5 + 2] * c[2] + m[row * 5 + 4];
                out[row] = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
            }
            line[x] = qRgba(out[0], out[1], out[2], qAlpha(line[x]));
        }
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

DistantBase::DistantBase(QQuickItem* parent) : QQuickPaintedItem(parent) {
    live_ = new QQuickItem(this);
    live_->setTransformOrigin(QQuickItem::TopLeft);
}

DistantBase::~DistantBase() { *alive_ = false; }

void DistantBase::setToken(const QVariant& token) {
    if (token == token_) return;
    token_ = token;
    changedConfig();
}

void DistantBase::setDistantSize(QSizeF size) {
    if (size == size_) return;
    size_ = size;
    changedConfig();
}

void DistantBase::setViewScale(qreal scale) {
    if (scale == scale_) return;
    scale_ = scale;
    changedConfig();
}

void DistantBase::setChild(QQuickItem* child) {
    if (child == child_) return;
    if (child_ != nullptr) child_->setParentItem(nullptr);
    child_ = child;
    if (child_ != nullptr) child_->setParentItem(live_);
    changedConfig();
}

void DistantBase::changedConfig() {
    // Dropping the image and clearing asked_ permits a new capture. live_ is laid out at the
    // unscaled size and scaled as a whole, while the implicit size reports the scaled result: 800
    // × 600 at 0.25 takes up 200 × 150.
    image_.reset();
    imageToken_ = QVariant();
    asked_ = false;
    setImplicitSize(size_.width() * scale_, size_.height() * scale_);
    live_->setSize(size_);
    live_->setScale(scale_);
    if (child_ != nullptr) child_->setSize(size_);
    emit configChanged();
    emit imageChanged();
    build();
}

void DistantBase::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // Properties set during creation could not start a capture, because ask() waits for
    // completion; this call makes up for it.
    build();
}

void DistantBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window != nullptr) build();
}

void DistantBase::build() {
    live_->setVisible(!hasImage());
    if (!hasImage()) ask();
    update();
}

void DistantBase::ask() {
    // asked_ is set only after all conditions hold, so a call that comes too early does not use up
    // the attempt.
    if (asked_ || window() == nullptr || !isComponentComplete()) return;
    asked_ = true;
    // Once, after the next frame has been drawn.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(window(), &QQuickWindow::frameSwapped, this, [this, once] {
        disconnect(*once);
        capture();
    }, Qt::QueuedConnection);
    window()->update();
}

void DistantBase::capture() {
    if (window() == nullptr || !isVisible() || size_.isEmpty()) return;
    const double ratio = window()->effectiveDevicePixelRatio();
    const QVariant token = token_;
    const QSize pixels(static_cast<int>(std::ceil(size_.width() * scale_ * ratio)),
                       static_cast<int>(std::ceil(size_.height() * scale_ * ratio)));
    QSharedPointer<QQuickItemGrabResult> result = live_->grabToImage(pixels);
    if (result.isNull()) return;
    ++captures_;
    emit captureStarted();
    connect(result.data(), &QQuickItemGrabResult::ready, this, [this, result, token, ratio] {
        if (!isVisible() || token_ != token) return;  // dropped: the content changed meanwhile
        QImage image = result->image();
        applyDistantHaze(image);
        gaussianBlur(image, 1.8 * ratio, BlurEdge::decal);
        // Image and token are stored before the signal, since hasImage() checks both and listeners
        // may read it at once; build() then hides live_.
        image_ = std::move(image);
        imageToken_ = token;
        emit imageChanged();
        build();
    });
}

void DistantBase::paint(QPainter* painter) {
    if (!hasImage()) return;
    painter->drawImage(QRectF(0, 0, width(), height()), *image_);
}

// ---- the scene switch ----

bool studioSceneDefault() { return !qEnvironmentVariableIsSet("ONDREL_TEST_MODE"); }

StudioScene::StudioScene() : on_(studioSceneDefault()) {}

StudioScene& StudioScene::instance() {
    static StudioScene* scene = new StudioScene;  // lives as long as the process
    return *scene;
}

StudioScene* StudioScene::create(QQmlEngine*, QJSEngine*) {
    StudioScene* scene = &instance();
    // Stops the QML engine from deleting an object that C++ code may go on using.
    QJSEngine::setObjectOwnership(scene, QJSEngine::CppOwnership);
    return scene;
}

void StudioScene::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    emit changed();
}

}  // namespace ondrel::app
