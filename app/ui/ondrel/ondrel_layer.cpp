#include "app/ui/ondrel/ondrel_layer.hpp"

#include "app/ui/ondrel/ondrel_pixels.hpp"

#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStyleHints>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace ondrel::app {

bool ondrelComes() { return !qEnvironmentVariableIsSet("ONDREL_TEST_MODE"); }

// ---- OndrelTile ----

OndrelTile::OndrelTile(OndrelBox* box, QRect cells) : QQuickPaintedItem(box), box_(box), cells_(cells) {
    setAntialiasing(false);
}

void OndrelTile::paint(QPainter* painter) { box_->paintTile(*painter, *this); }

// ---- OndrelBox ----

namespace {

bool sameSize(QSizeF a, QSizeF b) { return a.width() == b.width() && a.height() == b.height(); }

// The cells of the images that lie in the rectangle (of scene pixels).
QRect within(const QImage& image, QRect cells) { return cells.intersected(image.rect()); }

// Whether any layer draws in these cells: a premultiplied pixel that is not all zero adds to what
// lies beneath.
bool drawsIn(const std::vector<QImage>& layers, QRect cells) {
    for (const QImage& image : layers) {
        const QRect r = within(image, cells);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                if (row[x] != 0) return true;
        }
    }
    return false;
}

// Whether two sets of layers for the same box differ in these cells.
bool differIn(const std::vector<QImage>& a, const std::vector<QImage>& b, QRect cells) {
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return true;
        if (a[i].constBits() == b[i].constBits()) continue;  // one picture shared
        const QRect r = within(a[i], cells);
        if (r.isEmpty()) continue;
        const auto bytes = static_cast<std::size_t>(r.width()) * sizeof(QRgb);
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (std::memcmp(a[i].constScanLine(y) + r.left() * sizeof(QRgb),
                            b[i].constScanLine(y) + r.left() * sizeof(QRgb), bytes) != 0)
                return true;
    }
    return false;
}

}  // namespace

OndrelBox::OndrelBox(OndrelLayer* layer, OndrelParts parts) : QQuickItem(layer), layer_(layer), parts_(parts) {
    setObjectName(parts == OndrelParts::shadow ? QStringLiteral("shadow") : QStringLiteral("ondrel"));
    setClip(false);
    if (parts != OndrelParts::shadow) {
        setAcceptedMouseButtons(Qt::LeftButton);
        longPress_.setSingleShot(true);
        longPress_.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        connect(&longPress_, &QTimer::timeout, this, &OndrelBox::longPressed);
    }
    layTiles();
}

void OndrelBox::show(const OndrelPose& pose, double pixel) {
    if (pose == pose_ && pixel == pixel_) return;
    const bool relaid = pixel != pixel_;
    pose_ = pose;
    pixel_ = pixel;
    refresh(relaid);
}

void OndrelBox::allowTiles(bool allowed) {
    if (allowed == tilesAllowed_) return;
    tilesAllowed_ = allowed;
    refresh(true);
}

bool OndrelBox::wantsTiles() const {
    if (!tilesAllowed_ || !(pixel_ > 0) || pixel_ != std::floor(pixel_)) return false;
    QQuickWindow* shown = window();
    if (shown == nullptr || shown->rendererInterface() == nullptr) return false;
    if (shown->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) return false;
    if (shown->effectiveDevicePixelRatio() != 1) return false;
    // Only where the window shows the box moved by whole pixels, neither scaled nor turned: there
    // the tiles' pixels are the whole box's, each where it was.
    const QPointF origin = mapToScene(QPointF(0, 0));
    const QPointF right = mapToScene(QPointF(1, 0)) - origin;
    const QPointF down = mapToScene(QPointF(0, 1)) - origin;
    return right.x() == 1 && right.y() == 0 && down.x() == 0 && down.y() == 1 && origin.x() == std::round(origin.x()) &&
           origin.y() == std::round(origin.y());
}

