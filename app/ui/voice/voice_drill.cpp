/*
 * Runs one singing exercise at a time as a small state machine fed by coroutines. start() draws a
 * Drill and has it played by _play() or, in time, by call(); once the engine accepts, promptEnd_
 * is set. From then on the feed's readings drive follow(), which opens listening when promptEnd_
 * has passed and judges by step or through _judge(). A coroutine that wakes after a wait compares
 * run_ or timed_ with what it saw before, and gives up if the exercise was replaced. borrowed_
 * keeps the user's metronome until _giveBack() or the destructor returns it.
 */
#include "app/ui/voice/voice_drill.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/discard.hpp"

#include <QVariantMap>

#include <cmath>
#include <random>

namespace ondrel::app {

namespace {

// Used for promptEnd_ while the engine has not yet accepted the notes: no clock value reaches it,
// so follow() cannot start listening early.
constexpr double infinite = std::numeric_limits<double>::infinity();
constexpr std::int64_t promptBpm = 120;
constexpr std::int64_t inTimeBpm = 80;
// 60 / 80; it has to change together with inTimeBpm, or answers are judged at the wrong moments.
constexpr double inTimeBeat = 0.75;  // seconds at 80 per minute

QString intervalName(const S& s, SungInterval interval) {
    switch (interval) {
    case SungInterval::thirdMinor: return s.voiceThirdMinor();
    case SungInterval::thirdMajor: return s.voiceThirdMajor();
    case SungInterval::fourth: return s.voiceFourth();
    case SungInterval::fifth: return s.voiceFifth();
    case SungInterval::sixth: return s.voiceSixth();
    case SungInterval::octave: return s.voiceOctave();
    }
    return {};
}

QString nameOf(int midi) { return QString::fromStdString(noteName(midi)); }

std::uint64_t freshSeed() {
    std::random_device device;
    // Each draw of the device gives 32 bits, so two are joined to fill the 64-bit seed.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

// The position in this table is the preset number used by setPreset() and exercises(), so
// reordering it changes what a number means. Names are functions so that the text is looked up at
// each call, not fixed when the table is first built.
const std::vector<IntervalPreset>& intervalPresets() {
    using I = SungInterval;
    static const std::vector<IntervalPreset> presets{
        {{I::fifth, I::thirdMajor}, [](const S& s) { return s.voiceFifthThenThird(); }},
        {{I::thirdMajor, I::fifth}, [](const S& s) { return s.voiceThirdThenFifth(); }},
        {{I::thirdMinor, I::fifth}, [](const S& s) { return s.voiceMinorThirdThenFifth(); }},
        {{I::fourth, I::sixth}, [](const S& s) { return s.voiceFourthThenSixth(); }},
        {{I::octave}, [](const S& s) { return s.voiceOctaveOnly(); }},
    };
    return presets;
}

int presetOf(const std::vector<SungInterval>& intervals) {
    const auto& presets = intervalPresets();
    // Order counts in the comparison: fifth then major third is preset 0, major third then fifth
    // is preset 1.
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].intervals == intervals) return static_cast<int>(i);
    return 0;
}

QString signedCents(double note, double pitch) {
    // Adding 6 before the fold and taking it off after puts the result between -6 and 6 semitones.
    // For note 60 and pitch 72.35, 18.35 folds to 6.35, which leaves 0.35 and reads "+35".
    double folded = std::fmod(pitch - note + 6, 12.0);
    // fmod keeps the sign of its input: note 60 and pitch 48.8 give -5.2, lifted here to 6.8, so
    // the text is "+80".
    if (folded < 0) folded += 12;
    // Rounded before the sign is chosen, so a tiny negative distance such as -0.3 cents reads
    // "+0".
    const long long cents = std::llround((folded - 6) * 100);
    return (cents >= 0 ? QStringLiteral("+") : QString()) + QString::number(cents);
}

DrillTool::DrillTool(QObject* parent) : QObject(parent), random_(std::make_unique<SeededRandom>(freshSeed())) {}

DrillTool::~DrillTool() {
    QObject::disconnect(heard_);
    _stopSound();
    // The user's click comes back once the tool is gone.
    if (borrowed_ && rig_) {
        const Metronome metronome = *borrowed_;
        QPointer<RigController> rig = rig_;
        // Queued on the controller, because a call queued on the tool would be discarded with it.
        // The lambda holds its own copies and reads nothing of the tool.
        QMetaObject::invokeMethod(
            rig.data(), [rig, metronome] { if (rig) rig->request(SetMetronome{metronome}, true); }, Qt::QueuedConnection);
    }
}

RigController* DrillTool::rig() const { return rig_.data(); }
void DrillTool::setRig(RigController* rig) {
    if (rig == rig_) return;
    rig_ = rig;
    emit inputsChanged();
}

QObject* DrillTool::feedObject() const { return feed_.data(); }
// An object that is not a PitchFeed casts to null and leaves the tool without a feed.
void DrillTool::setFeed(QObject* feed) { setFeed(qobject_cast<PitchFeed*>(feed)); }
void DrillTool::setFeed(PitchFeed* feed) {
    if (feed == feed_) return;
    // The old connection is cut first, so that only the current feed drives follow().
    QObject::disconnect(heard_);
    feed_ = feed;
    if (feed) heard_ = connect(feed, &PitchFeed::heardChanged, this, &DrillTool::follow);
    emit inputsChanged();
}

void DrillTool::setKind(DrillKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    emit inputsChanged();
    // The kind property is announced by inputsChanged, but instruction, exercises and answers also
    // depend on it and are announced by changed.
    emit changed();
}

void DrillTool::setActive(bool active) {
    if (active == active_) return;
    const bool hiding = active_ && !active;
    active_ = active;
    emit inputsChanged();
    // Back on screen, a note-by-note answer is heard afresh: what was sung meanwhile, on another
    // tab, does not count for it.
    if (active && stage_ == Stage::listening && !timed_) since_ = _now();
    // An in-time exercise cannot go on unseen: it gives the click back and stops. A note-by-note
    // one simply receives no readings meanwhile.
    if (hiding && timed_) {
        // The cleanup runs on a later turn of the event loop, after this setter has returned. With
        // the tool as context, the call is discarded if the tool is destroyed first.
        QPointer<DrillTool> self = this;
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self) return;
                self->_stopSound();
                self->_giveBack();
                self->_drop();
                emit self->changed();
            },
            Qt::QueuedConnection);
    }
}

