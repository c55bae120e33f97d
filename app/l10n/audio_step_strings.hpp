#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the sound player of a theory step and the problems of lesson media. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class AudioStepStrings {
public:
    QString soundLoading() const;
    QString soundPlay() const;
    QString soundPause() const;
    QString soundRestart() const;
    QString soundLoop() const;
    QString soundSpeed(int percent) const;
    QString soundPitchKept() const;
    QString soundUnplayable() const;
    QString soundRefused(const QString& reason) const;
    QString mediumProblem(MediumProblem problem) const;

protected:
    AudioStepStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
