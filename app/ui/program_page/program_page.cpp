/*
 * Turns a ProgramPlan, computed afresh from the lessons model, into the strings, lists and maps
 * that QML binds to, and carries the user's actions back to Progress. The free functions shape one
 * plan, step, day or card, and the rebuild() methods of the three models call them, then emit
 * changed. Actions start a coroutine through detach() and return at once. The coroutines that ask
 * questions take a copy of the shared alive flag first and look everything up again after each
 * answer, since the page, the lessons or the program may be gone by then.
 */
#include "app/ui/program_page/program_page.hpp"

#include "app/l10n/strings.hpp"
#include "app/lessons/lessons.hpp"
#include "app/ui/glass.hpp"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace ondrel::app {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Null for a missing model, an unknown id and an item that is not a program alike, so callers need
// one test for all three. The pointer leads into the catalogue, so the coroutines look it up again
// after a wait instead of keeping it.
const LessonItem* programOf(const Lessons* lessons, const QString& id) {
    if (lessons == nullptr) return nullptr;
    const LessonItem* item = lessons->catalogue().item(id.toStdString());
    return item != nullptr && item->kind == LessonKind::program ? item : nullptr;
}

// A plan without a run means the program was never started. That gives an empty status, which
// programControls() answers with "start".
std::optional<ProgramStatus> statusOf(const ProgramPlan& plan) {
    const ProgramRun* run = plan.run();
    return run ? std::optional<ProgramStatus>(run->status) : std::nullopt;
}

// Starts a progress operation without waiting for it; a failed save is the progress model's affair.
void detach(QCoro::Task<> task, const char* what) {
    // The task and the name are parameters, not captures: parameters are kept in the coroutine's
    // frame, while the lambda object dies at the end of this statement. The name is kept as a bare
    // pointer, so callers must pass a literal.
    [](QCoro::Task<> running, const char* name) -> QCoro::Task<> {
        // No caller waits for this task, so an exception that left it would go unseen. It ends
        // here as a warning in the log.
        try {
            co_await running;
        } catch (const std::exception& error) {
            qWarning("programs: %s failed: %s", name, error.what());
        } catch (...) {
            qWarning("programs: %s failed", name);
        }
    }(std::move(task), what);
}

}  // namespace

QString programDate(const Moment& moment) { return qs(moment.iso().substr(0, 10)); }

QStringList programControls(std::optional<ProgramStatus> status) {
    if (!status) return {QStringLiteral("start")};
    switch (*status) {
    case ProgramStatus::active: return {QStringLiteral("pause"), QStringLiteral("restart"), QStringLiteral("abandon")};
    case ProgramStatus::paused: return {QStringLiteral("resume"), QStringLiteral("restart"), QStringLiteral("abandon")};
    // Both ways of ending a run leave the same choice. "restart" goes through start(true), which
    // asks before a new run begins.
    case ProgramStatus::finished:
    case ProgramStatus::abandoned: return {QStringLiteral("restart")};
    }
    // Reached just for a value outside the enum. Having no default case lets the compiler warn
    // when a status is added.
    return {};
}

QString programProgressLine(const S& texts, const ProgramPlan& plan, std::size_t days) {
    const ProgramPlan::Count count = plan.count();
    QStringList parts{texts.programStepsDone(count.done, count.all)};
    if (count.skipped > 0) parts << texts.programSkipped(count.skipped);
    parts << texts.programDaysDone(plan.daysFinished(), static_cast<int>(days));
    // The division drops the remainder: a count of 119 gives 1, and 59 gives 0.
    parts << texts.lessonsMinutesPractised(static_cast<int>(plan.spent().count() / 60));
    return parts.join(QStringLiteral(" · "));
}

