/*
 * Pins the texts for rigs, presets, grades, gear, audio, MIDI and backing tracks in both
 * languages. Most checks go through the shared en and fr objects, while midiRange and backingFile
 * are free functions that take no language. The grade reason is the most intricate text: it is put
 * together sentence by sentence from a GradeFacts value, and each set of facts here switches a
 * different sentence on or off. The gear and factory rig methods accept the small structs declared
 * between the tests, so they depend on field names and not on one fixed type.
 */
#include "app/l10n/strings.hpp"
#include "app/l10n/tests/text_test_support.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

TEST(RigTexts, CountsChooseSingularOnlyForOne) {
    EXPECT_EQ(t(en.rigSnapshots(1)), "1 snapshot");
    // Zero takes the plural, and French follows the same rule as English here, so one test for
    // exactly 1 decides both languages.
    EXPECT_EQ(t(en.rigSnapshots(0)), "0 snapshots");
    EXPECT_EQ(t(fr.rigSnapshots(0)), "0 instantanés");
    EXPECT_EQ(t(fr.rigSnapshots(1)), "1 instantané");
    EXPECT_EQ(t(en.rigBlocks(1)), "1 block");
    EXPECT_EQ(t(fr.rigBlocks(12)), "12 blocs");
    // A negative count is neither clamped nor refused. It prints as it is, with the plural.
    EXPECT_EQ(t(en.rigBlocks(-1)), "-1 blocks");
    // A factor of 1 changes the whole sentence, because "1 times" would say nothing more than the
    // sample rate itself.
    EXPECT_EQ(t(en.rigRunsAtTimes(1)), "Runs at the sample rate");
    EXPECT_EQ(t(en.rigRunsAtTimes(4)), "Runs at 4 times the sample rate");
    EXPECT_EQ(t(fr.rigRunsAtTimes(1)), "Tourne à la fréquence d’échantillonnage");
    EXPECT_EQ(t(fr.rigRunsAtTimes(2)), "Tourne à 2 fois la fréquence d’échantillonnage");
}

TEST(RigTexts, QuotesAndNoBreakSpaces) {
    // English uses straight quotes. French uses guillemets with no-break spaces inside, which keep
    // the marks on the same line as the name.
    EXPECT_EQ(t(en.rigReplacePreset(QStringLiteral("Lead"))), "Replace the preset \"Lead\"?");
    EXPECT_EQ(t(fr.rigReplacePreset(QStringLiteral("Lead"))), "Remplacer le preset «\u00a0Lead\u00a0»\u00a0?");
    // The space after the closing guillemet is an ordinary one.
    EXPECT_EQ(t(fr.rigDeletePreset(QStringLiteral("Lead"))), "Supprimer «\u00a0Lead\u00a0» et ses instantanés\u00a0?");
    EXPECT_EQ(t(fr.rigDeleteSnapshot(QStringLiteral("Solo"))), "Supprimer l’instantané «\u00a0Solo\u00a0»\u00a0?");
    // The reason after the colon is inserted as received, so "no" stays English inside the French
    // sentence.
    EXPECT_EQ(t(fr.rigRefused(QStringLiteral("no"))), "Refusé\u00a0: no");
    EXPECT_EQ(t(fr.rigBlockFailed(QStringLiteral("Fuzz"), QStringLiteral("bad"))), "Fuzz\u00a0: bad");
    EXPECT_EQ(t(fr.rigNoPresetHint()), "Garde le rig en preset pour en avoir des instantanés.");
    EXPECT_EQ(t(en.rigLooperNotKept()), "the looper's recordings are not kept");
    // The status word is passed in already translated. Only the word for the revision comes from
    // the language object, and the dot has two spaces on either side.
    EXPECT_EQ(t(en.rigStatus(QStringLiteral("ready"), 7)), "ready  ·  revision 7");
    EXPECT_EQ(t(fr.rigStatus(QStringLiteral("prêt"), 7)), "prêt  ·  révision 7");
}

