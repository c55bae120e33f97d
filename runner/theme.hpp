#pragma once
// The title bar follows a light or dark setting: a value of 0 asks for a dark title bar, any other
// value for a light one, and no value leaves the title bar as the system draws it. On this platform
// the setting is the app's own look, which the app tells the window (WindowLook); the window
// manager draws the title bar and takes the wish as the X11 window property _GTK_THEME_VARIANT,
// where it honours it.
#include <QWindow>

#include <cstdint>
#include <optional>

namespace ondrel::runner {

class ThemeSettings {
public:
    virtual ~ThemeSettings() = default;
    // The "apps use the light theme" value, or none when it cannot be read.
    virtual std::optional<std::uint32_t> appsUseLightTheme() const = 0;
};

class TitleBar {
public:
    virtual ~TitleBar() = default;
    virtual void setDark(bool dark) = 0;
};

// The look the app told the window through its property darkLookProperty: 0 while it is dark, 1
// while it is light, none before the app told it.
class WindowLook final : public ThemeSettings {
public:
    explicit WindowLook(const QWindow& window) : window_(window) {}
    std::optional<std::uint32_t> appsUseLightTheme() const override;

private:
    const QWindow& window_;
};

void applyTheme(const ThemeSettings& settings, TitleBar& titleBar);

// Asks the X11 window manager for the dark or light variant of the window's decoration; nothing on
// another window system.
void askForThemeVariant(QWindow& window, bool dark);

}  // namespace ondrel::runner
