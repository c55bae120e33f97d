/*
 * Supplies the wording of the musician's tools (metronome, tuner, fretboard, circle of fifths,
 * accompaniment, data export and erasure) in French or English. Labels with no variable part pick
 * one of two literals through french(), or return a single literal where both languages share the
 * word. Sentences with values are joined from pieces inside each language's branch, because word
 * order and punctuation differ. The last methods, from toolsPlanError on, take an English text or
 * short key and match it exactly to find its label. No method changes any state, and a string
 * already returned does not follow a later change of language.
 */
#include "app/l10n/tools_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// Gets the language from S, the class that this object is cast to. static_cast makes no check at
// run time, so a ToolsStrings must only be used as part of an S. S also needs a french() of its
// own: if it merely inherited this one, the call would come back here without end. The cast needs
// the full definition of S, hence the include of strings.hpp.
bool ToolsStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString ToolsStrings::toolsTunerMute() const {
    return french() ? QStringLiteral("Couper la sortie pendant l’accordage")
                    : QStringLiteral("Silence the output while tuning");
}

QString ToolsStrings::toolsFretboard() const {
    return french() ? QStringLiteral("Manche")
                    : QStringLiteral("Fretboard");
}

QString ToolsStrings::toolsCircleOfFifths() const {
    return french() ? QStringLiteral("Cycle des quintes")
                    : QStringLiteral("Circle of fifths");
}

QString ToolsStrings::toolsAppearance() const {
    return french() ? QStringLiteral("Apparence")
                    : QStringLiteral("Appearance");
}

QString ToolsStrings::toolsAppearanceSystem() const {
    return french() ? QStringLiteral("Suivre l’appareil")
                    : QStringLiteral("Follow the device");
}

QString ToolsStrings::toolsAppearanceLight() const {
    return french() ? QStringLiteral("Clair")
                    : QStringLiteral("Light");
}

QString ToolsStrings::toolsAppearanceDark() const {
    return french() ? QStringLiteral("Sombre")
                    : QStringLiteral("Dark");
}

QString ToolsStrings::toolsData() const {
    return french() ? QStringLiteral("Tes données")
                    : QStringLiteral("Your data");
}

QString ToolsStrings::toolsExportData() const {
    return french() ? QStringLiteral("Tout exporter…")
                    : QStringLiteral("Export everything…");
}

QString ToolsStrings::toolsDataExported() const {
    return french() ? QStringLiteral("Tes données ont été exportées.")
                    : QStringLiteral("Your data was exported.");
}

// The ellipsis signals that a further step follows the choice. toolsEraseTitle is the same wording
// turned into a question, so the two should change together.
QString ToolsStrings::toolsEraseData() const {
    return french() ? QStringLiteral("Tout effacer…")
                    : QStringLiteral("Erase everything…");
}

QString ToolsStrings::toolsEraseTitle() const {
    return french() ? QStringLiteral("Tout effacer ?")
                    : QStringLiteral("Erase everything?");
}

// The text is a promise about what is lost and what stays, so it has to change whenever the set of
// erased data does. Both languages list the same items in the same order, which makes a missing
// one easy to spot.
QString ToolsStrings::toolsEraseBody() const {
    return french() ? QStringLiteral("Tes presets et leurs snapshots, la dernière session, ta progression dans les leçons, les mappings MIDI du contrôleur, les calibrations et les options sont oubliés sur cet appareil. Le matériel téléchargé reste. C’est sans retour : exporte d’abord pour en garder une copie.")
                    : QStringLiteral("Your presets and their snapshots, the last session, your progress in lessons, the controller’s MIDI mappings, the calibrations and the options are forgotten on this device. The downloaded gear stays. This cannot be undone: export first to keep a copy.");
}

QString ToolsStrings::toolsDataErased() const {
    return french() ? QStringLiteral("Tes données ont été effacées.")
                    : QStringLiteral("Your data was erased.");
}

// Needs no french() call because the word is the same in both languages.
QString ToolsStrings::toolsTempoHeading() const {
    return QStringLiteral("TEMPO");
}

