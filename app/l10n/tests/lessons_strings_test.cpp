/*
 * Pins the texts of lessons, songs, programs and practice steps, mostly as whole sentences in both
 * languages. Many cases come in pairs around a rule: equal and different ends of a range, one and
 * several, zero and either sign. Some feed the result of one text into another, which checks that
 * the pieces fit together with their spaces and punctuation.
 */
#include "app/l10n/strings.hpp"
#include "app/l10n/tests/text_test_support.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

// An entry of nullopt is a place in the bar with no note to judge, so it must not count in the
// totals; the tests below mix it with real notes.
BarHeard bar(std::initializer_list<std::optional<NoteHeard>> entries) {
    return BarHeard{std::vector<std::optional<NoteHeard>>(entries)};
}

TEST(ListeningTexts, HeardBarNamesOnlyTheKindsPresent) {
    // Two right, one wrong and one missed give “2 of 4”, then one clause for each kind of error
    // that occurs.
    const auto mixed = bar({NoteHeard::right, NoteHeard::wrong, NoteHeard::right, NoteHeard::missed});
    EXPECT_EQ(t(en.heardBar(3, mixed)), "Bar 3: 2 of 4 notes right, 1 at another pitch, 1 not heard.");
    EXPECT_EQ(t(fr.heardBar(3, mixed)), "Mesure 3 : 2 notes justes sur 4, 1 à une autre hauteur, 1 non entendues.");

    // With every note right, no clause follows the count.
    const auto clean = bar({NoteHeard::right, NoteHeard::right, NoteHeard::right, NoteHeard::right});
    EXPECT_EQ(t(en.heardBar(1, clean)), "Bar 1: 4 of 4 notes right.");

    // The empty entry is left out, so four entries make 3 notes. The clauses keep a fixed order:
    // the wrong pitch is named before the late notes although it comes last in the bar.
    const auto late = bar({NoteHeard::off, std::nullopt, NoteHeard::off, NoteHeard::wrong});
    EXPECT_EQ(t(en.heardBar(2, late)), "Bar 2: 0 of 3 notes right, 1 at another pitch, 2 out of time.");
    EXPECT_EQ(t(fr.heardBar(2, late)), "Mesure 2 : 0 notes justes sur 3, 1 à une autre hauteur, 2 hors du rythme.");
}

// The tick needs the right notes to equal the notes counted, so 2 of 3 gets the cross. A bar
// without notes, whether its entries are empty or it has none, is 0 of 0 and gets the tick. This
// text has no words, so it is a free function without a language.
TEST(ListeningTexts, HeardRightMarksCleanBars) {
    EXPECT_EQ(t(heardRight(bar({NoteHeard::right, NoteHeard::right, NoteHeard::right}))), "✓ 3/3");
    EXPECT_EQ(t(heardRight(bar({NoteHeard::right, NoteHeard::missed, NoteHeard::right}))), "✗ 2/3");
    EXPECT_EQ(t(heardRight(bar({std::nullopt, std::nullopt}))), "✓ 0/0");
    EXPECT_EQ(t(heardRight(bar({}))), "✓ 0/0");
}

