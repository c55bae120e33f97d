/*
 * Works out the logical size a page gets for a window and the scale that fits it back into that
 * window, then applies both to one child item. A relayout runs from the item's size and pixel
 * ratio through canvasLayout into layout_, and from there to the child, the phone text raiser and
 * layoutChanged. canvasOf and phoneOf let other objects find their canvas by climbing to it, and
 * the attached object offers the same answers to QML, passing the canvas's layoutChanged on as
 * changed.
 */
#include "app/ui/fixed_canvas.hpp"

#include "app/ui/theme.hpp"

#include <QQuickWindow>

#include <algorithm>

namespace ondrel::app {

bool isPhone(QSizeF size) {
    return size.width() > 0 && size.height() > 0 && std::min(size.width(), size.height()) < phoneSide;
}

QSizeF canvasFor(QSizeF window) {
    const double w = window.width();
    const double h = window.height();
    const QSizeF base = w >= h ? landscapeCanvas : portraitCanvas;
    // The products compare the two aspects without dividing. A 1920 × 1080 window gives 1536000
    // against 1382400, so it is wider than the base and the canvas becomes 1422.2 × 800; 1024 ×
    // 768 is narrower and gives 1280 × 960.
    if (w * base.height() >= h * base.width()) return {w * base.height() / h, base.height()};
    return {base.width(), h * base.width() / w};
}

CanvasLayout canvasLayout(QSizeF window, double pixelRatio, Insets padding) {
    CanvasLayout layout;
    layout.pixelRatio = pixelRatio;
    // An empty window keeps kind empty and scale 1, and leaves before canvasFor, which divides by
    // a side of the window.
    if (window.width() <= 0 || window.height() <= 0) {
        layout.canvas = window;
        layout.padding = padding;
        return layout;
    }
    if (isPhone(window)) {
        layout.kind = CanvasLayout::Kind::phone;
        layout.canvas = window;
        layout.padding = padding;
        return layout;
    }
    layout.kind = CanvasLayout::Kind::canvas;
    const QSizeF canvas = canvasFor(window);
    const double s = std::min(window.width() / canvas.width(), window.height() / canvas.height());
    const double ox = (window.width() - canvas.width() * s) / 2;
    const double oy = (window.height() - canvas.height() * s) / 2;
    // Padding is measured from the window's edge, so the part a centring margin already covers is
    // taken off before dividing by the scale: 24 without a margin at scale 0.8 becomes 30.
    const auto mapped = [s](double side, double margin) { return std::max(0.0, side - margin) / s; };
    layout.canvas = canvas;
    layout.scale = s;
    layout.offset = {ox, oy};
    layout.pixelRatio = pixelRatio * s;
    layout.padding = {mapped(padding.left, ox), mapped(padding.top, oy), mapped(padding.right, ox),
                      mapped(padding.bottom, oy)};
    return layout;
}

FixedCanvasBase::FixedCanvasBase(QQuickItem* parent) : QQuickItem(parent) {
    setClip(true);
    connect(this, &FixedCanvasBase::layoutChanged, this, [this] {
        if (child_ == nullptr) return;
        // Keep the child's box laid out after the safe area changed, too.
        child_->setSize(layout_.canvas);
    });
}

FixedCanvasAttached* FixedCanvasBase::qmlAttachedProperties(QObject* object) {
    return new FixedCanvasAttached(object);
}

void FixedCanvasBase::setChild(QQuickItem* child) {
    if (child == child_) return;
    child_ = child;
    if (child_ != nullptr) {
        child_->setParentItem(this);
        // The child scales from its top left; from the default centre, layout_.offset would no
        // longer be where the scaled page starts.
        child_->setTransformOrigin(QQuickItem::TopLeft);
    }
    emit childChanged();
    relayout();
}

void FixedCanvasBase::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) relayout();
}

void FixedCanvasBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) phoneText_.setRoot(value.window != nullptr ? value.window->contentItem() : nullptr);
}

void FixedCanvasBase::relayout() {
    const double ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    layout_ = canvasLayout(size(), ratio, {safeLeft_, safeTop_, safeRight_, safeBottom_});
    if (child_ != nullptr) {
        child_->setSize(layout_.canvas);
        child_->setScale(layout_.scale);
        child_->setPosition(layout_.offset);
    }
    phoneText_.setOn(phone());
    emit layoutChanged();
}

namespace {

const FixedCanvasBase* canvasUnder(const QQuickItem* item) {
    if (const auto* canvas = qobject_cast<const FixedCanvasBase*>(item)) return canvas;
    for (const QQuickItem* child : item->childItems())
        if (const FixedCanvasBase* canvas = canvasUnder(child)) return canvas;
    return nullptr;
}

}  // namespace

// Climbs from the object itself and remembers the outermost item met, whose window serves the
// second search when the climb finds no canvas.
const FixedCanvasBase* canvasOf(const QObject* context) {
    const QQuickItem* last = nullptr;
    for (const QObject* at = context; at != nullptr; at = lookParent(at)) {
        if (const auto* canvas = qobject_cast<const FixedCanvasBase*>(at)) return canvas;
        if (const auto* item = qobject_cast<const QQuickItem*>(at)) last = item;
    }
    // A dialog, and what it holds, stands in the window's overlay, outside the page: it belongs to
    // the window's canvas.
    if (last != nullptr && last->window() != nullptr) return canvasUnder(last->window()->contentItem());
    return nullptr;
}

bool phoneOf(const QObject* context) {
    if (const FixedCanvasBase* canvas = canvasOf(context)) return canvas->phone();
    // With no canvas to ask, the size of the item's window decides; an item without a window, or
    // an object that is no item, counts as no phone.
    if (const auto* item = qobject_cast<const QQuickItem*>(context); item != nullptr && item->window() != nullptr) {
        return isPhone(item->window()->size());
    }
    return false;
}

FixedCanvasAttached::FixedCanvasAttached(QObject* object) : QObject(object) {
    follow();
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        // A new parent can mean another canvas, so the link is renewed before changed makes
        // bindings read again.
        connect(item, &QQuickItem::parentChanged, this, [this] {
            follow();
            emit changed();
        });
    }
}

void FixedCanvasAttached::follow() {
    // The old link goes first, or an item moved between canvases would report the layouts of both.
    // phone() and scale() look the canvas up at each call, so the link carries only the
    // notification.
    disconnect(link_);
    if (const FixedCanvasBase* canvas = canvasOf(parent()))
        link_ = connect(canvas, &FixedCanvasBase::layoutChanged, this, &FixedCanvasAttached::changed);
}

bool FixedCanvasAttached::phone() const {
    return phoneOf(parent());
}

qreal FixedCanvasAttached::scale() const {
    const FixedCanvasBase* canvas = canvasOf(parent());
    return canvas != nullptr ? canvas->canvasScale() : 1;
}

}  // namespace ondrel::app
