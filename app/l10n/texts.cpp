/*
 * Implements the Texts object by handing each call to the S base under the same method name, so
 * the wording lies in S. Two kinds of work are done here: a language change, which replaces the S
 * part and then signals it, and the conversion of integers coming from QML into the enumerations
 * that S takes. A language is set once in the constructor and then changed through setFrench
 * alone. The forwarding methods are const and hold no state, so they may be called in any order,
 * and what they return follows the S part held at that moment.
 */
#include "app/l10n/texts.hpp"

#include <QLocale>

namespace ondrel::app {

// The locale is read once, here. QLocale() gives the default set with QLocale::setDefault, or the
// system's if none was set, so a default that should count must be set before this object is
// built. isFrench runs before the S part exists, so it must not lean on the state of an S object.
// No signal goes out, since nothing can be connected yet.
Texts::Texts(QObject* parent) : QObject(parent), S(S::isFrench(QLocale())) {}

// Takes the three steps in a fixed order: compare, replace, announce. With French off,
// setFrench(true) swaps the S part and emits once; a second setFrench(true) ends at the comparison
// and emits nothing.
void Texts::setFrench(bool french) {
    // This keeps the rule that the signal means a real change. It also ends the loop in which a
    // handler of frenchChanged sets the same value again.
    if (french == S::french()) return;
    // Assigns to the S base alone. A QObject cannot be copied, so the object as a whole cannot be
    // assigned; this way its address, parent and connections stay as they are while the language
    // changes. The cast is allowed because it stands inside the class, S being a private base.
    static_cast<S&>(*this) = S(french);
    // Must come after the assignment: directly connected handlers and bindings read the getters
    // again during this emit, and would fetch the old language if it were sent first.
    emit frenchChanged();
}

// The caller's integer must be the value of a Level enumerator. The cast checks no range, so a
// number that names no level is passed on as it came.
QString Texts::level(int value) const {
    return S::level(static_cast<Level>(value));
}

// Converts to LessonKind just as kind does, so one integer serves both calls; the methods differ
// in the text of S they ask for.
QString Texts::kindOne(int value) const {
    return S::kindOne(static_cast<LessonKind>(value));
}

QString Texts::kind(int value) const {
    return S::kind(static_cast<LessonKind>(value));
}

// The S:: prefix is essential here and in the other forwards whose parameters match those of S. A
// plain subject(key) would find this method first and call itself without end.
QString Texts::subject(const QString& key) const {
    return S::subject(key);
}

QString Texts::subjectGroup(const QString& name) const {
    return S::subjectGroup(name);
}

QString Texts::rigReplacePreset(const QString& name) const {
    return S::rigReplacePreset(name);
}

QString Texts::rigReplaceBoard(const QString& name) const {
    return S::rigReplaceBoard(name);
}

QString Texts::rigDeletePreset(const QString& name) const {
    return S::rigDeletePreset(name);
}

QString Texts::rigImported(const QString& name) const {
    return S::rigImported(name);
}

// The count is handed on as a number with no lower bound, so 0 and 1 reach S as they are and a
// negative count is not caught on the way.
QString Texts::rigSnapshots(int n) const {
    return S::rigSnapshots(n);
}

QString Texts::rigBlocks(int n) const {
    return S::rigBlocks(n);
}

// The number is passed with no shift: rigSnapshotN(0) asks S for 0 and not for 1. A caller that
// counts from another origin has to convert before the call.
QString Texts::rigSnapshotN(int n) const {
    return S::rigSnapshotN(n);
}

QString Texts::rigBlock(int id) const {
    return S::rigBlock(id);
}

// Both strings go on in the order given. As they have the same type, exchanging them here would
// compile and put the error where the name belongs.
QString Texts::rigBlockFailed(const QString& name, const QString& error) const {
    return S::rigBlockFailed(name, error);
}

QString Texts::rigGain(const QString& name) const {
    return S::rigGain(name);
}

QString Texts::rigRunsAtTimes(int factor) const {
    return S::rigRunsAtTimes(factor);
}

QString Texts::rigVersion(const QString& version) const {
    return S::rigVersion(version);
}

QString Texts::rigRefused(const QString& detail) const {
    return S::rigRefused(detail);
}

QString Texts::rigConnecting(const QString& engine) const {
    return S::rigConnecting(engine);
}

QString Texts::rigRevision(int revision) const {
    return S::rigRevision(revision);
}

QString Texts::rigStatus(const QString& status, int revision) const {
    return S::rigStatus(status, revision);
}

// Category is the gear library's enumeration, so the integer has to come from there; a Form or
// Grade value would be cast just as readily and name something else.
QString Texts::rigCategory(int category) const {
    return S::rigCategory(static_cast<Category>(category));
}

// Form belongs to the engine protocol. Its numbers are unrelated to those of Category, though both
// arrive as a plain int.
QString Texts::rigForm(int form) const {
    return S::rigForm(static_cast<Form>(form));
}

QString Texts::rigDoesNotBuild(const QString& error) const {
    return S::rigDoesNotBuild(error);
}

// Uses the same Grade value as rigGradeMeaning, so a caller can show both texts from one integer.
QString Texts::rigGradeName(int grade) const {
    return S::rigGradeName(static_cast<Grade>(grade));
}

QString Texts::rigGradeMeaning(int grade) const {
    return S::rigGradeMeaning(static_cast<Grade>(grade));
}

// Converts to LoopState, while midiLoop converts to LoopAction. The two enumerations must not be
// exchanged, and with integers at the call site the compiler cannot tell them apart.
QString Texts::rigLoopState(int state) const {
    return S::rigLoopState(static_cast<LoopState>(state));
}

QString Texts::audioAutomaticVia(const QString& outputs) const {
    return S::audioAutomaticVia(outputs);
}

QString Texts::audioBufferChoice(int frames, const QString& ms) const {
    return S::audioBufferChoice(frames, ms);
}

QString Texts::audioLatencyNote(const QString& ms) const {
    return S::audioLatencyNote(ms);
}

// Five strings of one type pass through here, so their order is the whole contract: total, input,
// waiting, rig, output. No sum is made; the total is the caller's own and is not compared with the
// four parts.
QString Texts::audioLatencyMeasured(const QString& total, const QString& input, const QString& waiting, const QString& rig, const QString& output) const {
    return S::audioLatencyMeasured(total, input, waiting, rig, output);
}

QString Texts::audioCalibrated(const QString& level) const {
    return S::audioCalibrated(level);
}

// The offset stays a double up to S, so 1.5 arrives as 1.5, sign included. Rounding it here would
// take that choice away from the text.
QString Texts::audioOffCalibration(double offset) const {
    return S::audioOffCalibration(offset);
}

QString Texts::audioInterfaceLevel(const QString& level, const QString& volts) const {
    return S::audioInterfaceLevel(level, volts);
}

QString Texts::audioInterfaceSource(const QString& source) const {
    return S::audioInterfaceSource(source);
}

QString Texts::audioCalibrateByMaker(const QString& maker, const QString& level) const {
    return S::audioCalibrateByMaker(maker, level);
}

QString Texts::audioCalibrateUnknown(const QString& level) const {
    return S::audioCalibrateUnknown(level);
}

QString Texts::audioSamples(int n) const {
    return S::audioSamples(n);
}

QString Texts::audioRecording(const QString& elapsed) const {
    return S::audioRecording(elapsed);
}

QString Texts::audioTakeSaved(const QString& name) const {
    return S::audioTakeSaved(name);
}

QString Texts::audioTakeNotFetched(const QString& name) const {
    return S::audioTakeNotFetched(name);
}

QString Texts::audioPitchReading(const QString& hertz, const QString& cents) const {
    return S::audioPitchReading(hertz, cents);
}

QString Texts::audioTruncatedLine(const QString& line, int length) const {
    return S::audioTruncatedLine(line, length);
}

QString Texts::audioFretboardSemantics(int from, int to, const QString& notes) const {
    return S::audioFretboardSemantics(from, to, notes);
}

// String and fret are both int and stand side by side: for string 6, fret 3 the call must be (6,
// 3, ...), since (3, 6, ...) compiles as well.
QString Texts::audioFretNoteSemantics(int string, int fret, const QString& note, const QString& degree) const {
    return S::audioFretNoteSemantics(string, fret, note, degree);
}

QString Texts::midiLearned(const QString& source, const QString& target) const {
    return S::midiLearned(source, target);
}

QString Texts::midiTaken(const QString& target) const {
    return S::midiTaken(target);
}

QString Texts::midiBypass(const QString& block) const {
    return S::midiBypass(block);
}

QString Texts::midiSnapshot(int index) const {
    return S::midiSnapshot(index);
}

// Of the two integers, track goes on as a number and action becomes a LoopAction.
QString Texts::midiLoop(const QString& looper, int track, int action) const {
    // Casting the wrong one of the two would still compile if track were passed where the action
    // belongs, because the cast accepts any integer.
    return S::midiLoop(looper, track, static_cast<LoopAction>(action));
}

QString Texts::backingOver(const QString& track) const {
    return S::backingOver(track);
}

QString Texts::backingRefused(const QString& reason) const {
    return S::backingRefused(reason);
}

QString Texts::lessonsFoundOf(int found, int total) const {
    return S::lessonsFoundOf(found, total);
}

QString Texts::lessonsDoneOn(const QString& date) const {
    return S::lessonsDoneOn(date);
}

QString Texts::lessonsDoneOf(int done, int total) const {
    return S::lessonsDoneOf(done, total);
}

QString Texts::lessonsMin(int n) const {
    return S::lessonsMin(n);
}

QString Texts::lessonsMinutesPractised(int n) const {
    return S::lessonsMinutesPractised(n);
}

// Standing is the enumeration for lessons. programStanding casts to StepStanding instead, so the
// same number can mean different things in the two calls.
QString Texts::lessonsStanding(int standing) const {
    return S::lessonsStanding(static_cast<Standing>(standing));
}

QString Texts::lessonsDoFirst(const QString& titles) const {
    return S::lessonsDoFirst(titles);
}

QString Texts::lessonsNotAvailable(const QString& reasons) const {
    return S::lessonsNotAvailable(reasons);
}

QString Texts::lessonsMapNodeSemantics(const QString& role, const QString& title, const QString& subject, const QString& standing) const {
    return S::lessonsMapNodeSemantics(role, title, subject, standing);
}

QString Texts::lessonsMore(int n) const {
    return S::lessonsMore(n);
}

QString Texts::songBars(int first, int last) const {
    return S::songBars(first, last);
}

QString Texts::songLoopTempo(int from, int to, int times) const {
    return S::songLoopTempo(from, to, times);
}

QString Texts::songKey(const QString& tonic, bool minor) const {
    return S::songKey(tonic, minor);
}

QString Texts::songKeyChords(const QString& key) const {
    return S::songKeyChords(key);
}

QString Texts::songScale(const QString& section, const QString& root, const QString& pattern) const {
    return S::songScale(section, root, pattern);
}

QString Texts::songCapo(int fret) const {
    return S::songCapo(fret);
}

// The list goes on whole, with its order and any repeated notes kept. Whether the tuning is
// standard is told by the flag and is not worked out from the notes here.
QString Texts::songTuning(const QStringList& notes, bool standard) const {
    return S::songTuning(notes, standard);
}

QString Texts::songTechnique(const QString& key) const {
    return S::songTechnique(key);
}

QString Texts::songRights(int rights) const {
    return S::songRights(static_cast<SongRights>(rights));
}

QString Texts::songHolder(const QString& holder) const {
    return S::songHolder(holder);
}

QString Texts::songProvidedBy(const QString& provider) const {
    return S::songProvidedBy(provider);
}

QString Texts::programPauseOther(const QString& name) const {
    return S::programPauseOther(name);
}

QString Texts::programUnavailable(const QString& lessons) const {
    return S::programUnavailable(lessons);
}

// StepStanding, not Standing: a value taken from a lesson's standing would pass the cast without
// complaint.
QString Texts::programStanding(int standing) const {
    return S::programStanding(static_cast<StepStanding>(standing));
}

// The date is passed for each action, whether or not the action has one to show; the choice is not
// made here.
QString Texts::programAction(int action, const QString& date) const {
    return S::programAction(static_cast<ProgramAction>(action), date);
}

QString Texts::programDays(int n) const {
    return S::programDays(n);
}

QString Texts::programDay(int n) const {
    return S::programDay(n);
}

QString Texts::programDayOf(int day, int days) const {
    return S::programDayOf(day, days);
}

QString Texts::programDaysDone(int done, int days) const {
    return S::programDaysDone(done, days);
}

QString Texts::programStepsDone(int done, int steps) const {
    return S::programStepsDone(done, steps);
}

QString Texts::programSkipped(int n) const {
    return S::programSkipped(n);
}

QString Texts::programMissingItem(const QString& id) const {
    return S::programMissingItem(id);
}

// Three integers in a row, in the order position, number of exercises, time. Nothing checks that
// the position lies within the number given after it.
QString Texts::resumeAt(int exercise, int exercises, int time) const {
    return S::resumeAt(exercise, exercises, time);
}

QString Texts::whereStep(int step, int steps) const {
    return S::whereStep(step, steps);
}

QString Texts::whereExercise(int exercise, int exercises) const {
    return S::whereExercise(exercise, exercises);
}

QString Texts::inProgressAt(const QString& where) const {
    return S::inProgressAt(where);
}

QString Texts::restAfter(int seconds) const {
    return S::restAfter(seconds);
}

QString Texts::restLeft(int seconds) const {
    return S::restLeft(seconds);
}

QString Texts::barsPlayed(int first, int last) const {
    return S::barsPlayed(first, last);
}

QString Texts::tempoUnitMark(const QString& unit) const {
    return S::tempoUnitMark(unit);
}

QString Texts::bestTempo(int bpm, const QString& mark) const {
    return S::bestTempo(bpm, mark);
}

QString Texts::soundSpeed(int percent) const {
    return S::soundSpeed(percent);
}

QString Texts::soundRefused(const QString& reason) const {
    return S::soundRefused(reason);
}

// The number must be that of a MediumProblem. It says which problem to word and is not a count of
// problems.
QString Texts::mediumProblem(int problem) const {
    return S::mediumProblem(static_cast<MediumProblem>(problem));
}

QString Texts::pitchAskPlay(const QString& note) const {
    return S::pitchAskPlay(note);
}

QString Texts::pitchAskSing(const QString& note) const {
    return S::pitchAskSing(note);
}

QString Texts::pitchHeard(const QString& note, int cents) const {
    return S::pitchHeard(note, cents);
}

QString Texts::pitchShift(int semitones) const {
    return S::pitchShift(semitones);
}

QString Texts::voiceStepWhere(const QString& section, const QString& tab) const {
    return S::voiceStepWhere(section, tab);
}

QString Texts::voiceInBand(int percent) const {
    return S::voiceInBand(percent);
}

QString Texts::voiceCentsFrom(const QString& note, const QString& cents) const {
    return S::voiceCentsFrom(note, cents);
}

QString Texts::takeRecording(const QString& time) const {
    return S::takeRecording(time);
}

QString Texts::takeClearAsk(int count) const {
    return S::takeClearAsk(count);
}

QString Texts::takeSelection(const QString& from, const QString& to) const {
    return S::takeSelection(from, to);
}

QString Texts::takeAt(const QString& time) const {
    return S::takeAt(time);
}

QString Texts::takeNotesCount(int count) const {
    return S::takeNotesCount(count);
}

QString Texts::takeGaps(const QString& length) const {
    return S::takeGaps(length);
}

QString Texts::takeNumber(int number) const {
    return S::takeNumber(number);
}

QString Texts::takePhrase(int number) const {
    return S::takePhrase(number);
}

QString Texts::remarksCount(int good, int work, int listen) const {
    return S::remarksCount(good, work, listen);
}

QString Texts::remarksDefaults(const QString& style) const {
    return S::remarksDefaults(style);
}

QString Texts::remarksFromReferences(int count, const QString& style) const {
    return S::remarksFromReferences(count, style);
}

// Only the title is reachable by code in this class; the integer is the value of a RemarkCode.
QString Texts::remarkTitle(int code) const {
    return S::remarkTitle(static_cast<RemarkCode>(code));
}

QString Texts::compareTitle(const QString& style) const {
    return S::compareTitle(style);
}

// ProfileMeasure is used here and CompareMeasure in comparedMeasure. The two lists are separate
// types, so an index into one must not be used for the other.
QString Texts::profileMeasure(int measure) const {
    return S::profileMeasure(static_cast<ProfileMeasure>(measure));
}

QString Texts::referencesProfile(const QString& style, int count) const {
    return S::referencesProfile(style, count);
}

// Takes the style as a ReferenceStyle value, unlike styleName, which takes a string and converts
// nothing.
QString Texts::referenceStyleName(int style) const {
    return S::referenceStyleName(static_cast<ReferenceStyle>(style));
}

QString Texts::libraryAdded(int count) const {
    return S::libraryAdded(count);
}

QString Texts::voices(int count) const {
    return S::voices(count);
}

QString Texts::exportDone(int count, const QString& place) const {
    return S::exportDone(count, place);
}

QString Texts::voiceSing(const QString& step) const {
    return S::voiceSing(step);
}

QString Texts::voiceSingNote(int number, int count) const {
    return S::voiceSingNote(number, count);
}

QString Texts::voiceYourNote(const QString& cents) const {
    return S::voiceYourNote(cents);
}

QString Texts::importCut(const QString& length) const {
    return S::importCut(length);
}

QString Texts::importAnnotations(int count) const {
    return S::importAnnotations(count);
}

QString Texts::importCorpus(int count) const {
    return S::importCorpus(count);
}

QString Texts::importAdd(int count) const {
    return S::importAdd(count);
}

// Shares the Figure enumeration with voiceFigure. An enumerator added to Figure reaches both
// methods with no change in this file.
QString Texts::followFigure(int figure) const {
    return S::followFigure(static_cast<Figure>(figure));
}

QString Texts::followShare(int percent) const {
    return S::followShare(percent);
}

QString Texts::voiceFigure(int figure) const {
    return S::voiceFigure(static_cast<Figure>(figure));
}

QString Texts::voiceInTimeScore(int good, int count) const {
    return S::voiceInTimeScore(good, count);
}

QString Texts::styleName(const QString& style) const {
    return S::styleName(style);
}

QString Texts::stylePlaced(const QString& value, int percentile) const {
    return S::stylePlaced(value, percentile);
}

QString Texts::styleVerdict(const QString& verdict) const {
    return S::styleVerdict(verdict);
}

QString Texts::referenceColumns(const QString& name) const {
    return S::referenceColumns(name);
}

// Casts to CompareGroup; comparedMeasure below casts to CompareMeasure, so a group's number is no
// use there.
QString Texts::compareGroup(int group) const {
    return S::compareGroup(static_cast<CompareGroup>(group));
}

QString Texts::comparedMeasure(int measure) const {
    return S::comparedMeasure(static_cast<CompareMeasure>(measure));
}

QString Texts::followRecorded(int number) const {
    return S::followRecorded(number);
}

QString Texts::againstClick(int tempo) const {
    return S::againstClick(tempo);
}

QString Texts::targetSung(int sung, int count) const {
    return S::targetSung(sung, count);
}

QString Texts::liveSemitones(int count) const {
    return S::liveSemitones(count);
}

QString Texts::livePhrase(const QString& seconds) const {
    return S::livePhrase(seconds);
}

QString Texts::liveLongest(const QString& seconds) const {
    return S::liveLongest(seconds);
}

QString Texts::liveVibratoReading(const QString& rate, int extent) const {
    return S::liveVibratoReading(rate, extent);
}

// The moment goes on as a QDateTime, not as finished text, so no time zone is converted and no
// format is chosen on the way.
QString Texts::keptTakeName(const QDateTime& moment) const {
    return S::keptTakeName(moment);
}

QString Texts::keptWithin(int percent) const {
    return S::keptWithin(percent);
}

QString Texts::keptNotes(int count) const {
    return S::keptNotes(count);
}

QString Texts::guitarInputIs(bool muted, bool throughRig) const {
    return S::guitarInputIs(muted, throughRig);
}

// The enumeration sits in the nested namespace accompaniment, hence the longer name in the cast.
// The integer tells which limit is meant, not how large it is.
QString Texts::midiLimit(int limit) const {
    return S::midiLimit(static_cast<accompaniment::MidiLimit>(limit));
}

QString Texts::arrangementLoop(const QString& name) const {
    return S::arrangementLoop(name);
}

QString Texts::arrangementPreview(int count) const {
    return S::arrangementPreview(count);
}

QString Texts::arrangementPart(const QString& name, int repeat, int first, int last) const {
    return S::arrangementPart(name, repeat, first, last);
}

QString Texts::arrangementBpm(int tempo) const {
    return S::arrangementBpm(tempo);
}

QString Texts::arrangementMoreProblems(int count) const {
    return S::arrangementMoreProblems(count);
}

// The messages stay separate in the list, so they are not joined or filtered here; an empty list
// is passed on too.
QString Texts::accountField(const QString& field, const QStringList& messages) const {
    return S::accountField(field, messages);
}

QString Texts::accountSignedInAs(const QString& address) const {
    return S::accountSignedInAs(address);
}

QString Texts::accountPutOnlineDone(const QString& name) const {
    return S::accountPutOnlineDone(name);
}

QString Texts::accountDownloaded(const QString& name) const {
    return S::accountDownloaded(name);
}

QString Texts::accountReplaceLocal(const QString& name) const {
    return S::accountReplaceLocal(name);
}

// The block numbers go on in the caller's order, duplicates included. An empty list is not treated
// apart, so the caller decides whether there is anything to tell.
QString Texts::accountMissingBlocks(const QList<int>& blocks) const {
    return S::accountMissingBlocks(blocks);
}

QString Texts::accountDeleteOnline(const QString& name) const {
    return S::accountDeleteOnline(name);
}

// Only the first integer is cast. playerLessonLine(2, 15, name) passes the Level whose value is 2,
// the number 15 and the name; with the integers exchanged it would ask for the Level of value 15.
QString Texts::playerLessonLine(int level, int minutes, const QString& author) const {
    return S::playerLessonLine(static_cast<Level>(level), minutes, author);
}

QString Texts::playerStepOf(int step, int steps) const {
    return S::playerStepOf(step, steps);
}

QString Texts::playerMissing(const QString& names) const {
    return S::playerMissing(names);
}

QString Texts::playerInsteadOf(const QString& name, const QString& substitute) const {
    return S::playerInsteadOf(name, substitute);
}

QString Texts::playerNoSubstitute(const QString& name) const {
    return S::playerNoSubstitute(name);
}

QString Texts::playerSetUpTitle(const QString& title) const {
    return S::playerSetUpTitle(title);
}

QString Texts::playerSetUpBody(const QString& current, const QString& next) const {
    return S::playerSetUpBody(current, next);
}

QString Texts::playerAdded(const QString& name) const {
    return S::playerAdded(name);
}

QString Texts::playerRemoved(const QString& name) const {
    return S::playerRemoved(name);
}

QString Texts::playerChanged(const QString& block, const QStringList& controls) const {
    return S::playerChanged(block, controls);
}

QString Texts::playerKept(const QString& name) const {
    return S::playerKept(name);
}

// The flag chooses between input and output, and the two levels keep their fractions: (true, -3.5,
// 0) reaches S as exactly these values.
QString Texts::playerLevel(bool input, double from, double to) const {
    return S::playerLevel(input, from, to);
}

QString Texts::playerMineName(const QString& title) const {
    return S::playerMineName(title);
}

QString Texts::playerCountInBars(int n) const {
    return S::playerCountInBars(n);
}

QString Texts::playerClicksLeftOut(int percent) const {
    return S::playerClicksLeftOut(percent);
}

QString Texts::playerSpeed(int percent) const {
    return S::playerSpeed(percent);
}

QString Texts::playerTabNotPlayable(const QString& reason) const {
    return S::playerTabNotPlayable(reason);
}

QString Texts::playerExerciseTempo(int from, int to, int times) const {
    return S::playerExerciseTempo(from, to, times);
}

QString Texts::playerCursorDelay(int ms) const {
    return S::playerCursorDelay(ms);
}

QString Texts::playerTapsNeeded(int n) const {
    return S::playerTapsNeeded(n);
}

QString Texts::playerMeasured(int ms, int taps) const {
    return S::playerMeasured(ms, taps);
}

QString Texts::playerExerciseOf(int exercise, int exercises) const {
    return S::playerExerciseOf(exercise, exercises);
}

QString Texts::playerTimeOf(int time, int times, int bpm) const {
    return S::playerTimeOf(time, times, bpm);
}

QString Texts::playerBarOf(int bar, int bars) const {
    return S::playerBarOf(bar, bars);
}

QString Texts::playerTapLoopEnd(int bar) const {
    return S::playerTapLoopEnd(bar);
}

QString Texts::playerLoopBars(int first, int last) const {
    return S::playerLoopBars(first, last);
}

QString Texts::toolsClickChances(int n) const {
    return S::toolsClickChances(n);
}

QString Texts::toolsPlanError(const QString& error) const {
    return S::toolsPlanError(error);
}

QString Texts::toolsMidiExportFailed(const QString& error) const {
    return S::toolsMidiExportFailed(error);
}

QString Texts::toolsPattern(const QString& name) const {
    return S::toolsPattern(name);
}

QString Texts::toolsPosition(int n, const QString& from) const {
    return S::toolsPosition(n, from);
}

QString Texts::toolsShape(const QString& shape) const {
    return S::toolsShape(shape);
}

QString Texts::toolsShapeChart(const QString& shape, const QString& chord) const {
    return S::toolsShapeChart(shape, chord);
}

QString Texts::toolsCapo(int n) const {
    return S::toolsCapo(n);
}

QString Texts::toolsFromFret(int n) const {
    return S::toolsFromFret(n);
}

QString Texts::toolsToFret(int n) const {
    return S::toolsToFret(n);
}

QString Texts::toolsTuningLine(const QString& tuning) const {
    return S::toolsTuningLine(tuning);
}

// Capo, from and to are all int, but the tuning string stands after the first of them, so leaving
// out the capo does not compile, while exchanging from and to does.
QString Texts::toolsNeckSettings(int capo, const QString& tuning, int from, int to) const {
    return S::toolsNeckSettings(capo, tuning, from, to);
}

QString Texts::toolsMode(const QString& name) const {
    return S::toolsMode(name);
}

// Four strings whose order is the only thing telling them apart: root, mode, degree, parent.
QString Texts::toolsModeLine(const QString& root, const QString& mode, const QString& degree, const QString& parent) const {
    return S::toolsModeLine(root, mode, degree, parent);
}

QString Texts::toolsCharacteristic(const QString& note) const {
    return S::toolsCharacteristic(note);
}

QString Texts::toolsControl(const QString& key) const {
    return S::toolsControl(key);
}

QString Texts::toolsSetByLesson(const QString& controls) const {
    return S::toolsSetByLesson(controls);
}

QString Texts::toolsKeyAndRelative(const QString& major, const QString& relative) const {
    return S::toolsKeyAndRelative(major, relative);
}

QString Texts::toolsKeySignature(const QString& signature) const {
    return S::toolsKeySignature(signature);
}

// The previous name comes first and the next one second. Both are strings, so the order given here
// has to match that of the S method.
QString Texts::toolsNeighbors(const QString& previous, const QString& next) const {
    return S::toolsNeighbors(previous, next);
}

}  // namespace ondrel::app
