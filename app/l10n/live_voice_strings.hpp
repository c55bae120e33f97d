#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the live voice tool. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class LiveVoiceStrings {
public:
    QString liveTab() const;
    QString liveReset() const;
    QString liveRange() const;
    QString liveRangeNone() const;
    QString liveSemitones(int count) const;
    QString liveBreath() const;
    QString livePhrase(const QString& seconds) const;
    QString liveLongest(const QString& seconds) const;
    QString liveVibrato() const;
    QString liveVibratoNone() const;
    QString liveVibratoReading(const QString& rate, int extent) const;

protected:
    LiveVoiceStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
