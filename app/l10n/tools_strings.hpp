/*
 * Declares the wording of the tools page as const members that return QString by value, so a
 * caller keeps its own text and not a reference into this object. The class holds no data of its
 * own: the language comes through the private french(). Fixed labels take no argument. Texts with
 * values take numbers as int, and take names, notes or ready-made lists as QString, already
 * written for display.
 */
#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the tools page: tuner, metronome, scales, chord player, data. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class ToolsStrings {
public:
    QString toolsTunerMute() const;
    QString toolsFretboard() const;
    QString toolsCircleOfFifths() const;
    QString toolsAppearance() const;
    QString toolsAppearanceSystem() const;
    QString toolsAppearanceLight() const;
    QString toolsAppearanceDark() const;
    QString toolsData() const;
    QString toolsExportData() const;
    QString toolsDataExported() const;
    QString toolsEraseData() const;
    QString toolsEraseTitle() const;
    QString toolsEraseBody() const;
    QString toolsDataErased() const;
    QString toolsTempoHeading() const;
    QString toolsTapTempo() const;
    QString toolsSignatureHeading() const;
    QString toolsVolumeHeading() const;
    QString toolsRandomMuteHeading() const;
    QString toolsEveryClickHeard() const;
    QString toolsClickChances(int n) const;
    QString toolsKeepFirstBeat() const;
    QString toolsStartMetronome() const;
    QString toolsAccompanimentIntro() const;
    QString toolsAccompanimentNote() const;
    QString toolsTempoBpm() const;
    QString toolsPlayThroughRig() const;
    QString toolsThroughRigOn() const;
    QString toolsThroughRigOff() const;
    QString toolsPlanError(const QString& error) const;
    QString toolsMidiExportFailed(const QString& error) const;
    QString toolsPattern(const QString& name) const;
    QString toolsWholeNeck() const;
    QString toolsCaged() const;
    QString toolsThreePerString() const;
    QString toolsChordShapes() const;
    QString toolsPositionsHint() const;
    QString toolsThreePerStringNeedsSeven() const;
    QString toolsChordShapesNeedChord() const;
    QString toolsPosition(int n, const QString& from) const;
    QString toolsShape(const QString& shape) const;
    QString toolsShapeChart(const QString& shape, const QString& chord) const;
    QString toolsCapo(int n) const;
    QString toolsFromFret(int n) const;
    QString toolsToFret(int n) const;
    QString toolsOtherTuning() const;
    QString toolsTuningNotes() const;
    QString toolsTuningInvalid() const;
    QString toolsTuningLine(const QString& tuning) const;
    // capo, from and to are all int, so a swapped call still compiles and shows a wrong neck. Keep
    // the order capo, tuning, first fret, last fret.
    QString toolsNeckSettings(int capo, const QString& tuning, int from, int to) const;
    QString toolsFretboardLegend() const;
    QString toolsSameNotes() const;
    QString toolsMode(const QString& name) const;
    // Four QString in a row: the compiler cannot tell a root from a mode, a degree or a parent.
    // Check the order at the call when changing this signature.
    QString toolsModeLine(const QString& root, const QString& mode, const QString& degree, const QString& parent) const;
    QString toolsCharacteristic(const QString& note) const;
    QString toolsControl(const QString& key) const;
    QString toolsSetByLesson(const QString& controls) const;
    QString toolsKeyAndRelative(const QString& major, const QString& relative) const;
    QString toolsKeySignature(const QString& signature) const;
    QString toolsNeighbors(const QString& previous, const QString& next) const;

protected:
    // Protected, so default construction is left to derived classes: this class is a base to build
    // on, not an object to create alone.
    ToolsStrings() = default;

private:
    // Private, so code outside asks for a text and does not choose the language through this
    // class.
    bool french() const;
};


}  // namespace ondrel::app