void OndrelBox::layTiles() {
    for (OndrelTile* tile : std::as_const(tiles_)) delete tile;
    tiles_.clear();
    tiledSize_ = QSizeF(width(), height());
    if (!tiled_) {
        auto* whole = new OndrelTile(this, QRect());
        whole->setSize(tiledSize_);
        tiles_.append(whole);
        return;
    }
    // The whole box's picture shows its rounded size, so the tiles cover that.
    const int shownWidth = qRound(width()), shownHeight = qRound(height());
    const int pixel = static_cast<int>(pixel_);
    const int side = tileCells * pixel;
    for (int y = 0; y < shownHeight; y += side) {
        for (int x = 0; x < shownWidth; x += side) {
            const int w = std::min(side, shownWidth - x), h = std::min(side, shownHeight - y);
            auto* tile = new OndrelTile(this, QRect(x / pixel, y / pixel, (w + pixel - 1) / pixel, (h + pixel - 1) / pixel));
            tile->setPosition(QPointF(x, y));
            tile->setSize(QSizeF(w, h));
            tile->setVisible(false);
            tiles_.append(tile);
        }
    }
}

void OndrelBox::refresh(bool relaid) {
    const QSizeF size(width(), height());
    const bool tiled = wantsTiles();
    if (tiled != tiled_ || !sameSize(size, tiledSize_)) relaid = true;
    tiled_ = tiled;
    if (relaid) layTiles();
    if (!(pixel_ > 0)) {
        layers_ = {};
        tiles_.front()->update();
        return;
    }
    OndrelPixelLayers next = OndrelPixelPainter(pose_, parts_, pixel_).layers(size, &layers_);
    const bool sameBox = sameSize(size, layers_.size) && layers_.pixel == pixel_;
    if (!relaid && sameBox && next.images == layers_.images) return;
    const OndrelPixelLayers before = std::exchange(layers_, std::move(next));
    if (!tiled_) {
        tiles_.front()->update();
        return;
    }
    for (OndrelTile* tile : std::as_const(tiles_)) {
        const bool drawn = drawsIn(layers_.images, tile->cells());
        const bool wasShown = tile->isVisible();
        tile->setVisible(drawn);
        if (drawn && (relaid || !wasShown || !sameBox || differIn(before.images, layers_.images, tile->cells())))
            tile->update();
    }
}

void OndrelBox::followWindow() {
    if (wantsTiles() != tiled_) refresh(true);
}

void OndrelBox::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!sameSize(newGeometry.size(), oldGeometry.size()))
        refresh(true);
    else if (tiled_)
        followWindow();  // moved to a place between whole pixels
}

void OndrelBox::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    disconnect(windowFrames_);
    // The window's scale and the box's place in it change without telling the box: each frame
    // looks again before it is synchronized (the first one in a new window too, so the tiles are
    // never laid out here, amid the window's walk over the items).
    if (value.window != nullptr)
        windowFrames_ = connect(value.window, &QQuickWindow::afterAnimating, this, &OndrelBox::followWindow);
}

void OndrelBox::paintTile(QPainter& painter, const OndrelTile& tile) {
    const QSizeF size(width(), height());
    if (!(pixel_ > 0)) {
        OndrelPainter::Options options;
        options.parts = parts_;
        OndrelPainter(pose_, options).paint(painter, size);
        return;
    }
    if (!sameSize(size, layers_.size) || layers_.pixel != pixel_)
        layers_ = OndrelPixelPainter(pose_, parts_, pixel_).layers(size, nullptr);
    OndrelPixelPainter::show(painter, layers_.images, pixel_, tiled_ ? QPointF(-tile.x(), -tile.y()) : QPointF());
}