TEST(SongTexts, RulesOfTheSongPage) {
    // Equal ends name a single bar; otherwise French writes the range with “à” and English with a
    // dash.
    EXPECT_EQ(t(en.songBars(5, 5)), "Bar 5");
    EXPECT_EQ(t(en.songBars(5, 8)), "Bars 5–8");
    EXPECT_EQ(t(fr.songBars(5, 8)), "Mesures 5 à 8");
    EXPECT_EQ(t(fr.songBars(5, 5)), "Mesure 5");
    // The arguments are the first tempo, the last tempo and the number of rounds. Equal tempos are
    // named once, so 80 to 80 does not read as a climb.
    EXPECT_EQ(t(en.songLoopTempo(80, 80, 4)), "4 times round at 80 bpm");
    EXPECT_EQ(t(en.songLoopTempo(60, 90, 6)), "6 times round, from 60 to 90 bpm");
    EXPECT_EQ(t(fr.songLoopTempo(60, 90, 6)), "6 tours, de 60 à 90 bpm");
    EXPECT_EQ(t(fr.songLoopTempo(80, 80, 4)), "4 tours à 80 bpm");
    EXPECT_EQ(t(en.songCapo(0)), "No capo");
    EXPECT_EQ(t(fr.songCapo(3)), "Capodastre en case 3");
    EXPECT_EQ(t(en.songKey(QStringLiteral("A"), true)), "Key: A minor");
    // The key keeps its letter in French: “A” does not become “La”. The flag is true for minor.
    EXPECT_EQ(t(fr.songKey(QStringLiteral("A"), false)), "Tonalité : A majeur");
    // The strings are listed in the order given. With the flag true, as in the next check, the
    // text is the standard tuning and the list may be empty.
    EXPECT_EQ(t(en.songTuning({QStringLiteral("D2"), QStringLiteral("A2")}, false)), "Tuning: D2 A2");
    EXPECT_EQ(t(fr.songTuning({}, true)), "Accordage standard");
    EXPECT_EQ(t(fr.songTechnique(QStringLiteral("m"))), "Étouffé paume");
    EXPECT_EQ(t(fr.songTechnique(QStringLiteral("h"))), "Hammer-on");
    // A technique letter without a name is shown as it is, so an unknown mark stays visible.
    EXPECT_EQ(t(fr.songTechnique(QStringLiteral("x"))), "x");
    EXPECT_EQ(t(fr.songRights(SongRights::own)), "Œuvre originale : écrite pour l’application");
    // The arguments are the part, the key and the scale, but French places the scale before the
    // key.
    EXPECT_EQ(t(fr.songScale(QStringLiteral("Couplet"), QStringLiteral("A"), QStringLiteral("gamme blues"))),
              "Couplet : gamme blues de A");
    // The unit mark brings its own leading space and brackets, so songTempo must put it straight
    // after “bpm” without adding a space.
    EXPECT_EQ(t(songTempo(96, fr.tempoUnitMark(QStringLiteral("8")), 6, 8)), "96 bpm (♪) · 6/8");
}

TEST(ProgramTexts, DaysTakeTheSingularForOneAndStatuses) {
    EXPECT_EQ(t(en.programDays(1)), "1 day");
    EXPECT_EQ(t(en.programDays(2)), "2 days");
    EXPECT_EQ(t(fr.programDays(1)), "1 jour");
    EXPECT_EQ(t(fr.programDays(3)), "3 jours");
    EXPECT_EQ(t(en.programSkipped(1)), "1 skipped");
    EXPECT_EQ(t(fr.programSkipped(1)), "1 passées");
    // No status at all means a program that was never started, which has its own words.
    EXPECT_EQ(t(en.programStatus(std::nullopt)), "Not started");
    EXPECT_EQ(t(fr.programStatus(std::nullopt)), "Pas commencé");
    EXPECT_EQ(t(fr.programStatus(ProgramStatus::abandoned)), "Abandonné");
    EXPECT_EQ(t(fr.programStanding(StepStanding::marked)), "Marquée faite");
    // The date is passed as text and shown unchanged in both languages, after a middle dot.
    EXPECT_EQ(t(en.programAction(ProgramAction::restarted, QStringLiteral("2026-03-14"))), "Started over · 2026-03-14");
    EXPECT_EQ(t(fr.programAction(ProgramAction::paused, QStringLiteral("2026-03-14"))), "Mis en pause · 2026-03-14");
    EXPECT_EQ(t(en.programPauseOther(QStringLiteral("Blues"))),
              "“Blues” is under way. It will be paused where it is, and can be resumed later.");
    EXPECT_EQ(t(fr.programPauseOther(QStringLiteral("Blues"))),
              "« Blues » est en cours. Il sera mis en pause là où il en est, et pourra reprendre plus tard.");
}

TEST(LessonsTexts, StandingAndSpacing) {
    // Compared with the other text, so that both places which announce a planned lesson keep the
    // same words.
    EXPECT_EQ(t(en.lessonsStanding(Standing::planned)), t(en.lessonsComingSoon()));
    EXPECT_EQ(t(fr.lessonsStanding(Standing::planned)), "Bientôt");
    EXPECT_EQ(t(fr.lessonsStanding(Standing::ready)), "Prête pour toi");
    // The escape makes the no-break space before the French colon visible; an ordinary space there
    // would fail the check, and could let a line start with the colon.
    EXPECT_EQ(t(fr.lessonsDoFirst(QStringLiteral("A, B"))), "À faire d’abord\u00a0: A, B");
    EXPECT_EQ(t(fr.lessonsNotAvailable(QStringLiteral("x; y"))), "Indisponible\u00a0: x; y");
    // Four separate texts make one sentence: the role, a colon, then title, subject and standing
    // parted by commas.
    EXPECT_EQ(t(fr.lessonsMapNodeSemantics(fr.lessonsMapThis(), QStringLiteral("Blues"), fr.subject(QStringLiteral("styles")),
                                           fr.lessonsStanding(Standing::done))),
              "Cette leçon : Blues, Styles, Faite");
    EXPECT_EQ(t(fr.lessonsFoundOf(3, 40)), "3 leçons sur 40");
    EXPECT_EQ(t(fr.lessonsMin(12)), "12 min");
}

