/*
 * Gives out display texts through const member functions that return QString by value. The class
 * holds no data, so the language is not stored here but comes from french(). Counts and numbers
 * arrive as int, while times, lengths and cents arrive as finished text, which leaves their
 * formatting to the caller. Choices such as a remark code or a refusal arrive as their own types,
 * not as text. A returned text is a snapshot: after a change of language or value it must be asked
 * for again.
 */
#pragma once

#include <QString>

#include "app/l10n/text_inputs.hpp"

namespace ondrel::app {

// Nothing in this header uses the members of S, so the name alone is enough. A class deriving from
// VoiceStrings needs this header first, so including that class's header here would make a circle.
class S;

// Texts of the voice page: takes, report, remarks, references, drills, import. A part of the text object S: every member answers in French
// when the object's French flag is set, else in English.
class VoiceStrings {
public:
    QString voiceSection() const;
    QString voicePitchTrace() const;
    QString voiceTake() const;
    QString voiceReferences() const;
    QString voiceRepeat() const;
    QString voiceIntervals() const;
    QString voiceHeadphones() const;
    QString voiceSingToStart() const;
    QString voiceTarget() const;
    QString voiceNoTarget() const;
    // The share is a whole number: a fraction passed in loses its decimals, 87.9 arriving as 87,
    // so round before the call.
    QString voiceInBand(int percent) const;
    // Both arguments are text, so the compiler does not notice a swap: the note goes first, the
    // cents second and already formatted.
    QString voiceCentsFrom(const QString& note, const QString& cents) const;
    QString takeEmpty() const;
    QString takeRecording(const QString& time) const;
    QString takeAnalysing() const;
    QString takeClear() const;
    QString takeClearAsk(int count) const;
    QString takeGestures() const;
    QString takeFit() const;
    QString takeZoomSelection() const;
    QString takeZoomOut() const;
    QString takeZoomIn() const;
    QString takeToStart() const;
    QString takeSelection(const QString& from, const QString& to) const;
    QString takeAt(const QString& time) const;
    QString takeSelected() const;
    QString takeNotesCount(int count) const;
    QString takeGaps(const QString& length) const;
    QString takeNumber(int number) const;
    QString takePhrase(int number) const;
    QString takePhrases() const;
    QString takeBreak() const;
    QString takeAnnotate() const;
    QString takeAnnotation() const;
    QString takeAnnotationHint() const;
    QString takeAnnotations() const;
    QString takeNote() const;
    QString takeLength() const;
    QString takeError() const;
    QString takeVowel() const;
    QString takeNone() const;
    QString takeAttack() const;
    QString takeAttackHint() const;
    QString takeSpread() const;
    // The 25 is fixed in the member and no argument carries it, so a caller that works with a
    // changeable figure cannot make this text follow it.
    QString takeWithin25() const;
    QString takeMeanError() const;
    QString reportQuality() const;
    QString reportVoiced() const;
    QString reportClipped() const;
    QString reportNoise() const;
    QString reportPeak() const;
    QString reportCautions() const;
    QString reportRangeSection() const;
    QString reportTessitura() const;
    QString reportLowHigh() const;
    QString reportRhythm() const;
    QString reportAhead() const;
    QString reportAheadHint() const;
    QString reportDeviation() const;
    QString reportSteadiness() const;
    QString reportPulse() const;
    QString reportOnsets() const;
    QString reportOnsetRise() const;
    QString reportDynamics() const;
    QString reportRange() const;
    QString reportBreaths() const;
    QString reportLongest() const;
    QString reportPronunciation() const;
    QString reportMainVowel() const;
    QString reportClarity() const;
    QString reportConsistency() const;
    QString reportResonance() const;
    QString reportTuned() const;
    QString reportRing() const;
    QString reportSpr() const;
    QString reportBreaks() const;
    QString reportTone() const;
    QString reportBrightness() const;
    QString reportAlphaHint() const;
    QString reportH1H2Hint() const;
    QString reportCppsHint() const;
    QString reportSubharmonics() const;
    QString reportSubharmonicsHint() const;
    QString reportGlide() const;
    QString reportConnected() const;
    QString reportLegato() const;
    QString reportRegularity() const;
    QString reportExtent() const;
    QString reportRate() const;
    QString reportVibratoShare() const;
    QString reportRelease() const;
    QString reportIntonation() const;
    QString reportTuning() const;
    QString reportBias() const;
    QString reportDrift() const;
    QString reportPerMinute() const;
    QString reportUpDown() const;
    QString remarksTitle() const;
    QString remarksCaution() const;
    QString remarksNone() const;
    // Three counts of the same type, so a wrong order still compiles: remarksCount(3, 2, 1) means
    // 3 good, 2 work and 1 listen.
    QString remarksCount(int good, int work, int listen) const;
    QString remarksDefaults(const QString& style) const;
    // The count comes before the style here, while referencesProfile takes the style first. A
    // mix-up does not compile, because a QString does not convert to int.
    QString remarksFromReferences(int count, const QString& style) const;
    // Takes the code alone, so remarks with the same code share a title; remarkDetail gets the
    // whole remark and can use its other values.
    QString remarkTitle(RemarkCode code) const;
    QString remarkDetail(const Remark& remark) const;
    QString compareTitle(const QString& style) const;
    QString profileMeasure(ProfileMeasure measure) const;
    QString referencesHint() const;
    QString referencesAll() const;
    QString referencesOpen() const;
    QString referencesNotAnalysed() const;
    QString referencesExport() const;
    QString referencesProfile(const QString& style, int count) const;
    // Turns the enum into the kind of argument that remarksDefaults, remarksFromReferences,
    // compareTitle and referencesProfile expect, since they take a style as text. Ask the same
    // object for both, or the two languages may differ.
    QString referenceStyleName(ReferenceStyle style) const;
    QString voiceKindRaw() const;
    QString voiceKindRawHint() const;
    QString voiceKindMixed() const;
    QString voiceKindMixedHint() const;
    QString libraryEmpty() const;
    QString libraryForget() const;
    QString libraryUnreadable() const;
    QString libraryAdded(int count) const;
    QString voices(int count) const;
    QString exportDone(int count, const QString& place) const;
    QString exportFailed() const;
    QString exportUnavailable() const;
    QString voiceRepeatHint() const;
    QString voiceIntervalHint() const;
    QString voiceExercise() const;
    QString voicePlaying() const;
    QString voiceSing(const QString& step) const;
    QString voiceSingNote(int number, int count) const;
    QString voiceWellDone() const;
    QString voiceNewNote() const;
    QString voiceHearNote() const;
    QString voiceHearAnswer() const;
    QString voiceShowSolution() const;
    QString voiceSolution() const;
    QString voiceYourNote(const QString& cents) const;
    // What was heard goes first, what was asked second; both are text, so a swap compiles.
    QString voiceHeardAsked(const QString& heard, const QString& asked) const;
    QString voiceOctaveFree() const;
    QString voiceJudgedFrom() const;
    QString voiceFromSung() const;
    QString voiceFromPlayed() const;
    QString voiceTheNote() const;
    QString voiceOctave() const;
    QString voiceOctaveOnly() const;
    QString voiceThirdMajor() const;
    QString voiceThirdMinor() const;
    QString voiceFourth() const;
    QString voiceFifth() const;
    QString voiceSixth() const;
    QString voiceThirdThenFifth() const;
    QString voiceMinorThirdThenFifth() const;
    QString voiceFifthThenThird() const;
    QString voiceFourthThenSixth() const;
    QString importTitle() const;
    QString importWav() const;
    QString importZip() const;
    QString importWhereTitle() const;
    QString importWhere() const;
    QString importCatalogue() const;
    QString importTerms() const;
    QString importVoice() const;
    QString importLead() const;
    QString importAnalysed() const;
    QString importHave() const;
    QString importUnreadable() const;
    QString importRefused(ImportRefusal refusal) const;
    QString importNothing() const;
    QString importCut(const QString& length) const;
    QString importAnnotations(int count) const;
    QString importCorpus(int count) const;
    QString importAdd(int count) const;

protected:
    // Protected, so that code outside cannot create a VoiceStrings on its own; it exists only as
    // the base of a derived object, which is what makes it a part of a larger text object.
    VoiceStrings() = default;

    // The text with its first UTF-16 unit upper-cased by the full case mapping; empty stays empty.
    static QString _capital(const QString& text);

private:
    // Private and not virtual: a derived class that declares its own french() hides this one and
    // does not override it, so the members here keep calling this function.
    bool french() const;
};


}  // namespace ondrel::app
