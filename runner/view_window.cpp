#include "runner/view_window.hpp"

#include "runner/app_library.hpp"
#include "runner/sizing.hpp"

#include <QEvent>
#include <QResizeEvent>
#include <QScreen>

namespace ondrel::runner {

ViewWindow::ViewWindow() {
    watchingContent_ = connect(contentItem(), &QQuickItem::childrenChanged, this, &ViewWindow::adoptRoot);
}

ViewWindow::~ViewWindow() { disconnect(watchingContent_); }

void ViewWindow::open() {
    setTitle(QStringLiteral("Ondrel Studio"));
    setMinimumSize(smallestSize);
    const QSize size = fitOnScreen(openSize, room());
    setGeometry(openX, openY, size.width(), size.height());
    applyTheme(look_, *this);
}

void ViewWindow::adoptRoot() {
    if (root_ != nullptr) return;
    const QList<QQuickItem*> children = contentItem()->childItems();
    if (children.isEmpty()) return;
    root_ = children.front();
    disconnect(watchingContent_);
    fitRoot();
    // Nothing is drawn before the app's root is there: the window stays hidden until then.
    show();
}

void ViewWindow::bringForward() {
    if (!isVisible()) return;
    if (windowStates() & Qt::WindowMinimized) setWindowStates(windowStates() & ~Qt::WindowMinimized);
    raise();
    requestActivate();
}

bool ViewWindow::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == darkLookProperty)
        applyTheme(look_, *this);
    return QQuickWindow::event(event);
}

QSize ViewWindow::room() const {
    const QScreen* on = screen();
    if (on == nullptr) return {};
    return on->availableGeometry().size().shrunkBy(frameMargins());
}

void ViewWindow::fitRoot() {
    if (root_ != nullptr) root_->setSize(QSizeF(width(), height()));
}

void ViewWindow::resizeEvent(QResizeEvent* event) {
    QQuickWindow::resizeEvent(event);
    const QSize size = event->size();
    if (corrected_ && *corrected_ == size) {
        // The answer to this window's own correction: the rule holds already, and applying it
        // again to a rounded size could creep by a pixel.
        corrected_.reset();
        fitRoot();
        return;
    }
    corrected_.reset();
    // A maximised or full-screen window takes the screen's shape, as the system gives it.
    if (windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        fitRoot();
        return;
    }
    const Rect proposed{x(), y(), x() + size.width(), y() + size.height()};
    const Rect kept = sizeTo16By10(edgeOf(event->oldSize(), size), proposed, 0, 0);
    const QSize wanted = fitOnScreen(QSize(kept.right - kept.left, kept.bottom - kept.top), room());
    if (wanted != size && wanted.width() >= minimumWidth() && wanted.height() >= minimumHeight()) {
        corrected_ = wanted;
        resize(wanted);
    }
    fitRoot();
}

}  // namespace ondrel::runner