TEST(RigTexts, ControlNamesInFrenchKeepTheirNumberAndUnknownNamesStand) {
    struct Case {
        const char* name;
        const char* french;
    };
    // A number at the end survives translation with the spacing it had: "Level 2" becomes "Niveau
    // 2" and "Decay3" becomes "Déclin3". "Flux" has no French form and "42" has no word to
    // translate, so both come back unchanged.
    for (const Case& c : {Case{"Gain", "Gain"}, Case{"Treble", "Aigus"}, Case{"Level 2", "Niveau 2"},
                          Case{"Decay3", "Déclin3"}, Case{"Feedback 4", "Réinj. 4"}, Case{"Flux", "Flux"},
                          Case{"42", "42"}}) {
        EXPECT_EQ(t(fr.rigControlName(QString::fromUtf8(c.name))), c.french) << c.name;
        // In English each of these names must come back exactly as it went in.
        EXPECT_EQ(t(en.rigControlName(QString::fromUtf8(c.name))), c.name);
    }
    // The octaver's two long names are printed short in both languages.
    EXPECT_EQ(t(en.rigControlName(QStringLiteral("Octave Up"))), "Oct Up");
    EXPECT_EQ(t(fr.rigControlName(QStringLiteral("Octave Down"))), "Oct. bas");
}

TEST(RigTexts, OutputTrimInBothLanguages) {
    // The first argument is the lowered level and the second the one the player had. The second is
    // used twice, so swapping them would offer to go back to the wrong level.
    EXPECT_EQ(t(en.rigOutputTrimmed(QStringLiteral("-1 dB"), QStringLiteral("+12 dB"))),
              "The sound was clipping: OUTPUT was turned down to -1 dB (you had +12 dB). "
              "Tap OUTPUT to go back to +12 dB or keep -1 dB.");
    EXPECT_EQ(t(fr.rigOutputTrimmed(QStringLiteral("-1 dB"), QStringLiteral("+12 dB"))),
              "Le son saturait\u00a0: la SORTIE a été baissée à -1 dB (vous aviez +12 dB). "
              "Touchez SORTIE pour revenir à +12 dB ou garder -1 dB.");
    EXPECT_EQ(t(fr.rigTrimBack(QStringLiteral("+12 dB"))), "Revenir à +12 dB");
    EXPECT_EQ(t(en.rigTrimKeep(QStringLiteral("-1 dB"))), "Keep -1 dB");
}

TEST(RigTexts, EnumeratedNames) {
    // The catch-all form still gets a usable noun, "pedal", so a sentence built around it stays
    // readable.
    EXPECT_EQ(t(en.rigForm(Form::other)), "pedal");
    EXPECT_EQ(t(fr.rigForm(Form::other)), "pédale");
    EXPECT_EQ(t(fr.rigForm(Form::halfStack)), "half stack");
    EXPECT_EQ(t(fr.rigForm(Form::cabinet2x12)), "baffle 2x12");
    EXPECT_EQ(t(en.rigCategory(Category::drive)), "Overdrive & distortion");
    EXPECT_EQ(t(fr.rigCategory(Category::space)), "Delay et reverb");
    EXPECT_EQ(t(fr.rigCategory(Category::cabinet)), "Baffles");
    // Both languages share this word, so equal results here are intended.
    EXPECT_EQ(t(en.rigLoopState(LoopState::overdubbing)), "OVERDUB");
    EXPECT_EQ(t(fr.rigLoopState(LoopState::overdubbing)), "OVERDUB");
    EXPECT_EQ(t(fr.rigLoopState(LoopState::stopped)), "ARRÊTÉ");
    EXPECT_EQ(t(fr.rigGradeName(Grade::tin)), "Étain");
    EXPECT_EQ(t(fr.rigGradeMeaning(Grade::bronze)), "Bronze : bien résolu (colle à ngspice) ; pas montré proche de la vraie pédale.");
    // "Generic" turns into a full phrase in French, while "Vintage 1978" below is returned as it
    // was given.
    EXPECT_EQ(t(fr.rigVersion(QStringLiteral("Generic"))), "Modèles SPICE génériques");
    EXPECT_EQ(t(en.rigVersion(QStringLiteral("Nexperia"))), "Nexperia models");
    EXPECT_EQ(t(fr.rigVersion(QStringLiteral("Vintage 1978"))), "Vintage 1978");
}

