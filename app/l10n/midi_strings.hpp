#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

class S;

// Texts of the MIDI controllers dialog and the names of what a control drives. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class MidiStrings {
public:
    QString midiTitle() const;
    QString midiDevices() const;
    QString midiNoDevice() const;
    QString midiLearn() const;
    QString midiLearnAlso() const;
    QString midiWaiting() const;
    QString midiCancel() const;
    QString midiForget() const;
    QString midiLearned(const QString& source, const QString& target) const;
    QString midiTaken(const QString& target) const;
    QString midiMoveToRig() const;
    QString midiMoveToController() const;
    QString midiMomentary() const;
    QString midiReversed() const;
    QString midiSource(const MidiSource& source) const;
    QString midiNotInRig() const;
    QString midiBypass(const QString& block) const;
    QString midiSnapshot(int index) const;
    QString midiPreviousSnapshot() const;
    QString midiNextSnapshot() const;
    QString midiLoop(const QString& looper, int track, LoopAction action) const;
    QString midiMetronome() const;
    QString midiTapTempo() const;

protected:
    MidiStrings() = default;

private:
    bool french() const;
};

QString midiRange(double low, double high);

}  // namespace ondrel::app
