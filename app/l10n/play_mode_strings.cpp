/*
 * Supplies the labels for entering and leaving full screen, picking the language anew on each call
 * by asking the S object this part belongs to.
 */
#include "app/l10n/play_mode_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool PlayModeStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString PlayModeStrings::playModeEnter() const {
    return french() ? QStringLiteral("Plein écran")
                    : QStringLiteral("Full screen");
}

QString PlayModeStrings::playModeExit() const {
    return french() ? QStringLiteral("Quitter le plein écran")
                    : QStringLiteral("Exit full screen");
}


}  // namespace ondrel::app