TEST(WorkoutTexts, BarsAndTempoMarks) {
    EXPECT_EQ(t(en.barsPlayed(2, 2)), "Bar 2, round");
    EXPECT_EQ(t(en.barsPlayed(2, 4)), "Bars 2–4, round");
    EXPECT_EQ(t(fr.barsPlayed(2, 4)), "Mesures 2 à 4, en boucle");
    // Units “4” and “16” give an empty mark, so the tempo stands alone; the marked units start
    // with a space for the text they are added to, as the last check here shows.
    EXPECT_EQ(t(en.tempoUnitMark(QStringLiteral("4"))), "");
    EXPECT_EQ(t(en.tempoUnitMark(QStringLiteral("16"))), "");
    EXPECT_EQ(t(fr.tempoUnitMark(QStringLiteral("2."))), " (blanches pointées)");
    EXPECT_EQ(t(en.tempoUnitMark(QStringLiteral("2"))), " (half notes)");
    EXPECT_EQ(t(fr.tempoUnitMark(QStringLiteral("8."))), " (♪.)");
    EXPECT_EQ(t(en.tempoUnitMark(QStringLiteral("4."))), " (♩.)");
    EXPECT_EQ(t(fr.bestTempo(120, fr.tempoUnitMark(QStringLiteral("2")))), "Record : 120 bpm (blanches)");
}

TEST(PitchStepTexts, ShiftAndReadings) {
    // The sign picks the verb and the number is shown without it: -3 reads “down 3”. Zero has its
    // own text, and 1 and -1 both take the singular.
    EXPECT_EQ(t(en.pitchShift(0)), "As written");
    EXPECT_EQ(t(fr.pitchShift(0)), "Comme écrit");
    EXPECT_EQ(t(en.pitchShift(-1)), "Moved down 1 semitone");
    EXPECT_EQ(t(en.pitchShift(-3)), "Moved down 3 semitones");
    EXPECT_EQ(t(en.pitchShift(1)), "Moved up 1 semitone");
    EXPECT_EQ(t(fr.pitchShift(2)), "Monté de 2 demi-tons");
    EXPECT_EQ(t(fr.pitchShift(-1)), "Descendu de 1 demi-ton");
    // The sign is written even for zero, hence “+0 cents”; a negative value brings its own minus.
    EXPECT_EQ(t(en.pitchHeard(QStringLiteral("A4"), 0)), "Heard: A4, +0 cents");
    EXPECT_EQ(t(en.pitchHeard(QStringLiteral("A4"), -12)), "Heard: A4, -12 cents");
    EXPECT_EQ(t(fr.pitchHeard(QStringLiteral("E2"), 7)), "Entendu : E2, +7 cents");
    EXPECT_EQ(t(fr.voiceStepWhere(fr.voiceSection(), fr.voiceTake())), "L’onglet Prise de la section Voix, réglé pour cette étape.");
}

TEST(AudioStepTexts, SoundPlayer) {
    EXPECT_EQ(t(en.soundSpeed(75)), "Speed 75 %");
    EXPECT_EQ(t(fr.soundSpeed(75)), "Vitesse 75 %");
    EXPECT_EQ(t(fr.mediumProblem(MediumProblem::damaged)),
              "Ce son est arrivé abîmé (ce n’est pas le fichier que sa leçon nomme) ; il est téléchargé à nouveau avec les leçons.");
    EXPECT_EQ(t(en.mediumProblem(MediumProblem::otherLanguage)), "This sound has no version in this language yet.");
    // The arguments are the exercise, the number of exercises and the time round, in the order
    // they are read.
    EXPECT_EQ(t(en.resumeAt(2, 5, 3)), "Resume: exercise 2 of 5, time 3");
    // The place is made by whereStep and put in whole, so its wording is kept in one text.
    EXPECT_EQ(t(fr.inProgressAt(fr.whereStep(2, 7))), "En cours · étape 2 sur 7");
}

}  // namespace
}  // namespace ondrel::app
