#pragma once
// The main window: opens hidden at its place and size with its minimum, keeps its client area at
// 16:10 when the user resizes it, never larger than its screen's available area, and shows itself once the app has put its root item into the
// content item (the root then follows the window's size).
#include "runner/theme.hpp"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <optional>

namespace ondrel::runner {

class ViewWindow final : public QQuickWindow, private TitleBar {
    Q_OBJECT
public:
    explicit ViewWindow(const ThemeSettings& settings);
    ~ViewWindow() override;

    // Sets the title, place, size and minimum, and the title bar's theme; stays hidden.
    void open();
    // The item the app put into the content item, or null before it has.
    QQuickItem* root() const { return root_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The window manager draws the title bar here: nothing to set.
    void setDark(bool) override {}
    void adoptRoot();
    void fitRoot();
    // The screen's available area less the window's borders; empty when no screen is known.
    QSize room() const;

    const ThemeSettings& settings_;
    QPointer<QQuickItem> root_;
    // Watches the content item for the app's root; cut once the root is there, and before the
    // window's own destruction takes the content item's children apart.
    QMetaObject::Connection watchingContent_;
    std::optional<QSize> corrected_;  // the size this window asked for itself
};

}  // namespace ondrel::runner
