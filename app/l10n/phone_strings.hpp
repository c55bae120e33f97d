#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of hints shown on phones. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class PhoneStrings {
public:
    QString phoneTurnForTab() const;

protected:
    PhoneStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
