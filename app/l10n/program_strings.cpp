/*
 * Supplies the French or English wording for practice programs: headings, buttons, questions,
 * progress counts, statuses and history lines. Each text method asks french() at the moment it is
 * called and builds its QString from fixed pieces, so no text is stored between calls. Counts,
 * names, ids and dates are joined in with +, which leaves a % sign inside them as it is. The
 * methods that take an enum turn a program's status, a step's standing or a past action into
 * words, with one text for each case.
 */
#include "app/l10n/program_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// The cast goes down from this part to S, so S must be a complete type here that derives from this
// class, hence the include of strings.hpp. It is not checked at run time: the object has to be
// part of a real S, or the behaviour is undefined.
bool ProgramStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString ProgramStrings::programsHeading() const {
    return french() ? QStringLiteral("PROGRAMMES")
                    : QStringLiteral("PROGRAMS");
}

QString ProgramStrings::programTodayHeading() const {
    return french() ? QStringLiteral("AUJOURD’HUI")
                    : QStringLiteral("TODAY");
}

QString ProgramStrings::programDaysHeading() const {
    return french() ? QStringLiteral("JOURS")
                    : QStringLiteral("DAYS");
}

QString ProgramStrings::programHistoryHeading() const {
    return french() ? QStringLiteral("HISTORIQUE")
                    : QStringLiteral("HISTORY");
}

QString ProgramStrings::programOpen() const {
    return french() ? QStringLiteral("Ouvrir le programme")
                    : QStringLiteral("Open the program");
}

QString ProgramStrings::programStart() const {
    return french() ? QStringLiteral("Commencer le programme")
                    : QStringLiteral("Start the program");
}

QString ProgramStrings::programPause() const {
    return french() ? QStringLiteral("Mettre en pause")
                    : QStringLiteral("Pause");
}

// Unlike programPause, this names what is paused: "Le" stands for the program, which is masculine
// in French.
QString ProgramStrings::programPauseIt() const {
    return french() ? QStringLiteral("Le mettre en pause")
                    : QStringLiteral("Pause it");
}

QString ProgramStrings::programAbandon() const {
    return french() ? QStringLiteral("Abandonner")
                    : QStringLiteral("Abandon");
}

// The question also tells what happens to the history, so a change in what abandoning keeps needs
// new wording in both languages.
QString ProgramStrings::programAbandonQuestion() const {
    return french() ? QStringLiteral("Abandonner ce programme ? Il n’est plus en cours ; son historique reste.")
                    : QStringLiteral("Abandon this program? It is no longer under way; its history stays.");
}

QString ProgramStrings::programRestart() const {
    return french() ? QStringLiteral("Recommencer")
                    : QStringLiteral("Start over");
}

// States two effects besides the question: the marks go, and work done before the restart stops
// counting. Keep both languages in step with what a restart does.
QString ProgramStrings::programRestartQuestion() const {
    return french() ? QStringLiteral("Recommencer ? Les marques s’effacent, et seul ce qui est fait à partir de maintenant compte. L’historique reste.")
                    : QStringLiteral("Start over? The marks go, and only what is done from now counts. The history stays.");
}

QString ProgramStrings::programOneAtATime() const {
    return french() ? QStringLiteral("Un seul programme à la fois")
                    : QStringLiteral("One program at a time");
}

// The name is that of the program already under way, not of the one about to start. It goes
// between quotation marks that belong to the language, so the caller passes it without any.
QString ProgramStrings::programPauseOther(const QString& name) const {
    return french() ? QStringLiteral("« ") + name + QStringLiteral(" » est en cours. Il sera mis en pause là où il en est, et pourra reprendre plus tard.")
                    : QStringLiteral("“") + name + QStringLiteral("” is under way. It will be paused where it is, and can be resumed later.");
}

QString ProgramStrings::programUnavailableTitle() const {
    return french() ? QStringLiteral("Des étapes indisponibles ici")
                    : QStringLiteral("Steps not available here");
}

// The lessons come as one ready text, set between a colon and a full stop. "Intro, Scales" gives
// "...this app cannot open: Intro, Scales. They can be skipped...", so the list should not end
// with a full stop of its own.
QString ProgramStrings::programUnavailable(const QString& lessons) const {
    return french() ? QStringLiteral("Ces étapes renvoient à des leçons que cette app ne peut pas ouvrir : ") + lessons + QStringLiteral(". Elles peuvent être passées, et le reste du programme fait.")
                    : QStringLiteral("These steps point at lessons this app cannot open: ") + lessons + QStringLiteral(". They can be skipped, and the rest of the program done.");
}

QString ProgramStrings::programSkipAndStart() const {
    return french() ? QStringLiteral("Les passer et commencer")
                    : QStringLiteral("Skip them and start");
}

// Skipped steps count towards the end as done ones do, and the text says so.
QString ProgramStrings::programFinishedText() const {
    return french() ? QStringLiteral("Programme fini : chaque étape est faite ou passée.")
                    : QStringLiteral("Program finished: every step is done or skipped.");
}

