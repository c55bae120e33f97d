#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of where a lesson was left. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class ResumeStrings {
public:
    QString resumeAt(int exercise, int exercises, int time) const;
    QString whereStep(int step, int steps) const;
    QString whereExercise(int exercise, int exercises) const;
    QString inProgressAt(const QString& where) const;

protected:
    ResumeStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
