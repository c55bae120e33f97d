#pragma once
// The three views of practice programs: the page of one program (its description, state,
// progress, controls by status, days with their step rows, and history newest first), the
// "today" card of the catalogue home (the step due in the program under way) and the shelf of the
// catalogue's programs. program_page.qml (ProgramPage), program_today.qml (ProgramToday) and
// program_shelf.qml (ProgramShelf) draw them; every rule and text lives here.
//
// The views hold no state of their own: each rebuilds from a fresh ProgramPlan whenever the
// lessons model or its practice history notifies. Runs on the UI thread.
#include "app/lessons/lesson_enums.hpp"
#include "app/lessons/program_plan.hpp"
#include "app/ui/lessons_page/lessons_view.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace ondrel::app {

class Lessons;
class S;

// A moment's date as held: "YYYY-MM-DD".
QString programDate(const Moment& moment);

// The controls a program offers in its status (none: never started), in order: "start", "pause",
// "resume", "restart", "abandon".
QStringList programControls(std::optional<ProgramStatus> status);

// The progress line: steps done, the skipped ones only when there are any, days finished and the
// whole minutes practised, joined by " · ".
QString programProgressLine(const S& texts, const ProgramPlan& plan, std::size_t days);

// One step row: key, title, note, meta, standing (the standing's text), icon ("barred", "ring",
// "redo", "check"), settled, today, markable, skippable, unmarkable, lessonId (the lesson to open
// when it can be opened here, else "").
QVariantMap programStepRow(const S& texts, const ProgramPlan& plan, const StepRef& ref, bool today);

// One day: label ("Day {1}", then " · " and the day's title when it has one that does not read
// the same), mark ("check" for a finished day with a step done, "redo" for one whose steps were
// all skipped, "" for a day not finished or a program not started), steps (rows of
// programStepRow, today's step among them marked as such).
QVariantMap programDayOf(const S& texts, const ProgramPlan& plan, const LessonItem& program, std::int64_t day,
                         const std::optional<StepRef>& today);

// A shelf card: id, title, meta (level · days · status, then the steps done once started), summary.
QVariantMap programShelfCard(const S& texts, const LessonItem& program, const ProgramPlan& plan);

class ProgramPageModel : public LessonsViewBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lessonId READ lessonId WRITE setLessonId NOTIFY changed)
    // The page the questions are asked over; the question's content (shown with the app dialog).
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(QQmlComponent* question READ question WRITE setQuestion NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    Q_PROPERTY(QString goal READ goal NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(qreal progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY changed)
    // Controls: key, label.
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    Q_PROPERTY(QString finishedText READ finishedText NOTIFY changed)
    Q_PROPERTY(QString check READ check NOTIFY changed)
    // Days: label, mark, steps (programDayOf).
    Q_PROPERTY(QVariantList days READ days NOTIFY changed)
    // History lines, newest first.
    Q_PROPERTY(QStringList history READ history NOTIFY changed)
    // The question being asked: title, text and the confirming button's label.
    Q_PROPERTY(QString askTitle READ askTitle NOTIFY asking)
    Q_PROPERTY(QString askText READ askText NOTIFY asking)
    Q_PROPERTY(QString askConfirm READ askConfirm NOTIFY asking)
  public:
    explicit ProgramPageModel(QObject* parent = nullptr);
    ~ProgramPageModel() override;

    const QString& lessonId() const { return lessonId_; }
    void setLessonId(const QString& id);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* view);
    QQmlComponent* question() const { return question_.data(); }
    void setQuestion(QQmlComponent* question);

    bool found() const { return found_; }
    const QString& title() const { return title_; }
    const QString& meta() const { return meta_; }
    const QString& goal() const { return goal_; }
    const QString& summary() const { return summary_; }
    const QString& status() const { return status_; }
    qreal progress() const { return progress_; }
    const QString& progressLine() const { return progressLine_; }
    const QVariantList& controls() const { return controls_; }
    bool finished() const { return finished_; }
    QString finishedText() const;
    const QString& check() const { return check_; }
    const QVariantList& days() const { return days_; }
    const QStringList& history() const { return history_; }
    const QString& askTitle() const { return askTitle_; }
    const QString& askText() const { return askText_; }
    const QString& askConfirm() const { return askConfirm_; }

    // The controls and the step actions. start(over) asks its questions first; pause, mark, skip
    // and unmark start their progress operation without waiting for it.
    Q_INVOKABLE void start(bool over = false);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void abandon();
    Q_INVOKABLE void mark(const QString& key);
    Q_INVOKABLE void skip(const QString& key);
    Q_INVOKABLE void unmark(const QString& key);
    // Runs a control by its key.
    Q_INVOKABLE void run(const QString& control);

    // The operations themselves, awaitable; each goes on after a question only while the page lives.
    QCoro::Task<> startProgram(bool over);
    QCoro::Task<> resumeProgram();
    QCoro::Task<> abandonProgram();

  signals:
    void asking();

  protected:
    void rebuild() override;

  private:
    // Asks over the view; true only for the confirming button.
    QCoro::Task<bool> ask(QString title, QString text, QString confirm);
    // Asks to pause the program under way when it is another one; true when none needs a question.
    QCoro::Task<bool> pauseOther();
    const LessonItem* program() const;
    QCoro::Task<> markStep(std::string key, std::optional<StepMark> mark);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QString lessonId_;
    QPointer<QQuickItem> view_;
    QPointer<QQmlComponent> question_;
    bool found_ = false;
    QString title_, meta_, goal_, summary_, status_, progressLine_, check_;
    qreal progress_ = 0;
    QVariantList controls_;
    bool finished_ = false;
    QVariantList days_;
    QStringList history_;
    QString askTitle_, askText_, askConfirm_;
};

class ProgramTodayModel : public LessonsViewBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString programId READ programId NOTIFY changed)
    Q_PROPERTY(QString dayLine READ dayLine NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    // The step's lesson when it can be opened here, else "".
    Q_PROPERTY(QString lessonId READ lessonId NOTIFY changed)
  public:
    explicit ProgramTodayModel(QObject* parent = nullptr);
    bool shown() const { return shown_; }
    const QString& programId() const { return programId_; }
    const QString& dayLine() const { return dayLine_; }
    const QString& title() const { return title_; }
    const QString& note() const { return note_; }
    const QString& lessonId() const { return lessonId_; }

  protected:
    void rebuild() override;

  private:
    bool shown_ = false;
    QString programId_, dayLine_, title_, note_, lessonId_;
};

class ProgramShelfModel : public LessonsViewBase {
    Q_OBJECT
    QML_ELEMENT
    // Cards of programShelfCard, in catalogue order.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  public:
    explicit ProgramShelfModel(QObject* parent = nullptr);
    const QVariantList& cards() const { return cards_; }

  protected:
    void rebuild() override;

  private:
    QVariantList cards_;
};

}  // namespace ondrel::app