TEST(RigTexts, GradeReason) {
    // The facts are, in order: whether it was measured, the score, the distance from ngspice in
    // dB, the settings compared and the settings found close. A score of 85 would earn more than
    // silver, but with 2 close settings the grade is held there, and the last sentence says that 3
    // are needed.
    GradeFacts silver{true, 85, std::nullopt, 3, 2};
    EXPECT_EQ(t(en.rigGradeReason(Grade::silver, silver)),
              "Score 85/100. Not compared with ngspice. Compared with a real pedal at 3 settings: 2 close. "
              "It stops at Silver: the next medal needs 3 close settings.");
    EXPECT_EQ(t(fr.rigGradeReason(Grade::silver, silver)),
              "Score 85/100. Pas comparé à ngspice. Comparé à une vraie pédale à 3 réglages : 2 proches. "
              "La note s’arrête à argent : la médaille suivante demande 3 réglages proches.");

    // The distance is rounded to one decimal and printed with a true minus sign, and French swaps
    // the point for a comma. Zero compared settings read as "Never compared", and tin ends with
    // its own threshold sentence, since 30 is under 40.
    GradeFacts tin{true, 30, -12.3, 0, 0};
    EXPECT_EQ(t(en.rigGradeReason(Grade::tin, tin)),
              "Score 30/100. −12.3 dB from ngspice (the lower, the closer). Never compared with a real pedal. "
              "Tin is a score under 40.");
    EXPECT_EQ(t(fr.rigGradeReason(Grade::tin, tin)),
              "Score 30/100. À −12,3 dB de ngspice (plus c’est bas, plus c’est proche). Jamais comparé à une vraie pédale. "
              "L’étain, c’est un score sous 40.");

    // A missing score removes its sentence entirely, unlike a missing ngspice distance, which is
    // reported as "Not compared". Without a score there is no higher grade to be held back from,
    // so no stop sentence follows either. 1.04 rounds to 1.0, and one setting takes the singular.
    GradeFacts noneClose{true, std::nullopt, 1.04, 1, 0};
    EXPECT_EQ(t(en.rigGradeReason(Grade::bronze, noneClose)),
              "1.0 dB from ngspice (the lower, the closer). Compared with a real pedal at 1 setting: none close.");
    EXPECT_EQ(t(fr.rigGradeReason(Grade::bronze, noneClose)),
              "À 1,0 dB de ngspice (plus c’est bas, plus c’est proche). Comparé à une vraie pédale à 1 réglage : aucun proche.");

    // One close setting: the next medal needs 3; a bronze capped by none close needs 1.
    GradeFacts oneClose{true, 95, 0.5, 2, 1};
    EXPECT_EQ(t(fr.rigGradeReason(Grade::silver, oneClose)),
              "Score 95/100. À 0,5 dB de ngspice (plus c’est bas, plus c’est proche). Comparé à une vraie pédale à 2 réglages : 1 proche. "
              "La note s’arrête à argent : la médaille suivante demande 3 réglages proches.");
    // A score of 70 is worth silver, as the check further down shows. Two comparisons with none
    // close pull it down to bronze, whereas the same score with no comparison at all keeps silver.
    GradeFacts capped{true, 70, std::nullopt, 2, 0};
    EXPECT_EQ(t(en.rigGradeReason(Grade::bronze, capped)),
              "Score 70/100. Not compared with ngspice. Compared with a real pedal at 2 settings: none close. "
              "It stops at Bronze: the next medal needs 1 close setting.");
    // A grade equal to its score grade has no stop sentence.
    EXPECT_EQ(t(en.rigGradeReason(Grade::silver, GradeFacts{true, 70, std::nullopt, 0, 0})),
              "Score 70/100. Not compared with ngspice. Never compared with a real pedal.");

    // With the first flag false, the other facts are ignored, however good: 99 points and 5 close
    // settings out of 5 still read as not measured.
    GradeFacts anything{false, 99, 3.0, 5, 5};
    // Broken is decided ahead of the measured flag, so its reason is simply the meaning of the
    // grade.
    EXPECT_EQ(t(en.rigGradeReason(Grade::broken, anything)), t(en.rigGradeMeaning(Grade::broken)));
    EXPECT_EQ(t(en.rigGradeReason(Grade::gold, anything)), "Not measured yet: neither against ngspice nor a real pedal.");
    EXPECT_EQ(t(fr.rigGradeReason(Grade::gold, anything)), "Pas encore mesuré : ni contre ngspice, ni contre une vraie pédale.");
}

