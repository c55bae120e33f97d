/*
 * Supplies a phone hint in French or English, choosing on each call by the language answer of the
 * enclosing S object.
 */
#include "app/l10n/phone_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool PhoneStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString PhoneStrings::phoneTurnForTab() const {
    return french() ? QStringLiteral("Tournez le téléphone pour voir plus de la tablature")
                    : QStringLiteral("Turn the phone on its side to see more of the tablature");
}


}  // namespace ondrel::app
