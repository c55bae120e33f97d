/*
 * Holds the state behind a workout lesson's page: it turns the lesson into display texts and
 * cards, plays single exercises as previews, and gathers the settings of the coming run into a
 * RunRequest. Getters work from the current lesson and models on each call, and the changed signal
 * makes QML read them again. A preview goes from preview() to the engine; once that accepts, the
 * rig's meter signal drives the end check, while the bound tab views read their cursor from
 * follow_. start() stops a preview before it hands the request over. Coroutines test a guarded
 * pointer to the body after waiting, before they touch its members.
 */
#include "workout_page.hpp"

#include "app/accompaniment/tab_plan.hpp"
#include "app/engine/wav.hpp"
#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/lessons/tab_excerpt.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/tab_view/tab_view.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ondrel::app {

namespace {

int rounded(double value) { return static_cast<int>(std::lround(value)); }

QString plainText(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

std::optional<LessonItem> lessonOf(const QVariant& value, const Lessons* lessons) {
    // The exact type is required besides convertibility, so a value that could merely be converted
    // to a LessonItem is not taken for one.
    if (value.canConvert<LessonItem>() && value.metaType() == QMetaType::fromType<LessonItem>())
        return value.value<LessonItem>();
    // A string is looked up as a catalogue id and the lesson is returned as a copy. An unknown id,
    // or an id without a lessons model, gives none.
    if (value.typeId() == QMetaType::QString && lessons != nullptr) {
        if (const LessonItem* found = lessons->catalogue().item(value.toString().toStdString())) return *found;
    }
    return std::nullopt;
}

std::optional<double> typedNumber(const QString& typed) {
    QString plain = typed.trimmed();
    // "1,5" becomes 1.5, but a comma is not a thousands mark: "1,234.5" turns into "1.234.5" and
    // is rejected.
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString plainNumber(double value) {
    // 120.0 gives "120" and 92.5 gives "92.5". The size limit keeps the cast to a 64-bit integer
    // in range; larger numbers take the general form below.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qlonglong>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString minutesSeconds(double seconds) {
    // Rounding comes before the split, so 59.6 becomes 60 and reads "1:00" rather than "0:60".
    // Negative times count as zero.
    const long whole = std::lround(std::max(0.0, seconds));
    return QString::number(whole / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

WorkoutBody::WorkoutBody(QObject* parent) : QObject(parent), picker([] { return pickSound(); }) {}

WorkoutBody::~WorkoutBody() {
    // The views may be going too: they keep their cursors, which read 0 once the body is gone.
    tabViews_.clear();
    // With the view map empty, stopPreview touches no view. It is called with false so that no
    // changed signal leaves a body under destruction, yet a playing guitar is still told to stop.
    disconnect(meters_);
    stopPreview(false);
}

QObject* WorkoutBody::lessonsObject() const { return lessons_.data(); }

void WorkoutBody::setLessonsObject(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void WorkoutBody::setLessons(Lessons* lessons) {
    if (lessons_ == lessons) return;
    lessons_ = lessons;
    _follow();
    emit changed();
}

void WorkoutBody::_follow() {
    // The old connections go first, or a replaced lessons model would keep refreshing this body.
    // Without a new model nothing is connected.
    disconnect(lessonsConnection_);
    disconnect(progressConnection_);
    if (!lessons_) return;
    lessonsConnection_ = connect(lessons_.data(), &Lessons::changed, this, &WorkoutBody::changed);
    progressConnection_ = connect(&lessons_->progress(), &Progress::changed, this, &WorkoutBody::changed);
}

void WorkoutBody::setItemValue(const QVariant& value) {
    itemValue_ = value;
    // A lesson given as itself is kept in own_ and wins in item(). An id leaves own_ empty, so
    // each call to item() reads the catalogue again and sees its current lesson.
    own_.reset();
    if (value.metaType() == QMetaType::fromType<LessonItem>()) own_ = value.value<LessonItem>();
    emit changed();
}

void WorkoutBody::setItem(LessonItem item) { setItemValue(QVariant::fromValue(std::move(item))); }

std::optional<LessonItem> WorkoutBody::item() const {
    if (own_) return own_;
    return lessonOf(itemValue_, lessons_.data());
}

void WorkoutBody::setView(QQuickItem* item) {
    if (view_ == item) return;
    view_ = item;
    emit changed();
}

S WorkoutBody::_texts() const { return view_ ? S::of(view_.data()) : S::of(this); }

QString WorkoutBody::title() const {
    const auto lesson = item();
    return lesson ? plainText(lesson->title) : QString();
}

QString WorkoutBody::lessonLine() const {
    const auto lesson = item();
    if (!lesson) return {};
    return _texts().playerLessonLine(lesson->level, lesson->minutes(), plainText(lesson->author));
}

QString WorkoutBody::goal() const {
    const auto lesson = item();
    return lesson ? plainText(lesson->goal) : QString();
}

QString WorkoutBody::summary() const {
    const auto lesson = item();
    return lesson ? plainText(lesson->summary) : QString();
}

QString WorkoutBody::story() const {
    const auto lesson = item();
    return lesson ? plainText(lesson->story) : QString();
}

QVariantList WorkoutBody::cards() const {
    QVariantList out;
    const auto lesson = item();
    if (!lesson) return out;
    const S s = _texts();
    // Stays null without a lessons model or when the lesson has no recorded tempos; the best line
    // is then empty on every card.
    const Progress::BestTempos* best = nullptr;
    if (lessons_) {
        best = lessons_->progress().best().find(lesson->id);
    }
    const std::size_t count = lesson->exercises.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Exercise& exercise = lesson->exercises[i];
        const QString mark = s.tempoUnitMark(plainText(exercise.unit));
        QVariantMap card;
        card[QStringLiteral("index")] = static_cast<int>(i);
        card[QStringLiteral("title")] = plainText(exercise.title);
        // Tempos are divided by quarters() to show them in the exercise's own unit, whose mark is
        // appended: a from of 90 with quarters() of 1.5 reads 60. The best tempo below is
        // converted the same way.
        card[QStringLiteral("tempo")] =
            s.playerExerciseTempo(rounded(exercise.from / exercise.quarters()), rounded(exercise.to / exercise.quarters()),
                                  static_cast<int>(exercise.reps)) +
            mark;
        QString bestLine;
        if (best != nullptr) {
            if (const double* found = best->find(static_cast<std::int64_t>(i)))
                bestLine = s.bestTempo(rounded(*found / exercise.quarters()), mark);
        }
        card[QStringLiteral("best")] = bestLine;
        card[QStringLiteral("bestKey")] = QStringLiteral("best-") + QString::number(i);
        QString bars;
        // Bars are stored from zero and shown from one, so the pair 0 and 3 is passed on as 1 and
        // 4.
        if (exercise.bars) bars = s.barsPlayed(static_cast<int>(exercise.bars->first) + 1, static_cast<int>(exercise.bars->second) + 1);
        card[QStringLiteral("bars")] = bars;
        // The last exercise has nothing after it to rest for, so its rest is left blank even when
        // one is set.
        card[QStringLiteral("rest")] =
            exercise.rest > 0 && i + 1 < count ? s.restAfter(static_cast<int>(exercise.rest)) : QString();
        card[QStringLiteral("note")] = plainText(exercise.note);
        card[QStringLiteral("harmonics")] = exercise.tab.hasHarmonics() ? s.harmonicsPlucked() : QString();
        card[QStringLiteral("listenKey")] = QStringLiteral("listen-") + plainText(exercise.title);
        card[QStringLiteral("listenTip")] = previewing_ ? s.playerStopListening() : s.playerListenToTab();
        card[QStringLiteral("tabHeight")] = notation() ? 260 : 150;
        out.push_back(card);
    }
    return out;
}

bool WorkoutBody::resumable() const {
    const auto lesson = item();
    if (!lesson || lesson->exercises.empty() || !lessons_) return false;
    return lessons_->progress().runs().contains(lesson->id);
}

QString WorkoutBody::resumeText() const {
    if (!resumable()) return {};
    const auto lesson = item();
    // resumable() has just found this entry, which makes the dereference valid. Exercise and
    // repetition count from zero in the saved position and from one in the text.
    const RunPosition at = *lessons_->progress().runs().find(lesson->id);
    return _texts().resumeAt(static_cast<int>(at.exercise) + 1, static_cast<int>(lesson->exercises.size()),
                             static_cast<int>(at.rep) + 1);
}

bool WorkoutBody::canStart() const {
    const auto lesson = item();
    return lesson && !lesson->exercises.empty();
}

void WorkoutBody::setScale(double scale) {
    // Snaps to steps of 0.05 before the limits apply: 0.83 * 20 is 16.6, rounds to 17 and gives
    // 0.85. Comparing the snapped value means that small slider moves within a step emit nothing.
    scale = std::clamp(std::round(scale * 20) / 20, 0.25, 1.0);
    if (scale == scale_) return;
    scale_ = scale;
    emit changed();
}

void WorkoutBody::setDrop(double drop) {
    // The same steps of 0.05, capped at 0.9: 0.97 snaps to 0.95 and is then limited to 0.9, so
    // some clicks are always left in.
    drop = std::clamp(std::round(drop * 20) / 20, 0.0, 0.9);
    if (drop == drop_) return;
    drop_ = drop;
    emit changed();
}

void WorkoutBody::setClock(RunClock clock) {
    if (clock == clock_) return;
    clock_ = clock;
    emit changed();
}

QString WorkoutBody::clockName() const {
    switch (clock_) {
    case RunClock::click: return QStringLiteral("click");
    case RunClock::free: return QStringLiteral("free");
    case RunClock::backing: return QStringLiteral("backing");
    }
    return {};
}

void WorkoutBody::setClockName(const QString& name) {
    // An unknown name matches no branch and leaves the clock as it is.
    if (name == u"click") setClock(RunClock::click);
    else if (name == u"free") setClock(RunClock::free);
    else if (name == u"backing") setClock(RunClock::backing);
}

void WorkoutBody::setThroughRig(bool on) {
    if (on == throughRig_) return;
    // Read when a preview command is built, so a change during a preview counts from the next one.
    throughRig_ = on;
    emit changed();
}

QString WorkoutBody::speedText() const { return _texts().playerSpeed(rounded(scale_ * 100)); }

QString WorkoutBody::dropText() const { return _texts().playerClicksLeftOut(rounded(drop_ * 100)); }

QString WorkoutBody::cursorDelayText() const {
    return _texts().playerCursorDelay(lessons_ ? rounded(lessons_->latency() * 1000) : 0);
}

QString WorkoutBody::throughRigLine() const {
    const S s = _texts();
    return throughRig_ ? s.playerThroughRigOn() : s.playerThroughRigOff();
}

QVariantList WorkoutBody::clocks() const {
    const S s = _texts();
    auto choice = [](const char* value, const QString& label, const char* icon) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("text"), label},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    };
    QVariantList out{choice("click", s.playerClockClick(), "loudspeaker"), choice("free", s.playerClockFree(), "muted")};
    const auto lesson = item();
    // The capabilities can be absent, so they are tested before their backing flag is read. The
    // backing choice needs both an engine that can play one and a lesson that has one.
    const bool canBack = lessons_ && lessons_->rigController().capabilities() &&
                         lessons_->rigController().capabilities()->backing;
    if (lesson && lesson->backing && canBack) out.push_back(choice("backing", s.backingClock(), "queue"));
    return out;
}

int WorkoutBody::countIn() const { return lessons_ ? lessons_->countIn() : 1; }

bool WorkoutBody::notation() const { return lessons_ ? lessons_->notation() : true; }

QString WorkoutBody::backingLine() const {
    if (!backing_) return {};
    return backingFile(plainText(backing_->name()), minutesSeconds(backing_->seconds()));
}

QString WorkoutBody::backingPickText() const {
    const S s = _texts();
    return backing_ ? s.backingOther() : s.backingPick();
}

QString WorkoutBody::backingStartText() const { return startText_; }

QString WorkoutBody::backingTempoText() const { return tempoText_; }

bool WorkoutBody::showsRig() const {
    const auto lesson = item();
    return lesson && (!lesson->setups.empty() || (lessons_ && lessons_->before()));
}

void WorkoutBody::setCountIn(int bars) {
    // The value belongs to the lessons model, not to this body; the getter reads it back from
    // there, with one bar as the default when no model is set.
    if (lessons_) discard(lessons_->setCountInBars(bars));
}

void WorkoutBody::setNotation(bool on) {
    if (lessons_) discard(lessons_->setNotation(on));
}

void WorkoutBody::editBackingStart(const QString& typed) {
    // The typed text is kept as it stands, even when it is no valid number yet. The track changes
    // only on a finite start of zero or more, so a half-typed entry leaves the last good value in
    // force.
    startText_ = typed;
    const auto value = typedNumber(typed);
    if (!backing_ || !value || *value < 0) return;
    backing_ = backing_->copyWith(*value);
}

void WorkoutBody::editBackingTempo(const QString& typed) {
    tempoText_ = typed;
    const auto value = typedNumber(typed);
    // Unlike the start, a tempo of zero is refused too.
    if (!backing_ || !value || *value <= 0) return;
    backing_ = backing_->copyWith(std::nullopt, *value);
}

QCoro::Task<> WorkoutBody::preview(int index) {
    const auto lesson = item();
    if (!lesson || index < 0 || static_cast<std::size_t>(index) >= lesson->exercises.size() || !lessons_) co_return;
    // A copy, since the lesson may be replaced while the reply is awaited.
    const Exercise exercise = lesson->exercises[static_cast<std::size_t>(index)];
    QPointer<WorkoutBody> self = this;
    QPointer<Lessons> lessons = lessons_;
    RigController& rig = lessons->rigController();
    if (!rig.capabilities() || !rig.capabilities()->guitar) {
        problem_ = _texts().playerGuitarUnavailable();
        emit changed();
        co_return;
    }
    try {
        // The scaled tempo is held between 20 and 400: a from of 120 at scale 0.85 plays at 102,
        // while 60 at 0.25 would be 15 and plays at 20. It is not divided by quarters() as on the
        // cards.
        const auto bpm = static_cast<std::int64_t>(std::lround(std::clamp(exercise.from * scale_, 20.0, 400.0)));
        const Tab played = playedTab(exercise);
        // The plan is built before any state changes, so a tab that throws FormatError here leaves
        // the preview flags alone and only sets the problem text.
        const accompaniment::GuitarPlan plan = accompaniment::fromTab(played, bpm);
        problem_.clear();
        previewing_ = true;
        previewed_ = index;
        // The former performance is forgotten before the new one is requested, so its place is not
        // shown as the cursor of this exercise. Following begins again only after the engine has
        // accepted.
        follow_.forget();
        emit changed();
        PlayGuitar command;
        command.bpm = plan.bpm();
        command.notes.reserve(plan.notes().size());
        for (const accompaniment::GuitarNote& note : plan.notes()) command.notes.push_back(note.toJson());
        command.throughRig = throughRig_;
        PendingReply reply = rig.request(Command{std::move(command)}, true);
        Reply answer = Done{};
        try {
            answer = co_await reply;
        } catch (const ReplyLost&) {
            co_return;
        }
        // The wait may have outlasted the body, so no member is touched before this test.
        if (!self) co_return;
        if (const Refused* refused = refusalOf(answer)) {
            previewing_ = false;
            problem_ = QString::fromStdString(refused->detail);
            emit changed();
        } else if (previewing_ && previewed_ == index && lessons_) {
            // From here on the engine's meters tell of this performance.
            follow_.begin(played);
            disconnect(meters_);
            meters_ = connect(&lessons_->rigController(), &RigController::metersChanged, this, &WorkoutBody::_previewMeters);
            for (const auto& [at, view] : tabViews_) _showCursor(view.data(), at);
        }
    } catch (const FormatError& e) {
        if (!self) co_return;
        problem_ = _texts().playerTabNotPlayable(QString::fromUtf8(e.what()));
        emit changed();
    }
}

void WorkoutBody::stopPreview(bool rebuild) {
    // The meters are cut and the follower cleared before the views are refreshed, so _showCursor
    // takes their cursor functions away.
    disconnect(meters_);
    follow_.forget();
    for (const auto& [at, view] : tabViews_) _showCursor(view.data(), at);
    // Without a preview no stop command is sent, which lets start() and calibrate() call this at
    // any time.
    if (!previewing_) return;
    previewing_ = false;
    if (rebuild) emit changed();
    if (lessons_) lessons_->rigController().request(Command{StopGuitar{}}, true);
}

// The guitar's sound ended by itself: the preview is over, and its button listens again.
void WorkoutBody::_previewMeters() {
    // The sound is already over when this passes, so no stop command goes out, unlike in
    // stopPreview.
    if (!lessons_ || !follow_.ended(lessons_->rigController())) return;
    disconnect(meters_);
    follow_.forget();
    for (const auto& [at, view] : tabViews_) _showCursor(view.data(), at);
    if (!previewing_) return;
    previewing_ = false;
    emit changed();
}

void WorkoutBody::_showCursor(TabView* view, int index) {
    if (view == nullptr) return;
    // Only the previewed exercise's view gets a moving cursor; the others have theirs removed.
    if (!follow_.following() || index != previewed_ || !lessons_) {
        view->setCursorFunction({});
        return;
    }
    // The view can outlive the body and keep calling this function, so it holds a guarded pointer
    // and answers 0 once the body or the lessons model is gone.
    QPointer<WorkoutBody> self = this;
    view->setCursorFunction([self] {
        return self && self->lessons_ ? self->follow_.cursor(self->lessons_->rigController()) : 0.0;
    });
}

void WorkoutBody::start(bool over) {
    const auto lesson = item();
    if (!lesson || lesson->exercises.empty() || !lessons_) return;
    // A run timed by a backing track cannot begin without one, so the page shows the reason and
    // nothing is stopped or started.
    if (clock_ == RunClock::backing && !backing_) {
        backingProblem_ = _texts().backingFirst();
        emit changed();
        return;
    }
    stopPreview();
    RunRequest request;
    request.lessons = lessons_.data();
    request.lesson = *lesson;
    request.scale = scale_;
    request.drop = drop_;
    request.clock = clock_;
    if (clock_ == RunClock::backing) request.backing = backing_;
    // A saved position is handed on only when the run is not to start over; without one the
    // request has no resume point.
    if (!over) {
        if (const RunPosition* found = lessons_->progress().runs().find(lesson->id)) request.resume = *found;
    }
    discard(lessons_->started(lesson->id));
    // A set callback replaces the signal, so the run page is asked for once.
    if (onStart) onStart(std::move(request));
    else emit runWanted(QVariant::fromValue(std::move(request)));
}

QCoro::Task<> WorkoutBody::openOwnBacking() {
    const auto lesson = item();
    if (!lesson || !lesson->backing || !lessons_) co_return;
    const LessonBacking own = *lesson->backing;
    QPointer<WorkoutBody> self = this;
    auto asking = lessons_->medium(*lesson, own.media);
    const MediumLookup found = co_await asking;
    if (!self) co_return;
    std::optional<double> seconds;
    if (found.bytes) seconds = wavSeconds(*found.bytes);
    if (found.bytes && seconds) {
        // Tested after the wait: if the user picked a track while the lesson's own was loading,
        // the user's choice stays.
        if (!picked_) {
            backing_ = BackingTrack(own.name, *found.bytes, *seconds, own.start, own.tempo);
            startText_ = plainNumber(own.start);
            tempoText_ = plainNumber(own.tempo);
        }
    } else {
        // Bytes that are there but give no WAV length count as damaged. Without bytes the lookup's
        // own reason is shown, or "not downloaded" if it gave none.
        backingProblem_ = _texts().mediumProblem(found.bytes ? MediumProblem::damaged
                                                             : found.problem.value_or(MediumProblem::notDownloaded));
    }
    emit changed();
}

QCoro::Task<> WorkoutBody::pickBacking() {
    QPointer<WorkoutBody> self = this;
    auto picking = picker();
    std::optional<PickedSound> picked;
    try {
        // Cancelling gives no value and a runtime_error ends the coroutine quietly; either way the
        // present track and messages stay.
        picked = co_await picking;
    } catch (const std::runtime_error&) {
        co_return;
    }
    if (!picked || !self) co_return;
    // The length is read before the bytes are moved into the track, and a file without a readable
    // length leaves the present track in place.
    const std::optional<double> seconds = wavSeconds(picked->bytes);
    if (!seconds) {
        backingProblem_ = _texts().backingNotWav();
    } else {
        backingProblem_.clear();
        const auto lesson = item();
        // The file brings no tempo, so the first exercise's tab supplies the starting value, or
        // 120 when the lesson has no exercises.
        const double tempo = lesson && !lesson->exercises.empty() ? lesson->exercises.front().tab.tempo() : 120.0;
        picked_ = true;
        const bool fresh = !backing_;
        backing_ = BackingTrack(picked->name, std::move(picked->bytes), *seconds, 0, tempo);
        if (fresh) {
            startText_ = plainNumber(0);
            tempoText_ = plainNumber(tempo);
        }
    }
    emit changed();
}

void WorkoutBody::calibrate() {
    stopPreview();
    if (onCalibrate) onCalibrate();
    else emit calibrationWanted();
}

void WorkoutBody::shown() {
    // The flag is set before loading begins, so showing the page again does not load the lesson's
    // own track a second time.
    if (shown_) return;
    shown_ = true;
    discard(openOwnBacking());
}

void WorkoutBody::previewPressed(int index) { discard(preview(index)); }

void WorkoutBody::pickPressed() { discard(pickBacking()); }

void WorkoutBody::bindTab(QQuickItem* item, int index) {
    auto* view = qobject_cast<TabView*>(item);
    const auto lesson = item ? this->item() : std::nullopt;
    if (view == nullptr || !lesson || index < 0 || static_cast<std::size_t>(index) >= lesson->exercises.size()) return;
    view->setTab(std::make_shared<const Tab>(playedTab(lesson->exercises[static_cast<std::size_t>(index)])));
    // Remembered by exercise index, so a later binding for the same index replaces the earlier
    // view. The call below gives a view bound in the middle of a preview its cursor at once.
    tabViews_[index] = view;
    _showCursor(view, index);
}

}  // namespace ondrel::app
