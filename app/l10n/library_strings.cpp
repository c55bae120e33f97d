/*
 * Reads the language flag through S for the header's gearDescription template.
 */
#include "app/l10n/library_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool LibraryStrings::french() const {
    return static_cast<const S&>(*this).french();
}



}  // namespace ondrel::app
