#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the backing track of a workout. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class BackingStrings {
public:
    QString backingClock() const;
    QString backingPick() const;
    QString backingOther() const;
    QString backingNotWav() const;
    QString backingTempo() const;
    QString backingStart() const;
    QString backingHint() const;
    QString backingFirst() const;
    QString backingOver(const QString& track) const;
    QString backingRefused(const QString& reason) const;

protected:
    BackingStrings() = default;

private:
    bool french() const;
};

QString backingFile(const QString& file, const QString& duration);

}  // namespace ondrel::app