bool OndrelBox::contains(const QPointF& point) const {
    if (parts_ == OndrelParts::shadow || !layer_->acceptsPointer()) return false;
    if (!QQuickItem::contains(point)) return false;
    if (layer_->controlUnder(mapToScene(point))) return false;
    // The body drawn alone, without its shadow on the floor, at the box's size.
    const QSize size(static_cast<int>(std::ceil(width())), static_cast<int>(std::ceil(height())));
    if (size.isEmpty()) return false;
    QImage body(size, QImage::Format_ARGB32_Premultiplied);
    body.fill(Qt::transparent);
    QPainter canvas(&body);
    if (pixel_ > 0) {
        const OndrelPixelPainter pixels(pose_, OndrelParts::body, pixel_);
        pixels.show(canvas, pixels.layers(QSizeF(width(), height())));
    } else {
        OndrelPainter::Options options;
        options.parts = OndrelParts::body;
        OndrelPainter(pose_, options).paint(canvas, QSizeF(width(), height()));
    }
    canvas.end();
    const QPoint at(static_cast<int>(point.x()), static_cast<int>(point.y()));
    return body.rect().contains(at) && qAlpha(body.pixel(at)) > 24;
}

void OndrelBox::mousePressEvent(QMouseEvent* event) {
    if (!layer_->acceptsPointer()) {
        event->ignore();  // the page below takes it
        return;
    }
    event->accept();
    pressing_ = true;
    holding_ = false;
    pressAt_ = mapToItem(layer_, event->position());
    longPress_.start();
}

void OndrelBox::mouseMoveEvent(QMouseEvent* event) {
    if (!pressing_) return;
    const QPointF at = mapToItem(layer_, event->position());
    if (holding_) {
        layer_->pressMove(at);
    } else if ((at - pressAt_).manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
        longPress_.stop();  // a drag, neither a tap nor a long press
    }
}

void OndrelBox::mouseReleaseEvent(QMouseEvent*) { endPress(longPress_.isActive()); }

void OndrelBox::mouseUngrabEvent() { endPress(false); }

void OndrelBox::longPressed() {
    if (pressing_) holding_ = layer_->pressStart(pressAt_);
}

void OndrelBox::endPress(bool tapped) {
    if (!pressing_) return;
    pressing_ = false;
    longPress_.stop();
    if (holding_) {
        holding_ = false;
        layer_->pressEnd();
    } else if (tapped) {
        layer_->tap();
    }
}

// ---- OndrelLayer ----

namespace {
// The ticker's period: a step per frame of a 60 Hz display.
constexpr std::chrono::milliseconds tickInterval{16};
// The least time between two steps of a mascot drawn in scene pixels or resting, in seconds:
// every other tick.
constexpr double slowStep = 0.030;
}  // namespace

OndrelLayer::OndrelLayer(QQuickItem* parent) : QQuickItem(parent) {
    shadow_ = new OndrelBox(this, OndrelParts::shadow);
    mascot_ = new OndrelBox(this, OndrelParts::all);
    shadow_->setVisible(false);
    mascot_->setZ(1);
    clock_.start();
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(tickInterval);
    connect(&ticker_, &QTimer::timeout, this, &OndrelLayer::frame);
    // Visibility here is the effective one: a hidden page or section hides the layer too.
    connect(this, &QQuickItem::visibleChanged, this, &OndrelLayer::followShown);
}

OndrelLayer::~OndrelLayer() = default;

void OndrelLayer::setPixel(double pixel) {
    if (pixel == pixel_) return;
    pixel_ = pixel;
    relayout();
    emit geometryChanged();
}

void OndrelLayer::setEdge(double edge) {
    if (edge == edge_) return;
    edge_ = edge;
    emit geometryChanged();
}

void OndrelLayer::setFloor(double floor) {
    if (floor == floor_) return;
    floor_ = floor;
    relayout();
    emit geometryChanged();
}

void OndrelLayer::setOccupied(const QList<QPointF>& occupied) {
    if (occupied == occupied_) return;
    occupied_ = occupied;
    emit geometryChanged();
}

void OndrelLayer::setGear(const QList<QRectF>& gear) {
    if (gear == gear_) return;
    gear_ = gear;
    emit geometryChanged();
}

