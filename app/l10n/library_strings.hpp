#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the description of a piece of gear. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class LibraryStrings {
public:
    // The item's English description, or in French its French one when it has one.
    template <class Item>
    QString gearDescription(const Item& item) const {
        return french() && !item.descriptionFr.isEmpty() ? item.descriptionFr : item.description;
    }

protected:
    LibraryStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