QString ToolsStrings::toolsTapTempo() const {
    return french() ? QStringLiteral("TAPE LE TEMPO")
                    : QStringLiteral("TAP TEMPO");
}

QString ToolsStrings::toolsSignatureHeading() const {
    return QStringLiteral("SIGNATURE");
}

QString ToolsStrings::toolsVolumeHeading() const {
    return QStringLiteral("VOLUME");
}

QString ToolsStrings::toolsRandomMuteHeading() const {
    return french() ? QStringLiteral("CLICS RETIRÉS")
                    : QStringLiteral("RANDOM MUTE");
}

QString ToolsStrings::toolsEveryClickHeard() const {
    return french() ? QStringLiteral("Chaque clic est joué.")
                    : QStringLiteral("Every click is heard.");
}

// n is read as a number out of 100 and is printed as given, with no clamping: 25 yields "Each
// click has 25 in 100 chances of being left out". A value of 0 would still produce this sentence,
// so the caller has to choose toolsEveryClickHeard for that case.
QString ToolsStrings::toolsClickChances(int n) const {
    return french() ? QStringLiteral("Chaque clic a ") + QString::number(n) + QStringLiteral(" chances sur 100 d’être retiré\u00A0: garde le tempo dans les trous.")
                    : QStringLiteral("Each click has ") + QString::number(n) + QStringLiteral(" in 100 chances of being left out: keep the time through the gaps.");
}

QString ToolsStrings::toolsKeepFirstBeat() const {
    return french() ? QStringLiteral("Toujours jouer le premier temps")
                    : QStringLiteral("Always play the first beat");
}

QString ToolsStrings::toolsStartMetronome() const {
    return french() ? QStringLiteral("Lancer")
                    : QStringLiteral("Start");
}

// The three chord types named here match the examples that toolsPlanError gives in French: C is
// major, Am minor and G7 a dominant seventh. Supporting another type means revisiting both texts.
QString ToolsStrings::toolsAccompanimentNote() const {
    return french() ? QStringLiteral("Première version\u00A0: accords majeurs, mineurs et septième de dominante\u00A0; son synthétique.")
                    : QStringLiteral("First version: major, minor and dominant seventh chords; synthetic sound.");
}

QString ToolsStrings::toolsTempoBpm() const {
    return QStringLiteral("Tempo (BPM)");
}

QString ToolsStrings::toolsPlayThroughRig() const {
    return french() ? QStringLiteral("Jouer dans le rig")
                    : QStringLiteral("Play through the rig");
}

// Pairs with toolsThroughRigOff: one describes the generated guitar going through the effects with
// the player's input, the other the dry sound. The caller picks the one that fits the current
// setting.
QString ToolsStrings::toolsThroughRigOn() const {
    return french() ? QStringLiteral("La guitare générée est mélangée à ton entrée avant les effets.")
                    : QStringLiteral("The generated guitar is mixed with your input before the effects.");
}

QString ToolsStrings::toolsThroughRigOff() const {
    return french() ? QStringLiteral("Guitare synthétique brute, sans ampli ni effets.")
                    : QStringLiteral("Dry synthetic guitar, without amp or effects.");
}

// The error is appended as received and is not translated, unlike in toolsPlanError, so a French
// message can end in another language.
QString ToolsStrings::toolsMidiExportFailed(const QString& error) const {
    return french() ? QStringLiteral("Export MIDI impossible\u00A0: ") + error
                    : QStringLiteral("Could not export MIDI: ") + error;
}

QString ToolsStrings::toolsWholeNeck() const {
    return french() ? QStringLiteral("Tout le manche")
                    : QStringLiteral("Whole neck");
}

QString ToolsStrings::toolsCaged() const {
    return QStringLiteral("CAGED");
}

QString ToolsStrings::toolsThreePerString() const {
    return french() ? QStringLiteral("3 notes par corde")
                    : QStringLiteral("3 notes per string");
}

QString ToolsStrings::toolsChordShapes() const {
    return french() ? QStringLiteral("Formes d’accord")
                    : QStringLiteral("Chord shapes");
}

