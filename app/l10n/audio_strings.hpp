/*
 * Declares the texts around audio input and output: device choice, calibration, latency, takes,
 * tuner and spoken fretboard labels. The class has no data members, so what a sentence says
 * depends only on its arguments and on the language flag of the S object it is part of. Measured
 * values are mostly passed as QString, which leaves rounding and decimal marks to the caller,
 * while counts and positions are passed as int.
 */
#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

// Left incomplete on purpose: the declarations below do not need its members, and its definition
// needs this class first.
class S;

// Texts of audio devices, interface calibration, takes, tuner and the fretboard's spoken labels. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class AudioStrings {
public:
    QString audioChooseDevices() const;
    QString audioStartsWhenConfirmed() const;
    QString audioInputHeading() const;
    QString audioOutputHeading() const;
    QString audioDevice() const;
    QString audioAutomatic() const;
    QString audioAutomaticVia(const QString& outputs) const;
    QString audioPhoneSpeaker() const;
    QString audioStart() const;
    QString audioStarting() const;
    QString audioEngineDidNotStart() const;
    QString audioCouldNotSelectInput() const;
    QString audioTitle() const;
    QString audioEngineHeading() const;
    QString audioSampleRate() const;
    QString audioBufferSize() const;
    QString audioBufferChoice(int frames, const QString& ms) const;
    QString audioSetByEngine() const;
    QString audioLatencyNote(const QString& ms) const;
    // All five parameters have the same type, so swapped arguments compile without a warning and
    // show wrong figures. Keep to the order total, input, waiting, rig, output.
    QString audioLatencyMeasured(const QString& total, const QString& input, const QString& waiting, const QString& rig, const QString& output) const;
    QString audioAnInput() const;
    QString audioAnAudioFile() const;
    QString audioChannel() const;
    QString audioFile() const;
    QString audioChooseFile() const;
    QString audioDone() const;
    QString audioCalibrate() const;
    QString audioCalibrateHint() const;
    QString audioCalibrated(const QString& level) const;
    // Takes the raw offset in dB, unlike its neighbours, which take finished strings. The caller
    // should not format or sign it beforehand.
    QString audioOffCalibration(double offset) const;
    QString audioInterfaceLevel(const QString& level, const QString& volts) const;
    QString audioInterfaceSource(const QString& source) const;
    QString audioCalibrateByMaker(const QString& maker, const QString& level) const;
    QString audioCalibrateUnknown(const QString& level) const;
    QString audioInputFallback() const;
    QString audioSamples(int n) const;
    QString audioMuteInput() const;
    QString audioUnmuteInput() const;
    QString audioRecord() const;
    QString audioRecording(const QString& elapsed) const;
    QString audioTakes() const;
    QString audioTakeSaved(const QString& name) const;
    QString audioTakeNotFetched(const QString& name) const;
    QString audioLoop() const;
    QString audioMetronome() const;
    QString audioTuner() const;
    QString audioTunerSoundHint() const;
    QString audioTunerMutedHint() const;
    QString audioPlayANote() const;
    QString audioPitchReading(const QString& hertz, const QString& cents) const;
    QString audioProtocol() const;
    QString audioMeters() const;
    QString audioDelay() const;
    QString audioTruncatedLine(const QString& line, int length) const;
    QString audioFretboardSemantics(int from, int to, const QString& notes) const;
    // String comes before fret, and both are plain ints, so the compiler cannot catch a swap.
    QString audioFretNoteSemantics(int string, int fret, const QString& note, const QString& degree) const;

protected:
    // Only a derived class can construct this part, which keeps it from existing without the
    // object that holds the flag.
    AudioStrings() = default;

private:
    // The one link to the language. Its body needs the complete S, so it has to stay out of this
    // header.
    bool french() const;
};


}  // namespace ondrel::app