// Neither stops the sound nor drops an exercise, unlike the single setters, so it belongs before
// start().
void DrillTool::setFirstChoices(std::optional<Figure> figure, bool inTime,
                                const std::optional<std::vector<SungInterval>>& intervals, bool relative) {
    figure_ = figure;
    rhythmic_ = inTime;
    preset_ = intervals ? presetOf(*intervals) : 0;
    relative_ = relative;
    emit changed();
}

// The source must not be null, since _make() dereferences it unchecked.
void DrillTool::setRandom(std::unique_ptr<DrillRandom> random) { random_ = std::move(random); }

// Raising run_ and clearing timed_ is what makes waiting coroutines give up. Step, results and
// reference keep their old values, which is why chips(), yourNote() and the like check drill_
// first. A borrowed metronome is not returned here; callers do that with _giveBack().
void DrillTool::_drop() {
    drill_.reset();
    timed_.reset();
    wrong_.reset();
    stage_ = Stage::idle;
    ++run_;
}

void DrillTool::setFigureIndex(int figure) {
    // Any index outside the table, such as -1, selects the random phrase.
    const std::optional<Figure> chosen =
        figure >= 0 && figure < static_cast<int>(figures.size()) ? std::optional(figures[static_cast<std::size_t>(figure)]) : std::nullopt;
    _stopSound();
    _giveBack();
    figure_ = chosen;
    _drop();
    emit changed();
}

void DrillTool::setRhythmic(bool rhythmic) {
    _stopSound();
    _giveBack();
    rhythmic_ = rhythmic;
    _drop();
    emit changed();
}

void DrillTool::setPreset(int preset) {
    // Ignored when out of range, because _make() indexes the table with preset_ unchecked.
    if (preset < 0 || preset >= static_cast<int>(intervalPresets().size())) return;
    preset_ = preset;
    drill_.reset();
    stage_ = Stage::idle;
    // Makes a start() or hear() still waiting for the engine give up, so it cannot set promptEnd_
    // for an exercise that is gone.
    ++run_;
    emit changed();
}

