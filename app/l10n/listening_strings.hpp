#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of judging the notes played against the tablature. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class ListeningStrings {
public:
    QString listenTooltip() const;
    QString listenOn() const;
    QString listenNoTuner() const;
    QString heardBar(int bar, const BarHeard& heard) const;

protected:
    ListeningStrings() = default;

private:
    bool french() const;
};

QString heardRight(const BarHeard& heard);

}  // namespace ondrel::app
