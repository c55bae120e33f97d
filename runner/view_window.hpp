#pragma once
// The main window: opens hidden at its place and size with its minimum, keeps its client area at
// 16:10 when the user resizes it, never larger than its screen's available area, and shows itself once the app has put its root item into the
// content item (the root then follows the window's size). Its title bar follows the look that the
// app tells it, from the first word on.
#include "runner/theme.hpp"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <optional>

namespace ondrel::runner {

class ViewWindow final : public QQuickWindow, private TitleBar {
    Q_OBJECT
public:
    ViewWindow();
    ~ViewWindow() override;

    // Sets the title, place, size and minimum, and the title bar's theme; stays hidden.
    void open();
    // Brings the shown window to the front, out of its minimised state (a later start of the
    // program handed it a link).
    void bringForward();
    // The item the app put into the content item, or null before it has.
    QQuickItem* root() const { return root_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setDark(bool dark) override { askForThemeVariant(*this, dark); }
    void adoptRoot();
    void fitRoot();
    // The screen's available area less the window's borders; empty when no screen is known.
    QSize room() const;

    const WindowLook look_{*this};
    QPointer<QQuickItem> root_;
    // Watches the content item for the app's root; cut once the root is there, and before the
    // window's own destruction takes the content item's children apart.
    QMetaObject::Connection watchingContent_;
    std::optional<QSize> corrected_;  // the size this window asked for itself
};

}  // namespace ondrel::runner