void OndrelLayer::setCeiling(double ceiling) {
    if (ceiling == ceiling_) return;
    ceiling_ = ceiling;
    emit geometryChanged();
}

namespace {

bool isPointerHandler(const QObject* object) {
    for (const QMetaObject* type = object->metaObject(); type != nullptr; type = type->superClass())
        if (qstrcmp(type->className(), "QQuickPointerHandler") == 0) return true;
    return false;
}

// Whether the item or an item drawn inside it takes presses or hover at the scene point: a
// MouseArea, a control, a lit control, or an item carrying an enabled pointer handler.
bool takesPointerAt(const QQuickItem* item, QPointF scenePoint, const QRectF& ground) {
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0.01) return false;
    const QPointF local = item->mapFromScene(scenePoint);
    const bool inside = item->contains(local);
    if (item->clip() && !inside) return false;
    const QList<QQuickItem*> children = item->childItems();
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        if (takesPointerAt(*child, scenePoint, ground)) return true;
    if (!inside) return false;
    // An item as large as the layer is the page's own ground, not a control under the mascot.
    if (item->mapRectToScene(QRectF(QPointF(), item->size())).contains(ground)) return false;
    if (item->acceptedMouseButtons() != Qt::NoButton || item->acceptHoverEvents()) return true;
    for (const QObject* child : item->children())
        if (isPointerHandler(child) && child->property("enabled").toBool()) return true;
    return false;
}

}  // namespace

bool OndrelLayer::controlUnder(QPointF scenePoint) const {
    // What lies under the layer: the items beside it drawn before it, and beside its holder (the
    // loader that makes it) in the same page.
    const QRectF ground = mapRectToScene(QRectF(QPointF(), size()));
    for (const QQuickItem* level : {static_cast<const QQuickItem*>(this), static_cast<const QQuickItem*>(parentItem())}) {
        if (level == nullptr || level->parentItem() == nullptr) break;
        bool before = true;  // a sibling of the same z is under the level when it comes first
        for (const QQuickItem* sibling : level->parentItem()->childItems()) {
            if (sibling == level) {
                before = false;
                continue;
            }
            const bool under = sibling->z() < level->z() || (sibling->z() == level->z() && before);
            if (under && takesPointerAt(sibling, scenePoint, ground)) return true;
        }
    }
    return false;
}

void OndrelLayer::setLevel(double level) {
    if (level == level_) return;
    level_ = level;
    emit levelChanged();
}

void OndrelLayer::setTicking(bool ticking) {
    if (ticking == ticking_) return;
    ticking_ = ticking;
    followShown();
    emit tickingChanged();
}

void OndrelLayer::useSeed(std::uint64_t seed) {
    ondrel_ = std::make_unique<Ondrel>(seed);
    place();
}

Ondrel& OndrelLayer::ondrel() {
    if (!ondrel_) ondrel_ = std::make_unique<Ondrel>(static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()));
    return *ondrel_;
}

void OndrelLayer::componentComplete() {
    QQuickItem::componentComplete();
    relayout();
}

void OndrelLayer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) relayout();
}

void OndrelLayer::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) followShown();
}

void OndrelLayer::followShown() {
    const bool run = ticking_ && isVisible() && window() != nullptr;
    if (run == ticker_.isActive()) return;
    if (run) {
        // The time away is not lived: the mascot goes on from where it was left.
        last_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
        ticker_.start();
    } else {
        ticker_.stop();
    }
}

void OndrelLayer::frame() {
    if (!ticking_) return;
    const double elapsed = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    // In scene pixels the mascot moves by whole coarse pixels, and a resting one only breathes,
    // blinks and twitches its tail: half the display's frames show that as well, at half the cost
    // of drawing it.
    if ((pixel_ > 0 || ondrel().resting()) && elapsed - last_ < slowStep) return;
    // The boxes ask for a new frame themselves, and only when their pose or place changed.
    tick(elapsed);
}