// Carries the two fields that gearDescription reads. The method is compiled against this type, so
// renaming a field on one side only stops the build.
struct Item {
    QString description;
    QString descriptionFr;
};

// The fields the factory rig methods can draw on. The name and notes hold English text, which is
// also the fallback for French.
struct Rig {
    QString id;
    QString name;
    QString notes;
};

TEST(RigTexts, GearAndFactoryRigs) {
    const Item both{QStringLiteral("A fuzz."), QStringLiteral("Une fuzz.")};
    // An empty French description falls back to the English one, so the user sees a text and not a
    // blank.
    const Item englishOnly{QStringLiteral("A fuzz."), QString()};
    EXPECT_EQ(t(en.gearDescription(both)), "A fuzz.");
    EXPECT_EQ(t(fr.gearDescription(both)), "Une fuzz.");
    EXPECT_EQ(t(fr.gearDescription(englishOnly)), "A fuzz.");

    // English returns the rig's own name and notes. French replaces both with wording that the rig
    // object does not carry.
    const Rig lead{QStringLiteral("factory:fuzz-lead"), QStringLiteral("Fuzz lead"),
                   QStringLiteral("A Big Muff singing into the Dumble's clean channel, a long echo and a room behind: for solos that hold.")};
    EXPECT_EQ(t(en.factoryRigName(lead)), "Fuzz lead");
    EXPECT_EQ(t(fr.factoryRigName(lead)), "Solo fuzz");
    EXPECT_EQ(t(fr.factoryRigNotes(lead)),
              "Une Big Muff qui chante dans le canal clair du Dumble, un long écho et une pièce derrière : pour des solos qui tiennent.");
    // An id that begins with "factory:" is not enough to get a translation. A rig without French
    // wording keeps its own name and notes.
    const Rig mine{QStringLiteral("factory:mine"), QStringLiteral("Mine"), QStringLiteral("Notes")};
    EXPECT_EQ(t(fr.factoryRigName(mine)), "Mine");
    EXPECT_EQ(t(fr.factoryRigNotes(mine)), "Notes");
}

TEST(AudioTexts, CalibrationOffsetAlwaysSignedWithTheFrenchComma) {
    // Zero is written "+0.0", so the offset has a sign whatever its value.
    EXPECT_EQ(t(en.audioOffCalibration(0)), "The input level is at +0.0 dB: the pedals get the guitar off its calibration.");
    EXPECT_EQ(t(fr.audioOffCalibration(0)), "Le niveau d’entrée est à +0,0 dB : les pédales reçoivent la guitare hors de sa calibration.");
    // The sign here is the typographic minus, not the hyphen used by the player's level texts.
    // Copying an expected string from one group to the other would fail.
    EXPECT_EQ(t(en.audioOffCalibration(-2.5)), "The input level is at −2.5 dB: the pedals get the guitar off its calibration.");
    EXPECT_EQ(t(fr.audioOffCalibration(-2.5)), "Le niveau d’entrée est à −2,5 dB : les pédales reçoivent la guitare hors de sa calibration.");
    // One decimal is kept, so 3.26 rounds up to +3.3.
    EXPECT_EQ(t(en.audioOffCalibration(3.26)), "The input level is at +3.3 dB: the pedals get the guitar off its calibration.");
}

