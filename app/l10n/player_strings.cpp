/*
 * Builds the lesson player's labels, status lines and composed sentences in French or English.
 * Most methods ask french(), which reads the language from the enclosing S, and return one of two
 * wordings; a few share one wording. Numbers and names from the caller are joined into the
 * sentence without range checks, so they must arrive ready for display. Nothing is stored: each
 * call returns a new string, and a text already shown must be fetched again after a language
 * change. The builders near the end add rules for plurals, ranges and signs.
 */
#include "app/l10n/player_strings.hpp"

#include "app/l10n/strings.hpp"

#include <QStringList>

namespace ondrel::app {

// A downcast needs S to be complete, which is why strings.hpp is included here. It is unchecked at
// run time: calling this on an object that is not part of an S would be undefined behaviour, and
// the protected constructor helps to prevent such objects.
bool PlayerStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString PlayerStrings::playerTheoryTab() const {
    return french() ? QStringLiteral("Théorie")
                    : QStringLiteral("Theory");
}

QString PlayerStrings::playerPracticeTab() const {
    return french() ? QStringLiteral("Pratique")
                    : QStringLiteral("Practice");
}

// Both numbers are printed as passed, with no offset or clamping: 3 and 8 give "Step 3 of 8". A
// caller holding a zero-based index has to add 1 first.
QString PlayerStrings::playerStepOf(int step, int steps) const {
    return french() ? QStringLiteral("Étape ") + QString::number(step) + QStringLiteral(" sur ") + QString::number(steps)
                    : QStringLiteral("Step ") + QString::number(step) + QStringLiteral(" of ") + QString::number(steps);
}

QString PlayerStrings::playerGoal() const {
    return french() ? QStringLiteral("OBJECTIF")
                    : QStringLiteral("GOAL");
}

QString PlayerStrings::playerDoneWhen() const {
    return french() ? QStringLiteral("C’EST FAIT QUAND")
                    : QStringLiteral("DONE WHEN");
}

QString PlayerStrings::playerYesDone() const {
    return french() ? QStringLiteral("Oui, c’est fait")
                    : QStringLiteral("Yes, done");
}

QString PlayerStrings::playerNotYet() const {
    return french() ? QStringLiteral("Pas encore")
                    : QStringLiteral("Not yet");
}

QString PlayerStrings::playerCorrect() const {
    return french() ? QStringLiteral("Juste")
                    : QStringLiteral("Correct");
}

QString PlayerStrings::playerNotQuite() const {
    return french() ? QStringLiteral("Pas tout à fait")
                    : QStringLiteral("Not quite");
}

QString PlayerStrings::playerLessonCompleted() const {
    return french() ? QStringLiteral("Leçon terminée.")
                    : QStringLiteral("Lesson completed.");
}

QString PlayerStrings::playerExercises() const {
    return french() ? QStringLiteral("EXERCICES")
                    : QStringLiteral("EXERCISES");
}

// No language test, since the heading is the same word in both; a change made here shows in French
// and English alike.
QString PlayerStrings::playerRig() const {
    return QStringLiteral("RIG");
}

QString PlayerStrings::playerMySetup() const {
    return french() ? QStringLiteral("MON RÉGLAGE")
                    : QStringLiteral("MY SETUP");
}

QString PlayerStrings::playerSetUpRig() const {
    return french() ? QStringLiteral("Configurer mon rig")
                    : QStringLiteral("Set up my rig");
}

QString PlayerStrings::playerSetUpWithSubstitutes() const {
    return french() ? QStringLiteral("Configurer avec les remplaçants")
                    : QStringLiteral("Set up with substitutes");
}

QString PlayerStrings::playerMissing(const QString& names) const {
    return french() ? QStringLiteral("Manquant\u00A0: ") + names
                    : QStringLiteral("Missing: ") + names;
}

// The item being replaced comes first, its replacement second; the compiler cannot tell the two
// strings apart. "A" and "B" give "Instead of A: B".
QString PlayerStrings::playerInsteadOf(const QString& name, const QString& substitute) const {
    return french() ? QStringLiteral("À la place de ") + name + QStringLiteral(" : ") + substitute
                    : QStringLiteral("Instead of ") + name + QStringLiteral(": ") + substitute;
}

QString PlayerStrings::playerNoSubstitute(const QString& name) const {
    return french() ? QStringLiteral("Rien dans la bibliothèque ne peut remplacer ") + name + QStringLiteral(".")
                    : QStringLiteral("Nothing in the library can stand in for ") + name + QStringLiteral(".");
}

QString PlayerStrings::playerSetupSnapshots() const {
    return QStringLiteral("Snapshots");
}

QString PlayerStrings::playerSetUpTitle(const QString& title) const {
    return french() ? QStringLiteral("Configurer ") + title + QStringLiteral("\u00A0?")
                    : QStringLiteral("Set up ") + title + QStringLiteral("?");
}

// Line breaks part the current rig, the new one and, after an empty line, the closing note, so the
// view has to honour \n. Neither name is tested, and an empty one leaves its label with nothing
// after it.
QString PlayerStrings::playerSetUpBody(const QString& current, const QString& next) const {
    return french() ? QStringLiteral("Actuel\u00A0: ") + current + QStringLiteral("\nNouveau\u00A0: ") + next + QStringLiteral("\n\nTu peux restaurer ton rig depuis cette page. Les enregistrements du looper ne sont pas gardés.")
                    : QStringLiteral("Current: ") + current + QStringLiteral("\nNew: ") + next + QStringLiteral("\n\nYou can restore your rig from this page. The looper's recordings are not kept.");
}

QString PlayerStrings::playerEmptyRig() const {
    return french() ? QStringLiteral("vide")
                    : QStringLiteral("empty");
}

QString PlayerStrings::playerChanges() const {
    return french() ? QStringLiteral("Ce qui change")
                    : QStringLiteral("What changes");
}

QString PlayerStrings::playerAdded(const QString& name) const {
    return french() ? name + QStringLiteral(" : ajouté")
                    : name + QStringLiteral(": added");
}

QString PlayerStrings::playerRemoved(const QString& name) const {
    return french() ? name + QStringLiteral(" : retiré")
                    : name + QStringLiteral(": removed");
}

QString PlayerStrings::playerKept(const QString& name) const {
    return french() ? name + QStringLiteral(" : tel quel")
                    : name + QStringLiteral(": as it is");
}

QString PlayerStrings::playerKeepMine() const {
    return french() ? QStringLiteral("Garder mon rig pour cette leçon")
                    : QStringLiteral("Keep my rig for this lesson");
}

QString PlayerStrings::playerKeepMineAgain() const {
    return french() ? QStringLiteral("Garder mon rig tel qu’il est")
                    : QStringLiteral("Keep my rig as it is now");
}

// "Blues" gives "Blues · mine". Since the suffix depends on the language, a name built in French
// does not equal the one built in English for the same title, which matters if names are ever
// compared.
QString PlayerStrings::playerMineName(const QString& title) const {
    return french() ? title + QStringLiteral(" · le mien")
                    : title + QStringLiteral(" · mine");
}

QString PlayerStrings::playerMineGone() const {
    return french() ? QStringLiteral("Le preset gardé pour cette leçon n’est plus là.")
                    : QStringLiteral("The preset kept for this lesson is no longer there.");
}

QString PlayerStrings::playerForgetMine() const {
    return french() ? QStringLiteral("Détacher")
                    : QStringLiteral("Detach");
}

QString PlayerStrings::playerRestoreRig() const {
    return french() ? QStringLiteral("Restaurer mon rig")
                    : QStringLiteral("Restore my rig");
}

QString PlayerStrings::playerSessionSettings() const {
    return french() ? QStringLiteral("Réglages de séance")
                    : QStringLiteral("Session settings");
}

QString PlayerStrings::playerClockLabel() const {
    return french() ? QStringLiteral("TEMPS")
                    : QStringLiteral("TIME");
}

QString PlayerStrings::playerClockFree() const {
    return french() ? QStringLiteral("Silencieux")
                    : QStringLiteral("Silent");
}

QString PlayerStrings::playerClockClick() const {
    return french() ? QStringLiteral("Clic du métronome")
                    : QStringLiteral("Metronome click");
}

QString PlayerStrings::playerCountInLabel() const {
    return french() ? QStringLiteral("DÉCOMPTE")
                    : QStringLiteral("COUNT-IN");
}

// percent is already on a scale of 100: 25 gives "Clicks left out 25%", while a fraction such as
// 0.25 would be cut to 0 on conversion to int. French puts a no-break space before the sign, so
// number and sign stay on one line.
QString PlayerStrings::playerClicksLeftOut(int percent) const {
    return french() ? QStringLiteral("Clics retirés ") + QString::number(percent) + QStringLiteral("\u00A0%")
                    : QStringLiteral("Clicks left out ") + QString::number(percent) + QStringLiteral("%");
}

QString PlayerStrings::playerSpeed(int percent) const {
    return french() ? QStringLiteral("Vitesse ") + QString::number(percent) + QStringLiteral("\u00A0%")
                    : QStringLiteral("Speed ") + QString::number(percent) + QStringLiteral("%");
}

QString PlayerStrings::playerNotationAbove() const {
    return french() ? QStringLiteral("Notation standard au-dessus de la tablature")
                    : QStringLiteral("Standard notation above the tablature");
}

QString PlayerStrings::playerStandardNotation() const {
    return french() ? QStringLiteral("Notation standard")
                    : QStringLiteral("Standard notation");
}

QString PlayerStrings::playerThroughRig() const {
    return french() ? QStringLiteral("Jouer la tablature dans le rig")
                    : QStringLiteral("Play tablature through the rig");
}

QString PlayerStrings::playerThroughRigOn() const {
    return french() ? QStringLiteral("Mélangée à ta guitare avant les effets.")
                    : QStringLiteral("Mixed with your guitar before the effects.");
}

QString PlayerStrings::playerThroughRigOff() const {
    return french() ? QStringLiteral("Guitare synthétique brute, sans effets.")
                    : QStringLiteral("Dry synthetic guitar, without effects.");
}

QString PlayerStrings::playerGuitarUnavailable() const {
    return french() ? QStringLiteral("Ce moteur ne sait pas jouer la guitare.")
                    : QStringLiteral("Guitar playback is unavailable in this engine.");
}

// reason is appended untouched, so it has to be in the right language already; only the lead-in is
// chosen here.
QString PlayerStrings::playerTabNotPlayable(const QString& reason) const {
    return french() ? QStringLiteral("Cette tablature ne peut pas encore être jouée\u00A0: ") + reason
                    : QStringLiteral("This tablature cannot yet be played: ") + reason;
}

QString PlayerStrings::playerPlay() const {
    return french() ? QStringLiteral("Jouer")
                    : QStringLiteral("Play");
}

QString PlayerStrings::playerListen() const {
    return french() ? QStringLiteral("Écouter")
                    : QStringLiteral("Listen");
}

QString PlayerStrings::playerListenToTab() const {
    return french() ? QStringLiteral("Écouter la tablature")
                    : QStringLiteral("Listen to tablature");
}

QString PlayerStrings::playerStopListening() const {
    return french() ? QStringLiteral("Arrêter l’écoute")
                    : QStringLiteral("Stop listening");
}

QString PlayerStrings::playerCalibrationTitle() const {
    return french() ? QStringLiteral("Caler le curseur")
                    : QStringLiteral("Align the cursor");
}

QString PlayerStrings::playerCalibrationHelp() const {
    return french() ? QStringLiteral("Tape le bouton à chaque clic entendu, ou règle le retard jusqu’à ce que chaque note s’allume quand tu entends son clic. Utilise la sortie avec laquelle tu joues.")
                    : QStringLiteral("Tap the button on every click you hear, or set the delay until each note lights as you hear its click. Use the output you play with.");
}

QString PlayerStrings::playerCalibrate() const {
    return french() ? QStringLiteral("Calibrer")
                    : QStringLiteral("Calibrate");
}

QString PlayerStrings::playerCursorDelay(int ms) const {
    return french() ? QStringLiteral("Retard du curseur ") + QString::number(ms) + QStringLiteral(" ms")
                    : QStringLiteral("Cursor delay ") + QString::number(ms) + QStringLiteral(" ms");
}

QString PlayerStrings::playerCursorDelayHint() const {
    return french() ? QStringLiteral("Retient le curseur du temps que ta sortie met à faire entendre le clic.")
                    : QStringLiteral("Holds the cursor back by what your output takes to sound the click.");
}

QString PlayerStrings::playerTapOnClick() const {
    return french() ? QStringLiteral("Tape sur le clic")
                    : QStringLiteral("Tap on the click");
}

QString PlayerStrings::playerTapsNeeded(int n) const {
    return french() ? QStringLiteral("Encore ") + QString::number(n) + QStringLiteral(" fois pour mesurer.")
                    : QStringLiteral("Tap ") + QString::number(n) + QStringLiteral(" more times to measure.");
}

// The delay comes first, the number of taps second; both are int, so swapped arguments compile
// unnoticed. 42 and 8 give "Measured: 42 ms from 8 taps".
QString PlayerStrings::playerMeasured(int ms, int taps) const {
    return french() ? QStringLiteral("Mesuré : ") + QString::number(ms) + QStringLiteral(" ms sur ") + QString::number(taps) + QStringLiteral(" frappes")
                    : QStringLiteral("Measured: ") + QString::number(ms) + QStringLiteral(" ms from ") + QString::number(taps) + QStringLiteral(" taps");
}

QString PlayerStrings::playerUseMeasure() const {
    return french() ? QStringLiteral("L’utiliser")
                    : QStringLiteral("Use it");
}

QString PlayerStrings::playerExerciseOf(int exercise, int exercises) const {
    return french() ? QStringLiteral("Exercice ") + QString::number(exercise) + QStringLiteral(" sur ") + QString::number(exercises)
                    : QStringLiteral("Exercise ") + QString::number(exercise) + QStringLiteral(" of ") + QString::number(exercises);
}

// Takes three ints in a row, the current pass, the number of passes and the tempo: 2, 4 and 90
// give "Time 2 of 4 · 90 bpm".
QString PlayerStrings::playerTimeOf(int time, int times, int bpm) const {
    return french() ? QStringLiteral("Fois ") + QString::number(time) + QStringLiteral(" sur ") + QString::number(times) + QStringLiteral(" · ") + QString::number(bpm) + QStringLiteral(" bpm")
                    : QStringLiteral("Time ") + QString::number(time) + QStringLiteral(" of ") + QString::number(times) + QStringLiteral(" · ") + QString::number(bpm) + QStringLiteral(" bpm");
}

// Bar numbers are printed as given, so they need the same counting base as those passed to
// playerTapLoopEnd and playerLoopBars, or one bar would appear under two numbers.
QString PlayerStrings::playerBarOf(int bar, int bars) const {
    return french() ? QStringLiteral("Mesure ") + QString::number(bar) + QStringLiteral(" sur ") + QString::number(bars)
                    : QStringLiteral("Bar ") + QString::number(bar) + QStringLiteral(" of ") + QString::number(bars);
}

QString PlayerStrings::playerGettingReady() const {
    return french() ? QStringLiteral("Préparation…")
                    : QStringLiteral("Getting ready…");
}

QString PlayerStrings::playerCountIn() const {
    return french() ? QStringLiteral("Décompte…")
                    : QStringLiteral("Count in…");
}

QString PlayerStrings::playerPaused() const {
    return french() ? QStringLiteral("En pause.")
                    : QStringLiteral("Paused.");
}

QString PlayerStrings::playerStopped() const {
    return french() ? QStringLiteral("Arrêté.")
                    : QStringLiteral("Stopped.");
}

QString PlayerStrings::playerWellDone() const {
    return french() ? QStringLiteral("Bravo.")
                    : QStringLiteral("Well done.");
}

QString PlayerStrings::playerPreviousBar() const {
    return french() ? QStringLiteral("Mesure précédente")
                    : QStringLiteral("Previous bar");
}

QString PlayerStrings::playerNextBar() const {
    return french() ? QStringLiteral("Mesure suivante")
                    : QStringLiteral("Next bar");
}

QString PlayerStrings::playerRestart() const {
    return french() ? QStringLiteral("Recommencer")
                    : QStringLiteral("Restart");
}

QString PlayerStrings::playerTapToLoop() const {
    return french() ? QStringLiteral("Tape une mesure pour la boucler.")
                    : QStringLiteral("Tap a bar to loop it.");
}

// Names the first bar of a loop whose end is still to be chosen, so 5 opens the text with "From
// bar 5". Once both ends are known, playerLoopBars can word the result.
QString PlayerStrings::playerTapLoopEnd(int bar) const {
    return french() ? QStringLiteral("Depuis la mesure ") + QString::number(bar) + QStringLiteral(" : tape la dernière mesure de la boucle.")
                    : QStringLiteral("From bar ") + QString::number(bar) + QStringLiteral(": tap the last bar of the loop.");
}

// Joins the level's name, the minutes and an optional author with middle dots. There is no
// french() test because S supplies the level's name and "min" serves both languages.
QString PlayerStrings::playerLessonLine(Level level, int minutes, const QString& author) const {
    // level() is not a member of this part, so the call goes through S. Naming the object also
    // keeps the parameter level from hiding the method.
    QString line = static_cast<const S&>(*this).level(level) + QStringLiteral(" · ") + QString::number(minutes) + QStringLiteral(" min");
    // Without this test, a lesson with no author would end in a dangling separator.
    if (!author.isEmpty()) line += QStringLiteral(" · ") + author;
    return line;
}

// "Amp" with "gain" and "bypass" gives "Amp: gain, on/off change". Order and duplicates stay as
// passed. An empty list puts the verb right after the colon, so the sentence makes sense only with
// at least one control.
QString PlayerStrings::playerChanged(const QString& block, const QStringList& controls) const {
    const bool fr = french();
    QStringList names;
    for (const QString& control : controls) {
        // The identifier is matched exactly, case included, and swapped for a readable name. Other
        // names go out as they are, so if this identifier is renamed elsewhere, the raw word
        // reaches the user.
        if (control == u"bypass") names << (fr ? QStringLiteral("marche/arrêt") : QStringLiteral("on/off"));
        else names << control;
    }
    return fr ? block + QStringLiteral(" : ") + names.join(QStringLiteral(", ")) + QStringLiteral(" changent")
              : block + QStringLiteral(": ") + names.join(QStringLiteral(", ")) + QStringLiteral(" change");
}

namespace {

// A level in dB: "+" from 0 up (a negative value keeps its hyphen-minus), one decimal with a
// point in both languages.
QString levelText(double db) {
    // QString::number writes a minus but no plus, so the plus is added by hand: 2.5 gives "+2.5
    // dB", 0 gives "+0.0 dB" and -3 gives "-3.0 dB". It formats in the C locale whatever the
    // user's settings, which is why French also gets a point.
    return (db >= 0 ? QStringLiteral("+") : QString()) + QString::number(db, 'f', 1) + QStringLiteral(" dB");
}

}  // namespace

// input picks the label, true for input and false for output; from is the level before the change
// and to the one after. True, -6 and 1.5 give "Input: -6.0 dB → +1.5 dB".
QString PlayerStrings::playerLevel(bool input, double from, double to) const {
    const QString change = levelText(from) + QStringLiteral(" → ") + levelText(to);
    if (french()) return (input ? QStringLiteral("Entrée : ") : QStringLiteral("Sortie : ")) + change;
    return (input ? QStringLiteral("Input: ") : QStringLiteral("Output: ")) + change;
}

// Exactly 1 takes the singular and other counts the plural, so 2 gives "2 bars". Whole phrases are
// chosen per language, which leaves each noun free to form its plural its own way.
QString PlayerStrings::playerCountInBars(int n) const {
    if (french()) return n == 1 ? QStringLiteral("1 mesure") : QString::number(n) + QStringLiteral(" mesures");
    return n == 1 ? QStringLiteral("1 bar") : QString::number(n) + QStringLiteral(" bars");
}

QString PlayerStrings::playerExerciseTempo(int from, int to, int times) const {
    const bool fr = french();
    // A range appears only when the tempo rises: 80, 100 and 3 give "80 to 100 bpm · 3 times".
    // With 90 and 90 the strict comparison fails and "90" stands alone; a to below from is dropped
    // in the same way.
    const QString tempo = from < to ? QString::number(from) + (fr ? QStringLiteral(" à ") : QStringLiteral(" to ")) + QString::number(to)
                                    : QString::number(from);
    return tempo + QStringLiteral(" bpm · ") + QString::number(times) + (fr ? QStringLiteral(" fois") : QStringLiteral(" times"));
}

// 5 and 8 give "Loop: bars 5–8", while 5 and 5 give "Loop: bar 5". The ends are not sorted, so
// first has to be the lower one.
QString PlayerStrings::playerLoopBars(int first, int last) const {
    if (french()) {
        // Equal ends are caught before the range form in both languages, so a loop of one bar gets
        // the singular noun and a single number instead of "5–5".
        if (first == last) return QStringLiteral("Boucle : mesure ") + QString::number(first);
        return QStringLiteral("Boucle : mesures ") + QString::number(first) + QStringLiteral(" à ") + QString::number(last);
    }
    if (first == last) return QStringLiteral("Loop: bar ") + QString::number(first);
    // English joins the numbers with an en dash and no spaces, where French uses the word "à";
    // this is why the two branches are written out separately.
    return QStringLiteral("Loop: bars ") + QString::number(first) + QStringLiteral("–") + QString::number(last);
}

}  // namespace ondrel::app
