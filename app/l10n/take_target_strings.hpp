#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of a take sung against a target melody or the click. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class TakeTargetStrings {
public:
    QString followRecording() const;
    QString followRecorded(int number) const;
    QString followOpenTake() const;
    QString againstClick(int tempo) const;
    QString targetMelody() const;
    QString targetClick() const;
    QString targetNotes() const;
    QString targetSung(int sung, int count) const;
    QString targetOff() const;
    QString targetThroughout() const;
    QString targetThroughoutHint() const;
    QString targetLate() const;
    QString targetLateHint() const;
    QString targetOnsets() const;
    QString targetOnsetsHint() const;
    QString targetOffBeat() const;
    QString targetCaution() const;
    QString noteTarget() const;
    QString noteOnset() const;

protected:
    TakeTargetStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
