#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of notes on playing techniques. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class TechniqueStrings {
public:
    QString harmonicsPlucked() const;

protected:
    TechniqueStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
