#pragma once

#include <QList>
#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// A round of an exercise and the tempo it was played at: the figure in the exercise's unit and
// that unit's mark (as the run's status line shows them).
struct RoundAt {
    int round = 0;
    int tempo = 0;
    QString unit;
};

// Texts of judging the notes played against the tablature. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class ListeningStrings {
public:
    QString listenTooltip() const;
    QString listenOn() const;
    QString listenNoTuner() const;
    QString heardBar(int bar, const BarHeard& heard) const;
    // One exercise's line at the end of a listened run: its rounds (numbered from 1 within the
    // exercise) that passed and those that did not, each with the tempo it was played at; either
    // list may be empty. exercise: the exercise's number from 1, or 0 for a run of one exercise,
    // whose line names none.
    QString roundsHeard(int exercise, const QList<RoundAt>& passed, const QList<RoundAt>& failed) const;

protected:
    ListeningStrings() = default;

private:
    bool french() const;
};

QString heardRight(const BarHeard& heard);

}  // namespace ondrel::app
