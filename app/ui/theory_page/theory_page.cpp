/*
 * Drives the reading of a theory lesson for QML and shuffles the choices of its questions. Every
 * getter works from a fresh item() copy and the shared state (step_, answer_ and the started_,
 * asking_ and completed_ flags), and one changed signal makes QML evaluate them all again. start()
 * has to run before next() has an effect. Reading time collects in read_ while readingSince_ is
 * set, and _keepReading() hands it to the lessons model's history, which must happen before the
 * lesson or that model is replaced.
 */
#include "theory_page.hpp"

#include "app/ui/voice/voice_step.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/workout_page/workout_page.hpp"

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

namespace ondrel::app {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

// Each step of the hash depends on the characters before it, so lessons with the same step index
// still get different seeds. For id "ab" and step 2: 2 × 31 + 97 = 159, then 159 × 31 + 98 = 5027.
// The mask is applied per character, so an empty id returns the step as it is.
std::uint32_t choiceSeed(const std::string& lessonId, std::int64_t step) {
    std::uint32_t h = static_cast<std::uint32_t>(step);
    for (const char16_t c : QString::fromStdString(lessonId).toStdU16String())
        h = (h * 31u + static_cast<std::uint32_t>(c)) & 0x7FFFFFFFu;
    return h;
}

// The order must come out the same on each call, because choices() is evaluated again at every
// changed signal and the buttons would otherwise jump about. A count of zero or less gives an
// empty order.
std::vector<int> choiceOrder(const std::string& lessonId, std::int64_t step, int count) {
    std::vector<int> order(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    std::mt19937 random(choiceSeed(lessonId, step));
    for (int i = count - 1; i > 0; --i) {
        // The standard fixes the output of mt19937 but not that of its distributions, so a plain
        // remainder keeps the order the same on every platform.
        const int j = static_cast<int>(random() % static_cast<std::uint32_t>(i + 1));
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    }
    return order;
}

int circleIndexOf(std::int64_t pitchClass) {
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: −1 becomes 11, which lands on index 5. G, at 7, gives 49 % 12 = 1, and F, at 5,
    // gives 35 % 12 = 11.
    const std::int64_t pc = ((pitchClass % 12) + 12) % 12;
    return static_cast<int>((7 * pc) % 12);
}

TheoryBodyModel::TheoryBodyModel(QObject* parent) : QObject(parent) {}

TheoryBodyModel::~TheoryBodyModel() { _keepReading(); }

void TheoryBodyModel::setInFront(bool inFront) {
    if (inFront_ == inFront) return;
    inFront_ = inFront;
    if (inFront_) _readFrom();
    else _readUntil();
    emit changed();
}

// Begins a stretch of reading only when none is running; a second call would otherwise move the
// start forward and lose the time so far.
void TheoryBodyModel::_readFrom() {
    if (lessons_ && inFront_ && started_ && !completed_ && !readingSince_) readingSince_ = lessons_->rigController().clock().now();
}

// Closes the running stretch and adds it to read_, so several stretches, such as those between tab
// switches, sum up. If the lessons model is already gone there is no clock to ask, and the open
// stretch is dropped.
void TheoryBodyModel::_readUntil() {
    if (readingSince_ && lessons_) read_ += lessons_->rigController().clock().now() - *readingSince_;
    readingSince_.reset();
}

// Files the collected time under the lesson item() names at this moment, then starts again from
// zero, so the same time is not recorded twice. Without a lesson or a lessons model the time is
// discarded.
void TheoryBodyModel::_keepReading() {
    _readUntil();
    const auto lesson = item();
    if (lessons_ && lesson && read_.count() > 0) {
        Practice practice;
        practice.lesson = lesson->id;
        practice.when = Moment::nowLocal();
        // Whole seconds, rounded down: 1999 is stored as 1.
        practice.seconds = read_.count() / 1000;
        practice.finished = false;
        discard(lessons_->progress().record(std::move(practice)));
    }
    read_ = Millis{0};
}

void TheoryBodyModel::setLessonsObject(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void TheoryBodyModel::setLessons(Lessons* lessons) {
    if (lessons_ == lessons) return;
    // Has to come before lessons_ changes, since both the clock and the history belong to the
    // model being left.
    _keepReading();
    disconnect(lessonsConnection_);
    disconnect(progressConnection_);
    lessons_ = lessons;
    if (lessons_) {
        lessonsConnection_ = connect(lessons_.data(), &Lessons::changed, this, &TheoryBodyModel::changed);
        progressConnection_ = connect(&lessons_->progress(), &Progress::changed, this, &TheoryBodyModel::changed);
    }
    emit changed();
}

void TheoryBodyModel::setItemValue(const QVariant& value) {
    // The time read so far belongs to the old lesson, so it is recorded while item() still answers
    // with that one.
    _keepReading();
    itemValue_ = value;
    own_.reset();
    // Only a value holding exactly a LessonItem is kept here; anything else leaves own_ empty and
    // is resolved through the lessons model each time item() is called.
    if (value.metaType() == QMetaType::fromType<LessonItem>()) own_ = value.value<LessonItem>();
    emit changed();
}

void TheoryBodyModel::setItem(LessonItem item) { setItemValue(QVariant::fromValue(std::move(item))); }

void TheoryBodyModel::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    emit changed();
}

// view_ clears itself when the item is destroyed, after which the texts are looked up from the
// model object.
S TheoryBodyModel::_texts() const { return view_ ? S::of(view_.data()) : S::of(this); }

std::optional<LessonItem> TheoryBodyModel::item() const {
    if (own_) return own_;
    return lessonOf(itemValue_, lessons_.data());
}

RigController* TheoryBodyModel::rig() const { return lessons_ ? &lessons_->rigController() : nullptr; }

// The pointer leads into the caller's lesson, so that copy must outlive it. Null when step_ lies
// outside the lesson's steps.
const TheoryStep* TheoryBodyModel::_step(const LessonItem& lesson) const {
    if (step_ < 0 || static_cast<std::size_t>(step_) >= lesson.steps.size()) return nullptr;
    return &lesson.steps[static_cast<std::size_t>(step_)];
}

QString TheoryBodyModel::shown() const {
    if (!started_) return QStringLiteral("intro");
    if (completed_) return QStringLiteral("completed");
    if (asking_) return QStringLiteral("check");
    return QStringLiteral("step");
}

QString TheoryBodyModel::title() const {
    const auto lesson = item();
    return lesson ? text(lesson->title) : QString();
}

QString TheoryBodyModel::lessonLine() const {
    const auto lesson = item();
    return lesson ? _texts().playerLessonLine(lesson->level, lesson->minutes(), text(lesson->author)) : QString();
}

QString TheoryBodyModel::goal() const {
    const auto lesson = item();
    return lesson ? text(lesson->goal) : QString();
}

QString TheoryBodyModel::summary() const {
    const auto lesson = item();
    return lesson ? text(lesson->summary) : QString();
}

QString TheoryBodyModel::startText() const {
    const auto lesson = item();
    // A kept position of 0 counts too: once start() has stored the first step, the text is already
    // the one for resuming.
    const bool kept = lesson && lessons_ && lessons_->progress().positions().find(lesson->id) != nullptr;
    return kept ? _texts().resume() : _texts().start();
}

bool TheoryBodyModel::canStart() const {
    const auto lesson = item();
    return lesson && !lesson->steps.empty();
}

QString TheoryBodyModel::stepLabel() const {
    const auto lesson = item();
    return lesson ? _texts().playerStepOf(step_ + 1, static_cast<int>(lesson->steps.size())) : QString();
}

QString TheoryBodyModel::stepText() const {
    const auto lesson = item();
    const TheoryStep* step = lesson ? _step(*lesson) : nullptr;
    return step ? text(step->text) : QString();
}

QVariantMap TheoryBodyModel::part() const {
    const auto lesson = item();
    const TheoryStep* step = lesson ? _step(*lesson) : nullptr;
    if (!step) return {};
    QStringList notes;
    for (const std::string& note : step->notes) notes << text(note);
    QStringList tuning;
    if (step->tuning)
        for (const std::string& name : *step->tuning) tuning << text(name);
    // Stays an invalid value when the step names no controls, which QML can tell apart from an
    // empty list.
    QVariant controls;
    if (step->controls) {
        QStringList names;
        for (const std::string& name : *step->controls) names << text(name);
        controls = names;
    }
    return QVariantMap{{QStringLiteral("type"), text(step->type)},
                       {QStringLiteral("key"), step_},
                       {QStringLiteral("notes"), notes},
                       {QStringLiteral("cents"), step->cents},
                       {QStringLiteral("sing"), step->type == "sing"},
                       {QStringLiteral("media"), text(step->media.value_or(""))},
                       {QStringLiteral("setup"), static_cast<int>(step->setup.value_or(0))},
                       {QStringLiteral("root"), static_cast<int>(step->root)},
                       {QStringLiteral("circleKey"), circleIndexOf(step->root)},
                       {QStringLiteral("pattern"), static_cast<int>(step->pattern)},
                       {QStringLiteral("system"), static_cast<int>(step->system)},
                       {QStringLiteral("position"), static_cast<int>(step->position)},
                       {QStringLiteral("tuning"), tuning},
                       {QStringLiteral("capo"), static_cast<int>(step->capo)},
                       {QStringLiteral("firstFret"), static_cast<int>(step->fretsFrom)},
                       {QStringLiteral("lastFret"), static_cast<int>(step->fretsTo)},
                       {QStringLiteral("controls"), controls}};
}

QString TheoryBodyModel::nextText() const {
    const auto lesson = item();
    // Only the step count matters here, so the last step shows the finishing text even when next()
    // will go on to the check question.
    const bool last = lesson && static_cast<std::size_t>(step_) + 1 >= lesson->steps.size();
    return last ? _texts().finish() : _texts().next();
}

QVariantList TheoryBodyModel::choices() const {
    QVariantList out;
    const auto lesson = item();
    const TheoryStep* step = lesson ? _step(*lesson) : nullptr;
    if (!step || step->type != "question") return out;
    // Each entry carries the choice's place in the lesson's own list, not its place on screen.
    // With an order of 2, 0, 1 the first one shown has index 2, and that number is what verdict()
    // needs from pick().
    for (int index : choiceOrder(lesson->id, step_, static_cast<int>(step->choices.size())))
        out << QVariantMap{{QStringLiteral("index"), index},
                           {QStringLiteral("text"), text(step->choices[static_cast<std::size_t>(index)])}};
    return out;
}

QString TheoryBodyModel::verdict() const {
    const auto lesson = item();
    const TheoryStep* step = lesson ? _step(*lesson) : nullptr;
    if (!step || !answer_) return {};
    const S s = _texts();
    // A question step without a stored answer counts every pick as not right.
    const bool right = step->answer && *answer_ == *step->answer;
    return (right ? s.playerCorrect() : s.playerNotQuite()) + QStringLiteral(" · ") + text(step->explanation);
}

QString TheoryBodyModel::checkText() const {
    const auto lesson = item();
    return lesson ? text(lesson->check) : QString();
}

void TheoryBodyModel::_position() {
    const auto lesson = item();
    if (lesson && lessons_) discard(lessons_->progress().setPosition(lesson->id, step_));
}

void TheoryBodyModel::start() {
    const auto lesson = item();
    if (!lesson || lesson->steps.empty()) return;
    std::int64_t kept = 0;
    if (lessons_)
        if (const std::int64_t* position = lessons_->progress().positions().find(lesson->id)) kept = *position;
    // A kept position may lie past the end if the lesson now has fewer steps: 7 in a lesson of 5
    // steps becomes 4. The check for empty steps above keeps the upper bound from falling below
    // the lower one.
    step_ = static_cast<int>(std::clamp<std::int64_t>(kept, 0, static_cast<std::int64_t>(lesson->steps.size()) - 1));
    started_ = true;
    asking_ = false;
    completed_ = false;
    answer_.reset();
    if (lessons_) discard(lessons_->started(lesson->id));
    _position();
    // Needs started_ set and completed_ cleared, as above, or no time would run.
    _readFrom();
    emit changed();
}

// Moves to the next step, else to the check question, else to the end. The step and the cleared
// answer are set before the position is stored, so a binding evaluated during that call does not
// pair the new step with the old answer.
void TheoryBodyModel::next() {
    const auto lesson = item();
    if (!lesson || !started_) return;
    if (static_cast<std::size_t>(step_) + 1 < lesson->steps.size()) {
        ++step_;
        answer_.reset();
        _position();
    } else if (!lesson->check.empty()) {
        asking_ = true;
    } else {
        finish();
        // finish() has already emitted changed.
        return;
    }
    emit changed();
}

void TheoryBodyModel::previous() {
    if (step_ <= 0) return;
    --step_;
    answer_.reset();
    _position();
    emit changed();
}

// Also ends a lesson from the check question, where next() would only ask again. Setting
// completed_ keeps _readFrom() from starting the time again until the next start().
void TheoryBodyModel::finish() {
    const auto lesson = item();
    if (!lesson) return;
    if (lessons_) discard(lessons_->progress().finishTheory(lesson->id));
    asking_ = false;
    completed_ = true;
    _keepReading();
    emit changed();
}

// The pick lives only in this object; a later pick replaces it, and moving to another step or
// starting again clears it.
void TheoryBodyModel::pick(int choice) {
    answer_ = choice;
    emit changed();
}

// Emits nothing itself: voiceShift() reads the lessons model, whose changed signal setLessons()
// forwards.
void TheoryBodyModel::setVoiceShift(int semitones) {
    if (lessons_) discard(lessons_->setVoiceShift(semitones));
}

QVariant TheoryBodyModel::lessonValue() const {
    const auto lesson = item();
    return lesson ? QVariant::fromValue(*lesson) : QVariant();
}

QVariant TheoryBodyModel::tabOf(int step) const {
    const auto lesson = item();
    if (!lesson || step < 0 || static_cast<std::size_t>(step) >= lesson->steps.size()) return {};
    const TheoryStep& wanted = lesson->steps[static_cast<std::size_t>(step)];
    if (!wanted.tab) return {};
    // The tab is copied into shared ownership because the lesson here is a local copy that ends
    // with this call.
    return QVariant::fromValue(std::make_shared<const Tab>(*wanted.tab));
}

QVariant TheoryBodyModel::voiceOf(int step) const {
    const auto lesson = item();
    if (!lesson || step < 0 || static_cast<std::size_t>(step) >= lesson->steps.size()) return {};
    const TheoryStep& wanted = lesson->steps[static_cast<std::size_t>(step)];
    return wanted.voice ? QVariant::fromValue(*wanted.voice) : QVariant();
}

// Does nothing for an object of another type, a step out of range or a step without a voice setup;
// the model then keeps the setup it had.
void TheoryBodyModel::bindVoice(QObject* voiceStep, int step) const {
    auto* model = qobject_cast<VoiceStep*>(voiceStep);
    const auto lesson = item();
    if (!model || !lesson || step < 0 || static_cast<std::size_t>(step) >= lesson->steps.size()) return;
    const TheoryStep& wanted = lesson->steps[static_cast<std::size_t>(step)];
    if (wanted.voice) model->setSetup(*wanted.voice);
}

}  // namespace ondrel::app
