/*
 * Looks up a lesson's sound and plays it through an AudioExample. The source, the lesson and the
 * medium may be set in any order; when all three are present a single lookup starts, ending in
 * either an example or a problem text. From then on the texts and controls work on the example,
 * whose changes are passed on as the model's own. Controls used before it exists do nothing.
 */
#include "app/ui/audio_step/audio_step.hpp"

#include "app/l10n/strings.hpp"
#include "app/l10n/text_format.hpp"
#include "app/rig/rig_controller.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace ondrel::app {

// NaN is handled first because std::clamp would let it through and converting it to an integer is
// undefined. Seconds are cut, not rounded: 75.9 gives "1:15", and anything above an hour gives
// "60:00".
QString audioStepTime(double seconds) {
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 3600.0);
    const auto whole = static_cast<long long>(std::floor(clamped));
    return QString::number(whole / 60) + QStringLiteral(":") + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

AudioStepModel::AudioStepModel(QObject* parent) : QObject(parent) {}

// Clearing the shared flag tells a lookup that is still waiting to leave this object alone. The
// listeners go before dispose(), so no signal it causes can reach a model being destroyed.
AudioStepModel::~AudioStepModel() {
    *alive_ = false;
    QObject::disconnect(exampleListener_);
    QObject::disconnect(rigListener_);
    if (example_) example_->dispose();
}

void AudioStepModel::setStep(MediumSource* lessons, LessonItem lesson, QString medium) {
    lessons_ = lessons;
    lesson_ = std::move(lesson);
    medium_ = std::move(medium);
    emit changed();
    _maybeOpen();
}

// An object that is not a MediumSource casts to null, which keeps the lookup from starting.
void AudioStepModel::setLessons(QObject* lessons) {
    lessonsObject_ = lessons;
    lessons_ = dynamic_cast<MediumSource*>(lessons);
    emit changed();
    _maybeOpen();
}

QVariant AudioStepModel::lessonValue() const {
    return lesson_ ? QVariant::fromValue(*lesson_) : QVariant();
}

// Only a value holding exactly a LessonItem is taken; any other, an invalid one included, clears
// the lesson.
void AudioStepModel::setLesson(const QVariant& lesson) {
    if (lesson.metaType() == QMetaType::fromType<LessonItem>())
        lesson_ = lesson.value<LessonItem>();
    else
        lesson_.reset();
    emit changed();
    _maybeOpen();
}

void AudioStepModel::setMedium(const QString& medium) {
    medium_ = medium;
    emit changed();
    _maybeOpen();
}

void AudioStepModel::_maybeOpen() {
    // Looked up once: a step that changes gets a new view.
    if (started_ || lessons_ == nullptr || !lesson_ || medium_.isEmpty()) return;
    // Set before the call because the coroutine runs at once up to its first suspension and may
    // emit changed(), whose handlers could set a property and come back here.
    started_ = true;
    opening_.emplace(_open(lessons_, *lesson_, medium_.toStdString()));
}

// The lesson and medium are taken by value so they stay valid across the wait even if the model's
// own are replaced.
QCoro::Task<> AudioStepModel::_open(MediumSource* lessons, LessonItem lesson, std::string medium) {
    const std::shared_ptr<bool> alive = alive_;
    MediumLookup found;
    try {
        QCoro::Task<MediumLookup> looking = lessons->medium(lesson, medium);
        found = co_await looking;
    } catch (const std::exception&) {
        // A lookup that throws continues with a default result, so loading still ends and
        // changed() is still emitted.
        found = {};
    }
    if (!*alive) co_return;
    loading_ = false;
    problem_ = found.problem;
    if (found.bytes) {
        RigController& rig = lessons->rigController();
        example_ = std::make_unique<AudioExample>(rig, lesson.title + " · " + medium, std::move(*found.bytes));
        exampleListener_ = connect(example_.get(), &AudioExample::changed, this, &AudioStepModel::changed);
        // The capabilities arrive with the engine's welcome.
        rigListener_ = connect(&rig, &RigController::changed, this, [this] {
            // Only a flip of playable() is passed on, not every change of the rig. shownPlayable_
            // holds the value last announced.
            const bool now = playable();
            if (now != shownPlayable_) {
                shownPlayable_ = now;
                emit changed();
            }
        });
        shownPlayable_ = playable();
    }
    emit changed();
}

QCoro::Task<> AudioStepModel::opened() {
    if (!opening_) co_return;
    QCoro::Task<>& opening = *opening_;
    co_await opening;
}

// The fallback covers a lookup that gave neither bytes nor a problem.
QString AudioStepModel::problemText() const {
    if (example_) return {};
    return S::of(this).mediumProblem(problem_.value_or(MediumProblem::notDownloaded));
}

bool AudioStepModel::playable() const {
    if (!example_ || lessons_ == nullptr) return false;
    const std::optional<Capabilities>& capabilities = lessons_->rigController().capabilities();
    return capabilities && capabilities->backing;
}

// Rounding matters here: 0.57 * 100 is 56.99999999999999 in a double, and a bare cast would show
// 56.
QString AudioStepModel::speedText() const {
    return S::of(this).soundSpeed(static_cast<int>(text_format::roundHalfAway(speed() * 100)));
}

QString AudioStepModel::speedLabel() const {
    return QString::number(text_format::roundHalfAway(speed() * 100)) + QStringLiteral(" %");
}

QString AudioStepModel::timeText() const {
    if (!example_) return audioStepTime(0) + QStringLiteral(" / ") + audioStepTime(0);
    return audioStepTime(example_->position()) + QStringLiteral(" / ") + audioStepTime(example_->seconds());
}

QString AudioStepModel::refusalText() const {
    if (!example_ || !example_->error()) return {};
    return S::of(this).soundRefused(QString::fromStdString(*example_->error()));
}

// The tasks are dropped on purpose: a QCoro task starts at once and runs on without its handle.
void AudioStepModel::playOrPause() {
    if (!example_) return;
    if (example_->playing()) {
        QCoro::Task<> pausing = example_->pause();
        (void)pausing;
    } else {
        QCoro::Task<> playing = example_->play();
        (void)playing;
    }
}

void AudioStepModel::restart() {
    if (example_) example_->restart();
}

void AudioStepModel::setLoop(bool on) {
    if (example_) example_->setLoop(on);
}

void AudioStepModel::setSpeed(qreal speed) {
    if (example_ && std::isfinite(speed)) example_->setSpeed(std::clamp(speed, 0.5, 1.0));
}

}  // namespace ondrel::app