void DrillTool::setRelative(bool relative) {
    relative_ = relative;
    // The setting decides whether the played note is itself sung first, so a drill drawn under the
    // other setting no longer fits.
    drill_.reset();
    stage_ = Stage::idle;
    ++run_;
    emit changed();
}

// The feed's clock, in seconds, on which promptEnd_, answerStart_ and since_ are all measured; 0
// without a feed.
double DrillTool::_now() const { return feed_ ? feed_->seconds() : 0; }

// Fills four lists: question is played as the prompt, sung is judged step by step, prompts labels
// each sung note and answer is played as the solution. prompts must stay as long as sung, since
// both are indexed by the same step.
Drill DrillTool::_make() {
    const S s = S::of(this);
    Drill drill;
    if (kind_ == DrillKind::intervals) {
        const int played = 48 + random_->below(13);
        const IntervalPreset& preset = intervalPresets()[static_cast<std::size_t>(preset_)];
        drill.question = {played};
        if (relative_) {
            drill.sung.push_back(played);
            drill.prompts.push_back(s.voiceTheNote().toStdString());
        }
        drill.answer = {played};
        // Intervals are counted from the played note, not from one another. With 50 played and a
        // fifth, answer is {50, 57}; sung is the same when relative, otherwise just {57}.
        for (SungInterval interval : preset.intervals) {
            drill.sung.push_back(played + semitonesOf(interval));
            drill.prompts.push_back(intervalName(s, interval).toStdString());
            drill.answer.push_back(played + semitonesOf(interval));
        }
        return drill;
    }
    std::vector<int> notes;
    if (!figure_) {
        const int root = 52 + random_->below(9);
        notes = phrase(*random_, root);
    } else {
        const int root = 48 + random_->below(13);
        notes = figureFrom(*figure_, root);
    }
    drill.question = notes;
    drill.sung = notes;
    drill.answer = notes;
    const int count = static_cast<int>(notes.size());
    for (int i = 0; i < count; ++i) drill.prompts.push_back(s.voiceSingNote(i + 1, count).toStdString());
    return drill;
}

// Reports a missing rig or guitar itself, so callers only need to stop. A true result also means
// rig_ and its capabilities can be dereferenced.
bool DrillTool::_canPlay() {
    if (rig_ && rig_->capabilities() && rig_->capabilities()->guitar) return true;
    error_ = S::of(this).playerGuitarUnavailable();
    emit changed();
    return false;
}

