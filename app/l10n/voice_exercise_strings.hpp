#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of voice drills: following a melody, figures, singing in time. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class VoiceExerciseStrings {
public:
    QString followMelody() const;
    QString followHint() const;
    QString followStart() const;
    QString followFirstNote() const;
    QString followFigure(Figure figure) const;
    QString followShare(int percent) const;
    QString voiceFigure(Figure figure) const;
    QString voiceFigureHint() const;
    QString voicePhrase() const;
    QString voiceNoteByNote() const;
    QString voiceInTime() const;
    QString voiceInTimeHint() const;
    QString voiceYourTurn() const;
    QString voiceAnswer() const;
    QString voiceAgain() const;
    QString voiceInTimeScore(int good, int count) const;

protected:
    VoiceExerciseStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