// The sentence states a layout rule: within one position a pitch reachable on two strings is shown
// only on the lower one. It stays true only while positions are built that way.
QString ToolsStrings::toolsPositionsHint() const {
    return french() ? QStringLiteral("Un manche par position : chaque note du motif une seule fois, sur la corde la plus grave qui l’atteint.")
                    : QStringLiteral("A neck for each position: each note of the pattern once, on the lowest string that reaches it.");
}

// The condition is about the number of notes in the pattern. A major scale or a mode such as
// Dorian has seven; a pentatonic has five and the blues scale six, so those are the cases this
// message is for.
QString ToolsStrings::toolsThreePerStringNeedsSeven() const {
    return french() ? QStringLiteral("Trois notes par corde demande une gamme de sept notes.")
                    : QStringLiteral("Three notes per string needs a seven-note scale.");
}

// Six strings is a real condition here, since toolsTuningInvalid accepts tunings of 4 to 8 notes.
// A minor pentatonic meets the note condition, as it holds a minor third and a fifth.
QString ToolsStrings::toolsChordShapesNeedChord() const {
    return french() ? QStringLiteral("Les formes d’accord demandent un motif avec une tierce majeure ou mineure et une quinte, sur six cordes.")
                    : QStringLiteral("Chord shapes need a pattern with a major or minor third and a fifth, on six strings.");
}

// With n = 1 and from = "E" the result is "Position 1 · from E", or "Position 1 · depuis E" in
// French. n is printed unchanged, so the caller must already count from the number it wants shown.
QString ToolsStrings::toolsPosition(int n, const QString& from) const {
    return french() ? QStringLiteral("Position ") + QString::number(n) + QStringLiteral(" · depuis ") + from
                    : QStringLiteral("Position ") + QString::number(n) + QStringLiteral(" · from ") + from;
}

// The word order flips between languages: "E" gives "Forme E" in French and "E shape" in English.
// This is why the whole phrase is built in each branch instead of adding a translated word to a
// shared frame.
QString ToolsStrings::toolsShape(const QString& shape) const {
    return french() ? QStringLiteral("Forme ") + shape
                    : shape + QStringLiteral(" shape");
}

// Repeats the wording of toolsShape and adds the chord after a dot, so "E" and "Am" give "E shape
// · Am". Keep the two methods in step.
QString ToolsStrings::toolsShapeChart(const QString& shape, const QString& chord) const {
    return french() ? QStringLiteral("Forme ") + shape + QStringLiteral(" · ") + chord
                    : shape + QStringLiteral(" shape · ") + chord;
}

QString ToolsStrings::toolsCapo(int n) const {
    return QStringLiteral("Capo ") + QString::number(n);
}

QString ToolsStrings::toolsFromFret(int n) const {
    return french() ? QStringLiteral("Depuis la case ") + QString::number(n)
                    : QStringLiteral("From fret ") + QString::number(n);
}

QString ToolsStrings::toolsToFret(int n) const {
    return french() ? QStringLiteral("Jusqu’à la case ") + QString::number(n)
                    : QStringLiteral("To fret ") + QString::number(n);
}

QString ToolsStrings::toolsOtherTuning() const {
    return french() ? QStringLiteral("Autre accordage…")
                    : QStringLiteral("Other tuning…");
}

// The example fixes the expected form: lowest string first, notes separated by spaces, each with
// its octave number, and sharps written with #. Its six notes fall inside the 4 to 8 range that
// toolsTuningInvalid states.
QString ToolsStrings::toolsTuningNotes() const {
    return french() ? QStringLiteral("Cordes depuis la plus grave, par exemple D2 A2 D3 F#3 A3 D4")
                    : QStringLiteral("Strings from the lowest, such as D2 A2 D3 F#3 A3 D4");
}

// The limits 4 and 8 are written into the text and are not tied to any constant, so a change to
// the accepted range must be made here in both languages.
QString ToolsStrings::toolsTuningInvalid() const {
    return french() ? QStringLiteral("Écris de 4 à 8 notes avec leur octave, par exemple E2.")
                    : QStringLiteral("Write 4 to 8 notes with their octave, such as E2.");
}

