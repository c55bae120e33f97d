#pragma once

#include <QString>
#include <QDateTime>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of kept voice takes. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class KeptTakeStrings {
public:
    QString keepTake() const;
    QString takeIsKept() const;
    QString keptNotHanded() const;
    // A kept take that is not opened: longer (seconds) than the engine takes (longest), or its
    // file larger than the app reads; it stays kept as it is.
    QString keptTooLong(const QString& length, const QString& longest) const;
    QString keptTooLarge() const;
    QString keptTakeName(const QDateTime& moment) const;
    QString keptTakes() const;
    QString keptNone() const;
    QString keptPlay() const;
    QString keptWithin(int percent) const;
    QString keptNotes(int count) const;
    QString keptDeleteAsk() const;

protected:
    KeptTakeStrings() = default;

private:
    bool french() const;
};

// A moment written year-month-day hour:minute ("2026-03-14 09:05"), as the moment holds it; the
// same in both languages.
QString keptStamp(const QDateTime& moment);

}  // namespace ondrel::app
