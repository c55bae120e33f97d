/*
 * Gives QML one object through which it reads the app's texts and switches their language. A text
 * without arguments is a property whose read runs in code that moc generates as a member of Texts,
 * which is why the private S base is within its reach. A text with arguments is a method declared
 * here and defined in texts.cpp, where integers become enumerations. The properties share one
 * change signal, so a single emit refreshes the bindings that read them. A new text therefore
 * needs a property line alone, or a declaration here together with its definition.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// The text object for QML: every text of S as a read-only property or an invokable, in the
// language of the `french` flag. S stays the source of the texts: the object is an S, so each
// property reads S's own getter, and each invokable forwards to S (moc sees only invokables
// declared here). Members that take an enumeration take its value as an integer; members that
// take records of the app are for C++ view models and are not forwarded.
class Texts : public QObject, private S {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool french READ french WRITE setFrench NOTIFY frenchChanged)
    Q_PROPERTY(QString cancel READ cancel NOTIFY frenchChanged)
    Q_PROPERTY(QString close READ close NOTIFY frenchChanged)
    Q_PROPERTY(QString save READ save NOTIFY frenchChanged)
    Q_PROPERTY(QString replace READ replace NOTIFY frenchChanged)
    Q_PROPERTY(QString rename READ rename NOTIFY frenchChanged)
    Q_PROPERTY(QString search READ search NOTIFY frenchChanged)
    Q_PROPERTY(QString start READ start NOTIFY frenchChanged)
    Q_PROPERTY(QString stop READ stop NOTIFY frenchChanged)
    Q_PROPERTY(QString resume READ resume NOTIFY frenchChanged)
    Q_PROPERTY(QString next READ next NOTIFY frenchChanged)
    Q_PROPERTY(QString previous READ previous NOTIFY frenchChanged)
    Q_PROPERTY(QString finish READ finish NOTIFY frenchChanged)
    Q_PROPERTY(QString tryAgain READ tryAgain NOTIFY frenchChanged)
    Q_PROPERTY(QString rigSection READ rigSection NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsSection READ lessonsSection NOTIFY frenchChanged)
    Q_PROPERTY(QString achievementsSection READ achievementsSection NOTIFY frenchChanged)
    Q_PROPERTY(QString guitarSection READ guitarSection NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsSection READ toolsSection NOTIFY frenchChanged)
    Q_PROPERTY(QString preAlpha READ preAlpha NOTIFY frenchChanged)
    Q_PROPERTY(QString preAlphaNote READ preAlphaNote NOTIFY frenchChanged)
    Q_PROPERTY(QString rigPresets READ rigPresets NOTIFY frenchChanged)
    Q_PROPERTY(QString rigSearchPresets READ rigSearchPresets NOTIFY frenchChanged)
    Q_PROPERTY(QString rigNoPresetYet READ rigNoPresetYet NOTIFY frenchChanged)
    Q_PROPERTY(QString rigKeepRig READ rigKeepRig NOTIFY frenchChanged)
    Q_PROPERTY(QString rigKeepRigAs READ rigKeepRigAs NOTIFY frenchChanged)
    Q_PROPERTY(QString rigLoad READ rigLoad NOTIFY frenchChanged)
    Q_PROPERTY(QString rigImport READ rigImport NOTIFY frenchChanged)
    Q_PROPERTY(QString rigExportToFile READ rigExportToFile NOTIFY frenchChanged)
    Q_PROPERTY(QString rigDuplicate READ rigDuplicate NOTIFY frenchChanged)
    Q_PROPERTY(QString rigStartEmptyNext READ rigStartEmptyNext NOTIFY frenchChanged)
    Q_PROPERTY(QString rigRestoreAtStart READ rigRestoreAtStart NOTIFY frenchChanged)
    Q_PROPERTY(QString rigNothingByThatName READ rigNothingByThatName NOTIFY frenchChanged)
    Q_PROPERTY(QString rigLooperNotKept READ rigLooperNotKept NOTIFY frenchChanged)
    Q_PROPERTY(QString rigKeepSnapshot READ rigKeepSnapshot NOTIFY frenchChanged)
    Q_PROPERTY(QString rigKeepSettingsAs READ rigKeepSettingsAs NOTIFY frenchChanged)
    Q_PROPERTY(QString rigKeepSettingsNow READ rigKeepSettingsNow NOTIFY frenchChanged)
    Q_PROPERTY(QString rigModifiedKeep READ rigModifiedKeep NOTIFY frenchChanged)
    Q_PROPERTY(QString rigNoPresetHint READ rigNoPresetHint NOTIFY frenchChanged)
    Q_PROPERTY(QString rigSnapshotColour READ rigSnapshotColour NOTIFY frenchChanged)
    Q_PROPERTY(QString rigAddBlock READ rigAddBlock NOTIFY frenchChanged)
    Q_PROPERTY(QString rigFull READ rigFull NOTIFY frenchChanged)
    Q_PROPERTY(QString rigNoPedal READ rigNoPedal NOTIFY frenchChanged)
    Q_PROPERTY(QString rigMore READ rigMore NOTIFY frenchChanged)
    Q_PROPERTY(QString rigRemove READ rigRemove NOTIFY frenchChanged)
    Q_PROPERTY(QString rigMoveTowardsInput READ rigMoveTowardsInput NOTIFY frenchChanged)
    Q_PROPERTY(QString rigMoveTowardsOutput READ rigMoveTowardsOutput NOTIFY frenchChanged)
    Q_PROPERTY(QString rigLevel READ rigLevel NOTIFY frenchChanged)
    Q_PROPERTY(QString rigClear READ rigClear NOTIFY frenchChanged)
    Q_PROPERTY(QString rigProtocolLog READ rigProtocolLog NOTIFY frenchChanged)
    Q_PROPERTY(QString rigCpu READ rigCpu NOTIFY frenchChanged)
    Q_PROPERTY(QString rigEverything READ rigEverything NOTIFY frenchChanged)
    Q_PROPERTY(QString rigPickGear READ rigPickGear NOTIFY frenchChanged)
    Q_PROPERTY(QString rigAddToRig READ rigAddToRig NOTIFY frenchChanged)
    Q_PROPERTY(QString rigIsFull READ rigIsFull NOTIFY frenchChanged)
    Q_PROPERTY(QString rigFromTone3000 READ rigFromTone3000 NOTIFY frenchChanged)
    Q_PROPERTY(QString rigLooper READ rigLooper NOTIFY frenchChanged)
    Q_PROPERTY(QString rigFeedback READ rigFeedback NOTIFY frenchChanged)
    Q_PROPERTY(QString rigUndoOverdub READ rigUndoOverdub NOTIFY frenchChanged)
    Q_PROPERTY(QString audioChooseDevices READ audioChooseDevices NOTIFY frenchChanged)
    Q_PROPERTY(QString audioStartsWhenConfirmed READ audioStartsWhenConfirmed NOTIFY frenchChanged)
    Q_PROPERTY(QString audioInputHeading READ audioInputHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString audioOutputHeading READ audioOutputHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString audioDevice READ audioDevice NOTIFY frenchChanged)
    Q_PROPERTY(QString audioAutomatic READ audioAutomatic NOTIFY frenchChanged)
    Q_PROPERTY(QString audioPhoneSpeaker READ audioPhoneSpeaker NOTIFY frenchChanged)
    Q_PROPERTY(QString audioStart READ audioStart NOTIFY frenchChanged)
    Q_PROPERTY(QString audioStarting READ audioStarting NOTIFY frenchChanged)
    Q_PROPERTY(QString audioEngineDidNotStart READ audioEngineDidNotStart NOTIFY frenchChanged)
    Q_PROPERTY(QString audioCouldNotSelectInput READ audioCouldNotSelectInput NOTIFY frenchChanged)
    Q_PROPERTY(QString audioTitle READ audioTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString audioEngineHeading READ audioEngineHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString audioSampleRate READ audioSampleRate NOTIFY frenchChanged)
    Q_PROPERTY(QString audioBufferSize READ audioBufferSize NOTIFY frenchChanged)
    Q_PROPERTY(QString audioSetByEngine READ audioSetByEngine NOTIFY frenchChanged)
    Q_PROPERTY(QString audioAnInput READ audioAnInput NOTIFY frenchChanged)
    Q_PROPERTY(QString audioAnAudioFile READ audioAnAudioFile NOTIFY frenchChanged)
    Q_PROPERTY(QString audioChannel READ audioChannel NOTIFY frenchChanged)
    Q_PROPERTY(QString audioFile READ audioFile NOTIFY frenchChanged)
    Q_PROPERTY(QString audioChooseFile READ audioChooseFile NOTIFY frenchChanged)
    Q_PROPERTY(QString audioDone READ audioDone NOTIFY frenchChanged)
    Q_PROPERTY(QString audioCalibrate READ audioCalibrate NOTIFY frenchChanged)
    Q_PROPERTY(QString audioCalibrateHint READ audioCalibrateHint NOTIFY frenchChanged)
    Q_PROPERTY(QString audioInputFallback READ audioInputFallback NOTIFY frenchChanged)
    Q_PROPERTY(QString audioMuteInput READ audioMuteInput NOTIFY frenchChanged)
    Q_PROPERTY(QString audioUnmuteInput READ audioUnmuteInput NOTIFY frenchChanged)
    Q_PROPERTY(QString audioRecord READ audioRecord NOTIFY frenchChanged)
    Q_PROPERTY(QString audioTakes READ audioTakes NOTIFY frenchChanged)
    Q_PROPERTY(QString audioLoop READ audioLoop NOTIFY frenchChanged)
    Q_PROPERTY(QString audioMetronome READ audioMetronome NOTIFY frenchChanged)
    Q_PROPERTY(QString audioTuner READ audioTuner NOTIFY frenchChanged)
    Q_PROPERTY(QString audioTunerSoundHint READ audioTunerSoundHint NOTIFY frenchChanged)
    Q_PROPERTY(QString audioTunerMutedHint READ audioTunerMutedHint NOTIFY frenchChanged)
    Q_PROPERTY(QString audioPlayANote READ audioPlayANote NOTIFY frenchChanged)
    Q_PROPERTY(QString audioProtocol READ audioProtocol NOTIFY frenchChanged)
    Q_PROPERTY(QString audioMeters READ audioMeters NOTIFY frenchChanged)
    Q_PROPERTY(QString audioDelay READ audioDelay NOTIFY frenchChanged)
    Q_PROPERTY(QString midiTitle READ midiTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString midiDevices READ midiDevices NOTIFY frenchChanged)
    Q_PROPERTY(QString midiNoDevice READ midiNoDevice NOTIFY frenchChanged)
    Q_PROPERTY(QString midiLearn READ midiLearn NOTIFY frenchChanged)
    Q_PROPERTY(QString midiLearnAlso READ midiLearnAlso NOTIFY frenchChanged)
    Q_PROPERTY(QString midiWaiting READ midiWaiting NOTIFY frenchChanged)
    Q_PROPERTY(QString midiCancel READ midiCancel NOTIFY frenchChanged)
    Q_PROPERTY(QString midiForget READ midiForget NOTIFY frenchChanged)
    Q_PROPERTY(QString midiMoveToRig READ midiMoveToRig NOTIFY frenchChanged)
    Q_PROPERTY(QString midiMoveToController READ midiMoveToController NOTIFY frenchChanged)
    Q_PROPERTY(QString midiMomentary READ midiMomentary NOTIFY frenchChanged)
    Q_PROPERTY(QString midiReversed READ midiReversed NOTIFY frenchChanged)
    Q_PROPERTY(QString midiNotInRig READ midiNotInRig NOTIFY frenchChanged)
    Q_PROPERTY(QString midiPreviousSnapshot READ midiPreviousSnapshot NOTIFY frenchChanged)
    Q_PROPERTY(QString midiNextSnapshot READ midiNextSnapshot NOTIFY frenchChanged)
    Q_PROPERTY(QString midiMetronome READ midiMetronome NOTIFY frenchChanged)
    Q_PROPERTY(QString midiTapTempo READ midiTapTempo NOTIFY frenchChanged)
    Q_PROPERTY(QString backingClock READ backingClock NOTIFY frenchChanged)
    Q_PROPERTY(QString backingPick READ backingPick NOTIFY frenchChanged)
    Q_PROPERTY(QString backingOther READ backingOther NOTIFY frenchChanged)
    Q_PROPERTY(QString backingNotWav READ backingNotWav NOTIFY frenchChanged)
    Q_PROPERTY(QString backingTempo READ backingTempo NOTIFY frenchChanged)
    Q_PROPERTY(QString backingStart READ backingStart NOTIFY frenchChanged)
    Q_PROPERTY(QString backingHint READ backingHint NOTIFY frenchChanged)
    Q_PROPERTY(QString backingFirst READ backingFirst NOTIFY frenchChanged)
    Q_PROPERTY(QString phoneTurnForTab READ phoneTurnForTab NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsCatalogueHeading READ lessonsCatalogueHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsContinueHeading READ lessonsContinueHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsStartHereHeading READ lessonsStartHereHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsReadyHeading READ lessonsReadyHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsOtherGroup READ lessonsOtherGroup NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsListView READ lessonsListView NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsSubjectsView READ lessonsSubjectsView NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsFilters READ lessonsFilters NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsAllKinds READ lessonsAllKinds NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsAllLevels READ lessonsAllLevels NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsAllStyles READ lessonsAllStyles NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsAllSubjects READ lessonsAllSubjects NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsAllInstruments READ lessonsAllInstruments NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsAllLanguages READ lessonsAllLanguages NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsSearchHint READ lessonsSearchHint NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsNoMatch READ lessonsNoMatch NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsFetching READ lessonsFetching NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsServerTrouble READ lessonsServerTrouble NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsNeedConnection READ lessonsNeedConnection NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsProgressWarning READ lessonsProgressWarning NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsProgressSetAside READ lessonsProgressSetAside NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsOpenLesson READ lessonsOpenLesson NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsDoAgain READ lessonsDoAgain NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsNotWritten READ lessonsNotWritten NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsComingSoon READ lessonsComingSoon NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsNotStarted READ lessonsNotStarted NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsInProgress READ lessonsInProgress NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsMapTitle READ lessonsMapTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsMapThis READ lessonsMapThis NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsMapNeeds READ lessonsMapNeeds NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsMapOpens READ lessonsMapOpens NOTIFY frenchChanged)
    Q_PROPERTY(QString lessonsMapRecentreHint READ lessonsMapRecentreHint NOTIFY frenchChanged)
    Q_PROPERTY(QString songPiece READ songPiece NOTIFY frenchChanged)
    Q_PROPERTY(QString songPractise READ songPractise NOTIFY frenchChanged)
    Q_PROPERTY(QString songPlayThrough READ songPlayThrough NOTIFY frenchChanged)
    Q_PROPERTY(QString songLoop READ songLoop NOTIFY frenchChanged)
    Q_PROPERTY(QString songMoreWays READ songMoreWays NOTIFY frenchChanged)
    Q_PROPERTY(QString songSound READ songSound NOTIFY frenchChanged)
    Q_PROPERTY(QString songSections READ songSections NOTIFY frenchChanged)
    Q_PROPERTY(QString songHarmony READ songHarmony NOTIFY frenchChanged)
    Q_PROPERTY(QString songOutsideKey READ songOutsideKey NOTIFY frenchChanged)
    Q_PROPERTY(QString songTechniques READ songTechniques NOTIFY frenchChanged)
    Q_PROPERTY(QString songRightsLabel READ songRightsLabel NOTIFY frenchChanged)
    Q_PROPERTY(QString songNoRecording READ songNoRecording NOTIFY frenchChanged)
    Q_PROPERTY(QString programsHeading READ programsHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString programTodayHeading READ programTodayHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString programDaysHeading READ programDaysHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString programHistoryHeading READ programHistoryHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString programOpen READ programOpen NOTIFY frenchChanged)
    Q_PROPERTY(QString programStart READ programStart NOTIFY frenchChanged)
    Q_PROPERTY(QString programPause READ programPause NOTIFY frenchChanged)
    Q_PROPERTY(QString programPauseIt READ programPauseIt NOTIFY frenchChanged)
    Q_PROPERTY(QString programAbandon READ programAbandon NOTIFY frenchChanged)
    Q_PROPERTY(QString programAbandonQuestion READ programAbandonQuestion NOTIFY frenchChanged)
    Q_PROPERTY(QString programRestart READ programRestart NOTIFY frenchChanged)
    Q_PROPERTY(QString programRestartQuestion READ programRestartQuestion NOTIFY frenchChanged)
    Q_PROPERTY(QString programOneAtATime READ programOneAtATime NOTIFY frenchChanged)
    Q_PROPERTY(QString programUnavailableTitle READ programUnavailableTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString programSkipAndStart READ programSkipAndStart NOTIFY frenchChanged)
    Q_PROPERTY(QString programFinishedText READ programFinishedText NOTIFY frenchChanged)
    Q_PROPERTY(QString programMarkDone READ programMarkDone NOTIFY frenchChanged)
    Q_PROPERTY(QString programUnmark READ programUnmark NOTIFY frenchChanged)
    Q_PROPERTY(QString programSkip READ programSkip NOTIFY frenchChanged)
    Q_PROPERTY(QString listenTooltip READ listenTooltip NOTIFY frenchChanged)
    Q_PROPERTY(QString listenOn READ listenOn NOTIFY frenchChanged)
    Q_PROPERTY(QString listenNoTuner READ listenNoTuner NOTIFY frenchChanged)
    Q_PROPERTY(QString skipRest READ skipRest NOTIFY frenchChanged)
    Q_PROPERTY(QString playModeEnter READ playModeEnter NOTIFY frenchChanged)
    Q_PROPERTY(QString playModeExit READ playModeExit NOTIFY frenchChanged)
    Q_PROPERTY(QString harmonicsPlucked READ harmonicsPlucked NOTIFY frenchChanged)
    Q_PROPERTY(QString soundLoading READ soundLoading NOTIFY frenchChanged)
    Q_PROPERTY(QString soundPlay READ soundPlay NOTIFY frenchChanged)
    Q_PROPERTY(QString soundPause READ soundPause NOTIFY frenchChanged)
    Q_PROPERTY(QString soundRestart READ soundRestart NOTIFY frenchChanged)
    Q_PROPERTY(QString soundLoop READ soundLoop NOTIFY frenchChanged)
    Q_PROPERTY(QString soundPitchKept READ soundPitchKept NOTIFY frenchChanged)
    Q_PROPERTY(QString soundUnplayable READ soundUnplayable NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchHear READ pitchHear NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchListening READ pitchListening NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchPassed READ pitchPassed NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchSkippable READ pitchSkippable NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchNoTuner READ pitchNoTuner NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchNoVoice READ pitchNoVoice NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchComfort READ pitchComfort NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchHigher READ pitchHigher NOTIFY frenchChanged)
    Q_PROPERTY(QString pitchLower READ pitchLower NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceSection READ voiceSection NOTIFY frenchChanged)
    Q_PROPERTY(QString voicePitchTrace READ voicePitchTrace NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceTake READ voiceTake NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceReferences READ voiceReferences NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceRepeat READ voiceRepeat NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceIntervals READ voiceIntervals NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceHeadphones READ voiceHeadphones NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceSingToStart READ voiceSingToStart NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceTarget READ voiceTarget NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceNoTarget READ voiceNoTarget NOTIFY frenchChanged)
    Q_PROPERTY(QString takeEmpty READ takeEmpty NOTIFY frenchChanged)
    Q_PROPERTY(QString takeAnalysing READ takeAnalysing NOTIFY frenchChanged)
    Q_PROPERTY(QString takeClear READ takeClear NOTIFY frenchChanged)
    Q_PROPERTY(QString takeGestures READ takeGestures NOTIFY frenchChanged)
    Q_PROPERTY(QString takeFit READ takeFit NOTIFY frenchChanged)
    Q_PROPERTY(QString takeZoomSelection READ takeZoomSelection NOTIFY frenchChanged)
    Q_PROPERTY(QString takeZoomOut READ takeZoomOut NOTIFY frenchChanged)
    Q_PROPERTY(QString takeZoomIn READ takeZoomIn NOTIFY frenchChanged)
    Q_PROPERTY(QString takeToStart READ takeToStart NOTIFY frenchChanged)
    Q_PROPERTY(QString takeSelected READ takeSelected NOTIFY frenchChanged)
    Q_PROPERTY(QString takePhrases READ takePhrases NOTIFY frenchChanged)
    Q_PROPERTY(QString takeBreak READ takeBreak NOTIFY frenchChanged)
    Q_PROPERTY(QString takeAnnotate READ takeAnnotate NOTIFY frenchChanged)
    Q_PROPERTY(QString takeAnnotation READ takeAnnotation NOTIFY frenchChanged)
    Q_PROPERTY(QString takeAnnotationHint READ takeAnnotationHint NOTIFY frenchChanged)
    Q_PROPERTY(QString takeAnnotations READ takeAnnotations NOTIFY frenchChanged)
    Q_PROPERTY(QString takeNote READ takeNote NOTIFY frenchChanged)
    Q_PROPERTY(QString takeLength READ takeLength NOTIFY frenchChanged)
    Q_PROPERTY(QString takeError READ takeError NOTIFY frenchChanged)
    Q_PROPERTY(QString takeVowel READ takeVowel NOTIFY frenchChanged)
    Q_PROPERTY(QString takeNone READ takeNone NOTIFY frenchChanged)
    Q_PROPERTY(QString takeAttack READ takeAttack NOTIFY frenchChanged)
    Q_PROPERTY(QString takeAttackHint READ takeAttackHint NOTIFY frenchChanged)
    Q_PROPERTY(QString takeSpread READ takeSpread NOTIFY frenchChanged)
    Q_PROPERTY(QString takeWithin25 READ takeWithin25 NOTIFY frenchChanged)
    Q_PROPERTY(QString takeMeanError READ takeMeanError NOTIFY frenchChanged)
    Q_PROPERTY(QString reportQuality READ reportQuality NOTIFY frenchChanged)
    Q_PROPERTY(QString reportVoiced READ reportVoiced NOTIFY frenchChanged)
    Q_PROPERTY(QString reportClipped READ reportClipped NOTIFY frenchChanged)
    Q_PROPERTY(QString reportNoise READ reportNoise NOTIFY frenchChanged)
    Q_PROPERTY(QString reportPeak READ reportPeak NOTIFY frenchChanged)
    Q_PROPERTY(QString reportCautions READ reportCautions NOTIFY frenchChanged)
    Q_PROPERTY(QString reportRangeSection READ reportRangeSection NOTIFY frenchChanged)
    Q_PROPERTY(QString reportTessitura READ reportTessitura NOTIFY frenchChanged)
    Q_PROPERTY(QString reportLowHigh READ reportLowHigh NOTIFY frenchChanged)
    Q_PROPERTY(QString reportRhythm READ reportRhythm NOTIFY frenchChanged)
    Q_PROPERTY(QString reportAhead READ reportAhead NOTIFY frenchChanged)
    Q_PROPERTY(QString reportAheadHint READ reportAheadHint NOTIFY frenchChanged)
    Q_PROPERTY(QString reportDeviation READ reportDeviation NOTIFY frenchChanged)
    Q_PROPERTY(QString reportSteadiness READ reportSteadiness NOTIFY frenchChanged)
    Q_PROPERTY(QString reportPulse READ reportPulse NOTIFY frenchChanged)
    Q_PROPERTY(QString reportOnsets READ reportOnsets NOTIFY frenchChanged)
    Q_PROPERTY(QString reportOnsetRise READ reportOnsetRise NOTIFY frenchChanged)
    Q_PROPERTY(QString reportDynamics READ reportDynamics NOTIFY frenchChanged)
    Q_PROPERTY(QString reportRange READ reportRange NOTIFY frenchChanged)
    Q_PROPERTY(QString reportBreaths READ reportBreaths NOTIFY frenchChanged)
    Q_PROPERTY(QString reportLongest READ reportLongest NOTIFY frenchChanged)
    Q_PROPERTY(QString reportPronunciation READ reportPronunciation NOTIFY frenchChanged)
    Q_PROPERTY(QString reportMainVowel READ reportMainVowel NOTIFY frenchChanged)
    Q_PROPERTY(QString reportClarity READ reportClarity NOTIFY frenchChanged)
    Q_PROPERTY(QString reportConsistency READ reportConsistency NOTIFY frenchChanged)
    Q_PROPERTY(QString reportResonance READ reportResonance NOTIFY frenchChanged)
    Q_PROPERTY(QString reportTuned READ reportTuned NOTIFY frenchChanged)
    Q_PROPERTY(QString reportRing READ reportRing NOTIFY frenchChanged)
    Q_PROPERTY(QString reportSpr READ reportSpr NOTIFY frenchChanged)
    Q_PROPERTY(QString reportBreaks READ reportBreaks NOTIFY frenchChanged)
    Q_PROPERTY(QString reportTone READ reportTone NOTIFY frenchChanged)
    Q_PROPERTY(QString reportBrightness READ reportBrightness NOTIFY frenchChanged)
    Q_PROPERTY(QString reportAlphaHint READ reportAlphaHint NOTIFY frenchChanged)
    Q_PROPERTY(QString reportH1H2Hint READ reportH1H2Hint NOTIFY frenchChanged)
    Q_PROPERTY(QString reportCppsHint READ reportCppsHint NOTIFY frenchChanged)
    Q_PROPERTY(QString reportSubharmonics READ reportSubharmonics NOTIFY frenchChanged)
    Q_PROPERTY(QString reportSubharmonicsHint READ reportSubharmonicsHint NOTIFY frenchChanged)
    Q_PROPERTY(QString reportGlide READ reportGlide NOTIFY frenchChanged)
    Q_PROPERTY(QString reportConnected READ reportConnected NOTIFY frenchChanged)
    Q_PROPERTY(QString reportLegato READ reportLegato NOTIFY frenchChanged)
    Q_PROPERTY(QString reportRegularity READ reportRegularity NOTIFY frenchChanged)
    Q_PROPERTY(QString reportExtent READ reportExtent NOTIFY frenchChanged)
    Q_PROPERTY(QString reportRate READ reportRate NOTIFY frenchChanged)
    Q_PROPERTY(QString reportVibratoShare READ reportVibratoShare NOTIFY frenchChanged)
    Q_PROPERTY(QString reportRelease READ reportRelease NOTIFY frenchChanged)
    Q_PROPERTY(QString reportIntonation READ reportIntonation NOTIFY frenchChanged)
    Q_PROPERTY(QString reportTuning READ reportTuning NOTIFY frenchChanged)
    Q_PROPERTY(QString reportBias READ reportBias NOTIFY frenchChanged)
    Q_PROPERTY(QString reportDrift READ reportDrift NOTIFY frenchChanged)
    Q_PROPERTY(QString reportPerMinute READ reportPerMinute NOTIFY frenchChanged)
    Q_PROPERTY(QString reportUpDown READ reportUpDown NOTIFY frenchChanged)
    Q_PROPERTY(QString remarksTitle READ remarksTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString remarksCaution READ remarksCaution NOTIFY frenchChanged)
    Q_PROPERTY(QString remarksNone READ remarksNone NOTIFY frenchChanged)
    Q_PROPERTY(QString referencesHint READ referencesHint NOTIFY frenchChanged)
    Q_PROPERTY(QString referencesAll READ referencesAll NOTIFY frenchChanged)
    Q_PROPERTY(QString referencesOpen READ referencesOpen NOTIFY frenchChanged)
    Q_PROPERTY(QString referencesNotAnalysed READ referencesNotAnalysed NOTIFY frenchChanged)
    Q_PROPERTY(QString referencesExport READ referencesExport NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceKindRaw READ voiceKindRaw NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceKindRawHint READ voiceKindRawHint NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceKindMixed READ voiceKindMixed NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceKindMixedHint READ voiceKindMixedHint NOTIFY frenchChanged)
    Q_PROPERTY(QString libraryEmpty READ libraryEmpty NOTIFY frenchChanged)
    Q_PROPERTY(QString libraryForget READ libraryForget NOTIFY frenchChanged)
    Q_PROPERTY(QString libraryUnreadable READ libraryUnreadable NOTIFY frenchChanged)
    Q_PROPERTY(QString exportFailed READ exportFailed NOTIFY frenchChanged)
    Q_PROPERTY(QString exportUnavailable READ exportUnavailable NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceRepeatHint READ voiceRepeatHint NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceIntervalHint READ voiceIntervalHint NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceExercise READ voiceExercise NOTIFY frenchChanged)
    Q_PROPERTY(QString voicePlaying READ voicePlaying NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceWellDone READ voiceWellDone NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceNewNote READ voiceNewNote NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceHearNote READ voiceHearNote NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceHearAnswer READ voiceHearAnswer NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceShowSolution READ voiceShowSolution NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceSolution READ voiceSolution NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceOctaveFree READ voiceOctaveFree NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceJudgedFrom READ voiceJudgedFrom NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceFromSung READ voiceFromSung NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceFromPlayed READ voiceFromPlayed NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceTheNote READ voiceTheNote NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceOctave READ voiceOctave NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceOctaveOnly READ voiceOctaveOnly NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceThirdMajor READ voiceThirdMajor NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceThirdMinor READ voiceThirdMinor NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceFourth READ voiceFourth NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceFifth READ voiceFifth NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceSixth READ voiceSixth NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceThirdThenFifth READ voiceThirdThenFifth NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceMinorThirdThenFifth READ voiceMinorThirdThenFifth NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceFifthThenThird READ voiceFifthThenThird NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceFourthThenSixth READ voiceFourthThenSixth NOTIFY frenchChanged)
    Q_PROPERTY(QString importTitle READ importTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString importWav READ importWav NOTIFY frenchChanged)
    Q_PROPERTY(QString importZip READ importZip NOTIFY frenchChanged)
    Q_PROPERTY(QString importWhereTitle READ importWhereTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString importWhere READ importWhere NOTIFY frenchChanged)
    Q_PROPERTY(QString importCatalogue READ importCatalogue NOTIFY frenchChanged)
    Q_PROPERTY(QString importTerms READ importTerms NOTIFY frenchChanged)
    Q_PROPERTY(QString importVoice READ importVoice NOTIFY frenchChanged)
    Q_PROPERTY(QString importLead READ importLead NOTIFY frenchChanged)
    Q_PROPERTY(QString importAnalysed READ importAnalysed NOTIFY frenchChanged)
    Q_PROPERTY(QString importHave READ importHave NOTIFY frenchChanged)
    Q_PROPERTY(QString importUnreadable READ importUnreadable NOTIFY frenchChanged)
    Q_PROPERTY(QString importNothing READ importNothing NOTIFY frenchChanged)
    Q_PROPERTY(QString followMelody READ followMelody NOTIFY frenchChanged)
    Q_PROPERTY(QString followHint READ followHint NOTIFY frenchChanged)
    Q_PROPERTY(QString followStart READ followStart NOTIFY frenchChanged)
    Q_PROPERTY(QString followFirstNote READ followFirstNote NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceFigureHint READ voiceFigureHint NOTIFY frenchChanged)
    Q_PROPERTY(QString voicePhrase READ voicePhrase NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceNoteByNote READ voiceNoteByNote NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceInTime READ voiceInTime NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceInTimeHint READ voiceInTimeHint NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceYourTurn READ voiceYourTurn NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceAnswer READ voiceAnswer NOTIFY frenchChanged)
    Q_PROPERTY(QString voiceAgain READ voiceAgain NOTIFY frenchChanged)
    Q_PROPERTY(QString stylesTitle READ stylesTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString referenceTitle READ referenceTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString referenceCaution READ referenceCaution NOTIFY frenchChanged)
    Q_PROPERTY(QString referencePickHint READ referencePickHint NOTIFY frenchChanged)
    Q_PROPERTY(QString referenceNone READ referenceNone NOTIFY frenchChanged)
    Q_PROPERTY(QString followRecording READ followRecording NOTIFY frenchChanged)
    Q_PROPERTY(QString followOpenTake READ followOpenTake NOTIFY frenchChanged)
    Q_PROPERTY(QString targetMelody READ targetMelody NOTIFY frenchChanged)
    Q_PROPERTY(QString targetClick READ targetClick NOTIFY frenchChanged)
    Q_PROPERTY(QString targetNotes READ targetNotes NOTIFY frenchChanged)
    Q_PROPERTY(QString targetOff READ targetOff NOTIFY frenchChanged)
    Q_PROPERTY(QString targetThroughout READ targetThroughout NOTIFY frenchChanged)
    Q_PROPERTY(QString targetThroughoutHint READ targetThroughoutHint NOTIFY frenchChanged)
    Q_PROPERTY(QString targetLate READ targetLate NOTIFY frenchChanged)
    Q_PROPERTY(QString targetLateHint READ targetLateHint NOTIFY frenchChanged)
    Q_PROPERTY(QString targetOnsets READ targetOnsets NOTIFY frenchChanged)
    Q_PROPERTY(QString targetOnsetsHint READ targetOnsetsHint NOTIFY frenchChanged)
    Q_PROPERTY(QString targetOffBeat READ targetOffBeat NOTIFY frenchChanged)
    Q_PROPERTY(QString targetCaution READ targetCaution NOTIFY frenchChanged)
    Q_PROPERTY(QString noteTarget READ noteTarget NOTIFY frenchChanged)
    Q_PROPERTY(QString noteOnset READ noteOnset NOTIFY frenchChanged)
    Q_PROPERTY(QString liveTab READ liveTab NOTIFY frenchChanged)
    Q_PROPERTY(QString liveReset READ liveReset NOTIFY frenchChanged)
    Q_PROPERTY(QString liveRange READ liveRange NOTIFY frenchChanged)
    Q_PROPERTY(QString liveRangeNone READ liveRangeNone NOTIFY frenchChanged)
    Q_PROPERTY(QString liveBreath READ liveBreath NOTIFY frenchChanged)
    Q_PROPERTY(QString liveVibrato READ liveVibrato NOTIFY frenchChanged)
    Q_PROPERTY(QString liveVibratoNone READ liveVibratoNone NOTIFY frenchChanged)
    Q_PROPERTY(QString keepTake READ keepTake NOTIFY frenchChanged)
    Q_PROPERTY(QString takeIsKept READ takeIsKept NOTIFY frenchChanged)
    Q_PROPERTY(QString keptNotHanded READ keptNotHanded NOTIFY frenchChanged)
    Q_PROPERTY(QString keptTakes READ keptTakes NOTIFY frenchChanged)
    Q_PROPERTY(QString keptNone READ keptNone NOTIFY frenchChanged)
    Q_PROPERTY(QString keptPlay READ keptPlay NOTIFY frenchChanged)
    Q_PROPERTY(QString keptDeleteAsk READ keptDeleteAsk NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementQuick READ arrangementQuick NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementSong READ arrangementSong NOTIFY frenchChanged)
    Q_PROPERTY(QString guitarMuteInput READ guitarMuteInput NOTIFY frenchChanged)
    Q_PROPERTY(QString midiLimitsTitle READ midiLimitsTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementNoGuitar READ arrangementNoGuitar NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementNoAudio READ arrangementNoAudio NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementNoTransport READ arrangementNoTransport NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementIntro READ arrangementIntro NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementNew READ arrangementNew NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementOpen READ arrangementOpen NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementName READ arrangementName NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementAddSection READ arrangementAddSection NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementSectionName READ arrangementSectionName NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementStyle READ arrangementStyle NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementSectionTempo READ arrangementSectionTempo NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementSectionMeter READ arrangementSectionMeter NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementBeats READ arrangementBeats NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementUnit READ arrangementUnit NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementRepeats READ arrangementRepeats NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementBars READ arrangementBars NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementSubdivision READ arrangementSubdivision NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementPattern READ arrangementPattern NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementAccents READ arrangementAccents NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementPalmMute READ arrangementPalmMute NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementTab READ arrangementTab NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementVelocity READ arrangementVelocity NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementTiming READ arrangementTiming NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementEarlier READ arrangementEarlier NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementLater READ arrangementLater NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementUpdate READ arrangementUpdate NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementEnded READ arrangementEnded NOTIFY frenchChanged)
    Q_PROPERTY(QString arrangementStopped READ arrangementStopped NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSection READ accountSection NOTIFY frenchChanged)
    Q_PROPERTY(QString accountWhatFor READ accountWhatFor NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSignIn READ accountSignIn NOTIFY frenchChanged)
    Q_PROPERTY(QString accountCreate READ accountCreate NOTIFY frenchChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY frenchChanged)
    Q_PROPERTY(QString accountPassword READ accountPassword NOTIFY frenchChanged)
    Q_PROPERTY(QString accountInvite READ accountInvite NOTIFY frenchChanged)
    Q_PROPERTY(QString accountInviteHint READ accountInviteHint NOTIFY frenchChanged)
    Q_PROPERTY(QString accountInviteHelp READ accountInviteHelp NOTIFY frenchChanged)
    Q_PROPERTY(QString accountNoRecovery READ accountNoRecovery NOTIFY frenchChanged)
    Q_PROPERTY(QString accountProgressSent READ accountProgressSent NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSyncProgress READ accountSyncProgress NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSyncProgressOn READ accountSyncProgressOn NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSyncProgressOff READ accountSyncProgressOff NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSyncing READ accountSyncing NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSynced READ accountSynced NOTIFY frenchChanged)
    Q_PROPERTY(QString accountEraseServerProgress READ accountEraseServerProgress NOTIFY frenchChanged)
    Q_PROPERTY(QString accountEraseServerProgressBody READ accountEraseServerProgressBody NOTIFY frenchChanged)
    Q_PROPERTY(QString accountEraseServerProgressConfirm READ accountEraseServerProgressConfirm NOTIFY frenchChanged)
    Q_PROPERTY(QString accountServerProgressErased READ accountServerProgressErased NOTIFY frenchChanged)
    Q_PROPERTY(QString accountEraseKeepsServer READ accountEraseKeepsServer NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSignOut READ accountSignOut NOTIFY frenchChanged)
    Q_PROPERTY(QString accountDelete READ accountDelete NOTIFY frenchChanged)
    Q_PROPERTY(QString accountDeleteTitle READ accountDeleteTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString accountDeleteBody READ accountDeleteBody NOTIFY frenchChanged)
    Q_PROPERTY(QString accountDeleteSure READ accountDeleteSure NOTIFY frenchChanged)
    Q_PROPERTY(QString accountDeleteConfirm READ accountDeleteConfirm NOTIFY frenchChanged)
    Q_PROPERTY(QString accountDeleted READ accountDeleted NOTIFY frenchChanged)
    Q_PROPERTY(QString accountSignedOutByServer READ accountSignedOutByServer NOTIFY frenchChanged)
    Q_PROPERTY(QString accountOnline READ accountOnline NOTIFY frenchChanged)
    Q_PROPERTY(QString accountOnDevice READ accountOnDevice NOTIFY frenchChanged)
    Q_PROPERTY(QString accountNoneOnline READ accountNoneOnline NOTIFY frenchChanged)
    Q_PROPERTY(QString accountPutOnline READ accountPutOnline NOTIFY frenchChanged)
    Q_PROPERTY(QString accountDownload READ accountDownload NOTIFY frenchChanged)
    Q_PROPERTY(QString playerTheoryTab READ playerTheoryTab NOTIFY frenchChanged)
    Q_PROPERTY(QString playerPracticeTab READ playerPracticeTab NOTIFY frenchChanged)
    Q_PROPERTY(QString playerGoal READ playerGoal NOTIFY frenchChanged)
    Q_PROPERTY(QString playerDoneWhen READ playerDoneWhen NOTIFY frenchChanged)
    Q_PROPERTY(QString playerYesDone READ playerYesDone NOTIFY frenchChanged)
    Q_PROPERTY(QString playerNotYet READ playerNotYet NOTIFY frenchChanged)
    Q_PROPERTY(QString playerCorrect READ playerCorrect NOTIFY frenchChanged)
    Q_PROPERTY(QString playerNotQuite READ playerNotQuite NOTIFY frenchChanged)
    Q_PROPERTY(QString playerLessonCompleted READ playerLessonCompleted NOTIFY frenchChanged)
    Q_PROPERTY(QString playerExercises READ playerExercises NOTIFY frenchChanged)
    Q_PROPERTY(QString playerRig READ playerRig NOTIFY frenchChanged)
    Q_PROPERTY(QString playerMySetup READ playerMySetup NOTIFY frenchChanged)
    Q_PROPERTY(QString playerSetUpRig READ playerSetUpRig NOTIFY frenchChanged)
    Q_PROPERTY(QString playerSetUpWithSubstitutes READ playerSetUpWithSubstitutes NOTIFY frenchChanged)
    Q_PROPERTY(QString playerSetupSnapshots READ playerSetupSnapshots NOTIFY frenchChanged)
    Q_PROPERTY(QString playerEmptyRig READ playerEmptyRig NOTIFY frenchChanged)
    Q_PROPERTY(QString playerChanges READ playerChanges NOTIFY frenchChanged)
    Q_PROPERTY(QString playerKeepMine READ playerKeepMine NOTIFY frenchChanged)
    Q_PROPERTY(QString playerKeepMineAgain READ playerKeepMineAgain NOTIFY frenchChanged)
    Q_PROPERTY(QString playerMineGone READ playerMineGone NOTIFY frenchChanged)
    Q_PROPERTY(QString playerForgetMine READ playerForgetMine NOTIFY frenchChanged)
    Q_PROPERTY(QString playerRestoreRig READ playerRestoreRig NOTIFY frenchChanged)
    Q_PROPERTY(QString playerSessionSettings READ playerSessionSettings NOTIFY frenchChanged)
    Q_PROPERTY(QString playerClockLabel READ playerClockLabel NOTIFY frenchChanged)
    Q_PROPERTY(QString playerClockFree READ playerClockFree NOTIFY frenchChanged)
    Q_PROPERTY(QString playerClockClick READ playerClockClick NOTIFY frenchChanged)
    Q_PROPERTY(QString playerCountInLabel READ playerCountInLabel NOTIFY frenchChanged)
    Q_PROPERTY(QString playerNotationAbove READ playerNotationAbove NOTIFY frenchChanged)
    Q_PROPERTY(QString playerStandardNotation READ playerStandardNotation NOTIFY frenchChanged)
    Q_PROPERTY(QString playerThroughRig READ playerThroughRig NOTIFY frenchChanged)
    Q_PROPERTY(QString playerThroughRigOn READ playerThroughRigOn NOTIFY frenchChanged)
    Q_PROPERTY(QString playerThroughRigOff READ playerThroughRigOff NOTIFY frenchChanged)
    Q_PROPERTY(QString playerGuitarUnavailable READ playerGuitarUnavailable NOTIFY frenchChanged)
    Q_PROPERTY(QString playerPlay READ playerPlay NOTIFY frenchChanged)
    Q_PROPERTY(QString playerListen READ playerListen NOTIFY frenchChanged)
    Q_PROPERTY(QString playerListenToTab READ playerListenToTab NOTIFY frenchChanged)
    Q_PROPERTY(QString playerStopListening READ playerStopListening NOTIFY frenchChanged)
    Q_PROPERTY(QString playerCalibrationTitle READ playerCalibrationTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString playerCalibrationHelp READ playerCalibrationHelp NOTIFY frenchChanged)
    Q_PROPERTY(QString playerCalibrate READ playerCalibrate NOTIFY frenchChanged)
    Q_PROPERTY(QString playerCursorDelayHint READ playerCursorDelayHint NOTIFY frenchChanged)
    Q_PROPERTY(QString playerTapOnClick READ playerTapOnClick NOTIFY frenchChanged)
    Q_PROPERTY(QString playerUseMeasure READ playerUseMeasure NOTIFY frenchChanged)
    Q_PROPERTY(QString playerGettingReady READ playerGettingReady NOTIFY frenchChanged)
    Q_PROPERTY(QString playerCountIn READ playerCountIn NOTIFY frenchChanged)
    Q_PROPERTY(QString playerPaused READ playerPaused NOTIFY frenchChanged)
    Q_PROPERTY(QString playerStopped READ playerStopped NOTIFY frenchChanged)
    Q_PROPERTY(QString playerWellDone READ playerWellDone NOTIFY frenchChanged)
    Q_PROPERTY(QString playerPreviousBar READ playerPreviousBar NOTIFY frenchChanged)
    Q_PROPERTY(QString playerNextBar READ playerNextBar NOTIFY frenchChanged)
    Q_PROPERTY(QString playerRestart READ playerRestart NOTIFY frenchChanged)
    Q_PROPERTY(QString playerTapToLoop READ playerTapToLoop NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsTunerMute READ toolsTunerMute NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsFretboard READ toolsFretboard NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsCircleOfFifths READ toolsCircleOfFifths NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsAppearance READ toolsAppearance NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsAppearanceSystem READ toolsAppearanceSystem NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsAppearanceLight READ toolsAppearanceLight NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsAppearanceDark READ toolsAppearanceDark NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsData READ toolsData NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsExportData READ toolsExportData NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsDataExported READ toolsDataExported NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsEraseData READ toolsEraseData NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsEraseTitle READ toolsEraseTitle NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsEraseBody READ toolsEraseBody NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsDataErased READ toolsDataErased NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsTempoHeading READ toolsTempoHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsTapTempo READ toolsTapTempo NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsSignatureHeading READ toolsSignatureHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsVolumeHeading READ toolsVolumeHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsRandomMuteHeading READ toolsRandomMuteHeading NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsEveryClickHeard READ toolsEveryClickHeard NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsKeepFirstBeat READ toolsKeepFirstBeat NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsStartMetronome READ toolsStartMetronome NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsAccompanimentIntro READ toolsAccompanimentIntro NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsAccompanimentNote READ toolsAccompanimentNote NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsTempoBpm READ toolsTempoBpm NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsPlayThroughRig READ toolsPlayThroughRig NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsThroughRigOn READ toolsThroughRigOn NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsThroughRigOff READ toolsThroughRigOff NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsWholeNeck READ toolsWholeNeck NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsCaged READ toolsCaged NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsThreePerString READ toolsThreePerString NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsChordShapes READ toolsChordShapes NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsPositionsHint READ toolsPositionsHint NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsThreePerStringNeedsSeven READ toolsThreePerStringNeedsSeven NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsChordShapesNeedChord READ toolsChordShapesNeedChord NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsOtherTuning READ toolsOtherTuning NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsTuningNotes READ toolsTuningNotes NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsTuningInvalid READ toolsTuningInvalid NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsFretboardLegend READ toolsFretboardLegend NOTIFY frenchChanged)
    Q_PROPERTY(QString toolsSameNotes READ toolsSameNotes NOTIFY frenchChanged)

public:
    // French by the application's default locale until told otherwise.
    explicit Texts(QObject* parent = nullptr);

    using S::french;
    // Serves as the WRITE side of the french property, so an assignment in QML ends here. Directly
    // connected handlers have finished by the time the call returns, and the texts read after it
    // are in the new language.
    void setFrench(bool french);

    // A binding that calls this or another method below does not notice a language change by
    // itself, since a method has no notify signal. It must also read french, as in an expression
    // that names texts.french before it calls texts.level(1); otherwise the old text stays on
    // screen.
    Q_INVOKABLE QString level(int value) const;
    // The integer is the enumerator's underlying value, so the order of LessonKind is part of the
    // contract with QML: moving an enumerator changes what a number written there means.
    Q_INVOKABLE QString kindOne(int value) const;
    // Asks for another text than kindOne for the same LessonKind. QML can keep one integer and
    // call whichever of the two it needs.
    Q_INVOKABLE QString kind(int value) const;
    // The subject is told by a string key, not by an enumeration, so a misspelt key is found
    // neither by the compiler nor by a cast. It is passed on exactly as written, case and spaces
    // included.
    Q_INVOKABLE QString subject(const QString& key) const;
    // Takes the group's name, where subject takes a subject's key. Both are strings, so using one
    // for the other raises no error at the call.
    Q_INVOKABLE QString subjectGroup(const QString& name) const;
    // The name is not trimmed or tested for being empty before it goes into the text. A caller
    // that must not show a blank name has to test for it first.
    Q_INVOKABLE QString rigReplacePreset(const QString& name) const;
    // Has the same signature as rigReplacePreset and is told from it by name alone, so the caller
    // has to know which of the two is being replaced.
    Q_INVOKABLE QString rigReplaceBoard(const QString& name) const;
    // Returns words and deletes nothing: the method is const and holds no reference to a preset.
    // The action itself belongs to the caller.
    Q_INVOKABLE QString rigDeletePreset(const QString& name) const;
    // Meant for a name that is known at the time of the call; the returned string is a copy and
    // does not follow a later renaming.
    Q_INVOKABLE QString rigImported(const QString& name) const;
    // Takes a whole number. A fraction in a JavaScript number is lost at the int parameter, so 2.7
    // arrives as 2.
    Q_INVOKABLE QString rigSnapshots(int n) const;
    // Like rigSnapshots, takes the bare number and not a finished string, so the caller should not
    // add a word or a plural of its own.
    Q_INVOKABLE QString rigBlocks(int n) const;
    // Differs from rigSnapshots by one letter and shares its signature. The two forward to
    // different texts, and an exchange of them shows up only on screen.
    Q_INVOKABLE QString rigSnapshotN(int n) const;
    // The id is all that is passed. Texts keeps no list of blocks, so a block's own name cannot be
    // looked up from here and has to come in as a string, as it does in rigBlockFailed.
    Q_INVOKABLE QString rigBlock(int id) const;
    // Neither parameter has a default, so a call from QML has to give both, the name first and the
    // error second.
    Q_INVOKABLE QString rigBlockFailed(const QString& name, const QString& error) const;
    // Takes the name as text, ready to show. If the name itself depends on the language, it has to
    // be fetched again along with this text when the language changes.
    Q_INVOKABLE QString rigGain(const QString& name) const;
    // The factor is a whole number; 1 is passed on like any other, so a caller that wants no text
    // at a factor of 1 must leave out the call.
    Q_INVOKABLE QString rigRunsAtTimes(int factor) const;
    // The version is a string, which keeps what a number would lose: 1.10 held as a number would
    // be written as 1.1.
    Q_INVOKABLE QString rigVersion(const QString& version) const;
    // The detail is inserted as it was received. It is not translated on the way, so it stays in
    // its own language after setFrench.
    Q_INVOKABLE QString rigRefused(const QString& detail) const;
    // Takes the engine as text, so whatever describes it has to be put into one string by the
    // caller.
    Q_INVOKABLE QString rigConnecting(const QString& engine) const;
    // Takes the revision alone; rigStatus takes the same number together with a status.
    Q_INVOKABLE QString rigRevision(int revision) const;
    // The status comes as finished text and the revision as a number. The order is the reverse of
    // what a caller coming from rigRevision might try, but the differing types make a mix-up
    // easier to see.
    Q_INVOKABLE QString rigStatus(const QString& status, int revision) const;
    // Expects the underlying value of a Category. A number outside that enumeration is a broken
    // precondition, as the method does not test for it.
    Q_INVOKABLE QString rigCategory(int category) const;
    // Expects a Form value from the engine protocol, which is a separate numbering from the one
    // rigCategory takes.
    Q_INVOKABLE QString rigForm(int form) const;
    // The error text is handed through unchanged, line breaks included, so the place that shows it
    // has to cope with its length.
    Q_INVOKABLE QString rigDoesNotBuild(const QString& error) const;
    // Gives one of two texts kept for a Grade; rigGradeMeaning gives the other for the same
    // integer.
    Q_INVOKABLE QString rigGradeName(int grade) const;
    // A Grade enumerator that is added later reaches this method and rigGradeName alike, so both
    // texts have to be thought of together.
    Q_INVOKABLE QString rigGradeMeaning(int grade) const;
    // Takes a state of the loop, not an action on it. For the action, midiLoop has its own
    // enumeration.
    Q_INVOKABLE QString rigLoopState(int state) const;
    // The outputs come as one string, so several of them have to be joined, separators included,
    // before the call.
    Q_INVOKABLE QString audioAutomaticVia(const QString& outputs) const;
    // The frames are a number but the milliseconds are text, so their rounding is settled by the
    // caller. A JavaScript number given for ms would be turned to text with a decimal point, as in
    // 2.5, whatever the language; a decimal comma has to be written beforehand.
    Q_INVOKABLE QString audioBufferChoice(int frames, const QString& ms) const;
    // Takes the milliseconds as text like audioBufferChoice, so one formatted string can be used
    // for both.
    Q_INVOKABLE QString audioLatencyNote(const QString& ms) const;
    // The total comes first and its parts after it. As all five are strings, neither the compiler
    // nor this class can notice two that are exchanged, or parts that do not add up to the total.
    Q_INVOKABLE QString audioLatencyMeasured(const QString& total, const QString& input, const QString& waiting, const QString& rig, const QString& output) const;
    // Takes the level as text with its decimals already chosen, unlike audioOffCalibration, which
    // takes the number itself.
    Q_INVOKABLE QString audioCalibrated(const QString& level) const;
    // The one audio method here with a double. The value should be passed unrounded and with its
    // sign, not as a string made for audioCalibrated.
    Q_INVOKABLE QString audioOffCalibration(double offset) const;
    // Level first, volts second, both already written out. No conversion between the two is made,
    // so they must describe the same setting when they are passed.
    Q_INVOKABLE QString audioInterfaceLevel(const QString& level, const QString& volts) const;
    // The source is a string that goes on unchanged; an empty one is not replaced by a default
    // here.
    Q_INVOKABLE QString audioInterfaceSource(const QString& source) const;
    // For the case in which a maker can be named. When none can, audioCalibrateUnknown takes the
    // level alone, which spares the caller an empty maker.
    Q_INVOKABLE QString audioCalibrateByMaker(const QString& maker, const QString& level) const;
    // Takes the same kind of level text as audioCalibrateByMaker, so a caller can format the level
    // once and then choose between the two.
    Q_INVOKABLE QString audioCalibrateUnknown(const QString& level) const;
    // The number of samples is passed as it is; it is not turned into a time, for which a sample
    // rate would be needed that this method does not receive.
    Q_INVOKABLE QString audioSamples(int n) const;
    // The elapsed time is text, so a clock that runs has to call this again for each new value.
    // The returned string does not advance.
    Q_INVOKABLE QString audioRecording(const QString& elapsed) const;
    // Reports what the caller already knows. It does not look for the take, so it should be called
    // after the saving has succeeded.
    Q_INVOKABLE QString audioTakeSaved(const QString& name) const;
    // The counterpart of audioTakeSaved for a take that did not arrive; it has the same signature,
    // so the caller's test of the outcome decides which text appears.
    Q_INVOKABLE QString audioTakeNotFetched(const QString& name) const;
    // Both readings are text. The sign of the cents, and whether a plus is written, are therefore
    // settled before the call.
    Q_INVOKABLE QString audioPitchReading(const QString& hertz, const QString& cents) const;
    // The length is not measured from the line here but passed beside it, so a caller that has
    // already shortened the line can still give the longer figure.
    Q_INVOKABLE QString audioTruncatedLine(const QString& line, int length) const;
    // The notes come as one string and the range as two integers. Nothing compares from with to,
    // so an inverted range is passed on as it stands.
    Q_INVOKABLE QString audioFretboardSemantics(int from, int to, const QString& notes) const;
    // The first two arguments are both int, with the string before the fret. The note and the
    // degree are both text, with the note first, so there are two pairs that can be exchanged
    // unnoticed.
    Q_INVOKABLE QString audioFretNoteSemantics(int string, int fret, const QString& note, const QString& degree) const;
    // Source first, target second: the two strings describe opposite ends of an assignment, and
    // swapping them turns its meaning around.
    Q_INVOKABLE QString midiLearned(const QString& source, const QString& target) const;
    // Names the target alone. If the source matters too, midiLearned is the method that takes
    // both.
    Q_INVOKABLE QString midiTaken(const QString& target) const;
    // Takes the block as text, not as the id that rigBlock takes.
    Q_INVOKABLE QString midiBypass(const QString& block) const;
    // The index goes on with no offset, as in rigSnapshotN. A change of origin in one caller
    // therefore has to be made in that caller and not in this class.
    Q_INVOKABLE QString midiSnapshot(int index) const;
    // Track and action are both integers, but only the action is read as a LoopAction. Given the
    // other way round, the track would be taken for an action without any error.
    Q_INVOKABLE QString midiLoop(const QString& looper, int track, int action) const;
    // The track is a ready string here, in contrast to midiLoop, where a track is a number.
    Q_INVOKABLE QString backingOver(const QString& track) const;
    // The reason is inserted as given. If it comes from this object too, both have to be fetched
    // again after a language change, or the result mixes two languages.
    Q_INVOKABLE QString backingRefused(const QString& reason) const;
    // The part comes before the whole, as it does in lessonsDoneOf. Whether found is at most total
    // is not tested.
    Q_INVOKABLE QString lessonsFoundOf(int found, int total) const;
    // The date is text, so its format and language are the caller's matter; compare keptTakeName,
    // which takes the moment itself.
    Q_INVOKABLE QString lessonsDoneOn(const QString& date) const;
    // A total of 0 is passed on with no division made, so an empty set of lessons raises no error
    // here.
    Q_INVOKABLE QString lessonsDoneOf(int done, int total) const;
    // Whole minutes. A duration held in seconds has to be converted first: 90 seconds passed as
    // they are would be taken for 90 minutes.
    Q_INVOKABLE QString lessonsMin(int n) const;
    // Takes minutes like lessonsMin but asks for another text. A practice time under one minute,
    // divided as integers, arrives as 0.
    Q_INVOKABLE QString lessonsMinutesPractised(int n) const;
    // Expects a Standing value. The map text in lessonsMapNodeSemantics wants the standing as
    // words, so this method's integer must not be given there.
    Q_INVOKABLE QString lessonsStanding(int standing) const;
    // The titles are one string. Their separator, and any limit on how many are listed, have to be
    // applied before the call.
    Q_INVOKABLE QString lessonsDoFirst(const QString& titles) const;
    // Takes the reasons joined into one string like the titles in lessonsDoFirst, not as a list.
    Q_INVOKABLE QString lessonsNotAvailable(const QString& reasons) const;
    // Four strings in the order role, title, subject, standing. Subject and standing are the words
    // to be read out, not a key and a number, so those have to be turned into text first.
    Q_INVOKABLE QString lessonsMapNodeSemantics(const QString& role, const QString& title, const QString& subject, const QString& standing) const;
    // The number is what remains beyond the items shown, as far as the caller is concerned: with
    // 12 items and 5 shown, it is the caller who subtracts and passes 7.
    Q_INVOKABLE QString lessonsMore(int n) const;
    // Both ends are passed, also when they are equal. For a single bar the call is songBars(4, 4),
    // since there is no form with one argument.
    Q_INVOKABLE QString songBars(int first, int last) const;
    // Three integers: the tempo it starts from, the one it goes to, and the times. (60, 90, 5) and
    // (60, 5, 90) both compile, so the count must be kept last.
    Q_INVOKABLE QString songLoopTempo(int from, int to, int times) const;
    // The tonic and the mode are separate, so the tonic must not carry a word for minor already;
    // the flag is what tells the mode.
    Q_INVOKABLE QString songKey(const QString& tonic, bool minor) const;
    // Takes the key as one string, where songKey takes a tonic and a flag.
    Q_INVOKABLE QString songKeyChords(const QString& key) const;
    // Section, root and pattern are all strings and go on in this order. An empty section is not
    // singled out, so leaving it blank does not select another method.
    Q_INVOKABLE QString songScale(const QString& section, const QString& root, const QString& pattern) const;
    // The fret is passed even when it is 0. If no capo should mean no text, the caller has to
    // leave out the call.
    Q_INVOKABLE QString songCapo(int fret) const;
    // QML can hand over a JavaScript array of strings for the list. The order of the notes is
    // kept, so it has to be the order in which they should be read.
    Q_INVOKABLE QString songTuning(const QStringList& notes, bool standard) const;
    // A string key like the one of subject, but for techniques; the two sets of keys go to
    // different methods of S.
    Q_INVOKABLE QString songTechnique(const QString& key) const;
    // Expects a SongRights value, which says what kind of rights apply. The name of a holder goes
    // to songHolder instead.
    Q_INVOKABLE QString songRights(int rights) const;
    // The holder's name is passed unchanged, so an absent holder should be dealt with before the
    // call and not by an empty string.
    Q_INVOKABLE QString songHolder(const QString& holder) const;
    // Kept apart from songHolder although the signatures are equal: the one who provides a song
    // need not be the one who holds the rights.
    Q_INVOKABLE QString songProvidedBy(const QString& provider) const;
    // The name is that of the other program, the one to be paused, and not of the one about to
    // start. A single string cannot show which was meant.
    Q_INVOKABLE QString programPauseOther(const QString& name) const;
    // The lessons come joined in one string. A heading without arguments stands beside it as the
    // property programUnavailableTitle.
    Q_INVOKABLE QString programUnavailable(const QString& lessons) const;
    // Uses StepStanding, so it fits the steps of a program and not the lessons that
    // lessonsStanding describes.
    Q_INVOKABLE QString programStanding(int standing) const;
    // The date is a required argument for each ProgramAction. The caller formats it, and the same
    // form should be used for the other dates shown beside it.
    Q_INVOKABLE QString programAction(int action, const QString& date) const;
    // A number of days, in contrast to programDay, whose single integer has the same type but goes
    // to another text.
    Q_INVOKABLE QString programDays(int n) const;
    // The number goes on without an offset, so an index that starts at 0 has to be raised by one
    // first if the first day is to be shown as 1.
    Q_INVOKABLE QString programDay(int n) const;
    // The position comes first and the length second: day 3 of 30 is programDayOf(3, 30).
    Q_INVOKABLE QString programDayOf(int day, int days) const;
    // Takes days completed, which differs from the current day in programDayOf: on day 3 with two
    // days finished the first argument is 2 here and 3 there.
    Q_INVOKABLE QString programDaysDone(int done, int days) const;
    // Counts steps and not days. The signature is that of programDaysDone, so a mix-up of the
    // units shows only in the text.
    Q_INVOKABLE QString programStepsDone(int done, int steps) const;
    // The number of skipped items is passed separately; it is not derived from the totals given to
    // programStepsDone.
    Q_INVOKABLE QString programSkipped(int n) const;
    // Takes the id itself, since an item that is missing may have no title to show.
    Q_INVOKABLE QString programMissingItem(const QString& id) const;
    // All three are integers in the order exercise, exercises, time. The time goes on as a bare
    // number, so it must already be in the sense that the text expects.
    Q_INVOKABLE QString resumeAt(int exercise, int exercises, int time) const;
    // For a place given as a step. It has the same shape as whereExercise, so the caller chooses
    // by what it counts.
    Q_INVOKABLE QString whereStep(int step, int steps) const;
    // For a place given as an exercise. The position is not tested against the number of
    // exercises.
    Q_INVOKABLE QString whereExercise(int exercise, int exercises) const;
    // Takes the place as one finished string, the type that whereStep and whereExercise return,
    // and not as numbers.
    Q_INVOKABLE QString inProgressAt(const QString& where) const;
    // Whole seconds. Unlike livePhrase, which takes its seconds as text, this parameter cannot
    // carry a fraction.
    Q_INVOKABLE QString restAfter(int seconds) const;
    // In a countdown the fraction is cut off, not rounded: 4.9 seconds left arrive as 4, so a
    // caller that wants 5 shown has to round up first.
    Q_INVOKABLE QString restLeft(int seconds) const;
    // First and last bar, both given even for a single one. The difference between them is not
    // worked out here, so no count of bars should be passed as the second.
    Q_INVOKABLE QString barsPlayed(int first, int last) const;
    // Takes a name of the unit and returns a mark as text, which has the type that bestTempo takes
    // for its second argument.
    Q_INVOKABLE QString tempoUnitMark(const QString& unit) const;
    // The tempo is a whole number and the mark is text. The number alone does not say which unit
    // it counts, so the two have to belong together.
    Q_INVOKABLE QString bestTempo(int bpm, const QString& mark) const;
    // A whole percentage: a rate held as 0.75 has to be multiplied first and passed as 75, since
    // the fraction itself would arrive as 0.
    Q_INVOKABLE QString soundSpeed(int percent) const;
    // Puts in a reason that is known as text. For a problem known by its number, mediumProblem is
    // the method to call.
    Q_INVOKABLE QString soundRefused(const QString& reason) const;
    // Expects a MediumProblem value. The returned string can be used where a reason is wanted as
    // text.
    Q_INVOKABLE QString mediumProblem(int problem) const;
    // One of two requests for a note; the caller decides between this and pitchAskSing, as nothing
    // here knows how the note will be given.
    Q_INVOKABLE QString pitchAskPlay(const QString& note) const;
    // Takes the note's name as text like pitchAskPlay, so the same string serves either way of
    // answering.
    Q_INVOKABLE QString pitchAskSing(const QString& note) const;
    // The cents are a whole number with a sign: -12 and 12 are different readings, so an absolute
    // value must not be passed.
    Q_INVOKABLE QString pitchHeard(const QString& note, int cents) const;
    // The shift is signed, and 0 is passed on as well. Taking the absolute value first would lose
    // the direction.
    Q_INVOKABLE QString pitchShift(int semitones) const;
    // Both parts are names as shown on screen, section first. They should be fetched in the same
    // language as this text.
    Q_INVOKABLE QString voiceStepWhere(const QString& section, const QString& tab) const;
    // The percentage is an integer, so a share held as 0.85 would arrive as 0; it has to be passed
    // as 85.
    Q_INVOKABLE QString voiceInBand(int percent) const;
    // The cents are text here, while pitchHeard takes them as an integer. The sign has to be
    // written by the caller.
    Q_INVOKABLE QString voiceCentsFrom(const QString& note, const QString& cents) const;
    // The time is text, so it is a snapshot: as long as a recording runs, the caller has to ask
    // again to show progress.
    Q_INVOKABLE QString takeRecording(const QString& time) const;
    // Wants the number of things that would be cleared, counted at the time of asking. A count
    // taken earlier would make the question wrong.
    Q_INVOKABLE QString takeClearAsk(int count) const;
    // The two ends are text, so their order cannot be compared here. A selection dragged backwards
    // has to be put in order before it is formatted.
    Q_INVOKABLE QString takeSelection(const QString& from, const QString& to) const;
    // A single moment, for which takeSelection would need the same string twice.
    Q_INVOKABLE QString takeAt(const QString& time) const;
    // Takes a count; keptNotes takes one too but leads to another text.
    Q_INVOKABLE QString takeNotesCount(int count) const;
    // The length is text with its unit settled by the caller, and describes a duration, not a
    // number of gaps.
    Q_INVOKABLE QString takeGaps(const QString& length) const;
    // A number that identifies a take, so it must be the same for that take wherever it is shown;
    // a position in a list changes when an earlier entry is removed.
    Q_INVOKABLE QString takeNumber(int number) const;
    // Has the same form as takeNumber but numbers phrases. Neither method adds one to an index.
    Q_INVOKABLE QString takePhrase(int number) const;
    // The order is good, work, listen. The three counts are independent, and no total is formed or
    // expected.
    Q_INVOKABLE QString remarksCount(int good, int work, int listen) const;
    // The style is passed as text. remarksFromReferences takes a count before the style, so the
    // two calls are not exchangeable.
    Q_INVOKABLE QString remarksDefaults(const QString& style) const;
    // The count comes first here, whereas referencesProfile has the style first. The differing
    // types are the only sign of which order is meant.
    Q_INVOKABLE QString remarksFromReferences(int count, const QString& style) const;
    // Expects a RemarkCode. The kind of a remark is a separate enumeration, and its value must not
    // be given here.
    Q_INVOKABLE QString remarkTitle(int code) const;
    // Takes the style as text and converts nothing, so a ReferenceStyle number has to go through
    // referenceStyleName first.
    Q_INVOKABLE QString compareTitle(const QString& style) const;
    // Expects a ProfileMeasure. For a measure of the comparison, comparedMeasure is the one with
    // the matching enumeration.
    Q_INVOKABLE QString profileMeasure(int measure) const;
    // Style first, then the count. A count of 0 is passed on, so the case without references has
    // to be caught by the caller if it needs other words.
    Q_INVOKABLE QString referencesProfile(const QString& style, int count) const;
    // Turns a ReferenceStyle number into a name, which is the form that the methods with a style
    // string can take.
    Q_INVOKABLE QString referenceStyleName(int style) const;
    // The number added by this one operation has to come from the caller; the object keeps no
    // earlier total to subtract from.
    Q_INVOKABLE QString libraryAdded(int count) const;
    // Takes the bare count, with 0 passed like any other number; the property libraryEmpty exists
    // beside it for a text without one.
    Q_INVOKABLE QString voices(int count) const;
    // The place is shown as given, so a path should be turned into a readable form before the
    // call. Failure has its own text in the property exportFailed.
    Q_INVOKABLE QString exportDone(int count, const QString& place) const;
    // The step is text and names what to sing; voiceSingNote takes numbers instead and tells which
    // one in a series.
    Q_INVOKABLE QString voiceSing(const QString& step) const;
    // The number of the note comes before the count: the second of three is voiceSingNote(2, 3),
    // with the first being 1 if the caller counts that way.
    Q_INVOKABLE QString voiceSingNote(int number, int count) const;
    // The cents are text, and no note is passed along with them; voiceCentsFrom is the method that
    // names the note as well.
    Q_INVOKABLE QString voiceYourNote(const QString& cents) const;
    // Takes a length as text, so the limit it tells of is not stored here. If the limit changes,
    // the caller's string has to change with it.
    Q_INVOKABLE QString importCut(const QString& length) const;
    // Reports a number found in one import; the count has to be complete before the call, since
    // the text does not update.
    Q_INVOKABLE QString importAnnotations(int count) const;
    // Has the signature of importAnnotations and importAdd. All three take a bare count, so the
    // method's name is the only guard against showing the wrong one.
    Q_INVOKABLE QString importCorpus(int count) const;
    // A text that depends on how many are chosen, so a binding should read the count from a
    // property; then it is worked out again as the choice changes.
    Q_INVOKABLE QString importAdd(int count) const;
    // Expects a Figure value, the same enumeration as voiceFigure but another text for it.
    Q_INVOKABLE QString followFigure(int figure) const;
    // Takes a whole percentage, which the caller rounds. Left to the int parameter, 89.9 would
    // become 89.
    Q_INVOKABLE QString followShare(int percent) const;
    // The partner of followFigure. An integer kept for one of them is valid for the other.
    Q_INVOKABLE QString voiceFigure(int figure) const;
    // The score is passed as two counts, good before all, and not as a percentage.
    Q_INVOKABLE QString voiceInTimeScore(int good, int count) const;
    // The style is a string here, whereas referenceStyleName takes a number. Passing the number
    // would turn it into digits and not into a name.
    Q_INVOKABLE QString styleName(const QString& style) const;
    // The value is text with its unit and decimals chosen, while the percentile is a whole number.
    // Rounding happens before the call for both.
    Q_INVOKABLE QString stylePlaced(const QString& value, int percentile) const;
    // The verdict is identified by a string, so a value that is misspelt is passed on without any
    // error from this class.
    Q_INVOKABLE QString styleVerdict(const QString& verdict) const;
    // Takes the name to be shown as it is. A longer name gives a longer text, which is for the
    // layout to handle.
    Q_INVOKABLE QString referenceColumns(const QString& name) const;
    // Expects a CompareGroup, which is the heading's enumeration and not that of the measures
    // under it.
    Q_INVOKABLE QString compareGroup(int group) const;
    // Expects a CompareMeasure. The name differs from that of profileMeasure in form as well,
    // which helps to keep the two enumerations apart.
    Q_INVOKABLE QString comparedMeasure(int measure) const;
    // Takes a take's number, with no offset added, so it agrees with takeNumber when both are
    // given the same value.
    Q_INVOKABLE QString followRecorded(int number) const;
    // A whole tempo. One set to 92.5 would arrive as 92, so a caller with finer tempos has to
    // round in the way it wants shown.
    Q_INVOKABLE QString againstClick(int tempo) const;
    // The notes sung come first and the number expected second, which is the order of the other
    // methods that take a part and a whole.
    Q_INVOKABLE QString targetSung(int sung, int count) const;
    // A distance in semitones and therefore a difference of two notes, which the caller has to
    // compute; the notes themselves are not passed.
    Q_INVOKABLE QString liveSemitones(int count) const;
    // The seconds are text, so a fraction such as 3.4 can be kept, which the int parameter of
    // restLeft could not do.
    Q_INVOKABLE QString livePhrase(const QString& seconds) const;
    // Takes the seconds as text like livePhrase. Formatting both with the same number of decimals
    // keeps them comparable on screen.
    Q_INVOKABLE QString liveLongest(const QString& seconds) const;
    // The rate is text, so its decimals are kept, while the extent is a whole number and loses
    // them.
    Q_INVOKABLE QString liveVibratoReading(const QString& rate, int extent) const;
    // QML can pass a JavaScript Date. The moment should be the one stored with the take, because
    // the current time would give the take a new name at each call.
    Q_INVOKABLE QString keptTakeName(const QDateTime& moment) const;
    // Takes a percentage from 85 rather than 0.85, like the other share texts. The tolerance that
    // the share refers to is not an argument.
    Q_INVOKABLE QString keptWithin(int percent) const;
    // A count from a take that has been kept, given by the caller; the take is not opened to count
    // its notes.
    Q_INVOKABLE QString keptNotes(int count) const;
    // Two flags give four combinations, and all four are passed on: a muted input can still be
    // marked as going through the rig. The flags have the same type, with muted first.
    Q_INVOKABLE QString guitarInputIs(bool muted, bool throughRig) const;
    // Expects a MidiLimit. The heading that goes with such limits is the property midiLimitsTitle.
    Q_INVOKABLE QString midiLimit(int limit) const;
    // Takes the name of the part to repeat as text; the bar numbers belong to arrangementPart.
    Q_INVOKABLE QString arrangementLoop(const QString& name) const;
    // Only a number is passed, so what is being counted must match the wording; this is the place
    // to check first if the unit in a caller changes.
    Q_INVOKABLE QString arrangementPreview(int count) const;
    // Three integers follow the name: which repeat, then the first and last bar. (name, 2, 5, 8)
    // means repeat 2 with bars 5 to 8, and moving the repeat to the end would still compile.
    Q_INVOKABLE QString arrangementPart(const QString& name, int repeat, int first, int last) const;
    // Takes a whole tempo and returns text, so the result must not be read back as a number.
    Q_INVOKABLE QString arrangementBpm(int tempo) const;
    // The number is that of the problems left out of the list. With 9 problems and 3 shown, the
    // caller passes 6.
    Q_INVOKABLE QString arrangementMoreProblems(int count) const;
    // QML can hand over an array of strings for the messages. They stay a list, so several can be
    // given for one field without joining them first.
    Q_INVOKABLE QString accountField(const QString& field, const QStringList& messages) const;
    // The address is placed in the text unchanged. After signing out the old string still holds
    // it, so the caller has to drop the text.
    Q_INVOKABLE QString accountSignedInAs(const QString& address) const;
    // Should be called once the transfer has succeeded, since this method cannot tell whether it
    // has.
    Q_INVOKABLE QString accountPutOnlineDone(const QString& name) const;
    // The name is that of the finished download. It is not compared with names already on the
    // device; accountReplaceLocal words that question.
    Q_INVOKABLE QString accountDownloaded(const QString& name) const;
    // Wants the name of the local item that would be lost, which should be looked up just before
    // asking.
    Q_INVOKABLE QString accountReplaceLocal(const QString& name) const;
    // The list holds numbers, and an array of numbers from QML fits it. The names of missing
    // blocks cannot be given this way.
    Q_INVOKABLE QString accountMissingBlocks(const QList<int>& blocks) const;
    // A question about the online copy. rigDeletePreset has the same signature but its own
    // wording, so the two must not be exchanged.
    Q_INVOKABLE QString accountDeleteOnline(const QString& name) const;
    // Level and minutes are both integers and stand side by side. The level is the Level value
    // that the level method takes, not its name.
    Q_INVOKABLE QString playerLessonLine(int level, int minutes, const QString& author) const;
    // Position first, number of steps second. whereStep takes the same pair for a different text.
    Q_INVOKABLE QString playerStepOf(int step, int steps) const;
    // The names come joined in one string; playerChanged, by contrast, takes its controls as a
    // list.
    Q_INVOKABLE QString playerMissing(const QString& names) const;
    // What was asked for comes first and what replaces it second. Exchanged, the text would claim
    // the opposite, and the types would not show it.
    Q_INVOKABLE QString playerInsteadOf(const QString& name, const QString& substitute) const;
    // The case in which playerInsteadOf has no second name to show. Calling this one avoids
    // passing an empty substitute.
    Q_INVOKABLE QString playerNoSubstitute(const QString& name) const;
    // Takes the title alone; the names of the current and the next setup belong to
    // playerSetUpBody.
    Q_INVOKABLE QString playerSetUpTitle(const QString& title) const;
    // The setup that is being left comes first and the one to come second. Both are strings, so
    // the direction of the change rests on their order.
    Q_INVOKABLE QString playerSetUpBody(const QString& current, const QString& next) const;
    // One of three texts for a difference between setups, with playerRemoved and playerChanged;
    // the caller finds the difference and chooses.
    Q_INVOKABLE QString playerAdded(const QString& name) const;
    // The mirror of playerAdded. Which is which depends on the direction of the comparison, so old
    // and new must be the same way round for both.
    Q_INVOKABLE QString playerRemoved(const QString& name) const;
    // One block with a list of its controls. An empty list is passed on as it is, so an unchanged
    // block should not be reported at all.
    Q_INVOKABLE QString playerChanged(const QString& block, const QStringList& controls) const;
    // Has the same shape as playerAdded and playerRemoved, for something that stays. It is not
    // implied by the absence of the other two and has to be asked for.
    Q_INVOKABLE QString playerKept(const QString& name) const;
    // True stands for the input. The levels are doubles, the old one before the new one, and
    // should be passed unrounded.
    Q_INVOKABLE QString playerLevel(bool input, double from, double to) const;
    // Builds a name from a title. The result depends on the language, so if it is stored and
    // searched for later, the stored string should be used and not one built again.
    Q_INVOKABLE QString playerMineName(const QString& title) const;
    // Takes the number of bars, not of beats. A value of 0 is passed like any other, so a count-in
    // that is off needs the caller's decision.
    Q_INVOKABLE QString playerCountInBars(int n) const;
    // The share that is left out, not the share that is heard: if three clicks in four are heard,
    // the argument is 25.
    Q_INVOKABLE QString playerClicksLeftOut(int percent) const;
    // A percentage of the written tempo as a whole number, where 100 would be the unchanged speed.
    Q_INVOKABLE QString playerSpeed(int percent) const;
    // The reason is text and goes in unchanged, so it should be a phrase fit to be read by the
    // player.
    Q_INVOKABLE QString playerTabNotPlayable(const QString& reason) const;
    // Has the same three integers as songLoopTempo, in the same order, for an exercise and with
    // its own text.
    Q_INVOKABLE QString playerExerciseTempo(int from, int to, int times) const;
    // Whole milliseconds. A delay kept in seconds, such as 0.04, would arrive as 0 and has to be
    // passed as 40.
    Q_INVOKABLE QString playerCursorDelay(int ms) const;
    // The number still wanted is the caller's to work out; with 8 needed and 5 made, it passes 3
    // if the rest is what should be shown.
    Q_INVOKABLE QString playerTapsNeeded(int n) const;
    // The measured delay comes first and the number of taps behind it second. (40, 8) and (8, 40)
    // are both valid calls, so the order needs care.
    Q_INVOKABLE QString playerMeasured(int ms, int taps) const;
    // Takes the same pair as whereExercise. The two are separate texts, so a change of wording in
    // one does not reach the other.
    Q_INVOKABLE QString playerExerciseOf(int exercise, int exercises) const;
    // The first two integers form a pair, the current time and how many there are; the tempo
    // follows them as a separate figure.
    Q_INVOKABLE QString playerTimeOf(int time, int times, int bpm) const;
    // The bar comes before the number of bars. During a count-in there may be no current bar, and
    // this method offers no value for that.
    Q_INVOKABLE QString playerBarOf(int bar, int bars) const;
    // Takes the bar already chosen as the start, while the end is still open. When both are known,
    // playerLoopBars takes them.
    Q_INVOKABLE QString playerTapLoopEnd(int bar) const;
    // Wants the bars in rising order. If the end was tapped before the start, they have to be
    // exchanged by the caller, as no comparison is made here.
    Q_INVOKABLE QString playerLoopBars(int first, int last) const;
    // A bare whole number is passed. playerClicksLeftOut names its parameter a percentage, so the
    // two should not be fed the same value without a check.
    Q_INVOKABLE QString toolsClickChances(int n) const;
    // The error is text. For a known plan problem, it should be worded before the call, as no
    // problem code is accepted.
    Q_INVOKABLE QString toolsPlanError(const QString& error) const;
    // Takes an error as text; a MidiLimit has its own method, midiLimit, and is not an error
    // string.
    Q_INVOKABLE QString toolsMidiExportFailed(const QString& error) const;
    // Takes the pattern's name as a string and adds no lookup of its own, so the value must be one
    // that S can deal with.
    Q_INVOKABLE QString toolsPattern(const QString& name) const;
    // The position is a number, but where it starts is text, so that a fret or a note can be
    // described there by the caller.
    Q_INVOKABLE QString toolsPosition(int n, const QString& from) const;
    // Takes the shape alone; toolsShapeChart adds the chord.
    Q_INVOKABLE QString toolsShape(const QString& shape) const;
    // Shape first, chord second. Both may be short strings that look alike, such as single
    // letters, so an exchange is hard to notice on screen.
    Q_INVOKABLE QString toolsShapeChart(const QString& shape, const QString& chord) const;
    // The number is a fret; toolsNeckSettings takes the same value as its first argument when all
    // the settings are told at once.
    Q_INVOKABLE QString toolsCapo(int n) const;
    // One end of the range, with toolsToFret for the other. Since each end is worded alone,
    // neither method can see whether the two are in order.
    Q_INVOKABLE QString toolsFromFret(int n) const;
    // The other end of the range that toolsFromFret opens. Both have to be given in the same
    // numbering.
    Q_INVOKABLE QString toolsToFret(int n) const;
    // The tuning is one string, whereas songTuning takes a list of notes; the notes have to be
    // joined first.
    Q_INVOKABLE QString toolsTuningLine(const QString& tuning) const;
    // Tells the capo, the tuning and the range in one text, so a binding to it has to be worked
    // out again when one of the four values changes.
    Q_INVOKABLE QString toolsNeckSettings(int capo, const QString& tuning, int from, int to) const;
    // Takes the name of a mode and may be asked before toolsModeLine, whose second argument is a
    // mode as text.
    Q_INVOKABLE QString toolsMode(const QString& name) const;
    // Root, mode, degree and parent are four strings with no check between them. They have to be
    // derived from one and the same key before the call.
    Q_INVOKABLE QString toolsModeLine(const QString& root, const QString& mode, const QString& degree, const QString& parent) const;
    // One note as text. If there are several, they have to be joined, as the method has no form
    // that takes a list.
    Q_INVOKABLE QString toolsCharacteristic(const QString& note) const;
    // Identifies a control by a string key. Its result is text, which is what toolsSetByLesson
    // takes once the names are joined.
    Q_INVOKABLE QString toolsControl(const QString& key) const;
    // Wants the controls as one string of names to show and not as the keys given to toolsControl.
    Q_INVOKABLE QString toolsSetByLesson(const QString& controls) const;
    // The major key comes first and its relative second. The relative is not computed from the
    // major here, so both must come from the same place on the circle.
    Q_INVOKABLE QString toolsKeyAndRelative(const QString& major, const QString& relative) const;
    // The signature is text, so the caller has to have turned a number of sharps or flats into
    // words or signs.
    Q_INVOKABLE QString toolsKeySignature(const QString& signature) const;
    // The two neighbours in their order around the circle. At the place where the circle closes,
    // the caller has to wrap round, since no index is passed here.
    Q_INVOKABLE QString toolsNeighbors(const QString& previous, const QString& next) const;

signals:
    // Carries no value, so a handler reads french to learn the new language. It is the NOTIFY
    // signal of the properties above; a property added without it would keep its old text on
    // screen after a switch.
    void frenchChanged();
};

}  // namespace ondrel::app
