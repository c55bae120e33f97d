/*
 * Carries the look from a window property to the window manager: ViewWindow hands its WindowLook
 * and itself to applyTheme, whose setDark call ends in askForThemeVariant.
 */
#include "runner/theme.hpp"

#include "runner/app_library.hpp"

#include <QGuiApplication>
#include <QVariant>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ondrel::runner {

std::optional<std::uint32_t> WindowLook::appsUseLightTheme() const {
    const QVariant dark = window_.property(darkLookProperty);
    // Without this check an unset property would read as false and pass for light.
    if (!dark.isValid()) return std::nullopt;
    return dark.toBool() ? 0u : 1u;
}

void applyTheme(const ThemeSettings& settings, TitleBar& titleBar) {
    const std::optional<std::uint32_t> light = settings.appsUseLightTheme();
    if (!light) return;
    titleBar.setDark(*light == 0);
}

void askForThemeVariant(QWindow& window, bool dark) {
    auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr) return;
    Display* display = x11->display();
    const QByteArray variant = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    // winId creates the native window if needed, so a still hidden window can take the property.
    XChangeProperty(display, static_cast<::Window>(window.winId()), XInternAtom(display, "_GTK_THEME_VARIANT", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(variant.constData()), static_cast<int>(variant.size()));
    // Xlib buffers requests; this sends the change now.
    XFlush(display);
}

}  // namespace ondrel::runner
