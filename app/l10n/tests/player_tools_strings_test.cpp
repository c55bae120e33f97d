/*
 * Pins the exact wording of the player and tools texts by calling methods on the shared en and fr
 * objects and comparing the UTF-8 bytes that t() returns. A changed sign, separator or kind of
 * space therefore fails just as a changed word does. The tools cases also pass English strings in
 * as lookup keys, so they cover both the translated names and the names that fall through. The
 * shared objects are const, so no test depends on one that ran before it.
 */
#include "app/l10n/strings.hpp"
#include "app/l10n/tests/text_test_support.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

TEST(PlayerTexts, CountsAndLevels) {
    EXPECT_EQ(t(en.playerCountInBars(1)), "1 bar");
    EXPECT_EQ(t(fr.playerCountInBars(1)), "1 mesure");
    EXPECT_EQ(t(en.playerCountInBars(2)), "2 bars");
    EXPECT_EQ(t(fr.playerCountInBars(2)), "2 mesures");
    EXPECT_EQ(t(en.playerTapsNeeded(1)), "Tap 1 more times to measure.");
    // The flag chooses between the input and output labels. Both levels print with a sign and one
    // decimal, so 2.5 becomes "+2.5".
    EXPECT_EQ(t(en.playerLevel(true, -3, 2.5)), "Input: -3.0 dB → +2.5 dB");
    EXPECT_EQ(t(fr.playerLevel(true, -3, 2.5)), "Entrée : -3.0 dB → +2.5 dB");
    // Zero takes a plus sign, "+0.0", so the sign column is filled for a level that did not move.
    EXPECT_EQ(t(en.playerLevel(false, 0, -0.5)), "Output: +0.0 dB → -0.5 dB");
    EXPECT_EQ(t(fr.playerLevel(false, 0, -0.5)), "Sortie : +0.0 dB → -0.5 dB");
}

TEST(PlayerTexts, ChangedControls) {
    const QStringList controls{QStringLiteral("Gain"), QStringLiteral("bypass")};
    // "bypass" is a control key that reads as "on/off", while "Gain" passes through. The list is
    // joined with commas.
    EXPECT_EQ(t(en.playerChanged(QStringLiteral("Drive"), controls)), "Drive: Gain, on/off change");
    EXPECT_EQ(t(fr.playerChanged(QStringLiteral("Drive"), controls)), "Drive : Gain, marche/arrêt changent");
    EXPECT_EQ(t(fr.playerAdded(QStringLiteral("Fuzz"))), "Fuzz : ajouté");
    EXPECT_EQ(t(en.playerKept(QStringLiteral("Fuzz"))), "Fuzz: as it is");
}

TEST(PlayerTexts, TempoLineAndLoops) {
    // A range appears only when the second tempo is above the first. 60 and 90 give "60 to 90",
    // but 60 and 60, or 90 and 60, print just the first number.
    EXPECT_EQ(t(en.playerExerciseTempo(60, 60, 4)), "60 bpm · 4 times");
    EXPECT_EQ(t(en.playerExerciseTempo(60, 90, 4)), "60 to 90 bpm · 4 times");
    EXPECT_EQ(t(en.playerExerciseTempo(90, 60, 4)), "90 bpm · 4 times");
    EXPECT_EQ(t(fr.playerExerciseTempo(60, 90, 4)), "60 à 90 bpm · 4 fois");
    // An empty name drops the last part together with its " · " separator, so the line ends at the
    // minutes.
    EXPECT_EQ(t(en.playerLessonLine(Level::foundations, 5, QString())), "Foundations · 5 min");
    EXPECT_EQ(t(fr.playerLessonLine(Level::advanced, 20, QStringLiteral("Ana"))), "Avancé · 20 min · Ana");
    // Equal first and last bars collapse to the singular form with one number.
    EXPECT_EQ(t(en.playerLoopBars(3, 3)), "Loop: bar 3");
    EXPECT_EQ(t(en.playerLoopBars(3, 6)), "Loop: bars 3–6");
    EXPECT_EQ(t(fr.playerLoopBars(3, 6)), "Boucle : mesures 3 à 6");
    EXPECT_EQ(t(fr.playerLoopBars(3, 3)), "Boucle : mesure 3");
}