void OndrelLayer::relayout() {
    width_ = width();
    size_ = std::clamp(0.3 * floor_, 90.0, 170.0);
    place();
}

std::vector<Stretch> OndrelLayer::takenFloor() const {
    std::vector<Stretch> taken{{-size_, edge_}};
    for (const QPointF& s : occupied_) taken.push_back({s.x(), s.y()});
    return taken;
}

std::vector<Perch> OndrelLayer::perches() const {
    std::vector<Perch> out;
    // The mascot's whole box stays under the top bar.
    const double boxHeight = 120 * size_ / 100;
    for (const QRectF& r : gear_) {
        if (!(r.width() > 8)) continue;
        const double height = floor_ - r.top() - std::min(r.height() / 2, 3.0);
        if (ceiling_ > 0 && floor_ - height - boxHeight < ceiling_) continue;
        if (height > 4) out.push_back({r.left(), r.right(), height});
    }
    return out;
}

void OndrelLayer::tick(double elapsed) {
    const double dt = elapsed - last_;
    last_ = elapsed;
    if (width_ > 0) {
        const double level = levelSource_ ? levelSource_() : level_;
        ondrel().step(takenFloor(), perches(), dt, size_, level, width_);
    }
    place();
}

double OndrelLayer::snap(double v) const { return pixel_ > 0 ? std::round(v / pixel_) * pixel_ : v; }

void OndrelLayer::place() {
    Ondrel& mascot = ondrel();
    const double s = size_ / 100;
    const double boxWidth = 160 * s;
    const double boxHeight = 120 * s;
    const double left = snap(mascot.x - 80 * s);
    mascot_->setSize({boxWidth, boxHeight});
    mascot_->setPosition({left, snap(floor_ - mascot.rise() - 120 * s)});
    mascot_->show(mascot.pose(), pixel_);
    // While carried its shadow stays on the floor under it.
    const bool carried = mascot.carried();
    shadow_->setVisible(carried);
    if (carried) {
        const double air = std::clamp(mascot.body().height * mascot.scale / s / 16, 0.0, 7.0);
        OndrelPose shadow = mascot.pose();
        shadow.air = air;
        shadow_->setSize({boxWidth, boxHeight});
        shadow_->setPosition({left, snap(floor_ - 120 * s)});
        shadow_->show(shadow, pixel_);
    }
}

bool OndrelLayer::acceptsPointer() {
    Ondrel& mascot = ondrel();
    return mascot.resting() || mascot.activity == Activity::held;
}

void OndrelLayer::tap() { ondrel().touch(); }

bool OndrelLayer::pressStart(QPointF finger) {
    Ondrel& mascot = ondrel();
    if (!mascot.pickUp()) return false;
    grab_ = finger - QPointF(mascot.x, floor_ - mascot.rise());
    carryTo(finger);
    return true;
}

void OndrelLayer::pressMove(QPointF finger) {
    if (grab_) carryTo(finger);
}

void OndrelLayer::pressEnd() {
    if (!grab_) return;
    grab_.reset();
    ondrel().putDown();
}

void OndrelLayer::carryTo(QPointF finger) {
    const QPointF q = finger - *grab_;
    const double least = edge_ + size_ / 2;
    const double x = std::clamp(q.x(), least, std::max(least, width_ - size_ / 2));
    const double highest = std::max(floor_ - 0.85 * size_, 0.0);
    double h = std::clamp(floor_ - q.y() + 0.14 * size_, 0.0, highest);
    // Over the gear the held mascot stays above its top rather than inside it.
    const double foot = floor_ - h;
    for (const QRectF& r : gear_) {
        if (x < r.left() - 4 || x > r.right() + 4) continue;
        if (foot < r.top() || foot > r.bottom() - r.height() / 4) continue;
        h = std::max(h, std::min(floor_ - r.top() - std::min(r.height() / 2, 3.0) + 0.07 * size_, highest));
    }
    ondrel().carry(x, h);
}

}  // namespace ondrel::app
