/*
 * Supplies the wording of the lesson catalogue: headings, filters, download and history messages,
 * lesson states and the map. Texts are put together when asked for and nothing is stored. Counts,
 * dates and joined lists go into the sentence as given, without checks, so strings passed in must
 * already be in the right language. lessonsStanding turns a state into its label and borrows
 * lessonsComingSoon for planned lessons, which keeps the two alike.
 */
#include "app/l10n/lessons_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// static_cast does no run-time check, so calling this on an object that is not the base part of an
// S would be undefined behaviour.
bool LessonsStrings::french() const {
    return static_cast<const S&>(*this).french();
}

// One literal serves both languages, as the word in capitals is spelt the same.
QString LessonsStrings::lessonsCatalogueHeading() const {
    return QStringLiteral("CATALOGUE");
}

QString LessonsStrings::lessonsContinueHeading() const {
    return french() ? QStringLiteral("CONTINUER")
                    : QStringLiteral("CONTINUE");
}

QString LessonsStrings::lessonsStartHereHeading() const {
    return french() ? QStringLiteral("COMMENCE ICI")
                    : QStringLiteral("START HERE");
}

QString LessonsStrings::lessonsReadyHeading() const {
    return french() ? QStringLiteral("PRÊTES POUR TOI")
                    : QStringLiteral("READY FOR YOU");
}

QString LessonsStrings::lessonsOtherGroup() const {
    return french() ? QStringLiteral("Autres")
                    : QStringLiteral("Other");
}

QString LessonsStrings::lessonsListView() const {
    return french() ? QStringLiteral("Liste")
                    : QStringLiteral("List");
}

QString LessonsStrings::lessonsSubjectsView() const {
    return french() ? QStringLiteral("Sujets")
                    : QStringLiteral("Subjects");
}

QString LessonsStrings::lessonsFilters() const {
    return french() ? QStringLiteral("Filtres")
                    : QStringLiteral("Filters");
}

// Unlike the filter labels below, this one names no noun, so it makes sense only beside something
// that says what is being filtered.
QString LessonsStrings::lessonsAllKinds() const {
    return french() ? QStringLiteral("Tout")
                    : QStringLiteral("All");
}

QString LessonsStrings::lessonsAllLevels() const {
    return french() ? QStringLiteral("Tous les niveaux")
                    : QStringLiteral("All levels");
}

QString LessonsStrings::lessonsAllStyles() const {
    return french() ? QStringLiteral("Tous les styles")
                    : QStringLiteral("All styles");
}

QString LessonsStrings::lessonsAllSubjects() const {
    return french() ? QStringLiteral("Tous les sujets")
                    : QStringLiteral("All subjects");
}

QString LessonsStrings::lessonsAllInstruments() const {
    return french() ? QStringLiteral("Tous les instruments")
                    : QStringLiteral("All instruments");
}

QString LessonsStrings::lessonsAllLanguages() const {
    return french() ? QStringLiteral("Toutes les langues")
                    : QStringLiteral("All languages");
}

QString LessonsStrings::lessonsSearchHint() const {
    return french() ? QStringLiteral("Titre, tag, niveau ou auteur")
                    : QStringLiteral("Search title, tag, level or author");
}

QString LessonsStrings::lessonsNoMatch() const {
    return french() ? QStringLiteral("Aucune leçon ne correspond à tes filtres.")
                    : QStringLiteral("No lessons match your filters.");
}

// The noun stands in a different place in each language: 12 and 40 give "12 leçons sur 40" but "12
// of 40 lessons". That is why the whole sentence is built per branch and not from shared pieces.
QString LessonsStrings::lessonsFoundOf(int found, int total) const {
    return french() ? QString::number(found) + QStringLiteral(" leçons sur ") + QString::number(total)
                    : QString::number(found) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" lessons");
}

QString LessonsStrings::lessonsFetching() const {
    return french() ? QStringLiteral("Téléchargement des leçons…")
                    : QStringLiteral("Getting the lessons…");
}

// For a download that failed and may work later. lessonsNeedConnection instead asks the user to go
// online, and lessonsNoServer is for a build where trying again cannot help.
QString LessonsStrings::lessonsServerTrouble() const {
    return french() ? QStringLiteral("Les leçons n’ont pas pu être téléchargées. Réessaie dans un moment.")
                    : QStringLiteral("The lessons could not be downloaded. Try again in a moment.");
}

QString LessonsStrings::lessonsNeedConnection() const {
    return french() ? QStringLiteral("Les leçons se téléchargent une fois, puis marchent hors connexion. Connecte-toi à internet pour les avoir.")
                    : QStringLiteral("The lessons are downloaded once, then they work offline. Connect to the internet to get them.");
}

QString LessonsStrings::lessonsNoServer() const {
    return french() ? QStringLiteral("Les leçons viennent d’un serveur de comptes, et cette version de l’app n’en a pas : elle n’a pas de leçons à proposer.")
                    : QStringLiteral("Lessons come from an account server, and this build of the app has none: it has no lessons to offer.");
}

// Tells the user that new practice is not being saved, so it is true only while the unreadable
// history is left in place. Once that history has been moved away, lessonsProgressSetAside is the
// message that fits.
QString LessonsStrings::lessonsProgressWarning() const {
    return french() ? QStringLiteral("L’historique de pratique n’a pas pu être lu. La nouvelle pratique ne sera pas enregistrée, pour protéger les données existantes.")
                    : QStringLiteral("Practice history could not be read. New practice will not be saved, to protect the existing data.");
}

