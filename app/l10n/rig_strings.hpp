#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the rig page: rack, gear, presets, snapshots, looper, engine status and protocol log. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class RigStrings {
public:
    QString rigPresets() const;
    QString rigSearchPresets() const;
    QString rigNoPresetYet() const;
    QString rigKeepRig() const;
    QString rigKeepRigAs() const;
    QString rigLoad() const;
    QString rigReplacePreset(const QString& name) const;
    QString rigReplaceBoard(const QString& name) const;
    QString rigDeletePreset(const QString& name) const;
    QString rigDeleteSnapshot(const QString& name) const;
    QString rigImport() const;
    QString rigImported(const QString& name) const;
    QString rigExportToFile() const;
    // The app's file dialog: its open button, the step to the folder above, the name field's label.
    QString rigFileOpen() const;
    QString rigFileUp() const;
    QString rigFileName() const;
    QString rigFileExists(const QString& name) const;
    QString rigDuplicate() const;
    QString rigSnapshots(int n) const;
    QString rigBlocks(int n) const;
    QString rigStartEmptyNext() const;
    QString rigRestoreAtStart() const;
    QString rigNothingByThatName() const;
    QString rigLooperNotKept() const;
    QString rigKeepSnapshot() const;
    QString rigKeepSettingsAs() const;
    QString rigKeepSettingsNow() const;
    QString rigModifiedKeep() const;
    QString rigNoPresetHint() const;
    QString rigSnapshotN(int n) const;
    QString rigSnapshotColour() const;
    QString rigAddBlock() const;
    QString rigFull() const;
    QString rigNoPedal() const;
    QString rigMore() const;
    QString rigRemove() const;
    QString rigMoveTowardsInput() const;
    QString rigMoveTowardsOutput() const;
    QString rigBlock(int id) const;
    QString rigBlockFailed(const QString& name, const QString& error) const;
    QString rigLevel() const;
    QString rigGain(const QString& name) const;
    // A control's name as the screens print it: in French the usual control names of gear and of
    // the built-in blocks are translated (a number after the name is kept, "Level 2" reads
    // "Niveau 2"); any other name stands as it is.
    QString rigControlName(const QString& name) const;
    // The engine's output trim: the notice (levels written as "+12 dB"), the tile's tip while it
    // stands, and the two choices it offers.
    QString rigOutputTrimmed(const QString& trimmed, const QString& chosen) const;
    QString rigOutputTrimTip(const QString& trimmed, const QString& chosen) const;
    QString rigTrimBack(const QString& chosen) const;
    QString rigTrimKeep(const QString& trimmed) const;
    QString rigRunsAtTimes(int factor) const;
    QString rigVersion(const QString& version) const;
    QString rigClear() const;
    QString rigRefused(const QString& detail) const;
    QString rigProtocolLog() const;
    QString rigCpu() const;
    QString rigConnecting(const QString& engine) const;
    // The sound engine's notices: it ended and is being started again, it ended too often, it
    // cannot be run, the sound is back; the action that tries again; the top bar's short form.
    QString rigEngineRestarting() const;
    QString rigEngineGaveUp() const;
    QString rigEngineCannotStart(const QString& reason) const;
    QString rigEngineBack() const;
    // A new engine took the rig without some of its blocks: gear lists each block with its reason in
    // brackets, count is how many; a block whose file the app no longer had for the engine.
    QString rigEngineBackWithout(const QString& gear, int count) const;
    QString rigGearNotKept() const;
    QString rigRestartEngine() const;
    QString rigEngineStoppedShort() const;
    // The engine runs but its sound system stopped answering (a stalled or ended sound server),
    // and it answers again.
    QString rigSoundLost() const;
    QString rigSoundBack() const;
    QString rigSoundLostShort() const;  // the top bar's short form
    QString rigRevision(int revision) const;
    QString rigStatus(const QString& status, int revision) const;
    QString rigEverything() const;
    QString rigCategory(Category category) const;
    QString rigForm(Form form) const;
    QString rigPickGear() const;
    QString rigAddToRig() const;
    QString rigIsFull() const;
    QString rigDoesNotBuild(const QString& error) const;
    QString rigFromTone3000() const;
    QString rigGradeName(Grade grade) const;
    QString rigGradeMeaning(Grade grade) const;
    QString rigGradeReason(Grade grade, const GradeFacts& facts) const;
    QString rigLooper() const;
    QString rigFeedback() const;
    QString rigUndoOverdub() const;
    QString rigLoopState(LoopState state) const;

protected:
    RigStrings() = default;

private:
    bool french() const;
};


}  // namespace ondrel::app