QVariantMap programStepRow(const S& texts, const ProgramPlan& plan, const StepRef& ref, bool today) {
    const ProgramStep& step = plan.step(ref);
    const LessonItem* lesson = plan.item(ref);
    const StepStanding standing = plan.standing(ref);
    const bool settled = plan.settled(ref);
    const ProgramRun* run = plan.run();
    const std::string key = ProgramPlan::key(ref);

    QStringList meta;
    if (lesson != nullptr) meta << texts.kindOne(lesson->kind) << texts.lessonsMin(lesson->minutes());
    meta << texts.programStanding(standing);
    QString icon;
    // Settled steps show how they were settled, open ones whether they can be done here. An open
    // step that is unavailable gets "barred", a skipped one "redo".
    if (!settled) icon = standing == StepStanding::unavailable ? QStringLiteral("barred") : QStringLiteral("ring");
    else icon = standing == StepStanding::skipped ? QStringLiteral("redo") : QStringLiteral("check");
    // Follows the mark stored in the run, not the settled state, so a step is offered for
    // unmarking just when there is a mark to take away.
    const bool marked = run != nullptr && run->marks.find(key) != nullptr;
    // An open, unavailable step of a started program is skippable but not markable, so it can
    // still be passed over. Without a run neither is offered. The lesson is dereferenced for
    // lessonId on the strength of plan.available(ref), so an available step must have an item.
    return {{QStringLiteral("key"), qs(key)},
            {QStringLiteral("title"), lesson != nullptr ? qs(lesson->title) : texts.programMissingItem(qs(step.item))},
            {QStringLiteral("note"), qs(step.note)},
            {QStringLiteral("meta"), meta.join(QStringLiteral(" · "))},
            {QStringLiteral("standing"), texts.programStanding(standing)},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("settled"), settled},
            {QStringLiteral("today"), today},
            {QStringLiteral("markable"), run != nullptr && !settled && standing != StepStanding::unavailable},
            {QStringLiteral("skippable"), run != nullptr && !settled},
            {QStringLiteral("unmarkable"), marked},
            {QStringLiteral("lessonId"), plan.available(ref) ? qs(lesson->id) : QString()}};
}

// The day counts from zero and must be an index into program.days; the plan must be that of the
// same program, as the step references are built from these indices.
QVariantMap programDayOf(const S& texts, const ProgramPlan& plan, const LessonItem& program, std::int64_t day,
                         const std::optional<StepRef>& today) {
    const ProgramDay& of = program.days[static_cast<std::size_t>(day)];
    QString label = texts.programDay(static_cast<int>(day) + 1);
    const QString title = qs(of.title).trimmed();
    // For day index 2 the label is "Day 3": a title of " day 3 " is trimmed, found equal and left
    // out, while "Bends" gives "Day 3 · Bends".
    if (!title.isEmpty() && title.compare(label, Qt::CaseInsensitive) != 0) label += QStringLiteral(" · ") + title;
    QVariantList rows;
    bool skippedAll = true;
    for (std::size_t s = 0; s < of.steps.size(); ++s) {
        const StepRef ref{day, static_cast<std::int64_t>(s)};
        // An empty today matches no step, which is how a paused or ended program shows no row as
        // due.
        rows << programStepRow(texts, plan, ref, today && *today == ref);
        if (plan.standing(ref) != StepStanding::skipped) skippedAll = false;
    }
    QString mark;
    if (plan.run() != nullptr && plan.dayFinished(day)) mark = skippedAll ? QStringLiteral("redo") : QStringLiteral("check");
    return {{QStringLiteral("label"), label}, {QStringLiteral("mark"), mark}, {QStringLiteral("steps"), rows}};
}

QVariantMap programShelfCard(const S& texts, const LessonItem& program, const ProgramPlan& plan) {
    QStringList meta{texts.level(program.level), texts.programDays(static_cast<int>(program.days.size())),
                     texts.programStatus(statusOf(plan))};
    if (plan.run() != nullptr) {
        const ProgramPlan::Count count = plan.count();
        meta << texts.programStepsDone(count.done, count.all);
    }
    return {{QStringLiteral("id"), qs(program.id)},
            {QStringLiteral("title"), qs(program.title)},
            {QStringLiteral("meta"), meta.join(QStringLiteral(" · "))},
            {QStringLiteral("summary"), qs(program.summary)}};
}

// ---- the page ----

ProgramPageModel::ProgramPageModel(QObject* parent) : LessonsViewBase(parent) {}

// Coroutines still waiting hold their own copy of this pointer, so they can read the flag after
// the page is gone and stop before touching its members.
ProgramPageModel::~ProgramPageModel() { *alive_ = false; }

void ProgramPageModel::setLessonId(const QString& id) {
    if (id == lessonId_) return;
    lessonId_ = id;
    // No emit is needed here, as rebuild() emits changed whether or not it finds the program.
    rebuild();
}