// The two languages part at zero: 0 gives "0 jour" but "0 days", 1 gives "1 jour" and "1 day", 2
// gives "2 jours" and "2 days".
QString ProgramStrings::programDays(int n) const {
    // The singular for one day, and in French for none as well.
    if (french()) return QString::number(n) + (n < 2 ? QStringLiteral(" jour") : QStringLiteral(" jours"));
    return QString::number(n) + (n == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

QString ProgramStrings::programDay(int n) const {
    return french() ? QStringLiteral("Jour ") + QString::number(n)
                    : QStringLiteral("Day ") + QString::number(n);
}

// The position comes first and the total second. Both are plain ints, so the compiler does not
// notice a swap: (3, 14) gives "Day 3 of 14". The numbers are shown as passed, with no shift from
// a count that starts at zero.
QString ProgramStrings::programDayOf(int day, int days) const {
    return french() ? QStringLiteral("Jour ") + QString::number(day) + QStringLiteral(" sur ") + QString::number(days)
                    : QStringLiteral("Day ") + QString::number(day) + QStringLiteral(" of ") + QString::number(days);
}

// The total stands inside the sentence in both languages, as in "3 of 14 days finished", so the
// numbers cannot simply be put in front of one fixed text.
QString ProgramStrings::programDaysDone(int done, int days) const {
    return french() ? QString::number(done) + QStringLiteral(" jours sur ") + QString::number(days) + QStringLiteral(" finis")
                    : QString::number(done) + QStringLiteral(" of ") + QString::number(days) + QStringLiteral(" days finished");
}

QString ProgramStrings::programStepsDone(int done, int steps) const {
    return french() ? QString::number(done) + QStringLiteral(" étapes sur ") + QString::number(steps) + QStringLiteral(" faites")
                    : QString::number(done) + QStringLiteral(" of ") + QString::number(steps) + QStringLiteral(" steps done");
}

QString ProgramStrings::programSkipped(int n) const {
    return french() ? QString::number(n) + QStringLiteral(" passées")
                    : QString::number(n) + QStringLiteral(" skipped");
}

// The id stands in for a title, in parentheses, so that the user can still tell which lesson is
// meant.
QString ProgramStrings::programMissingItem(const QString& id) const {
    return french() ? QStringLiteral("Une leçon absente (") + id + QStringLiteral(")")
                    : QStringLiteral("A lesson this app does not have (") + id + QStringLiteral(")");
}

// "Faite" is feminine because it speaks of a step, "une étape". The texts on whole programs use
// the masculine, as in "Fini".
QString ProgramStrings::programMarkDone() const {
    return french() ? QStringLiteral("Marquer faite")
                    : QStringLiteral("Mark done");
}

QString ProgramStrings::programUnmark() const {
    return french() ? QStringLiteral("Retirer la marque")
                    : QStringLiteral("Take the mark back");
}

QString ProgramStrings::programSkip() const {
    return french() ? QStringLiteral("Passer")
                    : QStringLiteral("Skip");
}

// An empty optional is a case of its own, a program that was never started, and is answered before
// the switch because reading the value of an empty optional is undefined.
QString ProgramStrings::programStatus(std::optional<ProgramStatus> status) const {
    const bool fr = french();
    if (!status) return fr ? QStringLiteral("Pas commencé") : QStringLiteral("Not started");
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a status is added.
    switch (*status) {
    case ProgramStatus::active: return fr ? QStringLiteral("En cours") : QStringLiteral("Under way");
    case ProgramStatus::paused: return fr ? QStringLiteral("En pause") : QStringLiteral("Paused");
    case ProgramStatus::finished: return fr ? QStringLiteral("Fini") : QStringLiteral("Finished");
    case ProgramStatus::abandoned: return fr ? QStringLiteral("Abandonné") : QStringLiteral("Abandoned");
    }
    // Reached only by a value that matches none of the cases; the result is then a null QString,
    // which shows as empty text.
    return {};
}

// Done and marked are kept apart on purpose of meaning: the first reads "Done", the second "Marked
// done". The French words agree with the feminine "étape".
QString ProgramStrings::programStanding(StepStanding standing) const {
    const bool fr = french();
    switch (standing) {
    case StepStanding::done: return fr ? QStringLiteral("Faite") : QStringLiteral("Done");
    case StepStanding::marked: return fr ? QStringLiteral("Marquée faite") : QStringLiteral("Marked done");
    case StepStanding::skipped: return fr ? QStringLiteral("Passée") : QStringLiteral("Skipped");
    case StepStanding::unavailable: return fr ? QStringLiteral("Indisponible ici") : QStringLiteral("Not available here");
    case StepStanding::todo: return fr ? QStringLiteral("À faire") : QStringLiteral("To do");
    }
    return {};
}

// Builds one history line from a past action and a date. The date is used as given, so the caller
// has to format it for the language. For started and "3 May" the English line is "Started · 3
// May".
QString ProgramStrings::programAction(ProgramAction action, const QString& date) const {
    const bool fr = french();
    // Filled by the switch and joined to the date once at the end, so that all the actions share
    // the same separator. It stays empty for a value that matches no case.
    QString what;
    switch (action) {
    case ProgramAction::started: what = fr ? QStringLiteral("Commencé") : QStringLiteral("Started"); break;
    case ProgramAction::paused: what = fr ? QStringLiteral("Mis en pause") : QStringLiteral("Paused"); break;
    case ProgramAction::resumed: what = fr ? QStringLiteral("Repris") : QStringLiteral("Resumed"); break;
    case ProgramAction::restarted: what = fr ? QStringLiteral("Recommencé") : QStringLiteral("Started over"); break;
    case ProgramAction::abandoned: what = fr ? QStringLiteral("Abandonné") : QStringLiteral("Abandoned"); break;
    case ProgramAction::finished: what = fr ? QStringLiteral("Fini") : QStringLiteral("Finished"); break;
    }
    return what + QStringLiteral(" · ") + date;
}

}  // namespace ondrel::app