TEST(PlayerTexts, PercentSignsAndBreaks) {
    EXPECT_EQ(t(en.playerSpeed(80)), "Speed 80%");
    // French puts a no-break space before the percent sign. It is written as an escape because it
    // looks like a plain space in an editor.
    EXPECT_EQ(t(fr.playerSpeed(80)), "Vitesse 80\u00a0%");
    EXPECT_EQ(t(fr.playerClicksLeftOut(25)), "Clics retirés 25\u00a0%");
    // Both rigs arrive as finished text. The empty rig's wording comes from the same language
    // object, so the two parts match.
    EXPECT_EQ(t(en.playerSetUpBody(QStringLiteral("Fuzz → Amp"), en.playerEmptyRig())),
              "Current: Fuzz → Amp\nNew: empty\n\nYou can restore your rig from this page. The looper's recordings are not kept.");
    EXPECT_EQ(t(fr.playerSetUpBody(QStringLiteral("A"), QStringLiteral("B"))),
              "Actuel\u00a0: A\nNouveau\u00a0: B\n\nTu peux restaurer ton rig depuis cette page. Les enregistrements du looper ne sont pas gardés.");
    EXPECT_EQ(t(fr.playerSetUpTitle(QStringLiteral("Blues"))), "Configurer Blues\u00a0?");
    EXPECT_EQ(t(fr.playerInsteadOf(QStringLiteral("A"), QStringLiteral("B"))), "À la place de A : B");
}

TEST(ToolsTexts, PlanErrors) {
    const QString unsupported = QStringLiteral("Unsupported chord: H7. Use C, Am, G7, F#, etc.");
    // English hands the message back untouched, so the input itself is the expected value.
    EXPECT_EQ(t(en.toolsPlanError(unsupported)), t(unsupported));
    // The French sentence leaves out the rejected chord, H7, and offers examples instead.
    EXPECT_EQ(t(fr.toolsPlanError(unsupported)), "Accord non reconnu. Utilise par exemple C, Am, G7 ou F#.");
    EXPECT_EQ(t(fr.toolsPlanError(QStringLiteral("Enter a whole-number tempo."))), "Saisis un tempo entier.");
    EXPECT_EQ(t(fr.toolsPlanError(QStringLiteral("Tempo must be between 20 and 400 BPM."))),
              "Le tempo doit être compris entre 20 et 400 BPM.");
    EXPECT_EQ(t(fr.toolsPlanError(QStringLiteral("Enter 1 to 10 chords separated by |, one per bar."))),
              "Saisis de 1 à 10 accords séparés par |, un par mesure.");
    EXPECT_EQ(t(fr.toolsAccompanimentIntro()), "Saisis un accord par mesure, séparés par |. Quatre coups vers le bas en 4/4.");
    EXPECT_EQ(t(fr.toolsAccompanimentNote()),
              "Première version\u00a0: accords majeurs, mineurs et septième de dominante\u00a0; son synthétique.");
}

TEST(ToolsTexts, NamesOutsideTheirTablesStayUnchanged) {
    // A name without a translation comes back as given in both languages. "7 sharps" shows that
    // the count is not translated on its own, although the longer "6 sharps" text below has a
    // French form.
    for (const S& s : {en, fr}) {
        EXPECT_EQ(t(s.toolsPattern(QStringLiteral("Hirajoshi"))), "Hirajoshi");
        EXPECT_EQ(t(s.toolsMode(QStringLiteral("Hirajoshi"))), "Hirajoshi");
        EXPECT_EQ(t(s.toolsControl(QStringLiteral("speed"))), "speed");
        EXPECT_EQ(t(s.toolsKeySignature(QStringLiteral("7 sharps"))), "7 sharps");
    }
    // The same key reads differently by method: toolsPattern adds the word "mode", toolsMode gives
    // the bare name.
    EXPECT_EQ(t(en.toolsPattern(QStringLiteral("Dorian"))), "Dorian mode");
    EXPECT_EQ(t(en.toolsMode(QStringLiteral("Dorian"))), "Dorian");
    EXPECT_EQ(t(fr.toolsPattern(QStringLiteral("Dorian"))), "Mode dorien");
    EXPECT_EQ(t(fr.toolsMode(QStringLiteral("Aeolian"))), "éolien");
    EXPECT_EQ(t(fr.toolsControl(QStringLiteral("system"))), "positions");
    EXPECT_EQ(t(fr.toolsControl(QStringLiteral("frets"))), "cases montrées");
    EXPECT_EQ(t(fr.toolsKeySignature(QStringLiteral("6 sharps (enharmonic: G♭)"))), "6 dièses (enharmonie\u00a0: G♭)");
    EXPECT_EQ(t(fr.toolsKeySignature(QStringLiteral("No sharps or flats"))), "Ni dièse ni bémol");
    EXPECT_EQ(t(fr.toolsKeySignature(QStringLiteral("1 flat"))), "1 bémol");
    // Note letters stay as they are in French, and the line break is part of the text.
    EXPECT_EQ(t(fr.toolsKeyAndRelative(QStringLiteral("G"), QStringLiteral("Em"))), "G majeur\nEm relatif");
    EXPECT_EQ(t(fr.toolsNeighbors(QStringLiteral("C"), QStringLiteral("D"))), "Voisines\u00a0: C · D");
    EXPECT_EQ(t(fr.toolsNeckSettings(2, QStringLiteral("Standard"), 0, 12)), "Capo 2 · Standard · cases 0 à 12");
}

}  // namespace
}  // namespace ondrel::app
