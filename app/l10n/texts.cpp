#include "app/l10n/texts.hpp"

#include <QLocale>

#include "app/l10n/strings.hpp"

namespace ondrel::app {

Texts::Texts(QObject* parent) : QObject(parent), _french(S::isFrench(QLocale())) {}

void Texts::setFrench(bool french) {
    if (french == _french) return;
    _french = french;
    emit frenchChanged();
}

QString Texts::cancel() const { return S(_french).cancel(); }
QString Texts::close() const { return S(_french).close(); }
QString Texts::save() const { return S(_french).save(); }
QString Texts::replace() const { return S(_french).replace(); }
QString Texts::rename() const { return S(_french).rename(); }
QString Texts::search() const { return S(_french).search(); }
QString Texts::start() const { return S(_french).start(); }
QString Texts::stop() const { return S(_french).stop(); }
QString Texts::resume() const { return S(_french).resume(); }
QString Texts::next() const { return S(_french).next(); }
QString Texts::previous() const { return S(_french).previous(); }
QString Texts::finish() const { return S(_french).finish(); }
QString Texts::tryAgain() const { return S(_french).tryAgain(); }
QString Texts::rigSection() const { return S(_french).rigSection(); }
QString Texts::lessonsSection() const { return S(_french).lessonsSection(); }
QString Texts::achievementsSection() const { return S(_french).achievementsSection(); }
QString Texts::guitarSection() const { return S(_french).guitarSection(); }
QString Texts::toolsSection() const { return S(_french).toolsSection(); }
QString Texts::preAlpha() const { return S(_french).preAlpha(); }
QString Texts::preAlphaNote() const { return S(_french).preAlphaNote(); }
QString Texts::rigPresets() const { return S(_french).rigPresets(); }
QString Texts::rigSearchPresets() const { return S(_french).rigSearchPresets(); }
QString Texts::rigNoPresetYet() const { return S(_french).rigNoPresetYet(); }
QString Texts::rigKeepRig() const { return S(_french).rigKeepRig(); }
QString Texts::rigKeepRigAs() const { return S(_french).rigKeepRigAs(); }
QString Texts::rigLoad() const { return S(_french).rigLoad(); }
QString Texts::rigImport() const { return S(_french).rigImport(); }
QString Texts::rigExportToFile() const { return S(_french).rigExportToFile(); }
QString Texts::rigDuplicate() const { return S(_french).rigDuplicate(); }
QString Texts::rigStartEmptyNext() const { return S(_french).rigStartEmptyNext(); }
QString Texts::rigRestoreAtStart() const { return S(_french).rigRestoreAtStart(); }
QString Texts::rigNothingByThatName() const { return S(_french).rigNothingByThatName(); }
QString Texts::rigLooperNotKept() const { return S(_french).rigLooperNotKept(); }
QString Texts::rigKeepSnapshot() const { return S(_french).rigKeepSnapshot(); }
QString Texts::rigKeepSettingsAs() const { return S(_french).rigKeepSettingsAs(); }
QString Texts::rigKeepSettingsNow() const { return S(_french).rigKeepSettingsNow(); }
QString Texts::rigModifiedKeep() const { return S(_french).rigModifiedKeep(); }
QString Texts::rigNoPresetHint() const { return S(_french).rigNoPresetHint(); }
QString Texts::rigSnapshotColour() const { return S(_french).rigSnapshotColour(); }
QString Texts::rigAddBlock() const { return S(_french).rigAddBlock(); }
QString Texts::rigFull() const { return S(_french).rigFull(); }
QString Texts::rigNoPedal() const { return S(_french).rigNoPedal(); }
QString Texts::rigMore() const { return S(_french).rigMore(); }
QString Texts::rigRemove() const { return S(_french).rigRemove(); }
QString Texts::rigMoveTowardsInput() const { return S(_french).rigMoveTowardsInput(); }
QString Texts::rigMoveTowardsOutput() const { return S(_french).rigMoveTowardsOutput(); }
QString Texts::rigLevel() const { return S(_french).rigLevel(); }
QString Texts::rigClear() const { return S(_french).rigClear(); }
QString Texts::rigProtocolLog() const { return S(_french).rigProtocolLog(); }
QString Texts::rigCpu() const { return S(_french).rigCpu(); }
QString Texts::rigEverything() const { return S(_french).rigEverything(); }
QString Texts::rigPickGear() const { return S(_french).rigPickGear(); }
QString Texts::rigAddToRig() const { return S(_french).rigAddToRig(); }
QString Texts::rigIsFull() const { return S(_french).rigIsFull(); }
QString Texts::rigFromTone3000() const { return S(_french).rigFromTone3000(); }
QString Texts::rigLooper() const { return S(_french).rigLooper(); }
QString Texts::rigFeedback() const { return S(_french).rigFeedback(); }
QString Texts::rigUndoOverdub() const { return S(_french).rigUndoOverdub(); }
QString Texts::audioChooseDevices() const { return S(_french).audioChooseDevices(); }
QString Texts::audioStartsWhenConfirmed() const { return S(_french).audioStartsWhenConfirmed(); }
QString Texts::audioInputHeading() const { return S(_french).audioInputHeading(); }
QString Texts::audioOutputHeading() const { return S(_french).audioOutputHeading(); }
QString Texts::audioDevice() const { return S(_french).audioDevice(); }
QString Texts::audioAutomatic() const { return S(_french).audioAutomatic(); }
QString Texts::audioPhoneSpeaker() const { return S(_french).audioPhoneSpeaker(); }
QString Texts::audioStart() const { return S(_french).audioStart(); }
QString Texts::audioStarting() const { return S(_french).audioStarting(); }
QString Texts::audioEngineDidNotStart() const { return S(_french).audioEngineDidNotStart(); }
QString Texts::audioCouldNotSelectInput() const { return S(_french).audioCouldNotSelectInput(); }
QString Texts::audioTitle() const { return S(_french).audioTitle(); }
QString Texts::audioEngineHeading() const { return S(_french).audioEngineHeading(); }
QString Texts::audioSampleRate() const { return S(_french).audioSampleRate(); }
QString Texts::audioBufferSize() const { return S(_french).audioBufferSize(); }
QString Texts::audioSetByEngine() const { return S(_french).audioSetByEngine(); }
QString Texts::audioAnInput() const { return S(_french).audioAnInput(); }
QString Texts::audioAnAudioFile() const { return S(_french).audioAnAudioFile(); }
QString Texts::audioChannel() const { return S(_french).audioChannel(); }
QString Texts::audioFile() const { return S(_french).audioFile(); }
QString Texts::audioChooseFile() const { return S(_french).audioChooseFile(); }
QString Texts::audioDone() const { return S(_french).audioDone(); }
QString Texts::audioCalibrate() const { return S(_french).audioCalibrate(); }
QString Texts::audioCalibrateHint() const { return S(_french).audioCalibrateHint(); }
QString Texts::audioInputFallback() const { return S(_french).audioInputFallback(); }
QString Texts::audioMuteInput() const { return S(_french).audioMuteInput(); }
QString Texts::audioUnmuteInput() const { return S(_french).audioUnmuteInput(); }
QString Texts::audioRecord() const { return S(_french).audioRecord(); }
QString Texts::audioTakes() const { return S(_french).audioTakes(); }
QString Texts::audioLoop() const { return S(_french).audioLoop(); }
QString Texts::audioMetronome() const { return S(_french).audioMetronome(); }
QString Texts::audioTuner() const { return S(_french).audioTuner(); }
QString Texts::audioTunerSoundHint() const { return S(_french).audioTunerSoundHint(); }
QString Texts::audioTunerMutedHint() const { return S(_french).audioTunerMutedHint(); }
QString Texts::audioPlayANote() const { return S(_french).audioPlayANote(); }
QString Texts::audioProtocol() const { return S(_french).audioProtocol(); }
QString Texts::audioMeters() const { return S(_french).audioMeters(); }
QString Texts::audioDelay() const { return S(_french).audioDelay(); }
QString Texts::midiTitle() const { return S(_french).midiTitle(); }
QString Texts::midiDevices() const { return S(_french).midiDevices(); }
QString Texts::midiNoDevice() const { return S(_french).midiNoDevice(); }
QString Texts::midiLearn() const { return S(_french).midiLearn(); }
QString Texts::midiLearnAlso() const { return S(_french).midiLearnAlso(); }
QString Texts::midiWaiting() const { return S(_french).midiWaiting(); }
QString Texts::midiCancel() const { return S(_french).midiCancel(); }
QString Texts::midiForget() const { return S(_french).midiForget(); }
QString Texts::midiMoveToRig() const { return S(_french).midiMoveToRig(); }
QString Texts::midiMoveToController() const { return S(_french).midiMoveToController(); }
QString Texts::midiMomentary() const { return S(_french).midiMomentary(); }
QString Texts::midiReversed() const { return S(_french).midiReversed(); }
QString Texts::midiNotInRig() const { return S(_french).midiNotInRig(); }
QString Texts::midiPreviousSnapshot() const { return S(_french).midiPreviousSnapshot(); }
QString Texts::midiNextSnapshot() const { return S(_french).midiNextSnapshot(); }
QString Texts::midiMetronome() const { return S(_french).midiMetronome(); }
QString Texts::midiTapTempo() const { return S(_french).midiTapTempo(); }
QString Texts::backingClock() const { return S(_french).backingClock(); }
QString Texts::backingPick() const { return S(_french).backingPick(); }
QString Texts::backingOther() const { return S(_french).backingOther(); }
QString Texts::backingNotWav() const { return S(_french).backingNotWav(); }
QString Texts::backingTempo() const { return S(_french).backingTempo(); }
QString Texts::backingStart() const { return S(_french).backingStart(); }
QString Texts::backingHint() const { return S(_french).backingHint(); }
QString Texts::backingFirst() const { return S(_french).backingFirst(); }
QString Texts::phoneTurnForTab() const { return S(_french).phoneTurnForTab(); }
QString Texts::lessonsCatalogueHeading() const { return S(_french).lessonsCatalogueHeading(); }
QString Texts::lessonsContinueHeading() const { return S(_french).lessonsContinueHeading(); }
QString Texts::lessonsStartHereHeading() const { return S(_french).lessonsStartHereHeading(); }
QString Texts::lessonsReadyHeading() const { return S(_french).lessonsReadyHeading(); }
QString Texts::lessonsOtherGroup() const { return S(_french).lessonsOtherGroup(); }
QString Texts::lessonsListView() const { return S(_french).lessonsListView(); }
QString Texts::lessonsSubjectsView() const { return S(_french).lessonsSubjectsView(); }
QString Texts::lessonsFilters() const { return S(_french).lessonsFilters(); }
QString Texts::lessonsAllKinds() const { return S(_french).lessonsAllKinds(); }
QString Texts::lessonsAllLevels() const { return S(_french).lessonsAllLevels(); }
QString Texts::lessonsAllStyles() const { return S(_french).lessonsAllStyles(); }
QString Texts::lessonsAllSubjects() const { return S(_french).lessonsAllSubjects(); }
QString Texts::lessonsAllInstruments() const { return S(_french).lessonsAllInstruments(); }
QString Texts::lessonsAllLanguages() const { return S(_french).lessonsAllLanguages(); }
QString Texts::lessonsSearchHint() const { return S(_french).lessonsSearchHint(); }
QString Texts::lessonsNoMatch() const { return S(_french).lessonsNoMatch(); }
QString Texts::lessonsFetching() const { return S(_french).lessonsFetching(); }
QString Texts::lessonsServerTrouble() const { return S(_french).lessonsServerTrouble(); }
QString Texts::lessonsNeedConnection() const { return S(_french).lessonsNeedConnection(); }
QString Texts::lessonsProgressWarning() const { return S(_french).lessonsProgressWarning(); }
QString Texts::lessonsProgressSetAside() const { return S(_french).lessonsProgressSetAside(); }
QString Texts::lessonsOpenLesson() const { return S(_french).lessonsOpenLesson(); }
QString Texts::lessonsDoAgain() const { return S(_french).lessonsDoAgain(); }
QString Texts::lessonsNotWritten() const { return S(_french).lessonsNotWritten(); }
QString Texts::lessonsComingSoon() const { return S(_french).lessonsComingSoon(); }
QString Texts::lessonsNotStarted() const { return S(_french).lessonsNotStarted(); }
QString Texts::lessonsInProgress() const { return S(_french).lessonsInProgress(); }
QString Texts::lessonsMapTitle() const { return S(_french).lessonsMapTitle(); }
QString Texts::lessonsMapThis() const { return S(_french).lessonsMapThis(); }
QString Texts::lessonsMapNeeds() const { return S(_french).lessonsMapNeeds(); }
QString Texts::lessonsMapOpens() const { return S(_french).lessonsMapOpens(); }
QString Texts::lessonsMapRecentreHint() const { return S(_french).lessonsMapRecentreHint(); }
QString Texts::songPiece() const { return S(_french).songPiece(); }
QString Texts::songPractise() const { return S(_french).songPractise(); }
QString Texts::songPlayThrough() const { return S(_french).songPlayThrough(); }
QString Texts::songLoop() const { return S(_french).songLoop(); }
QString Texts::songMoreWays() const { return S(_french).songMoreWays(); }
QString Texts::songSound() const { return S(_french).songSound(); }
QString Texts::songSections() const { return S(_french).songSections(); }
QString Texts::songHarmony() const { return S(_french).songHarmony(); }
QString Texts::songOutsideKey() const { return S(_french).songOutsideKey(); }
QString Texts::songTechniques() const { return S(_french).songTechniques(); }
QString Texts::songRightsLabel() const { return S(_french).songRightsLabel(); }
QString Texts::songNoRecording() const { return S(_french).songNoRecording(); }
QString Texts::programsHeading() const { return S(_french).programsHeading(); }
QString Texts::programTodayHeading() const { return S(_french).programTodayHeading(); }
QString Texts::programDaysHeading() const { return S(_french).programDaysHeading(); }
QString Texts::programHistoryHeading() const { return S(_french).programHistoryHeading(); }
QString Texts::programOpen() const { return S(_french).programOpen(); }
QString Texts::programStart() const { return S(_french).programStart(); }
QString Texts::programPause() const { return S(_french).programPause(); }
QString Texts::programPauseIt() const { return S(_french).programPauseIt(); }
QString Texts::programAbandon() const { return S(_french).programAbandon(); }
QString Texts::programAbandonQuestion() const { return S(_french).programAbandonQuestion(); }
QString Texts::programRestart() const { return S(_french).programRestart(); }
QString Texts::programRestartQuestion() const { return S(_french).programRestartQuestion(); }
QString Texts::programOneAtATime() const { return S(_french).programOneAtATime(); }
QString Texts::programUnavailableTitle() const { return S(_french).programUnavailableTitle(); }
QString Texts::programSkipAndStart() const { return S(_french).programSkipAndStart(); }
QString Texts::programFinishedText() const { return S(_french).programFinishedText(); }
QString Texts::programMarkDone() const { return S(_french).programMarkDone(); }
QString Texts::programUnmark() const { return S(_french).programUnmark(); }
QString Texts::programSkip() const { return S(_french).programSkip(); }
QString Texts::listenTooltip() const { return S(_french).listenTooltip(); }
QString Texts::listenOn() const { return S(_french).listenOn(); }
QString Texts::listenNoTuner() const { return S(_french).listenNoTuner(); }
QString Texts::skipRest() const { return S(_french).skipRest(); }
QString Texts::playModeEnter() const { return S(_french).playModeEnter(); }
QString Texts::playModeExit() const { return S(_french).playModeExit(); }
QString Texts::harmonicsPlucked() const { return S(_french).harmonicsPlucked(); }
QString Texts::soundLoading() const { return S(_french).soundLoading(); }
QString Texts::soundPlay() const { return S(_french).soundPlay(); }
QString Texts::soundPause() const { return S(_french).soundPause(); }
QString Texts::soundRestart() const { return S(_french).soundRestart(); }
QString Texts::soundLoop() const { return S(_french).soundLoop(); }
QString Texts::soundPitchKept() const { return S(_french).soundPitchKept(); }
QString Texts::soundUnplayable() const { return S(_french).soundUnplayable(); }
QString Texts::pitchHear() const { return S(_french).pitchHear(); }
QString Texts::pitchListening() const { return S(_french).pitchListening(); }
QString Texts::pitchPassed() const { return S(_french).pitchPassed(); }
QString Texts::pitchSkippable() const { return S(_french).pitchSkippable(); }
QString Texts::pitchNoTuner() const { return S(_french).pitchNoTuner(); }
QString Texts::pitchNoVoice() const { return S(_french).pitchNoVoice(); }
QString Texts::pitchComfort() const { return S(_french).pitchComfort(); }
QString Texts::pitchHigher() const { return S(_french).pitchHigher(); }
QString Texts::pitchLower() const { return S(_french).pitchLower(); }
QString Texts::voiceSection() const { return S(_french).voiceSection(); }
QString Texts::voicePitchTrace() const { return S(_french).voicePitchTrace(); }
QString Texts::voiceTake() const { return S(_french).voiceTake(); }
QString Texts::voiceReferences() const { return S(_french).voiceReferences(); }
QString Texts::voiceRepeat() const { return S(_french).voiceRepeat(); }
QString Texts::voiceIntervals() const { return S(_french).voiceIntervals(); }
QString Texts::voiceHeadphones() const { return S(_french).voiceHeadphones(); }
QString Texts::voiceSingToStart() const { return S(_french).voiceSingToStart(); }
QString Texts::voiceTarget() const { return S(_french).voiceTarget(); }
QString Texts::voiceNoTarget() const { return S(_french).voiceNoTarget(); }
QString Texts::takeEmpty() const { return S(_french).takeEmpty(); }
QString Texts::takeAnalysing() const { return S(_french).takeAnalysing(); }
QString Texts::takeClear() const { return S(_french).takeClear(); }
QString Texts::takeGestures() const { return S(_french).takeGestures(); }
QString Texts::takeFit() const { return S(_french).takeFit(); }
QString Texts::takeZoomSelection() const { return S(_french).takeZoomSelection(); }
QString Texts::takeZoomOut() const { return S(_french).takeZoomOut(); }
QString Texts::takeZoomIn() const { return S(_french).takeZoomIn(); }
QString Texts::takeToStart() const { return S(_french).takeToStart(); }
QString Texts::takeSelected() const { return S(_french).takeSelected(); }
QString Texts::takePhrases() const { return S(_french).takePhrases(); }
QString Texts::takeBreak() const { return S(_french).takeBreak(); }
QString Texts::takeAnnotate() const { return S(_french).takeAnnotate(); }
QString Texts::takeAnnotation() const { return S(_french).takeAnnotation(); }
QString Texts::takeAnnotationHint() const { return S(_french).takeAnnotationHint(); }
QString Texts::takeAnnotations() const { return S(_french).takeAnnotations(); }
QString Texts::takeNote() const { return S(_french).takeNote(); }
QString Texts::takeLength() const { return S(_french).takeLength(); }
QString Texts::takeError() const { return S(_french).takeError(); }
QString Texts::takeVowel() const { return S(_french).takeVowel(); }
QString Texts::takeNone() const { return S(_french).takeNone(); }
QString Texts::takeAttack() const { return S(_french).takeAttack(); }
QString Texts::takeAttackHint() const { return S(_french).takeAttackHint(); }
QString Texts::takeSpread() const { return S(_french).takeSpread(); }
QString Texts::takeWithin25() const { return S(_french).takeWithin25(); }
QString Texts::takeMeanError() const { return S(_french).takeMeanError(); }
QString Texts::reportQuality() const { return S(_french).reportQuality(); }
QString Texts::reportVoiced() const { return S(_french).reportVoiced(); }
QString Texts::reportClipped() const { return S(_french).reportClipped(); }
QString Texts::reportNoise() const { return S(_french).reportNoise(); }
QString Texts::reportPeak() const { return S(_french).reportPeak(); }
QString Texts::reportCautions() const { return S(_french).reportCautions(); }
QString Texts::reportRangeSection() const { return S(_french).reportRangeSection(); }
QString Texts::reportTessitura() const { return S(_french).reportTessitura(); }
QString Texts::reportLowHigh() const { return S(_french).reportLowHigh(); }
QString Texts::reportRhythm() const { return S(_french).reportRhythm(); }
QString Texts::reportAhead() const { return S(_french).reportAhead(); }
QString Texts::reportAheadHint() const { return S(_french).reportAheadHint(); }
QString Texts::reportDeviation() const { return S(_french).reportDeviation(); }
QString Texts::reportSteadiness() const { return S(_french).reportSteadiness(); }
QString Texts::reportPulse() const { return S(_french).reportPulse(); }
QString Texts::reportOnsets() const { return S(_french).reportOnsets(); }
QString Texts::reportOnsetRise() const { return S(_french).reportOnsetRise(); }
QString Texts::reportDynamics() const { return S(_french).reportDynamics(); }
QString Texts::reportRange() const { return S(_french).reportRange(); }
QString Texts::reportBreaths() const { return S(_french).reportBreaths(); }
QString Texts::reportLongest() const { return S(_french).reportLongest(); }
QString Texts::reportPronunciation() const { return S(_french).reportPronunciation(); }
QString Texts::reportMainVowel() const { return S(_french).reportMainVowel(); }
QString Texts::reportClarity() const { return S(_french).reportClarity(); }
QString Texts::reportConsistency() const { return S(_french).reportConsistency(); }
QString Texts::reportResonance() const { return S(_french).reportResonance(); }
QString Texts::reportTuned() const { return S(_french).reportTuned(); }
QString Texts::reportRing() const { return S(_french).reportRing(); }
QString Texts::reportSpr() const { return S(_french).reportSpr(); }
QString Texts::reportBreaks() const { return S(_french).reportBreaks(); }
QString Texts::reportTone() const { return S(_french).reportTone(); }
QString Texts::reportBrightness() const { return S(_french).reportBrightness(); }
QString Texts::reportAlphaHint() const { return S(_french).reportAlphaHint(); }
QString Texts::reportH1H2Hint() const { return S(_french).reportH1H2Hint(); }
QString Texts::reportCppsHint() const { return S(_french).reportCppsHint(); }
QString Texts::reportSubharmonics() const { return S(_french).reportSubharmonics(); }
QString Texts::reportSubharmonicsHint() const { return S(_french).reportSubharmonicsHint(); }
QString Texts::reportGlide() const { return S(_french).reportGlide(); }
QString Texts::reportConnected() const { return S(_french).reportConnected(); }
QString Texts::reportLegato() const { return S(_french).reportLegato(); }
QString Texts::reportRegularity() const { return S(_french).reportRegularity(); }
QString Texts::reportExtent() const { return S(_french).reportExtent(); }
QString Texts::reportRate() const { return S(_french).reportRate(); }
QString Texts::reportVibratoShare() const { return S(_french).reportVibratoShare(); }
QString Texts::reportRelease() const { return S(_french).reportRelease(); }
QString Texts::reportIntonation() const { return S(_french).reportIntonation(); }
QString Texts::reportTuning() const { return S(_french).reportTuning(); }
QString Texts::reportBias() const { return S(_french).reportBias(); }
QString Texts::reportDrift() const { return S(_french).reportDrift(); }
QString Texts::reportPerMinute() const { return S(_french).reportPerMinute(); }
QString Texts::reportUpDown() const { return S(_french).reportUpDown(); }
QString Texts::remarksTitle() const { return S(_french).remarksTitle(); }
QString Texts::remarksCaution() const { return S(_french).remarksCaution(); }
QString Texts::remarksNone() const { return S(_french).remarksNone(); }
QString Texts::referencesHint() const { return S(_french).referencesHint(); }
QString Texts::referencesAll() const { return S(_french).referencesAll(); }
QString Texts::referencesOpen() const { return S(_french).referencesOpen(); }
QString Texts::referencesNotAnalysed() const { return S(_french).referencesNotAnalysed(); }
QString Texts::referencesExport() const { return S(_french).referencesExport(); }
QString Texts::voiceKindRaw() const { return S(_french).voiceKindRaw(); }
QString Texts::voiceKindRawHint() const { return S(_french).voiceKindRawHint(); }
QString Texts::voiceKindMixed() const { return S(_french).voiceKindMixed(); }
QString Texts::voiceKindMixedHint() const { return S(_french).voiceKindMixedHint(); }
QString Texts::libraryEmpty() const { return S(_french).libraryEmpty(); }
QString Texts::libraryForget() const { return S(_french).libraryForget(); }
QString Texts::libraryUnreadable() const { return S(_french).libraryUnreadable(); }
QString Texts::exportFailed() const { return S(_french).exportFailed(); }
QString Texts::exportUnavailable() const { return S(_french).exportUnavailable(); }
QString Texts::voiceRepeatHint() const { return S(_french).voiceRepeatHint(); }
QString Texts::voiceIntervalHint() const { return S(_french).voiceIntervalHint(); }
QString Texts::voiceExercise() const { return S(_french).voiceExercise(); }
QString Texts::voicePlaying() const { return S(_french).voicePlaying(); }
QString Texts::voiceWellDone() const { return S(_french).voiceWellDone(); }
QString Texts::voiceNewNote() const { return S(_french).voiceNewNote(); }
QString Texts::voiceHearNote() const { return S(_french).voiceHearNote(); }
QString Texts::voiceHearAnswer() const { return S(_french).voiceHearAnswer(); }
QString Texts::voiceShowSolution() const { return S(_french).voiceShowSolution(); }
QString Texts::voiceSolution() const { return S(_french).voiceSolution(); }
QString Texts::voiceOctaveFree() const { return S(_french).voiceOctaveFree(); }
QString Texts::voiceJudgedFrom() const { return S(_french).voiceJudgedFrom(); }
QString Texts::voiceFromSung() const { return S(_french).voiceFromSung(); }
QString Texts::voiceFromPlayed() const { return S(_french).voiceFromPlayed(); }
QString Texts::voiceTheNote() const { return S(_french).voiceTheNote(); }
QString Texts::voiceOctave() const { return S(_french).voiceOctave(); }
QString Texts::voiceOctaveOnly() const { return S(_french).voiceOctaveOnly(); }
QString Texts::voiceThirdMajor() const { return S(_french).voiceThirdMajor(); }
QString Texts::voiceThirdMinor() const { return S(_french).voiceThirdMinor(); }
QString Texts::voiceFourth() const { return S(_french).voiceFourth(); }
QString Texts::voiceFifth() const { return S(_french).voiceFifth(); }
QString Texts::voiceSixth() const { return S(_french).voiceSixth(); }
QString Texts::voiceThirdThenFifth() const { return S(_french).voiceThirdThenFifth(); }
QString Texts::voiceMinorThirdThenFifth() const { return S(_french).voiceMinorThirdThenFifth(); }
QString Texts::voiceFifthThenThird() const { return S(_french).voiceFifthThenThird(); }
QString Texts::voiceFourthThenSixth() const { return S(_french).voiceFourthThenSixth(); }
QString Texts::importTitle() const { return S(_french).importTitle(); }
QString Texts::importWav() const { return S(_french).importWav(); }
QString Texts::importZip() const { return S(_french).importZip(); }
QString Texts::importWhereTitle() const { return S(_french).importWhereTitle(); }
QString Texts::importWhere() const { return S(_french).importWhere(); }
QString Texts::importCatalogue() const { return S(_french).importCatalogue(); }
QString Texts::importTerms() const { return S(_french).importTerms(); }
QString Texts::importVoice() const { return S(_french).importVoice(); }
QString Texts::importLead() const { return S(_french).importLead(); }
QString Texts::importAnalysed() const { return S(_french).importAnalysed(); }
QString Texts::importHave() const { return S(_french).importHave(); }
QString Texts::importUnreadable() const { return S(_french).importUnreadable(); }
QString Texts::importNothing() const { return S(_french).importNothing(); }
QString Texts::followMelody() const { return S(_french).followMelody(); }
QString Texts::followHint() const { return S(_french).followHint(); }
QString Texts::followStart() const { return S(_french).followStart(); }
QString Texts::followFirstNote() const { return S(_french).followFirstNote(); }
QString Texts::voiceFigureHint() const { return S(_french).voiceFigureHint(); }
QString Texts::voicePhrase() const { return S(_french).voicePhrase(); }
QString Texts::voiceNoteByNote() const { return S(_french).voiceNoteByNote(); }
QString Texts::voiceInTime() const { return S(_french).voiceInTime(); }
QString Texts::voiceInTimeHint() const { return S(_french).voiceInTimeHint(); }
QString Texts::voiceYourTurn() const { return S(_french).voiceYourTurn(); }
QString Texts::voiceAnswer() const { return S(_french).voiceAnswer(); }
QString Texts::voiceAgain() const { return S(_french).voiceAgain(); }
QString Texts::stylesTitle() const { return S(_french).stylesTitle(); }
QString Texts::referenceTitle() const { return S(_french).referenceTitle(); }
QString Texts::referenceCaution() const { return S(_french).referenceCaution(); }
QString Texts::referencePickHint() const { return S(_french).referencePickHint(); }
QString Texts::referenceNone() const { return S(_french).referenceNone(); }
QString Texts::followRecording() const { return S(_french).followRecording(); }
QString Texts::followOpenTake() const { return S(_french).followOpenTake(); }
QString Texts::targetMelody() const { return S(_french).targetMelody(); }
QString Texts::targetClick() const { return S(_french).targetClick(); }
QString Texts::targetNotes() const { return S(_french).targetNotes(); }
QString Texts::targetOff() const { return S(_french).targetOff(); }
QString Texts::targetThroughout() const { return S(_french).targetThroughout(); }
QString Texts::targetThroughoutHint() const { return S(_french).targetThroughoutHint(); }
QString Texts::targetLate() const { return S(_french).targetLate(); }
QString Texts::targetLateHint() const { return S(_french).targetLateHint(); }
QString Texts::targetOnsets() const { return S(_french).targetOnsets(); }
QString Texts::targetOnsetsHint() const { return S(_french).targetOnsetsHint(); }
QString Texts::targetOffBeat() const { return S(_french).targetOffBeat(); }
QString Texts::targetCaution() const { return S(_french).targetCaution(); }
QString Texts::noteTarget() const { return S(_french).noteTarget(); }
QString Texts::noteOnset() const { return S(_french).noteOnset(); }
QString Texts::liveTab() const { return S(_french).liveTab(); }
QString Texts::liveReset() const { return S(_french).liveReset(); }
QString Texts::liveRange() const { return S(_french).liveRange(); }
QString Texts::liveRangeNone() const { return S(_french).liveRangeNone(); }
QString Texts::liveBreath() const { return S(_french).liveBreath(); }
QString Texts::liveVibrato() const { return S(_french).liveVibrato(); }
QString Texts::liveVibratoNone() const { return S(_french).liveVibratoNone(); }
QString Texts::keepTake() const { return S(_french).keepTake(); }
QString Texts::takeIsKept() const { return S(_french).takeIsKept(); }
QString Texts::keptNotHanded() const { return S(_french).keptNotHanded(); }
QString Texts::keptTakes() const { return S(_french).keptTakes(); }
QString Texts::keptNone() const { return S(_french).keptNone(); }
QString Texts::keptPlay() const { return S(_french).keptPlay(); }
QString Texts::keptDeleteAsk() const { return S(_french).keptDeleteAsk(); }
QString Texts::arrangementQuick() const { return S(_french).arrangementQuick(); }
QString Texts::arrangementSong() const { return S(_french).arrangementSong(); }
QString Texts::guitarMuteInput() const { return S(_french).guitarMuteInput(); }
QString Texts::midiLimitsTitle() const { return S(_french).midiLimitsTitle(); }
QString Texts::arrangementNoGuitar() const { return S(_french).arrangementNoGuitar(); }
QString Texts::arrangementNoAudio() const { return S(_french).arrangementNoAudio(); }
QString Texts::arrangementNoTransport() const { return S(_french).arrangementNoTransport(); }
QString Texts::arrangementIntro() const { return S(_french).arrangementIntro(); }
QString Texts::arrangementNew() const { return S(_french).arrangementNew(); }
QString Texts::arrangementOpen() const { return S(_french).arrangementOpen(); }
QString Texts::arrangementName() const { return S(_french).arrangementName(); }
QString Texts::arrangementAddSection() const { return S(_french).arrangementAddSection(); }
QString Texts::arrangementSectionName() const { return S(_french).arrangementSectionName(); }
QString Texts::arrangementStyle() const { return S(_french).arrangementStyle(); }
QString Texts::arrangementSectionTempo() const { return S(_french).arrangementSectionTempo(); }
QString Texts::arrangementSectionMeter() const { return S(_french).arrangementSectionMeter(); }
QString Texts::arrangementBeats() const { return S(_french).arrangementBeats(); }
QString Texts::arrangementUnit() const { return S(_french).arrangementUnit(); }
QString Texts::arrangementRepeats() const { return S(_french).arrangementRepeats(); }
QString Texts::arrangementBars() const { return S(_french).arrangementBars(); }
QString Texts::arrangementSubdivision() const { return S(_french).arrangementSubdivision(); }
QString Texts::arrangementPattern() const { return S(_french).arrangementPattern(); }
QString Texts::arrangementAccents() const { return S(_french).arrangementAccents(); }
QString Texts::arrangementPalmMute() const { return S(_french).arrangementPalmMute(); }
QString Texts::arrangementTab() const { return S(_french).arrangementTab(); }
QString Texts::arrangementVelocity() const { return S(_french).arrangementVelocity(); }
QString Texts::arrangementTiming() const { return S(_french).arrangementTiming(); }
QString Texts::arrangementEarlier() const { return S(_french).arrangementEarlier(); }
QString Texts::arrangementLater() const { return S(_french).arrangementLater(); }
QString Texts::arrangementUpdate() const { return S(_french).arrangementUpdate(); }
QString Texts::arrangementEnded() const { return S(_french).arrangementEnded(); }
QString Texts::arrangementStopped() const { return S(_french).arrangementStopped(); }
QString Texts::accountSection() const { return S(_french).accountSection(); }
QString Texts::accountWhatFor() const { return S(_french).accountWhatFor(); }
QString Texts::accountSignIn() const { return S(_french).accountSignIn(); }
QString Texts::accountCreate() const { return S(_french).accountCreate(); }
QString Texts::accountEmail() const { return S(_french).accountEmail(); }
QString Texts::accountPassword() const { return S(_french).accountPassword(); }
QString Texts::accountInvite() const { return S(_french).accountInvite(); }
QString Texts::accountInviteHint() const { return S(_french).accountInviteHint(); }
QString Texts::accountInviteHelp() const { return S(_french).accountInviteHelp(); }
QString Texts::accountNoRecovery() const { return S(_french).accountNoRecovery(); }
QString Texts::accountProgressSent() const { return S(_french).accountProgressSent(); }
QString Texts::accountSyncProgress() const { return S(_french).accountSyncProgress(); }
QString Texts::accountSyncProgressOn() const { return S(_french).accountSyncProgressOn(); }
QString Texts::accountSyncProgressOff() const { return S(_french).accountSyncProgressOff(); }
QString Texts::accountSyncing() const { return S(_french).accountSyncing(); }
QString Texts::accountSynced() const { return S(_french).accountSynced(); }
QString Texts::accountEraseServerProgress() const { return S(_french).accountEraseServerProgress(); }
QString Texts::accountEraseServerProgressBody() const { return S(_french).accountEraseServerProgressBody(); }
QString Texts::accountEraseServerProgressConfirm() const { return S(_french).accountEraseServerProgressConfirm(); }
QString Texts::accountServerProgressErased() const { return S(_french).accountServerProgressErased(); }
QString Texts::accountEraseKeepsServer() const { return S(_french).accountEraseKeepsServer(); }
QString Texts::accountSignOut() const { return S(_french).accountSignOut(); }
QString Texts::accountDelete() const { return S(_french).accountDelete(); }
QString Texts::accountDeleteTitle() const { return S(_french).accountDeleteTitle(); }
QString Texts::accountDeleteBody() const { return S(_french).accountDeleteBody(); }
QString Texts::accountDeleteSure() const { return S(_french).accountDeleteSure(); }
QString Texts::accountDeleteConfirm() const { return S(_french).accountDeleteConfirm(); }
QString Texts::accountDeleted() const { return S(_french).accountDeleted(); }
QString Texts::accountSignedOutByServer() const { return S(_french).accountSignedOutByServer(); }
QString Texts::accountOnline() const { return S(_french).accountOnline(); }
QString Texts::accountOnDevice() const { return S(_french).accountOnDevice(); }
QString Texts::accountNoneOnline() const { return S(_french).accountNoneOnline(); }
QString Texts::accountPutOnline() const { return S(_french).accountPutOnline(); }
QString Texts::accountDownload() const { return S(_french).accountDownload(); }
QString Texts::playerTheoryTab() const { return S(_french).playerTheoryTab(); }
QString Texts::playerPracticeTab() const { return S(_french).playerPracticeTab(); }
QString Texts::playerGoal() const { return S(_french).playerGoal(); }
QString Texts::playerDoneWhen() const { return S(_french).playerDoneWhen(); }
QString Texts::playerYesDone() const { return S(_french).playerYesDone(); }
QString Texts::playerNotYet() const { return S(_french).playerNotYet(); }
QString Texts::playerCorrect() const { return S(_french).playerCorrect(); }
QString Texts::playerNotQuite() const { return S(_french).playerNotQuite(); }
QString Texts::playerLessonCompleted() const { return S(_french).playerLessonCompleted(); }
QString Texts::playerExercises() const { return S(_french).playerExercises(); }
QString Texts::playerRig() const { return S(_french).playerRig(); }
QString Texts::playerMySetup() const { return S(_french).playerMySetup(); }
QString Texts::playerSetUpRig() const { return S(_french).playerSetUpRig(); }
QString Texts::playerSetUpWithSubstitutes() const { return S(_french).playerSetUpWithSubstitutes(); }
QString Texts::playerSetupSnapshots() const { return S(_french).playerSetupSnapshots(); }
QString Texts::playerEmptyRig() const { return S(_french).playerEmptyRig(); }
QString Texts::playerChanges() const { return S(_french).playerChanges(); }
QString Texts::playerKeepMine() const { return S(_french).playerKeepMine(); }
QString Texts::playerKeepMineAgain() const { return S(_french).playerKeepMineAgain(); }
QString Texts::playerMineGone() const { return S(_french).playerMineGone(); }
QString Texts::playerForgetMine() const { return S(_french).playerForgetMine(); }
QString Texts::playerRestoreRig() const { return S(_french).playerRestoreRig(); }
QString Texts::playerSessionSettings() const { return S(_french).playerSessionSettings(); }
QString Texts::playerClockLabel() const { return S(_french).playerClockLabel(); }
QString Texts::playerClockFree() const { return S(_french).playerClockFree(); }
QString Texts::playerClockClick() const { return S(_french).playerClockClick(); }
QString Texts::playerCountInLabel() const { return S(_french).playerCountInLabel(); }
QString Texts::playerNotationAbove() const { return S(_french).playerNotationAbove(); }
QString Texts::playerStandardNotation() const { return S(_french).playerStandardNotation(); }
QString Texts::playerThroughRig() const { return S(_french).playerThroughRig(); }
QString Texts::playerThroughRigOn() const { return S(_french).playerThroughRigOn(); }
QString Texts::playerThroughRigOff() const { return S(_french).playerThroughRigOff(); }
QString Texts::playerGuitarUnavailable() const { return S(_french).playerGuitarUnavailable(); }
QString Texts::playerPlay() const { return S(_french).playerPlay(); }
QString Texts::playerListen() const { return S(_french).playerListen(); }
QString Texts::playerListenToTab() const { return S(_french).playerListenToTab(); }
QString Texts::playerStopListening() const { return S(_french).playerStopListening(); }
QString Texts::playerCalibrationTitle() const { return S(_french).playerCalibrationTitle(); }
QString Texts::playerCalibrationHelp() const { return S(_french).playerCalibrationHelp(); }
QString Texts::playerCalibrate() const { return S(_french).playerCalibrate(); }
QString Texts::playerCursorDelayHint() const { return S(_french).playerCursorDelayHint(); }
QString Texts::playerTapOnClick() const { return S(_french).playerTapOnClick(); }
QString Texts::playerUseMeasure() const { return S(_french).playerUseMeasure(); }
QString Texts::playerGettingReady() const { return S(_french).playerGettingReady(); }
QString Texts::playerCountIn() const { return S(_french).playerCountIn(); }
QString Texts::playerPaused() const { return S(_french).playerPaused(); }
QString Texts::playerStopped() const { return S(_french).playerStopped(); }
QString Texts::playerWellDone() const { return S(_french).playerWellDone(); }
QString Texts::playerPreviousBar() const { return S(_french).playerPreviousBar(); }
QString Texts::playerNextBar() const { return S(_french).playerNextBar(); }
QString Texts::playerRestart() const { return S(_french).playerRestart(); }
QString Texts::playerTapToLoop() const { return S(_french).playerTapToLoop(); }
QString Texts::toolsTunerMute() const { return S(_french).toolsTunerMute(); }
QString Texts::toolsFretboard() const { return S(_french).toolsFretboard(); }
QString Texts::toolsCircleOfFifths() const { return S(_french).toolsCircleOfFifths(); }
QString Texts::toolsAppearance() const { return S(_french).toolsAppearance(); }
QString Texts::toolsAppearanceSystem() const { return S(_french).toolsAppearanceSystem(); }
QString Texts::toolsAppearanceLight() const { return S(_french).toolsAppearanceLight(); }
QString Texts::toolsAppearanceDark() const { return S(_french).toolsAppearanceDark(); }
QString Texts::toolsData() const { return S(_french).toolsData(); }
QString Texts::toolsExportData() const { return S(_french).toolsExportData(); }
QString Texts::toolsDataExported() const { return S(_french).toolsDataExported(); }
QString Texts::toolsEraseData() const { return S(_french).toolsEraseData(); }
QString Texts::toolsEraseTitle() const { return S(_french).toolsEraseTitle(); }
QString Texts::toolsEraseBody() const { return S(_french).toolsEraseBody(); }
QString Texts::toolsDataErased() const { return S(_french).toolsDataErased(); }
QString Texts::toolsTempoHeading() const { return S(_french).toolsTempoHeading(); }
QString Texts::toolsTapTempo() const { return S(_french).toolsTapTempo(); }
QString Texts::toolsSignatureHeading() const { return S(_french).toolsSignatureHeading(); }
QString Texts::toolsVolumeHeading() const { return S(_french).toolsVolumeHeading(); }
QString Texts::toolsRandomMuteHeading() const { return S(_french).toolsRandomMuteHeading(); }
QString Texts::toolsEveryClickHeard() const { return S(_french).toolsEveryClickHeard(); }
QString Texts::toolsKeepFirstBeat() const { return S(_french).toolsKeepFirstBeat(); }
QString Texts::toolsStartMetronome() const { return S(_french).toolsStartMetronome(); }
QString Texts::toolsAccompanimentIntro() const { return S(_french).toolsAccompanimentIntro(); }
QString Texts::toolsAccompanimentNote() const { return S(_french).toolsAccompanimentNote(); }
QString Texts::toolsTempoBpm() const { return S(_french).toolsTempoBpm(); }
QString Texts::toolsPlayThroughRig() const { return S(_french).toolsPlayThroughRig(); }
QString Texts::toolsThroughRigOn() const { return S(_french).toolsThroughRigOn(); }
QString Texts::toolsThroughRigOff() const { return S(_french).toolsThroughRigOff(); }
QString Texts::toolsWholeNeck() const { return S(_french).toolsWholeNeck(); }
QString Texts::toolsCaged() const { return S(_french).toolsCaged(); }
QString Texts::toolsThreePerString() const { return S(_french).toolsThreePerString(); }
QString Texts::toolsChordShapes() const { return S(_french).toolsChordShapes(); }
QString Texts::toolsPositionsHint() const { return S(_french).toolsPositionsHint(); }
QString Texts::toolsThreePerStringNeedsSeven() const { return S(_french).toolsThreePerStringNeedsSeven(); }
QString Texts::toolsChordShapesNeedChord() const { return S(_french).toolsChordShapesNeedChord(); }
QString Texts::toolsOtherTuning() const { return S(_french).toolsOtherTuning(); }
QString Texts::toolsTuningNotes() const { return S(_french).toolsTuningNotes(); }
QString Texts::toolsTuningInvalid() const { return S(_french).toolsTuningInvalid(); }
QString Texts::toolsFretboardLegend() const { return S(_french).toolsFretboardLegend(); }
QString Texts::toolsSameNotes() const { return S(_french).toolsSameNotes(); }

QString Texts::level(int value) const {
    return S(_french).level(static_cast<Level>(value));
}

QString Texts::kindOne(int value) const {
    return S(_french).kindOne(static_cast<LessonKind>(value));
}

QString Texts::kind(int value) const {
    return S(_french).kind(static_cast<LessonKind>(value));
}

QString Texts::subject(const QString& key) const {
    return S(_french).subject(key);
}

QString Texts::subjectGroup(const QString& name) const {
    return S(_french).subjectGroup(name);
}

QString Texts::rigReplacePreset(const QString& name) const {
    return S(_french).rigReplacePreset(name);
}

QString Texts::rigReplaceBoard(const QString& name) const {
    return S(_french).rigReplaceBoard(name);
}

QString Texts::rigDeletePreset(const QString& name) const {
    return S(_french).rigDeletePreset(name);
}

QString Texts::rigImported(const QString& name) const {
    return S(_french).rigImported(name);
}

QString Texts::rigSnapshots(int n) const {
    return S(_french).rigSnapshots(n);
}

QString Texts::rigBlocks(int n) const {
    return S(_french).rigBlocks(n);
}

QString Texts::rigSnapshotN(int n) const {
    return S(_french).rigSnapshotN(n);
}

QString Texts::rigBlock(int id) const {
    return S(_french).rigBlock(id);
}

QString Texts::rigBlockFailed(const QString& name, const QString& error) const {
    return S(_french).rigBlockFailed(name, error);
}

QString Texts::rigGain(const QString& name) const {
    return S(_french).rigGain(name);
}

QString Texts::rigRunsAtTimes(int factor) const {
    return S(_french).rigRunsAtTimes(factor);
}

QString Texts::rigVersion(const QString& version) const {
    return S(_french).rigVersion(version);
}

QString Texts::rigRefused(const QString& detail) const {
    return S(_french).rigRefused(detail);
}

QString Texts::rigConnecting(const QString& engine) const {
    return S(_french).rigConnecting(engine);
}

QString Texts::rigRevision(int revision) const {
    return S(_french).rigRevision(revision);
}

QString Texts::rigStatus(const QString& status, int revision) const {
    return S(_french).rigStatus(status, revision);
}

QString Texts::rigCategory(int category) const {
    return S(_french).rigCategory(static_cast<Category>(category));
}

QString Texts::rigForm(int form) const {
    return S(_french).rigForm(static_cast<Form>(form));
}

QString Texts::rigDoesNotBuild(const QString& error) const {
    return S(_french).rigDoesNotBuild(error);
}

QString Texts::rigGradeName(int grade) const {
    return S(_french).rigGradeName(static_cast<Grade>(grade));
}

QString Texts::rigGradeMeaning(int grade) const {
    return S(_french).rigGradeMeaning(static_cast<Grade>(grade));
}

QString Texts::rigLoopState(int state) const {
    return S(_french).rigLoopState(static_cast<LoopState>(state));
}

QString Texts::audioAutomaticVia(const QString& outputs) const {
    return S(_french).audioAutomaticVia(outputs);
}

QString Texts::audioBufferChoice(int frames, const QString& ms) const {
    return S(_french).audioBufferChoice(frames, ms);
}

QString Texts::audioLatencyNote(const QString& ms) const {
    return S(_french).audioLatencyNote(ms);
}

QString Texts::audioLatencyMeasured(const QString& total, const QString& input, const QString& waiting, const QString& rig, const QString& output) const {
    return S(_french).audioLatencyMeasured(total, input, waiting, rig, output);
}

QString Texts::audioCalibrated(const QString& level) const {
    return S(_french).audioCalibrated(level);
}

QString Texts::audioOffCalibration(double offset) const {
    return S(_french).audioOffCalibration(offset);
}

QString Texts::audioInterfaceLevel(const QString& level, const QString& volts) const {
    return S(_french).audioInterfaceLevel(level, volts);
}

QString Texts::audioInterfaceSource(const QString& source) const {
    return S(_french).audioInterfaceSource(source);
}

QString Texts::audioCalibrateByMaker(const QString& maker, const QString& level) const {
    return S(_french).audioCalibrateByMaker(maker, level);
}

QString Texts::audioCalibrateUnknown(const QString& level) const {
    return S(_french).audioCalibrateUnknown(level);
}

QString Texts::audioSamples(int n) const {
    return S(_french).audioSamples(n);
}

QString Texts::audioRecording(const QString& elapsed) const {
    return S(_french).audioRecording(elapsed);
}

QString Texts::audioTakeSaved(const QString& name) const {
    return S(_french).audioTakeSaved(name);
}

QString Texts::audioTakeNotFetched(const QString& name) const {
    return S(_french).audioTakeNotFetched(name);
}

QString Texts::audioPitchReading(const QString& hertz, const QString& cents) const {
    return S(_french).audioPitchReading(hertz, cents);
}

QString Texts::audioTruncatedLine(const QString& line, int length) const {
    return S(_french).audioTruncatedLine(line, length);
}

QString Texts::audioFretboardSemantics(int from, int to, const QString& notes) const {
    return S(_french).audioFretboardSemantics(from, to, notes);
}

QString Texts::audioFretNoteSemantics(int string, int fret, const QString& note, const QString& degree) const {
    return S(_french).audioFretNoteSemantics(string, fret, note, degree);
}

QString Texts::midiLearned(const QString& source, const QString& target) const {
    return S(_french).midiLearned(source, target);
}

QString Texts::midiTaken(const QString& target) const {
    return S(_french).midiTaken(target);
}

QString Texts::midiBypass(const QString& block) const {
    return S(_french).midiBypass(block);
}

QString Texts::midiSnapshot(int index) const {
    return S(_french).midiSnapshot(index);
}

QString Texts::midiLoop(const QString& looper, int track, int action) const {
    return S(_french).midiLoop(looper, track, static_cast<LoopAction>(action));
}

QString Texts::backingOver(const QString& track) const {
    return S(_french).backingOver(track);
}

QString Texts::backingRefused(const QString& reason) const {
    return S(_french).backingRefused(reason);
}

QString Texts::lessonsFoundOf(int found, int total) const {
    return S(_french).lessonsFoundOf(found, total);
}

QString Texts::lessonsDoneOn(const QString& date) const {
    return S(_french).lessonsDoneOn(date);
}

QString Texts::lessonsDoneOf(int done, int total) const {
    return S(_french).lessonsDoneOf(done, total);
}

QString Texts::lessonsMin(int n) const {
    return S(_french).lessonsMin(n);
}

QString Texts::lessonsMinutesPractised(int n) const {
    return S(_french).lessonsMinutesPractised(n);
}

QString Texts::lessonsStanding(int standing) const {
    return S(_french).lessonsStanding(static_cast<Standing>(standing));
}

QString Texts::lessonsDoFirst(const QString& titles) const {
    return S(_french).lessonsDoFirst(titles);
}

QString Texts::lessonsNotAvailable(const QString& reasons) const {
    return S(_french).lessonsNotAvailable(reasons);
}

QString Texts::lessonsMapNodeSemantics(const QString& role, const QString& title, const QString& subject, const QString& standing) const {
    return S(_french).lessonsMapNodeSemantics(role, title, subject, standing);
}

QString Texts::lessonsMore(int n) const {
    return S(_french).lessonsMore(n);
}

QString Texts::songBars(int first, int last) const {
    return S(_french).songBars(first, last);
}

QString Texts::songLoopTempo(int from, int to, int times) const {
    return S(_french).songLoopTempo(from, to, times);
}

QString Texts::songKey(const QString& tonic, bool minor) const {
    return S(_french).songKey(tonic, minor);
}

QString Texts::songKeyChords(const QString& key) const {
    return S(_french).songKeyChords(key);
}

QString Texts::songScale(const QString& section, const QString& root, const QString& pattern) const {
    return S(_french).songScale(section, root, pattern);
}

QString Texts::songCapo(int fret) const {
    return S(_french).songCapo(fret);
}

QString Texts::songTuning(const QStringList& notes, bool standard) const {
    return S(_french).songTuning(notes, standard);
}

QString Texts::songTechnique(const QString& key) const {
    return S(_french).songTechnique(key);
}

QString Texts::songRights(int rights) const {
    return S(_french).songRights(static_cast<SongRights>(rights));
}

QString Texts::songHolder(const QString& holder) const {
    return S(_french).songHolder(holder);
}

QString Texts::songProvidedBy(const QString& provider) const {
    return S(_french).songProvidedBy(provider);
}

QString Texts::programPauseOther(const QString& name) const {
    return S(_french).programPauseOther(name);
}

QString Texts::programUnavailable(const QString& lessons) const {
    return S(_french).programUnavailable(lessons);
}

QString Texts::programStanding(int standing) const {
    return S(_french).programStanding(static_cast<StepStanding>(standing));
}

QString Texts::programAction(int action, const QString& date) const {
    return S(_french).programAction(static_cast<ProgramAction>(action), date);
}

QString Texts::programDays(int n) const {
    return S(_french).programDays(n);
}

QString Texts::programDay(int n) const {
    return S(_french).programDay(n);
}

QString Texts::programDayOf(int day, int days) const {
    return S(_french).programDayOf(day, days);
}

QString Texts::programDaysDone(int done, int days) const {
    return S(_french).programDaysDone(done, days);
}

QString Texts::programStepsDone(int done, int steps) const {
    return S(_french).programStepsDone(done, steps);
}

QString Texts::programSkipped(int n) const {
    return S(_french).programSkipped(n);
}

QString Texts::programMissingItem(const QString& id) const {
    return S(_french).programMissingItem(id);
}

QString Texts::resumeAt(int exercise, int exercises, int time) const {
    return S(_french).resumeAt(exercise, exercises, time);
}

QString Texts::whereStep(int step, int steps) const {
    return S(_french).whereStep(step, steps);
}

QString Texts::whereExercise(int exercise, int exercises) const {
    return S(_french).whereExercise(exercise, exercises);
}

QString Texts::inProgressAt(const QString& where) const {
    return S(_french).inProgressAt(where);
}

QString Texts::restAfter(int seconds) const {
    return S(_french).restAfter(seconds);
}

QString Texts::restLeft(int seconds) const {
    return S(_french).restLeft(seconds);
}

QString Texts::barsPlayed(int first, int last) const {
    return S(_french).barsPlayed(first, last);
}

QString Texts::tempoUnitMark(const QString& unit) const {
    return S(_french).tempoUnitMark(unit);
}

QString Texts::bestTempo(int bpm, const QString& mark) const {
    return S(_french).bestTempo(bpm, mark);
}

QString Texts::soundSpeed(int percent) const {
    return S(_french).soundSpeed(percent);
}

QString Texts::soundRefused(const QString& reason) const {
    return S(_french).soundRefused(reason);
}

QString Texts::mediumProblem(int problem) const {
    return S(_french).mediumProblem(static_cast<MediumProblem>(problem));
}

QString Texts::pitchAskPlay(const QString& note) const {
    return S(_french).pitchAskPlay(note);
}

QString Texts::pitchAskSing(const QString& note) const {
    return S(_french).pitchAskSing(note);
}

QString Texts::pitchHeard(const QString& note, int cents) const {
    return S(_french).pitchHeard(note, cents);
}

QString Texts::pitchShift(int semitones) const {
    return S(_french).pitchShift(semitones);
}

QString Texts::voiceStepWhere(const QString& section, const QString& tab) const {
    return S(_french).voiceStepWhere(section, tab);
}

QString Texts::voiceInBand(int percent) const {
    return S(_french).voiceInBand(percent);
}

QString Texts::voiceCentsFrom(const QString& note, const QString& cents) const {
    return S(_french).voiceCentsFrom(note, cents);
}

QString Texts::takeRecording(const QString& time) const {
    return S(_french).takeRecording(time);
}

QString Texts::takeClearAsk(int count) const {
    return S(_french).takeClearAsk(count);
}

QString Texts::takeSelection(const QString& from, const QString& to) const {
    return S(_french).takeSelection(from, to);
}

QString Texts::takeAt(const QString& time) const {
    return S(_french).takeAt(time);
}

QString Texts::takeNotesCount(int count) const {
    return S(_french).takeNotesCount(count);
}

QString Texts::takeGaps(const QString& length) const {
    return S(_french).takeGaps(length);
}

QString Texts::takeNumber(int number) const {
    return S(_french).takeNumber(number);
}

QString Texts::takePhrase(int number) const {
    return S(_french).takePhrase(number);
}

QString Texts::remarksCount(int good, int work, int listen) const {
    return S(_french).remarksCount(good, work, listen);
}

QString Texts::remarksDefaults(const QString& style) const {
    return S(_french).remarksDefaults(style);
}

QString Texts::remarksFromReferences(int count, const QString& style) const {
    return S(_french).remarksFromReferences(count, style);
}

QString Texts::remarkTitle(int code) const {
    return S(_french).remarkTitle(static_cast<RemarkCode>(code));
}

QString Texts::compareTitle(const QString& style) const {
    return S(_french).compareTitle(style);
}

QString Texts::profileMeasure(int measure) const {
    return S(_french).profileMeasure(static_cast<ProfileMeasure>(measure));
}

QString Texts::referencesProfile(const QString& style, int count) const {
    return S(_french).referencesProfile(style, count);
}

QString Texts::referenceStyleName(int style) const {
    return S(_french).referenceStyleName(static_cast<ReferenceStyle>(style));
}

QString Texts::libraryAdded(int count) const {
    return S(_french).libraryAdded(count);
}

QString Texts::voices(int count) const {
    return S(_french).voices(count);
}

QString Texts::exportDone(int count, const QString& place) const {
    return S(_french).exportDone(count, place);
}

QString Texts::voiceSing(const QString& step) const {
    return S(_french).voiceSing(step);
}

QString Texts::voiceSingNote(int number, int count) const {
    return S(_french).voiceSingNote(number, count);
}

QString Texts::voiceYourNote(const QString& cents) const {
    return S(_french).voiceYourNote(cents);
}

QString Texts::importCut(const QString& length) const {
    return S(_french).importCut(length);
}

QString Texts::importAnnotations(int count) const {
    return S(_french).importAnnotations(count);
}

QString Texts::importCorpus(int count) const {
    return S(_french).importCorpus(count);
}

QString Texts::importAdd(int count) const {
    return S(_french).importAdd(count);
}

QString Texts::followFigure(int figure) const {
    return S(_french).followFigure(static_cast<Figure>(figure));
}

QString Texts::followShare(int percent) const {
    return S(_french).followShare(percent);
}

QString Texts::voiceFigure(int figure) const {
    return S(_french).voiceFigure(static_cast<Figure>(figure));
}

QString Texts::voiceInTimeScore(int good, int count) const {
    return S(_french).voiceInTimeScore(good, count);
}

QString Texts::styleName(const QString& style) const {
    return S(_french).styleName(style);
}

QString Texts::stylePlaced(const QString& value, int percentile) const {
    return S(_french).stylePlaced(value, percentile);
}

QString Texts::styleVerdict(const QString& verdict) const {
    return S(_french).styleVerdict(verdict);
}

QString Texts::referenceColumns(const QString& name) const {
    return S(_french).referenceColumns(name);
}

QString Texts::compareGroup(int group) const {
    return S(_french).compareGroup(static_cast<CompareGroup>(group));
}

QString Texts::comparedMeasure(int measure) const {
    return S(_french).comparedMeasure(static_cast<CompareMeasure>(measure));
}

QString Texts::followRecorded(int number) const {
    return S(_french).followRecorded(number);
}

QString Texts::againstClick(int tempo) const {
    return S(_french).againstClick(tempo);
}

QString Texts::targetSung(int sung, int count) const {
    return S(_french).targetSung(sung, count);
}

QString Texts::liveSemitones(int count) const {
    return S(_french).liveSemitones(count);
}

QString Texts::livePhrase(const QString& seconds) const {
    return S(_french).livePhrase(seconds);
}

QString Texts::liveLongest(const QString& seconds) const {
    return S(_french).liveLongest(seconds);
}

QString Texts::liveVibratoReading(const QString& rate, int extent) const {
    return S(_french).liveVibratoReading(rate, extent);
}

QString Texts::keptTakeName(const QDateTime& moment) const {
    return S(_french).keptTakeName(moment);
}

QString Texts::keptWithin(int percent) const {
    return S(_french).keptWithin(percent);
}

QString Texts::keptNotes(int count) const {
    return S(_french).keptNotes(count);
}

QString Texts::guitarInputIs(bool muted, bool throughRig) const {
    return S(_french).guitarInputIs(muted, throughRig);
}

QString Texts::midiLimit(int limit) const {
    return S(_french).midiLimit(static_cast<accompaniment::MidiLimit>(limit));
}

QString Texts::arrangementLoop(const QString& name) const {
    return S(_french).arrangementLoop(name);
}

QString Texts::arrangementPreview(int count) const {
    return S(_french).arrangementPreview(count);
}

QString Texts::arrangementPart(const QString& name, int repeat, int first, int last) const {
    return S(_french).arrangementPart(name, repeat, first, last);
}

QString Texts::arrangementBpm(int tempo) const {
    return S(_french).arrangementBpm(tempo);
}

QString Texts::arrangementMoreProblems(int count) const {
    return S(_french).arrangementMoreProblems(count);
}

QString Texts::accountField(const QString& field, const QStringList& messages) const {
    return S(_french).accountField(field, messages);
}

QString Texts::accountSignedInAs(const QString& address) const {
    return S(_french).accountSignedInAs(address);
}

QString Texts::accountPutOnlineDone(const QString& name) const {
    return S(_french).accountPutOnlineDone(name);
}

QString Texts::accountDownloaded(const QString& name) const {
    return S(_french).accountDownloaded(name);
}

QString Texts::accountReplaceLocal(const QString& name) const {
    return S(_french).accountReplaceLocal(name);
}

QString Texts::accountMissingBlocks(const QList<int>& blocks) const {
    return S(_french).accountMissingBlocks(blocks);
}

QString Texts::accountDeleteOnline(const QString& name) const {
    return S(_french).accountDeleteOnline(name);
}

QString Texts::playerLessonLine(int level, int minutes, const QString& author) const {
    return S(_french).playerLessonLine(static_cast<Level>(level), minutes, author);
}

QString Texts::playerStepOf(int step, int steps) const {
    return S(_french).playerStepOf(step, steps);
}

QString Texts::playerMissing(const QString& names) const {
    return S(_french).playerMissing(names);
}

QString Texts::playerInsteadOf(const QString& name, const QString& substitute) const {
    return S(_french).playerInsteadOf(name, substitute);
}

QString Texts::playerNoSubstitute(const QString& name) const {
    return S(_french).playerNoSubstitute(name);
}

QString Texts::playerSetUpTitle(const QString& title) const {
    return S(_french).playerSetUpTitle(title);
}

QString Texts::playerSetUpBody(const QString& current, const QString& next) const {
    return S(_french).playerSetUpBody(current, next);
}

QString Texts::playerAdded(const QString& name) const {
    return S(_french).playerAdded(name);
}

QString Texts::playerRemoved(const QString& name) const {
    return S(_french).playerRemoved(name);
}

QString Texts::playerChanged(const QString& block, const QStringList& controls) const {
    return S(_french).playerChanged(block, controls);
}

QString Texts::playerKept(const QString& name) const {
    return S(_french).playerKept(name);
}

QString Texts::playerLevel(bool input, double from, double to) const {
    return S(_french).playerLevel(input, from, to);
}

QString Texts::playerMineName(const QString& title) const {
    return S(_french).playerMineName(title);
}

QString Texts::playerCountInBars(int n) const {
    return S(_french).playerCountInBars(n);
}

QString Texts::playerClicksLeftOut(int percent) const {
    return S(_french).playerClicksLeftOut(percent);
}

QString Texts::playerSpeed(int percent) const {
    return S(_french).playerSpeed(percent);
}

QString Texts::playerTabNotPlayable(const QString& reason) const {
    return S(_french).playerTabNotPlayable(reason);
}

QString Texts::playerExerciseTempo(int from, int to, int times) const {
    return S(_french).playerExerciseTempo(from, to, times);
}

QString Texts::playerCursorDelay(int ms) const {
    return S(_french).playerCursorDelay(ms);
}

QString Texts::playerTapsNeeded(int n) const {
    return S(_french).playerTapsNeeded(n);
}

QString Texts::playerMeasured(int ms, int taps) const {
    return S(_french).playerMeasured(ms, taps);
}

QString Texts::playerExerciseOf(int exercise, int exercises) const {
    return S(_french).playerExerciseOf(exercise, exercises);
}

QString Texts::playerTimeOf(int time, int times, int bpm) const {
    return S(_french).playerTimeOf(time, times, bpm);
}

QString Texts::playerBarOf(int bar, int bars) const {
    return S(_french).playerBarOf(bar, bars);
}

QString Texts::playerTapLoopEnd(int bar) const {
    return S(_french).playerTapLoopEnd(bar);
}

QString Texts::playerLoopBars(int first, int last) const {
    return S(_french).playerLoopBars(first, last);
}

QString Texts::toolsClickChances(int n) const {
    return S(_french).toolsClickChances(n);
}

QString Texts::toolsPlanError(const QString& error) const {
    return S(_french).toolsPlanError(error);
}

QString Texts::toolsMidiExportFailed(const QString& error) const {
    return S(_french).toolsMidiExportFailed(error);
}

QString Texts::toolsPattern(const QString& name) const {
    return S(_french).toolsPattern(name);
}

QString Texts::toolsPosition(int n, const QString& from) const {
    return S(_french).toolsPosition(n, from);
}

QString Texts::toolsShape(const QString& shape) const {
    return S(_french).toolsShape(shape);
}

QString Texts::toolsShapeChart(const QString& shape, const QString& chord) const {
    return S(_french).toolsShapeChart(shape, chord);
}

QString Texts::toolsCapo(int n) const {
    return S(_french).toolsCapo(n);
}

QString Texts::toolsFromFret(int n) const {
    return S(_french).toolsFromFret(n);
}

QString Texts::toolsToFret(int n) const {
    return S(_french).toolsToFret(n);
}

QString Texts::toolsTuningLine(const QString& tuning) const {
    return S(_french).toolsTuningLine(tuning);
}

QString Texts::toolsNeckSettings(int capo, const QString& tuning, int from, int to) const {
    return S(_french).toolsNeckSettings(capo, tuning, from, to);
}

QString Texts::toolsMode(const QString& name) const {
    return S(_french).toolsMode(name);
}

QString Texts::toolsModeLine(const QString& root, const QString& mode, const QString& degree, const QString& parent) const {
    return S(_french).toolsModeLine(root, mode, degree, parent);
}

QString Texts::toolsCharacteristic(const QString& note) const {
    return S(_french).toolsCharacteristic(note);
}

QString Texts::toolsControl(const QString& key) const {
    return S(_french).toolsControl(key);
}

QString Texts::toolsSetByLesson(const QString& controls) const {
    return S(_french).toolsSetByLesson(controls);
}

QString Texts::toolsKeyAndRelative(const QString& major, const QString& relative) const {
    return S(_french).toolsKeyAndRelative(major, relative);
}

QString Texts::toolsKeySignature(const QString& signature) const {
    return S(_french).toolsKeySignature(signature);
}

QString Texts::toolsNeighbors(const QString& previous, const QString& next) const {
    return S(_french).toolsNeighbors(previous, next);
}

}  // namespace ondrel::app