// Relative to the capo means that the capo counts as fret 0: with a capo at 2, a note shown at
// fret 3 is pressed at the neck's fifth fret.
QString ToolsStrings::toolsTuningLine(const QString& tuning) const {
    return french() ? QStringLiteral("Accordage ") + tuning + QStringLiteral(" · les cases sont comptées depuis le capo")
                    : tuning + QStringLiteral(" tuning · frets are relative to the capo");
}

// Sums up the settings in one line: capo 2, tuning "DADGAD" and frets 0 to 12 give "Capo 2 ·
// DADGAD · frets 0–12", where French writes "cases 0 à 12". The bounds are neither sorted nor
// checked, so from has to be the lower one.
QString ToolsStrings::toolsNeckSettings(int capo, const QString& tuning, int from, int to) const {
    return french() ? QStringLiteral("Capo ") + QString::number(capo) + QStringLiteral(" · ") + tuning + QStringLiteral(" · cases ") + QString::number(from) + QStringLiteral(" à ") + QString::number(to)
                    : QStringLiteral("Capo ") + QString::number(capo) + QStringLiteral(" · ") + tuning + QStringLiteral(" · frets ") + QString::number(from) + QStringLiteral("–") + QString::number(to);
}

// One letter per degree decides between enharmonic names. In G major the seventh degree is F♯ and
// not G♭, because the letter G already belongs to the root.
QString ToolsStrings::toolsFretboardLegend() const {
    return french() ? QStringLiteral("Sur chaque note, son nom puis son degré depuis la tonique, une couleur par degré. Les notes sont écrites dans la tonalité : une lettre par degré.")
                    : QStringLiteral("On each note, its name and then its degree from the root, in a colour per degree. Notes are spelt for the key: a letter for each degree.");
}

QString ToolsStrings::toolsSameNotes() const {
    return french() ? QStringLiteral("Mêmes notes, autre tonique :")
                    : QStringLiteral("Same notes, another root:");
}

// For D Dorian the arguments would be "D", "Dorian", "II" and "C", giving "D Dorian: mode II of C
// major, the same notes from another root." The word "major" is added here, so parent must be the
// bare note name. Mode falls in mid-sentence, which the lower-case French names from toolsMode
// suit.
QString ToolsStrings::toolsModeLine(const QString& root, const QString& mode, const QString& degree, const QString& parent) const {
    return french() ? root + QStringLiteral(" ") + mode + QStringLiteral(" : mode ") + degree + QStringLiteral(" de ") + parent + QStringLiteral(" majeur, les mêmes notes depuis une autre tonique.")
                    : root + QStringLiteral(" ") + mode + QStringLiteral(": mode ") + degree + QStringLiteral(" of ") + parent + QStringLiteral(" major, the same notes from another root.");
}

QString ToolsStrings::toolsCharacteristic(const QString& note) const {
    return french() ? QStringLiteral("Note caractéristique : ") + note
                    : QStringLiteral("Characteristic note: ") + note;
}

// The full stop is added here, so controls should come without one. The lower-case labels of
// toolsControl fit this place: "capo, tuning" gives "Set by the lesson: capo, tuning." An empty
// list would leave the colon followed directly by the stop.
QString ToolsStrings::toolsSetByLesson(const QString& controls) const {
    return french() ? QStringLiteral("Fixé par la leçon : ") + controls + QStringLiteral(".")
                    : QStringLiteral("Set by the lesson: ") + controls + QStringLiteral(".");
}

// Returns two lines split by a newline. "C" and "Am" give "C major" above "Am relative": the word
// major is added here, but nothing marks the second key as minor, so relative must carry that
// itself.
QString ToolsStrings::toolsKeyAndRelative(const QString& major, const QString& relative) const {
    return french() ? major + QStringLiteral(" majeur\n") + relative + QStringLiteral(" relatif")
                    : major + QStringLiteral(" major\n") + relative + QStringLiteral(" relative");
}