// Says both that the old history was kept aside and that saving goes on in a new one, so it
// belongs after those two things have happened.
QString LessonsStrings::lessonsProgressSetAside() const {
    return french() ? QStringLiteral("L’historique de pratique n’a pas pu être lu. Il a été mis de côté, et la nouvelle pratique en commence un autre.")
                    : QStringLiteral("Practice history could not be read. It was set aside, and new practice starts a new one.");
}

QString LessonsStrings::lessonsOpenLesson() const {
    return french() ? QStringLiteral("Ouvrir la leçon")
                    : QStringLiteral("Open the lesson");
}

QString LessonsStrings::lessonsDoAgain() const {
    return french() ? QStringLiteral("Refaire")
                    : QStringLiteral("Do it again");
}

QString LessonsStrings::lessonsNotWritten() const {
    return french() ? QStringLiteral("Pas encore écrite")
                    : QStringLiteral("Not written yet");
}

// Also the answer of lessonsStanding for Standing::planned, so a change here shows in both places.
QString LessonsStrings::lessonsComingSoon() const {
    return french() ? QStringLiteral("Bientôt")
                    : QStringLiteral("Coming soon");
}

QString LessonsStrings::lessonsNotStarted() const {
    return french() ? QStringLiteral("Pas commencée")
                    : QStringLiteral("Not started");
}

QString LessonsStrings::lessonsInProgress() const {
    return french() ? QStringLiteral("En cours")
                    : QStringLiteral("In progress");
}

// The date is added as given and the caller formats it for the language: "3 May" gives "Done · 3
// May".
QString LessonsStrings::lessonsDoneOn(const QString& date) const {
    return french() ? QStringLiteral("Faite · ") + date
                    : QStringLiteral("Done · ") + date;
}

// With 3 and 8 this reads "3 sur 8 faites" or "3 of 8 done". The two numbers are not compared, so
// the caller must keep done within total.
QString LessonsStrings::lessonsDoneOf(int done, int total) const {
    return french() ? QString::number(done) + QStringLiteral(" sur ") + QString::number(total) + QStringLiteral(" faites")
                    : QString::number(done) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" done");
}

// The abbreviation is the same in both languages, so the flag is not read.
QString LessonsStrings::lessonsMin(int n) const {
    return QString::number(n) + QStringLiteral(" min");
}

QString LessonsStrings::lessonsMinutesPractised(int n) const {
    return french() ? QString::number(n) + QStringLiteral(" min de pratique")
                    : QString::number(n) + QStringLiteral(" min practised");
}

QString LessonsStrings::lessonsDoFirst(const QString& titles) const {
    return french() ? QStringLiteral("À faire d’abord\u00A0: ") + titles
                    : QStringLiteral("Do first: ") + titles;
}

QString LessonsStrings::lessonsNotAvailable(const QString& reasons) const {
    return french() ? QStringLiteral("Indisponible\u00A0: ") + reasons
                    : QStringLiteral("Not available: ") + reasons;
}

QString LessonsStrings::lessonsMapTitle() const {
    return french() ? QStringLiteral("Ce qu’elle demande, ce qu’elle ouvre")
                    : QStringLiteral("What it needs, what it opens");
}

QString LessonsStrings::lessonsMapThis() const {
    return french() ? QStringLiteral("Cette leçon")
                    : QStringLiteral("This lesson");
}

QString LessonsStrings::lessonsMapNeeds() const {
    return french() ? QStringLiteral("Demandée avant")
                    : QStringLiteral("Needs first");
}

QString LessonsStrings::lessonsMapOpens() const {
    return french() ? QStringLiteral("Ouverte ensuite")
                    : QStringLiteral("Opens next");
}

QString LessonsStrings::lessonsMapRecentreHint() const {
    return french() ? QStringLiteral("Montre sa propre carte")
                    : QStringLiteral("Shows its own map");
}

// Joins the four parts into one line, for example "This lesson: Barre chords, Technique, In
// progress". The languages differ here only by the space before the colon, so the parts must come
// in already translated.
QString LessonsStrings::lessonsMapNodeSemantics(const QString& role, const QString& title, const QString& subject, const QString& standing) const {
    return french() ? role + QStringLiteral(" : ") + title + QStringLiteral(", ") + subject + QStringLiteral(", ") + standing
                    : role + QStringLiteral(": ") + title + QStringLiteral(", ") + subject + QStringLiteral(", ") + standing;
}

QString LessonsStrings::lessonsMore(int n) const {
    return french() ? QStringLiteral("+ ") + QString::number(n) + QStringLiteral(" autres")
                    : QStringLiteral("+ ") + QString::number(n) + QStringLiteral(" more");
}

QString LessonsStrings::lessonsStanding(Standing standing) const {
    const bool fr = french();
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when Standing gains a new one.
    switch (standing) {
    case Standing::done: return fr ? QStringLiteral("Faite") : QStringLiteral("Done");
    case Standing::ready: return fr ? QStringLiteral("Prête pour toi") : QStringLiteral("Ready for you");
    case Standing::later: return fr ? QStringLiteral("Plus tard") : QStringLiteral("Later");
    case Standing::planned: return lessonsComingSoon();
    }
    // Reached only by a value that matches none of the cases, such as a number cast to Standing;
    // the label is then an empty string.
    return {};
}

}  // namespace ondrel::app
