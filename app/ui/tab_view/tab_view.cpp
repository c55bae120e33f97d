/*
 * Turns setter calls and window frames into repaints of a Qt Quick item. Setters for the tab,
 * judged bars, loop and notation drop an equal value, else store it and go through one counted
 * repaint. The window's frame signal drives the cursor reading, and a changed value takes that
 * same path. Painting hands tab_paint a picture built from the members, and a tap is mapped back
 * to clicks with the cursor that was last read.
 */
#include "app/ui/tab_view/tab_view.hpp"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QVariant>

#include <cmath>

namespace ondrel::app {

TabView::TabView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void TabView::setTab(std::shared_ptr<const Tab> tab) {
    // Compares the pointer, not the contents: a new Tab with equal contents still repaints.
    if (tab == tab_) return;
    tab_ = std::move(tab);
    repaint();
}

void TabView::setHeard(std::optional<Heard> heard) {
    if (heard == heard_) return;
    heard_ = std::move(heard);
    repaint();
}

void TabView::setLoop(std::optional<Loop> loop) {
    if (loop == loop_) return;
    loop_ = loop;
    repaint();
}

void TabView::setCursorFunction(std::function<double()> cursor) {
    cursorFunction_ = std::move(cursor);
    // A cursor given is read from the next frame on; one taken away puts the view back at 0.
    if (!cursorFunction_) frame();
    // An idle window draws no frames, so this asks for the first one; the frame handler then keeps
    // them coming while a function is set.
    if (window() != nullptr) window()->update();
}

void TabView::setOnTap(std::function<void(double)> onTap) {
    onTap_ = std::move(onTap);
    acceptTaps();
}

void TabView::setNotation(bool notation) {
    if (notation == notation_) return;
    notation_ = notation;
    emit notationChanged();
    repaint();
}

void TabView::setCursorSource(QObject* source) {
    if (source == source_) return;
    source_ = source;
    emit cursorSourceChanged();
}

void TabView::setTappable(bool tappable) {
    if (tappable == tappable_) return;
    tappable_ = tappable;
    emit tappableChanged();
    acceptTaps();
}

void TabView::acceptTaps() { setAcceptedMouseButtons(onTap_ || tappable_ ? Qt::LeftButton : Qt::NoButton); }

double TabView::readCursor() const {
    // The function wins over the source, and on the source a property wins over a method of the
    // same name.
    if (cursorFunction_) return cursorFunction_();
    if (source_ == nullptr) return 0;
    const QVariant value = source_->property("cursor");
    if (value.isValid()) return value.toDouble();
    double read = 0;
    // Looking the method up first avoids Qt's warning on each frame for a source that has no such
    // method.
    if (source_->metaObject()->indexOfMethod("cursor()") >= 0 &&
        QMetaObject::invokeMethod(source_.data(), "cursor", Qt::DirectConnection, Q_RETURN_ARG(double, read)))
        return read;
    return 0;
}

bool TabView::frame() {
    const double value = readCursor();
    if (value == cursor_) return false;  // NaN never equals, so it always repaints
    cursor_ = value;
    emit cursorChanged();
    repaint();
    return true;
}

double TabView::positionAt(double x) const {
    const QRectF area = tab_paint::drawingArea(size());
    return tab_paint::positionAt(x - area.left(), tab_paint::safeCursor(cursor_), area.width());
}

tab_paint::TabPicture TabView::picture() const {
    tab_paint::TabPicture picture;
    picture.tab = tab_.get();
    picture.cursor = cursor_;
    picture.notation = notation_;
    // Points into the view's own map, as the tab pointer does into its shared Tab, so a picture
    // must not outlive the next setter call.
    picture.heard = hasHeardLayer() ? &*heard_ : nullptr;
    picture.loop = loop_;
    return picture;
}

void TabView::repaint() {
    ++repaints_;
    update();
}

void TabView::paint(QPainter* painter) { tab_paint::paintView(*painter, size(), picture()); }

void TabView::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange) followWindow(value.window);
    QQuickPaintedItem::itemChange(change, value);
}

void TabView::followWindow(QQuickWindow* window) {
    // Without this, moving to another window would leave the old one still driving frames here.
    disconnect(frames_);
    if (window == nullptr) return;
    // Every frame of the window reads the cursor; while a cursor is given the window keeps
    // drawing frames, so that a moving cursor is seen without anyone asking for a repaint.
    frames_ = connect(window, &QQuickWindow::afterAnimating, this, [this, window] {
        frame();
        if (cursorFunction_ || source_ != nullptr) window->update();
    });
    window->update();
}

void TabView::mousePressEvent(QMouseEvent* event) {
    if (!onTap_ && !tappable_) {
        event->ignore();
        return;
    }
    // Qt sends the release only to an item that accepted the press.
    event->accept();
}

void TabView::mouseReleaseEvent(QMouseEvent* event) {
    if (!onTap_ && !tappable_) {
        event->ignore();
        return;
    }
    event->accept();
    // Worked out once, before the callback can move the cursor, so callback and signal report the
    // same position.
    const double position = positionAt(event->position().x());
    if (onTap_) onTap_(position);
    emit tapped(position);
}

}  // namespace ondrel::app