void ProgramPageModel::setView(QQuickItem* view) {
    if (view == view_) return;
    view_ = view;
    emit changed();
}

void ProgramPageModel::setQuestion(QQmlComponent* question) {
    if (question == question_) return;
    question_ = question;
    emit changed();
}

QString ProgramPageModel::finishedText() const { return S::of(this).programFinishedText(); }

const LessonItem* ProgramPageModel::program() const { return programOf(lessons_.data(), lessonId_); }

void ProgramPageModel::rebuild() {
    const S texts = S::of(this);
    const LessonItem* item = program();
    found_ = item != nullptr;
    // Everything is cleared before the lookup is judged, so nothing of the previous program stays
    // on the page when the new id is not found.
    title_ = meta_ = goal_ = summary_ = status_ = progressLine_ = check_ = QString();
    progress_ = 0;
    controls_.clear();
    finished_ = false;
    days_.clear();
    history_.clear();
    if (item == nullptr) {
        emit changed();
        return;
    }
    const ProgramPlan plan = lessons_->plan(*item);
    const std::optional<ProgramStatus> status = statusOf(plan);
    title_ = qs(item->title);
    QStringList meta{texts.kindOne(item->kind), texts.level(item->level),
                     texts.programDays(static_cast<int>(item->days.size()))};
    if (!item->author.empty()) meta << qs(item->author);
    meta_ = meta.join(QStringLiteral(" · "));
    goal_ = qs(item->goal);
    summary_ = qs(item->summary);
    status_ = texts.programStatus(status);
    const ProgramPlan::Count count = plan.count();
    // Skipped steps move the bar as done ones do: 3 done and 1 skipped of 8 give 0.5. A program
    // without steps gives 0 rather than a division by zero.
    progress_ = count.all > 0 ? static_cast<qreal>(count.done + count.skipped) / count.all : 0.0;
    progressLine_ = programProgressLine(texts, plan, item->days.size());
    // The key is the fixed word that QML hands back to run(); only the label is translated. A new
    // control needs a branch here and in run(), as the last else labels whatever is left as
    // abandon.
    for (const QString& control : programControls(status)) {
        QString label;
        if (control == QLatin1String("start")) label = texts.programStart();
        else if (control == QLatin1String("pause")) label = texts.programPause();
        else if (control == QLatin1String("resume")) label = texts.resume();
        else if (control == QLatin1String("restart")) label = texts.programRestart();
        else label = texts.programAbandon();
        controls_ << QVariantMap{{QStringLiteral("key"), control}, {QStringLiteral("label"), label}};
    }
    // An empty status compares unequal, so a program never started is not finished.
    finished_ = status == ProgramStatus::finished;
    check_ = qs(item->check);

    // A step is due only while the program is active. In any other status the rows are drawn
    // without one.
    const std::optional<StepRef> today =
        status == ProgramStatus::active ? plan.today() : std::optional<StepRef>();
    for (std::size_t d = 0; d < item->days.size(); ++d) {
        days_ << programDayOf(texts, plan, *item, static_cast<std::int64_t>(d), today);
    }
    // The list is walked backwards to put the newest line first, which relies on plan.history()
    // being in order from oldest to newest.
    const std::vector<ProgramEvent> events = plan.history();
    for (auto event = events.rbegin(); event != events.rend(); ++event)
        history_ << texts.programAction(event->action, programDate(event->when));
    emit changed();
}

// Takes the keys made by programControls(). An unknown key does nothing.
void ProgramPageModel::run(const QString& control) {
    if (control == QLatin1String("start")) start(false);
    else if (control == QLatin1String("pause")) pause();
    else if (control == QLatin1String("resume")) resume();
    else if (control == QLatin1String("restart")) start(true);
    else if (control == QLatin1String("abandon")) abandon();
}

void ProgramPageModel::start(bool over) { detach(startProgram(over), "starting a program"); }

void ProgramPageModel::resume() { detach(resumeProgram(), "resuming a program"); }

void ProgramPageModel::abandon() { detach(abandonProgram(), "abandoning a program"); }

// Pausing asks nothing, so there is no coroutine of the page's own: the checks are made here and
// the operation is passed straight to detach().
void ProgramPageModel::pause() {
    if (lessons_ && program() != nullptr)
        detach(lessons_->progress().pauseProgram(lessonId_.toStdString()), "pausing a program");
}

