#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the best tempo of a workout. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class BestTempoStrings {
public:
    QString bestTempo(int bpm, const QString& mark) const;

protected:
    BestTempoStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
