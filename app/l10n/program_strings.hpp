/*
 * Declares the wording of practice programs as a base class with const text methods and no data of
 * its own. Callers pass in the numbers, names and enum values, and get a finished QString back by
 * value.
 */
#pragma once

#include <QString>
#include <optional>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

// A forward declaration is enough here, as only the body of french() needs the complete type.
class S;

// Texts of practice programs: days, steps and history. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class ProgramStrings {
public:
    QString programsHeading() const;
    QString programTodayHeading() const;
    QString programDaysHeading() const;
    QString programHistoryHeading() const;
    QString programOpen() const;
    QString programStart() const;
    QString programPause() const;
    QString programPauseIt() const;
    QString programAbandon() const;
    QString programAbandonQuestion() const;
    QString programRestart() const;
    QString programRestartQuestion() const;
    QString programOneAtATime() const;
    QString programPauseOther(const QString& name) const;
    QString programUnavailableTitle() const;
    QString programUnavailable(const QString& lessons) const;
    QString programSkipAndStart() const;
    QString programFinishedText() const;
    // An empty optional means that the program has not been started.
    QString programStatus(std::optional<ProgramStatus> status) const;
    QString programStanding(StepStanding standing) const;
    QString programAction(ProgramAction action, const QString& date) const;
    QString programDays(int n) const;
    QString programDay(int n) const;
    // The day comes first, then the total.
    QString programDayOf(int day, int days) const;
    QString programDaysDone(int done, int days) const;
    QString programStepsDone(int done, int steps) const;
    QString programSkipped(int n) const;
    QString programMissingItem(const QString& id) const;
    QString programMarkDone() const;
    QString programUnmark() const;
    QString programSkip() const;

protected:
    // Protected, so that the class is built as a base of another object: french() casts down to S
    // and would be undefined on an object standing alone.
    ProgramStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
