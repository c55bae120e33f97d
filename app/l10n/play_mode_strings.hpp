#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of full-screen play mode. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class PlayModeStrings {
public:
    QString playModeEnter() const;
    QString playModeExit() const;

protected:
    PlayModeStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