QCoro::Task<bool> DrillTool::_send(std::int64_t bpm, std::vector<Json> notes) {
    if (!_canPlay()) co_return false;
    error_.reset();
    // Set before the reply arrives, so that _stopSound() during the wait still sends a stop.
    sounding_ = true;
    emit changed();
    QPointer<DrillTool> self = this;
    PendingReply reply = rig_->request(PlayGuitar{.bpm = bpm, .notes = std::move(notes), .throughRig = false, .from = 0, .tempos = {}, .signatures = {}, .muteInput = false}, true);
    std::optional<Reply> answer;
    try {
        answer = co_await reply;
    } catch (const ReplyLost&) {
        // Returns without touching a member, as the tool may be gone by now.
        co_return false;
    }
    if (!self) co_return false;
    if (const Refused* refused = refusalOf(*answer)) {
        sounding_ = false;
        error_ = QString::fromStdString(refused->detail);
        emit changed();
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<double>> DrillTool::_play(std::vector<int> notes, int hold) {
    // Each note counts one beat except the last, which counts hold beats. Three notes with hold 2
    // make 4 beats of 0.5 s, and with the added 0.4 the length is 2.4 s.
    const double length = static_cast<double>(notes.size() + static_cast<std::size_t>(hold) - 1) * 60.0 / promptBpm + 0.4;
    auto sending = _send(promptBpm, Drill::plan(notes, hold));
    const bool accepted = co_await sending;
    if (!accepted) co_return std::nullopt;
    co_return length;
}

void DrillTool::_stopSound() {
    // The flag means a play was sent and neither stopped nor refused; it is not cleared when the
    // notes run out.
    if (!sounding_) return;
    sounding_ = false;
    if (rig_) rig_->request(StopGuitar{}, true);
}

void DrillTool::_giveBack() {
    if (!borrowed_) return;
    const Metronome metronome = *borrowed_;
    // Cleared before the request, so a second call does nothing.
    borrowed_.reset();
    if (rig_) rig_->request(SetMetronome{metronome}, true);
}

QCoro::Task<> DrillTool::start() {
    _stopSound();
    Drill made = _make();
    const bool timedOne = rhythmic_ && kind_ == DrillKind::repeat;
    ++run_;
    // Taken after the raise, so it names this exercise; any later start or drop makes it differ.
    const std::uint64_t run = run_;
    drill_ = made;
    step_ = 0;
    reference_.reset();
    solution_ = false;
    // Shared and constant, so call() can hold the melody through its waits and use the pointer to
    // tell whether it is still current.
    timed_ = timedOne ? std::make_shared<const TimedMelody>(
                            timed(made.sung, rhythmOf(*random_, static_cast<int>(made.sung.size()))))
                      : nullptr;
    stage_ = Stage::prompting;
    promptEnd_ = infinite;
    emit changed();
    if (timedOne) {
        auto calling = call();
        co_await calling;
        co_return;
    }
    // A note-by-note exercise has no click, so one left over from an unfinished in-time exercise
    // goes back before the prompt.
    _giveBack();
    QPointer<DrillTool> self = this;
    auto playing = _play(made.question, kind_ == DrillKind::intervals ? 3 : 2);
    const std::optional<double> length = co_await playing;
    if (!self || self->run_ != run) co_return;
    if (length) {
        promptEnd_ = _now() + *length;
    } else {
        // Nothing was played, so there is nothing to answer; _drop() leaves error_ alone, and a
        // refusal stays readable.
        _drop();
    }
    emit changed();
}

QCoro::Task<> DrillTool::call() {
    if (!timed_ || !_canPlay()) {
        _drop();
        emit changed();
        co_return;
    }
    _stopSound();
    results_.clear();
    stage_ = Stage::prompting;
    promptEnd_ = infinite;
    emit changed();
    const std::shared_ptr<const TimedMelody> melody = timed_;
    QPointer<DrillTool> self = this;
    if (rig_->capabilities()->metronome) {
        // Borrowed only once: on Again the rig may already hold the exercise's click, which must
        // not replace the user's settings.
        if (!borrowed_) borrowed_ = rig_->state().metronome;
        Metronome click = *borrowed_;
        click.bpm = inTimeBpm;
        click.beats = 4;
        click.unit = 4;
        click.drop = 0;
        click.on = false;
        // Sent off and then on, each waited for, so a metronome that was already running is
        // stopped before the click starts.
        for (const bool on : {false, true}) {
            click.on = on;
            PendingReply reply = rig_->request(SetMetronome{click});
            try {
                co_await reply;
            } catch (const ReplyLost&) {
                co_return;
            }
            if (!self || self->timed_ != melody || !self->rig_) co_return;
        }
    }
    auto sending = _send(inTimeBpm, InTime::plan(*melody));
    const bool accepted = co_await sending;
    if (!self || self->timed_ != melody) co_return;
    if (accepted) {
        // The answer begins once the prompt's beats have passed: 8 beats put it 6 s after the
        // engine accepted.
        answerStart_ = _now() + InTime::beats(*melody) * inTimeBeat;
        promptEnd_ = answerStart_;
    } else {
        _giveBack();
        _drop();
    }
    emit changed();
}

QCoro::Task<> DrillTool::hear(std::vector<int> notes, int hold) {
    if (!drill_) co_return;
    const std::uint64_t run = run_;
    QPointer<DrillTool> self = this;
    auto playing = _play(std::move(notes), hold);
    const std::optional<double> length = co_await playing;
    // A failed replay leaves the exercise as it was, unlike in start(), which drops it.
    if (!self || !length || self->run_ != run) co_return;
    // A finished exercise stays finished. Otherwise step_ is kept, and the singer goes on with the
    // same note after the replay.
    if (stage_ != Stage::done) {
        stage_ = Stage::prompting;
        promptEnd_ = _now() + *length;
        emit changed();
    }
}

void DrillTool::follow() {
    if (!drill_ || !feed_ || !active_) return;
    const double now = _now();
    if (stage_ == Stage::prompting && now >= promptEnd_) {
        // Judging waits for a later reading, so that since_ marks the start of listening and the
        // prompt is left behind.
        stage_ = Stage::listening;
        since_ = now;
        wrong_.reset();
        emit changed();
        return;
    }
    if (stage_ != Stage::listening) return;
    if (timed_) {
        // Holds the melody through _judge(), whose changed signal could lead to timed_ being
        // replaced.
        const std::shared_ptr<const TimedMelody> melody = timed_;
        _judge(*melody, now);
        return;
    }
    const std::vector<PitchSample>& readings = feed_->readings();
    const std::size_t at = static_cast<std::size_t>(step_);
    if (at >= drill_->sung.size()) return;
    bool counts = false;
    if (kind_ == DrillKind::intervals && relative_ && step_ == 0) {
        // The singer's own first note is free: whatever pitch is held steadily becomes the
        // reference for the rest.
        if (const std::optional<double> sung = steady(readings, now, since_)) {
            reference_ = sung;
            counts = true;
        }
    } else {
        double target = drill_->sung[at];
        // The target moves with the singer. With 50 played, 52.3 sung first and 57 expected, it
        // becomes 59.3.
        if (reference_) target = *reference_ + (drill_->sung[at] - drill_->question.front());
        counts = held(readings, target, now, since_);
        if (!counts) {
            // A note held steadily elsewhere gets a word; any octave of the target is right, so
            // the target is named in the octave sung.
            std::optional<std::pair<int, int>> wrong = wrong_;
            if (const std::optional<double> sung = steady(readings, now, since_)) {
                // The distance to the nearest octave of the target. Singing 55 for 64 is -9, which
                // becomes 3, so the pair is 55 held and 52 asked.
                const double off = std::remainder(*sung - target, 12.0);
                if (std::abs(off) > 0.5) {
                    wrong = std::pair<int, int>{static_cast<int>(std::lround(*sung)),
                                                static_cast<int>(std::lround(*sung - off))};
                } else {
                    wrong.reset();
                }
            }
            // Announced on a change only, not at every reading; without a steady note the last
            // word stays.
            if (wrong != wrong_) {
                wrong_ = wrong;
                emit changed();
            }
            return;
        }
    }
    if (!counts) return;
    wrong_.reset();
    ++step_;
    // The next note's start is set 0.3 s ahead, which leaves time to move away from the note just
    // accepted.
    since_ = now + 0.3;
    if (step_ >= static_cast<int>(drill_->sung.size())) stage_ = Stage::done;
    emit changed();
}

void DrillTool::_judge(const TimedMelody& melody, double now) {
    const std::vector<PitchSample>& readings = feed_->readings();
    bool judged = false;
    // The number of results is also the index of the next note, and the loop catches up when
    // several notes ended between two readings. A note at beat 2 lasting 1 beat is due 2.25 s
    // after answerStart_.
    while (results_.size() < melody.size()) {
        const TimedNote& note = melody[results_.size()];
        const double end = answerStart_ + (note.at + note.beats) * inTimeBeat;
        if (now < end) break;
        results_.push_back(InTime::sung(readings, note, answerStart_));
        judged = true;
    }
    if (!judged) return;
    if (results_.size() == melody.size()) {
        _giveBack();
        stage_ = Stage::done;
    }
    emit changed();
}

QString DrillTool::instruction() const {
    const S s = S::of(this);
    if (!drill_) {
        if (kind_ == DrillKind::intervals) return s.voiceIntervalHint();
        if (rhythmic_) return s.voiceInTimeHint();
        if (figure_) return s.voiceFigureHint();
        return s.voiceRepeatHint();
    }
    if (stage_ == Stage::prompting) return s.voicePlaying();
    if (stage_ == Stage::done) {
        if (!timed_) return s.voiceWellDone();
        int right = 0;
        for (bool result : results_) right += result ? 1 : 0;
        if (right == static_cast<int>(results_.size())) return s.voiceWellDone();
        return s.voiceInTimeScore(right, static_cast<int>(timed_->size()));
    }
    if (timed_) return s.voiceYourTurn();
    // Clamped to the last label; the drill must have at least one, or the subtraction wraps.
    const std::size_t at = std::min(static_cast<std::size_t>(step_), drill_->prompts.size() - 1);
    const QString label = QString::fromStdString(drill_->prompts[at]);
    return kind_ == DrillKind::intervals ? s.voiceSing(label) : label;
}

QVariantList DrillTool::chips() const {
    QVariantList chips;
    if (!drill_) return chips;
    for (std::size_t i = 0; i < drill_->sung.size(); ++i) {
        QString mark = QStringLiteral("open");
        QString text;
        if (timed_) {
            const bool judged = i < results_.size();
            if (judged) mark = results_[i] ? QStringLiteral("right") : QStringLiteral("wrong");
            // A name would give the answer away, so an unjudged note shows its number until the
            // solution is asked for.
            text = judged || solution_ ? nameOf(drill_->sung[i]) : QString::number(i + 1);
        } else {
            const bool sung = static_cast<int>(i) < step_;
            if (sung) mark = QStringLiteral("sung");
            if (kind_ == DrillKind::intervals) {
                text = QString::fromStdString(drill_->prompts[i]);
            } else {
                text = sung || solution_ ? nameOf(drill_->sung[i]) : QString::number(i + 1);
            }
        }
        chips.push_back(QVariantMap{{QStringLiteral("mark"), mark}, {QStringLiteral("text"), text}});
    }
    return chips;
}

QString DrillTool::heardWrong() const {
    // wrong_ can outlast listening, for example when hear() returns to prompting, so the stage is
    // checked too.
    if (!wrong_ || !listening()) return {};
    return S::of(this).voiceHeardAsked(nameOf(wrong_->first), nameOf(wrong_->second));
}

QString DrillTool::yourNote() const {
    if (!drill_ || !reference_) return {};
    return S::of(this).voiceYourNote(signedCents(drill_->question.front(), *reference_));
}

QString DrillTool::solution() const {
    if (!drill_ || !solution_) return {};
    QString text = S::of(this).voiceSolution() + QStringLiteral(": ");
    QStringList names;
    if (kind_ == DrillKind::intervals) {
        text += nameOf(drill_->question.front()) + QStringLiteral(" → ");
        // Starts at 1 because the first answer note is the played one, already written before the
        // arrow.
        for (std::size_t i = 1; i < drill_->answer.size(); ++i) names << nameOf(drill_->answer[i]);
    } else {
        for (int note : drill_->sung) names << nameOf(note);
    }
    return text + names.join(QStringLiteral(" · "));
}

QStringList DrillTool::exercises() const {
    const S s = S::of(this);
    QStringList items;
    if (kind_ == DrillKind::intervals) {
        for (const IntervalPreset& preset : intervalPresets()) items << preset.name(s);
    } else {
        // The random phrase comes first, so a figure's place in this list is its index plus one.
        items << s.voicePhrase();
        for (Figure figure : figures) items << s.voiceFigure(figure);
    }
    return items;
}

QStringList DrillTool::answers() const {
    const S s = S::of(this);
    if (kind_ == DrillKind::intervals) return {s.voiceFromPlayed(), s.voiceFromSung()};
    return {s.voiceNoteByNote(), s.voiceInTime()};
}

void DrillTool::startPressed() { discard(start()); }

void DrillTool::hearNotePressed() {
    if (!drill_) return;
    if (timed_) {
        // Again goes through call() and not hear(), since the click, the results and the answer's
        // start must all begin anew.
        discard(call());
        return;
    }
    discard(hear(drill_->question, kind_ == DrillKind::intervals ? 3 : 2));
}

void DrillTool::hearAnswerPressed() {
    if (drill_) discard(hear(drill_->answer, 2));
}

void DrillTool::showSolution() {
    // Stays set until the next start(), and also makes chips() name the notes still open.
    solution_ = true;
    emit changed();
}

}  // namespace ondrel::app
