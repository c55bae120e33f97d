/*
 * Declares the part of S that words the lesson player, so that code holding an S can call these
 * methods directly on it. The methods are const and return strings by value, and the class has no
 * data of its own: the language is read from S through the private french() on each call that
 * needs it. Arguments are finished names and plain numbers, and several methods take two or more
 * of the same type in a row, so their order needs care at the call.
 */
#pragma once

#include <QString>
#include <QStringList>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the lesson player, workouts and guitar playback. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class PlayerStrings {
public:
    QString playerTheoryTab() const;
    QString playerPracticeTab() const;
    QString playerLessonLine(Level level, int minutes, const QString& author) const;
    QString playerStepOf(int step, int steps) const;
    QString playerGoal() const;
    QString playerDoneWhen() const;
    QString playerYesDone() const;
    QString playerNotYet() const;
    QString playerCorrect() const;
    QString playerNotQuite() const;
    QString playerLessonCompleted() const;
    QString playerExercises() const;
    QString playerRig() const;
    QString playerMySetup() const;
    QString playerSetUpRig() const;
    QString playerSetUpWithSubstitutes() const;
    QString playerMissing(const QString& names) const;
    QString playerInsteadOf(const QString& name, const QString& substitute) const;
    QString playerNoSubstitute(const QString& name) const;
    QString playerSetupSnapshots() const;
    QString playerSetUpTitle(const QString& title) const;
    QString playerSetUpBody(const QString& current, const QString& next) const;
    QString playerEmptyRig() const;
    QString playerChanges() const;
    QString playerAdded(const QString& name) const;
    QString playerRemoved(const QString& name) const;
    // controls holds identifiers, of which "bypass" is shown as "on/off" and the others as
    // written.
    QString playerChanged(const QString& block, const QStringList& controls) const;
    QString playerKept(const QString& name) const;
    QString playerLevel(bool input, double from, double to) const;
    QString playerKeepMine() const;
    QString playerKeepMineAgain() const;
    QString playerMineName(const QString& title) const;
    QString playerMineGone() const;
    QString playerForgetMine() const;
    QString playerRestoreRig() const;
    QString playerSessionSettings() const;
    QString playerClockLabel() const;
    QString playerClockFree() const;
    QString playerClockClick() const;
    QString playerCountInLabel() const;
    QString playerCountInBars(int n) const;
    QString playerClicksLeftOut(int percent) const;
    QString playerSpeed(int percent) const;
    QString playerNotationAbove() const;
    QString playerStandardNotation() const;
    QString playerThroughRig() const;
    QString playerThroughRigOn() const;
    QString playerThroughRigOff() const;
    QString playerGuitarUnavailable() const;
    QString playerTabNotPlayable(const QString& reason) const;
    QString playerExerciseTempo(int from, int to, int times) const;
    QString playerPlay() const;
    QString playerListen() const;
    QString playerListenToTab() const;
    QString playerStopListening() const;
    QString playerCalibrationTitle() const;
    QString playerCalibrationHelp() const;
    QString playerCalibrate() const;
    QString playerCursorDelay(int ms) const;
    QString playerCursorDelayHint() const;
    QString playerTapOnClick() const;
    QString playerTapsNeeded(int n) const;
    QString playerMeasured(int ms, int taps) const;
    QString playerUseMeasure() const;
    QString playerExerciseOf(int exercise, int exercises) const;
    QString playerTimeOf(int time, int times, int bpm) const;
    QString playerBarOf(int bar, int bars) const;
    QString playerGettingReady() const;
    QString playerCountIn() const;
    QString playerPaused() const;
    QString playerStopped() const;
    QString playerWellDone() const;
    QString playerPreviousBar() const;
    QString playerNextBar() const;
    QString playerRestart() const;
    QString playerTapToLoop() const;
    QString playerTapLoopEnd(int bar) const;
    // Both bars belong to the loop; equal values mean a loop of one bar.
    QString playerLoopBars(int first, int last) const;

protected:
    // Protected so that only a derived class can construct this part. A free-standing
    // PlayerStrings would have no S around it, and the downcast in french() relies on one.
    PlayerStrings() = default;

private:
    // Forwards to french() on S. Being private, it stays out of the interface offered to callers.
    bool french() const;
};


}  // namespace ondrel::app
