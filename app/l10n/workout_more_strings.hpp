#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of rests, looped bars and tempo marks of a workout. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class WorkoutMoreStrings {
public:
    QString restAfter(int seconds) const;
    QString restLeft(int seconds) const;
    QString skipRest() const;
    QString barsPlayed(int first, int last) const;
    QString tempoUnitMark(const QString& unit) const;

protected:
    WorkoutMoreStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