QString ToolsStrings::toolsNeighbors(const QString& previous, const QString& next) const {
    return french() ? QStringLiteral("Voisines\u00A0: ") + previous + QStringLiteral(" · ") + next
                    : QStringLiteral("Neighbors: ") + previous + QStringLiteral(" · ") + next;
}

// The | separator and one chord per bar are the same input rules that the messages in
// toolsPlanError repeat, so a change of syntax touches both.
QString ToolsStrings::toolsAccompanimentIntro() const {
    return french() ? QStringLiteral("Saisis un accord par mesure, séparés par |. Quatre coups vers le bas en 4/4.")
                    : QStringLiteral("Enter one chord per bar, separated by |. Four downstrokes in 4/4.");
}

// Translates an error that arrives as an English sentence. English returns it untouched; French
// recognises three sentences by their full text and treats anything else as an unrecognised chord,
// even an empty string.
QString ToolsStrings::toolsPlanError(const QString& error) const {
    if (!french()) return error;
    // Each comparison covers the whole sentence, punctuation included. If the English wording
    // changes at its source, the French branch silently falls through to the chord message below.
    if (error == u"Enter a whole-number tempo.") return QStringLiteral("Saisis un tempo entier.");
    if (error == u"Tempo must be between 20 and 400 BPM.") return QStringLiteral("Le tempo doit être compris entre 20 et 400 BPM.");
    if (error == u"Enter 1 to 10 chords separated by |, one per bar.") return QStringLiteral("Saisis de 1 à 10 accords séparés par |, un par mesure.");
    // Catches chord errors without comparing their text, so their English wording may vary. A new
    // kind of error needs its own test above this line, or French readers are told that a chord is
    // wrong.
    return QStringLiteral("Accord non reconnu. Utilise par exemple C, Am, G7 ou F#.");
}

// The English names serve as keys and stay the same whatever the display language, so callers must
// pass the key and never a label already translated. Matching is exact and case-sensitive, and an
// unknown name comes back unchanged.
QString ToolsStrings::toolsPattern(const QString& name) const {
    const bool fr = french();
    if (name == u"All notes") return fr ? QStringLiteral("Toutes les notes") : QStringLiteral("All notes");
    if (name == u"Major scale") return fr ? QStringLiteral("Gamme majeure") : QStringLiteral("Major scale");
    if (name == u"Natural minor") return fr ? QStringLiteral("Mineur naturel") : QStringLiteral("Natural minor");
    if (name == u"Major pentatonic") return fr ? QStringLiteral("Pentatonique majeure") : QStringLiteral("Major pentatonic");
    if (name == u"Minor pentatonic") return fr ? QStringLiteral("Pentatonique mineure") : QStringLiteral("Minor pentatonic");
    if (name == u"Major triad") return fr ? QStringLiteral("Triade majeure") : QStringLiteral("Major triad");
    if (name == u"Minor triad") return fr ? QStringLiteral("Triade mineure") : QStringLiteral("Minor triad");
    // For the modes, the key differs from the English label too: "Dorian" is shown as "Dorian
    // mode". Returning the name directly in English would therefore lose a word.
    if (name == u"Dorian") return fr ? QStringLiteral("Mode dorien") : QStringLiteral("Dorian mode");
    if (name == u"Phrygian") return fr ? QStringLiteral("Mode phrygien") : QStringLiteral("Phrygian mode");
    if (name == u"Lydian") return fr ? QStringLiteral("Mode lydien") : QStringLiteral("Lydian mode");
    if (name == u"Mixolydian") return fr ? QStringLiteral("Mode mixolydien") : QStringLiteral("Mixolydian mode");
    if (name == u"Locrian") return fr ? QStringLiteral("Mode locrien") : QStringLiteral("Locrian mode");
    if (name == u"Blues scale") return fr ? QStringLiteral("Gamme blues") : QStringLiteral("Blues scale");
    return name;
}

