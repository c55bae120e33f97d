#pragma once
// The fixed logical canvas every page is laid out on: 1280 × 800 in landscape and 600 × 1067 in
// portrait, widened in one direction to the window's aspect so that nothing is letterboxed, and
// scaled to the window. Phones (a shortest side under 600) are laid out at their natural size and
// only raise small text (PhoneText).
#include "app/ui/phone.hpp"

#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

inline constexpr QSizeF landscapeCanvas{1280, 800};
inline constexpr QSizeF portraitCanvas{600, 1067};
inline constexpr double phoneSide = 600;

// True when both sides are positive and the shortest is under 600.
bool isPhone(QSizeF size);
// The canvas for a window: the base of its orientation with one side grown to the window's aspect.
QSizeF canvasFor(QSizeF window);

struct Insets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    friend bool operator==(const Insets&, const Insets&) = default;
};

// How a window shows its page.
struct CanvasLayout {
    enum class Kind { empty, phone, canvas };
    Kind kind = Kind::empty;
    QSizeF canvas;        // the child's box (the window's size on a phone)
    double scale = 1;     // canvas to window
    QPointF offset;       // the scaled canvas's top left in the window
    double pixelRatio = 1;
    Insets padding;       // the window's padding mapped into the canvas
};

CanvasLayout canvasLayout(QSizeF window, double pixelRatio, Insets padding);

class FixedCanvasAttached;

// Lays its one child out on the canvas of its own size. The QML FixedCanvas puts the fill behind.
class FixedCanvasBase : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(FixedCanvasBase)
    QML_ATTACHED(FixedCanvasAttached)
    Q_PROPERTY(QQuickItem* child READ child WRITE setChild NOTIFY childChanged)
    Q_PROPERTY(qreal safeLeft MEMBER safeLeft_ NOTIFY layoutChanged)
    Q_PROPERTY(qreal safeTop MEMBER safeTop_ NOTIFY layoutChanged)
    Q_PROPERTY(qreal safeRight MEMBER safeRight_ NOTIFY layoutChanged)
    Q_PROPERTY(qreal safeBottom MEMBER safeBottom_ NOTIFY layoutChanged)
    Q_PROPERTY(bool phone READ phone NOTIFY layoutChanged)
    Q_PROPERTY(qreal canvasWidth READ canvasWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal canvasHeight READ canvasHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal canvasScale READ canvasScale NOTIFY layoutChanged)
    Q_PROPERTY(qreal paddingLeft READ paddingLeft NOTIFY layoutChanged)
    Q_PROPERTY(qreal paddingTop READ paddingTop NOTIFY layoutChanged)
    Q_PROPERTY(qreal paddingRight READ paddingRight NOTIFY layoutChanged)
    Q_PROPERTY(qreal paddingBottom READ paddingBottom NOTIFY layoutChanged)
  public:
    explicit FixedCanvasBase(QQuickItem* parent = nullptr);
    static FixedCanvasAttached* qmlAttachedProperties(QObject* object);

    QQuickItem* child() const { return child_; }
    void setChild(QQuickItem* child);
    const CanvasLayout& layout() const { return layout_; }
    bool phone() const { return layout_.kind == CanvasLayout::Kind::phone; }
    qreal canvasWidth() const { return layout_.canvas.width(); }
    qreal canvasHeight() const { return layout_.canvas.height(); }
    qreal canvasScale() const { return layout_.scale; }
    qreal paddingLeft() const { return layout_.padding.left; }
    qreal paddingTop() const { return layout_.padding.top; }
    qreal paddingRight() const { return layout_.padding.right; }
    qreal paddingBottom() const { return layout_.padding.bottom; }

  signals:
    void childChanged();
    void layoutChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void relayout();

    QQuickItem* child_ = nullptr;
    qreal safeLeft_ = 0;
    qreal safeTop_ = 0;
    qreal safeRight_ = 0;
    qreal safeBottom_ = 0;
    CanvasLayout layout_;
    // On a phone every text of the window is raised: the page's and its pop-ups' in the overlay.
    PhoneTextRaiser phoneText_;
};

// FixedCanvasBase.phone: whether the nearest canvas above lays out a phone; FixedCanvasBase.scale:
// how much it scales its page (1 without a canvas), which a pop-up of the page takes too, since
// pop-ups are drawn in the window's overlay, outside the scaled page.
class FixedCanvasAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool phone READ phone NOTIFY changed)
    Q_PROPERTY(qreal scale READ scale NOTIFY changed)
  public:
    explicit FixedCanvasAttached(QObject* object);
    bool phone() const;
    qreal scale() const;

  signals:
    void changed();

  private:
    void follow();
    QMetaObject::Connection link_;
};

// phoneOf: whether the item stands on a phone's layout.
bool phoneOf(const QObject* context);
// The nearest canvas above the object, or none.
const FixedCanvasBase* canvasOf(const QObject* context);

}  // namespace ondrel::app