TEST(AudioTexts, TypographyOfTheAudioGroup) {
    // English ends with three separate dots, French with the single ellipsis character.
    EXPECT_EQ(t(en.audioChooseFile()), "Choose a file...");
    EXPECT_EQ(t(fr.audioChooseFile()), "Choisir un fichier…");
    // The count is printed as passed and not taken from the text: the piece shown has 5
    // characters, the number says 300.
    EXPECT_EQ(t(en.audioTruncatedLine(QStringLiteral("{\"id\""), 300)), "{\"id\"... (300 characters)");
    EXPECT_EQ(t(fr.audioTruncatedLine(QStringLiteral("{\"id\""), 300)), "{\"id\"… (300 caractères)");
    EXPECT_EQ(t(en.audioBufferChoice(128, QStringLiteral("2.7"))), "128 samples  (2.7 ms)");
    // The readings arrive as finished strings, so French keeps the decimal point it was given.
    EXPECT_EQ(t(fr.audioPitchReading(QStringLiteral("440.0"), QStringLiteral("+3"))), "440.0 Hz   +3 cents");
    EXPECT_EQ(t(fr.audioAutomaticVia(QStringLiteral("A, B"))), "Automatique\u00a0: A, B");
    EXPECT_EQ(t(fr.audioFretboardSemantics(0, 5, QStringLiteral("E"))), "Manche, cases 0 à 5\u00a0: E");
    EXPECT_EQ(t(fr.audioCalibrated(QStringLiteral("+4 dBu"))), "Calibré à +4 dBu.");
}

TEST(MidiTexts, RangeSourceAndNumbering) {
    // Fractions from 0 to 1 become whole percentages, with the percent sign written once after the
    // second number.
    EXPECT_EQ(t(midiRange(0.25, 1)), "25–100 %");
    EXPECT_EQ(t(midiRange(0, 1)), "0–100 %");
    // 0.125 and 0.875 are exact in binary, so 12.5 and 87.5 are true ties, and they go up to 13
    // and 88.
    EXPECT_EQ(t(midiRange(0.125, 0.875)), "13–88 %");  // halves away from zero

    // The fields are the device name, the channel counted from 0, the kind and the number. Channel
    // 0 is left out of the text, while others are shown one higher, so 2 reads "ch 3".
    EXPECT_EQ(t(fr.midiSource(MidiSource{"Pad", 0, MidiKind::cc, 7})), "Pad · CC 7");
    // A 14-bit controller is shown as a pair, because MIDI sends the fine part on the controller
    // 32 above: 1 goes with 33.
    EXPECT_EQ(t(en.midiSource(MidiSource{"Pad", 2, MidiKind::cc14, 1})), "Pad · CC 1/33 · ch 3");
    // For a program change the number is not shown, only the kind and the channel.
    EXPECT_EQ(t(en.midiSource(MidiSource{"Pad", 9, MidiKind::program, 0})), "Pad · program change · ch 10");
    EXPECT_EQ(t(fr.midiSource(MidiSource{"Keys", 0, MidiKind::note, 60})), "Keys · note 60");

    // Snapshots are counted from 0 in code and from 1 on screen, so index 2 reads "Snapshot 3".
    EXPECT_EQ(t(en.midiSnapshot(0)), "Snapshot 1");
    EXPECT_EQ(t(fr.midiSnapshot(2)), "Snapshot 3");
    // The track index is raised by one in the same way: 0 is track 1.
    EXPECT_EQ(t(en.midiLoop(QStringLiteral("Looper"), 0, LoopAction::record)), "Looper track 1 record");
    EXPECT_EQ(t(fr.midiLoop(QStringLiteral("Looper"), 1, LoopAction::undo)), "Looper piste 2 annuler");
    EXPECT_EQ(t(fr.midiBypass(QStringLiteral("Fuzz"))), "Fuzz marche/arrêt");
}

TEST(BackingTexts, SharedAndFormalTexts) {
    // The length is already formatted text, and nothing here depends on a language.
    EXPECT_EQ(t(backingFile(QStringLiteral("jam.wav"), QStringLiteral("3:07"))), "jam.wav · 3:07");
    EXPECT_EQ(t(fr.backingFirst()), "Choisissez d’abord l’accompagnement.");
    EXPECT_EQ(t(fr.phoneTurnForTab()), "Tournez le téléphone pour voir plus de la tablature");
}

}  // namespace
}  // namespace ondrel::app