// Gives the bare mode name for use inside a sentence, where toolsPattern gives a standalone label:
// "Dorian" becomes "dorien" here and "Mode dorien" there. Ionian and Aeolian are keys here only;
// toolsPattern has Major scale and Natural minor for the same notes.
QString ToolsStrings::toolsMode(const QString& name) const {
    const bool fr = french();
    if (name == u"Ionian") return fr ? QStringLiteral("ionien") : QStringLiteral("Ionian");
    if (name == u"Dorian") return fr ? QStringLiteral("dorien") : QStringLiteral("Dorian");
    if (name == u"Phrygian") return fr ? QStringLiteral("phrygien") : QStringLiteral("Phrygian");
    if (name == u"Lydian") return fr ? QStringLiteral("lydien") : QStringLiteral("Lydian");
    if (name == u"Mixolydian") return fr ? QStringLiteral("mixolydien") : QStringLiteral("Mixolydian");
    if (name == u"Aeolian") return fr ? QStringLiteral("éolien") : QStringLiteral("Aeolian");
    if (name == u"Locrian") return fr ? QStringLiteral("locrien") : QStringLiteral("Locrian");
    return name;
}

// Turns a short key into a lower-case label. Some labels differ from their key even in English,
// such as "frets", shown as "frets shown". An unknown key is returned as it is, so a control added
// without a line here shows its raw key.
QString ToolsStrings::toolsControl(const QString& key) const {
    const bool fr = french();
    if (key == u"root") return fr ? QStringLiteral("tonique") : QStringLiteral("root");
    if (key == u"pattern") return fr ? QStringLiteral("notes montrées") : QStringLiteral("notes shown");
    if (key == u"system") return QStringLiteral("positions");
    if (key == u"capo") return QStringLiteral("capo");
    if (key == u"tuning") return fr ? QStringLiteral("accordage") : QStringLiteral("tuning");
    if (key == u"frets") return fr ? QStringLiteral("cases montrées") : QStringLiteral("frets shown");
    if (key == u"modes") return QStringLiteral("modes");
    if (key == u"key") return fr ? QStringLiteral("tonalité") : QStringLiteral("key");
    return key;
}

// The keys cover twelve signatures: none, 1 to 6 sharps, and 5 down to 1 flats. Six flats has no
// entry, as that key appears as the enharmonic of 6 sharps. Any other text is returned in English
// even for French readers.
QString ToolsStrings::toolsKeySignature(const QString& signature) const {
    const bool fr = french();
    if (signature == u"No sharps or flats") return fr ? QStringLiteral("Ni dièse ni bémol") : QStringLiteral("No sharps or flats");
    if (signature == u"1 sharp") return fr ? QStringLiteral("1 dièse") : QStringLiteral("1 sharp");
    if (signature == u"2 sharps") return fr ? QStringLiteral("2 dièses") : QStringLiteral("2 sharps");
    if (signature == u"3 sharps") return fr ? QStringLiteral("3 dièses") : QStringLiteral("3 sharps");
    if (signature == u"4 sharps") return fr ? QStringLiteral("4 dièses") : QStringLiteral("4 sharps");
    if (signature == u"5 sharps") return fr ? QStringLiteral("5 dièses") : QStringLiteral("5 sharps");
    // The key includes the bracketed part and the ♭ character itself. Plain "6 sharps", or a
    // lower-case b in place of the sign, would not match and would come back untranslated.
    if (signature == u"6 sharps (enharmonic: G♭)") return fr ? QStringLiteral("6 dièses (enharmonie\u00A0: G♭)") : QStringLiteral("6 sharps (enharmonic: G♭)");
    if (signature == u"5 flats (enharmonic: C♯)") return fr ? QStringLiteral("5 bémols (enharmonie\u00A0: C♯)") : QStringLiteral("5 flats (enharmonic: C♯)");
    if (signature == u"4 flats") return fr ? QStringLiteral("4 bémols") : QStringLiteral("4 flats");
    if (signature == u"3 flats") return fr ? QStringLiteral("3 bémols") : QStringLiteral("3 flats");
    if (signature == u"2 flats") return fr ? QStringLiteral("2 bémols") : QStringLiteral("2 flats");
    if (signature == u"1 flat") return fr ? QStringLiteral("1 bémol") : QStringLiteral("1 flat");
    return signature;
}

}  // namespace ondrel::app