void ProgramPageModel::mark(const QString& key) { detach(markStep(key.toStdString(), StepMark::done), "a mark"); }

void ProgramPageModel::skip(const QString& key) { detach(markStep(key.toStdString(), StepMark::skipped), "a skip"); }

void ProgramPageModel::unmark(const QString& key) { detach(markStep(key.toStdString(), std::nullopt), "a mark"); }

// The key is the "key" of a step row, and an empty mark is what unmark() passes. Both parameters
// are held by value because the caller returns while this waits. Nothing of the page is used after
// the wait, so no alive check is needed.
QCoro::Task<> ProgramPageModel::markStep(std::string key, std::optional<StepMark> mark) {
    if (!lessons_ || program() == nullptr) co_return;
    QCoro::Task<> marking = lessons_->progress().markStep(lessonId_.toStdString(), std::move(key), mark);
    co_await marking;
}

// Sets the three texts and emits asking before the dialog opens, so that its content reads the new
// question. Without a view or a question component the answer is no, and so it is when the dialog
// ends without a value or the page dies meanwhile. After the wait just locals are read, which lets
// callers await this safely and test their own alive flag next.
QCoro::Task<bool> ProgramPageModel::ask(QString title, QString text, QString confirm) {
    const std::shared_ptr<bool> alive = alive_;
    QPointer<QQuickItem> view = view_;
    if (!view || !question_) co_return false;
    askTitle_ = std::move(title);
    askText_ = std::move(text);
    askConfirm_ = std::move(confirm);
    emit asking();
    QCoro::Task<QVariant> showing = showAppDialog(view.data(), question_.data());
    const QVariant answer = co_await showing;
    const bool yes = *alive && answer.isValid() && answer.toBool();
    co_return yes;
}

// Only asks; it calls no pause itself. True without a question when no program is under way, when
// the active id is no program in the catalogue, or when it is this very program, as on a restart.
// False when the lessons are gone or the user declines, and the callers then stop.
QCoro::Task<bool> ProgramPageModel::pauseOther() {
    if (!lessons_) co_return false;
    const std::optional<std::string> other = lessons_->progress().activeProgram();
    const LessonItem* under = other ? programOf(lessons_.data(), qs(*other)) : nullptr;
    if (under == nullptr || under->id == lessonId_.toStdString()) co_return true;
    const S texts = S::of(this);
    QCoro::Task<bool> asking =
        ask(texts.programOneAtATime(), texts.programPauseOther(qs(under->title)), texts.programPauseIt());
    const bool yes = co_await asking;
    co_return yes;
}

QCoro::Task<> ProgramPageModel::startProgram(bool over) {
    // Copied before the first wait, since alive_ itself cannot be read once the page is destroyed.
    const std::shared_ptr<bool> alive = alive_;
    const S texts = S::of(this);
    if (!lessons_ || program() == nullptr) co_return;
    if (over) {
        QCoro::Task<bool> asking = ask(texts.programRestart(), texts.programRestartQuestion(), texts.programRestart());
        const bool yes = co_await asking;
        // The order matters: *alive is tested before lessons_ and program(), which belong to the
        // page. The same test follows each question below.
        if (!yes || !*alive || !lessons_ || program() == nullptr) co_return;
    }
    std::vector<std::string> skipped;
    QStringList names;
    {
        // The plan stays inside this block and only copied keys and names leave it, so nothing
        // taken from the catalogue is held across the questions. A step whose lesson is not in the
        // catalogue is named by its raw item id.
        const ProgramPlan plan = lessons_->plan(*program());
        for (const StepRef& ref : plan.unavailable()) {
            skipped.push_back(ProgramPlan::key(ref));
            const LessonItem* lesson = plan.item(ref);
            names << (lesson != nullptr ? qs(lesson->title) : qs(plan.step(ref).item));
        }
    }
    if (!skipped.empty()) {
        QCoro::Task<bool> asking = ask(texts.programUnavailableTitle(),
                                       texts.programUnavailable(names.join(QStringLiteral(", "))),
                                       texts.programSkipAndStart());
        const bool yes = co_await asking;
        if (!yes || !*alive || !lessons_ || program() == nullptr) co_return;
    }
    QCoro::Task<bool> pausing = pauseOther();
    const bool yes = co_await pausing;
    if (!yes || !*alive || !lessons_ || program() == nullptr) co_return;
    // From here on only locals are used, so the skips below are still written when the page closes
    // during the start. Progress itself has to outlive the loop.
    Progress& progress = lessons_->progress();
    const std::string id = lessonId_.toStdString();
    QCoro::Task<> starting = progress.startProgram(id);
    co_await starting;
    // Marks are read from the run, so they are written after the run has begun. They go one at a
    // time; if one throws, the rest are left out and detach() logs the error.
    for (const std::string& key : skipped) {
        QCoro::Task<> marking = progress.markStep(id, key, StepMark::skipped);
        co_await marking;
    }
}

