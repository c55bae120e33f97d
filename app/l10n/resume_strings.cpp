/*
 * Builds the short French or English lines that tell where a lesson was left. whereStep and
 * whereExercise give a lower-case fragment that can be handed to inProgressAt as its place, while
 * resumeAt makes a full label by itself.
 */
#include "app/l10n/resume_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// The downcast is unchecked and needs the complete S from strings.hpp.
bool ResumeStrings::french() const {
    return static_cast<const S&>(*this).french();
}

// The position precedes the total: (2, 5, 3) gives "Resume: exercise 2 of 5, time 3".
QString ResumeStrings::resumeAt(int exercise, int exercises, int time) const {
    return french() ? QStringLiteral("Reprendre : exercice ") + QString::number(exercise) + QStringLiteral(" sur ") + QString::number(exercises) + QStringLiteral(", fois ") + QString::number(time)
                    : QStringLiteral("Resume: exercise ") + QString::number(exercise) + QStringLiteral(" of ") + QString::number(exercises) + QStringLiteral(", time ") + QString::number(time);
}

QString ResumeStrings::whereStep(int step, int steps) const {
    return french() ? QStringLiteral("étape ") + QString::number(step) + QStringLiteral(" sur ") + QString::number(steps)
                    : QStringLiteral("step ") + QString::number(step) + QStringLiteral(" of ") + QString::number(steps);
}

QString ResumeStrings::whereExercise(int exercise, int exercises) const {
    return french() ? QStringLiteral("exercice ") + QString::number(exercise) + QStringLiteral(" sur ") + QString::number(exercises)
                    : QStringLiteral("exercise ") + QString::number(exercise) + QStringLiteral(" of ") + QString::number(exercises);
}

// With "step 3 of 8" from whereStep the result is "In progress · step 3 of 8".
QString ResumeStrings::inProgressAt(const QString& where) const {
    return french() ? QStringLiteral("En cours · ") + where
                    : QStringLiteral("In progress · ") + where;
}


}  // namespace ondrel::app
