#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of lesson steps that check a played or sung pitch, and the voice step. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class PitchStepStrings {
public:
    QString pitchAskPlay(const QString& note) const;
    QString pitchAskSing(const QString& note) const;
    QString pitchHear() const;
    QString pitchListening() const;
    QString pitchHeard(const QString& note, int cents) const;
    QString pitchPassed() const;
    QString pitchSkippable() const;
    QString pitchNoTuner() const;
    QString pitchNoVoice() const;
    QString pitchComfort() const;
    QString pitchHigher() const;
    QString pitchLower() const;
    QString pitchShift(int semitones) const;
    QString voiceStepWhere(const QString& section, const QString& tab) const;

protected:
    PitchStepStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
