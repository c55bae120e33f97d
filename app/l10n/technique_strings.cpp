/*
 * Supplies the note telling a player that harmonics sound at the right pitch but plucked, in
 * French or English by the flag of the enclosing S.
 */
#include "app/l10n/technique_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool TechniqueStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString TechniqueStrings::harmonicsPlucked() const {
    return french() ? QStringLiteral("Les harmoniques sont entendues à leur hauteur, pincées : la guitare n’a pas le son cristallin d’une harmonique.")
                    : QStringLiteral("Harmonics are heard at their pitch, plucked: the guitar has no bell-like harmonic tone.");
}


}  // namespace ondrel::app