// Unlike a start, this does not look for unavailable steps; the one possible question is about
// another program under way.
QCoro::Task<> ProgramPageModel::resumeProgram() {
    const std::shared_ptr<bool> alive = alive_;
    if (!lessons_ || program() == nullptr) co_return;
    QCoro::Task<bool> pausing = pauseOther();
    const bool yes = co_await pausing;
    if (!yes || !*alive || !lessons_ || program() == nullptr) co_return;
    QCoro::Task<> resuming = lessons_->progress().resumeProgram(lessonId_.toStdString());
    co_await resuming;
}

QCoro::Task<> ProgramPageModel::abandonProgram() {
    const std::shared_ptr<bool> alive = alive_;
    const S texts = S::of(this);
    if (!lessons_ || program() == nullptr) co_return;
    QCoro::Task<bool> asking = ask(texts.programAbandon(), texts.programAbandonQuestion(), texts.programAbandon());
    const bool yes = co_await asking;
    // No pauseOther() is needed here, because abandoning puts no program under way.
    if (!yes || !*alive || !lessons_ || program() == nullptr) co_return;
    QCoro::Task<> abandoning = lessons_->progress().abandonProgram(lessonId_.toStdString());
    co_await abandoning;
}

// ---- today's step ----

ProgramTodayModel::ProgramTodayModel(QObject* parent) : LessonsViewBase(parent) {}

// The card stays hidden unless there is an active program, the catalogue has it and its plan has a
// step due. The change is signalled either way, so a card shown before disappears.
void ProgramTodayModel::rebuild() {
    shown_ = false;
    programId_ = dayLine_ = title_ = note_ = lessonId_ = QString();
    const std::optional<std::string> active = lessons_ ? lessons_->progress().activeProgram() : std::nullopt;
    const LessonItem* item = active ? programOf(lessons_.data(), qs(*active)) : nullptr;
    if (item != nullptr) {
        const ProgramPlan plan = lessons_->plan(*item);
        if (const std::optional<StepRef> today = plan.today()) {
            const S texts = S::of(this);
            const LessonItem* lesson = plan.item(*today);
            shown_ = true;
            programId_ = qs(item->id);
            // The day index counts from zero: index 0 of 14 days is passed on as 1 and 14.
            dayLine_ = qs(item->title) + QStringLiteral(" · ") +
                       texts.programDayOf(static_cast<int>(today->day) + 1, static_cast<int>(item->days.size()));
            title_ = lesson != nullptr ? qs(lesson->title) : texts.programMissingItem(qs(plan.step(*today).item));
            note_ = qs(plan.step(*today).note);
            // A step that cannot be opened here still shows its title and note, with an empty id
            // in place of a lesson to open.
            lessonId_ = plan.available(*today) ? qs(lesson->id) : QString();
        }
    }
    emit changed();
}

// ---- the shelf ----

ProgramShelfModel::ProgramShelfModel(QObject* parent) : LessonsViewBase(parent) {}

// Without a lessons model the shelf is emptied and still signalled. Each card is made from a plan
// of its own that lasts just for that call, as the card holds copies of its texts.
void ProgramShelfModel::rebuild() {
    cards_.clear();
    if (lessons_) {
        const S texts = S::of(this);
        for (const LessonItem* program : lessons_->catalogue().ofKind(LessonKind::program))
            cards_ << programShelfCard(texts, *program, lessons_->plan(*program));
    }
    emit changed();
}

}  // namespace ondrel::app
