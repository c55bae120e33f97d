#pragma once
// The page a workout runs on, full screen over the app: the run (WorkoutRun) and, while the engine
// can tell pitches, its listening (RunListening); the status lines, the loop and section chips,
// the controls per phase, the taps on the tablature, the full-screen mode, and the bookkeeping of
// the visit: at most one practice recorded, and on closing the resume position and the best tempos
// handed to the practice history.
//
// Everything runs on the UI thread; the run's operations are started and never awaited, and every
// view rebuild follows a notification of the run, the listening or the lessons model.
#include "app/l10n/strings.hpp"
#include "app/lessons/backing_map.hpp"
#include "app/lessons/lesson_item.hpp"
#include "app/lessons/listening.hpp"
#include "app/lessons/progress.hpp"
#include "app/lessons/workout_run.hpp"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

class Lessons;

// What the opener of a run page hands it.
struct RunRequest {
    Lessons* lessons = nullptr;
    LessonItem lesson;
    double scale = 1;
    double drop = 0;
    RunClock clock = RunClock::click;
    std::optional<BackingTrack> backing;  // with the backing clock only
    std::optional<RunPosition> resume;
};

// The status line of a run: the page's, or the full-screen mode's. A run that ran out by itself
// reads "Well done." however its rounds were heard, one stopped before its end "Stopped.".
QString runStatus(const WorkoutRun& run, const S& s, bool fullScreen = false);
// The tempo figure of the run's bpm in the exercise's unit, rounded.
int tempoFigure(double bpm, const Exercise& exercise);

class WorkoutRunPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WorkoutRunPageModel)
    // The request (a RunRequest in a QVariant); the page opens once shown with one.
    Q_PROPERTY(QVariant request READ requestValue WRITE setRequestValue NOTIFY changed)
    // The page's item, whose window the full-screen mode changes and whose texts take its language.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(bool opened READ opened NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString exerciseOf READ exerciseOf NOTIFY changed)
    Q_PROPERTY(QString exerciseTitle READ exerciseTitle NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString playStatus READ playStatus NOTIFY changed)
    Q_PROPERTY(QString barLine READ barLine NOTIFY changed)
    Q_PROPERTY(QString heardLine READ heardLine NOTIFY changed)
    Q_PROPERTY(QString backingLine READ backingLine NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString checkText READ checkText NOTIFY changed)
    Q_PROPERTY(bool canListen READ canListen NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(QString listenTip READ listenTip NOTIFY changed)
    Q_PROPERTY(bool notation READ notation NOTIFY changed)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY changed)
    // The loop chip: "choosing" (deletable), "hint" (grey text) or "loop" (deletable), and its text.
    Q_PROPERTY(QString loopKind READ loopKind NOTIFY changed)
    Q_PROPERTY(QString loopText READ loopText NOTIFY changed)
    // Every text the loop chip can read on the current exercise, at its widest bar numbers: the
    // chip takes the room of the widest, so that the chips after it never move.
    Q_PROPERTY(QStringList loopTexts READ loopTexts NOTIFY changed)
    // The section chips: {key, name, bar, selected}.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    // The controls of the phase: {key, text, action, style ("filled", "outlined"), icon}.
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed)
    Q_PROPERTY(QVariantList iconControls READ iconControls NOTIFY changed)
    // The big full-screen button: {key, text, action}.
    Q_PROPERTY(QVariantMap playButton READ playButton NOTIFY changed)
    Q_PROPERTY(bool recorded READ recorded NOTIFY changed)

  public:
    // Below this height the tab area draws nothing; below the second one no staff.
    static constexpr double tabAreaMinimum = 110;
    static constexpr double staffMinimum = 220;

    explicit WorkoutRunPage(QObject* parent = nullptr);
    ~WorkoutRunPage() override;

    // Opens the run with the request: listens, makes the listening where the engine can tell
    // pitches, and starts the run at the resume position. Once only; asked before the request
    // comes, it opens when the request is set.
    Q_INVOKABLE void open();
    void open(RunRequest request);

    QVariant requestValue() const;
    void setRequestValue(const QVariant& value);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* item);

    bool opened() const { return run_ != nullptr; }
    WorkoutRun* run() const { return run_.get(); }
    RunListening* runListening() const { return listening_.get(); }
    const RunRequest& request() const { return request_; }

    QString title() const;
    QString exerciseOf() const;
    QString exerciseTitle() const;
    QString status() const;
    QString playStatus() const;
    QString barLine() const;
    QString heardLine() const;
    QString backingLine() const;
    QString phaseName() const;
    bool done() const;
    bool checking() const;
    // The run was finished and, when it is listened to, every rep of every exercise was heard
    // played (RoundHeard::passed); with listening off, finished alone.
    bool passed() const;
    // Exercise index → the best tempo of a rep that counts: every completed rep with listening
    // off, only the passed ones when the run is listened to.
    Progress::BestTempos bestTempos() const;
    QString checkText() const;
    bool canListen() const;
    bool listening() const { return listening_ != nullptr; }
    QString listenTip() const;
    bool notation() const;
    bool fullScreen() const { return fullScreen_; }
    QString loopKind() const;
    QString loopText() const;
    QStringList loopTexts() const;
    QVariantList sections() const;
    QVariantList controls() const;
    QVariantList iconControls() const;
    QVariantMap playButton() const;
    bool recorded() const { return recorded_; }
    const std::optional<std::int64_t>& loopStart() const { return loopStart_; }
    // The loop band in clicks, or none.
    std::optional<std::pair<double, double>> loopBand() const;

    // Whether a page of that size counts as a phone.
    Q_INVOKABLE static bool isPhone(double width, double height);
    // Whether the tab area of that height draws the tab, and the staff above it.
    Q_INVOKABLE static bool showsTab(double height) { return height >= tabAreaMinimum; }
    Q_INVOKABLE bool showsStaff(double height) const { return notation() && height >= staffMinimum; }

    // A tap on the tablature at a position in clicks.
    Q_INVOKABLE void tapped(double position);
    // The delete action of the loop chip.
    Q_INVOKABLE void deleteLoopChip();
    Q_INVOKABLE void jumpTo(int bar);
    // One control's action by name: "skip", "stop", "restart", "back", "play", "forward", "pause".
    Q_INVOKABLE void act(const QString& action);
    Q_INVOKABLE void setListening(bool on);
    Q_INVOKABLE void toggleListening() { setListening(!listening()); }
    Q_INVOKABLE void toggleNotation();
    Q_INVOKABLE void setFullScreen(bool on);
    // The answers to the check question; each then closes the page.
    Q_INVOKABLE void answer(bool yes);
    // Closes the page: stops and hands the visit over; emits closeWanted.
    Q_INVOKABLE void close();
    // Gives a tab view the current exercise, the cursor, the loop band, the judged bars and the
    // taps, now and after every rebuild (its staff is the view's own binding).
    Q_INVOKABLE void bindTab(QQuickItem* tabView);

    // How the system bars are hidden and shown; by default the view's window goes full screen and
    // comes back to its visibility before.
    std::function<void(bool hide)> systemBars;

  signals:
    void changed();
    void closeWanted();

  private:
    void _changed();
    void _bind(QQuickItem* tabView);
    void _record(std::optional<bool> finished = std::nullopt);
    Practice _practice(std::optional<bool> finished) const;
    // keep: the rounds heard stay for the outcome (the page closes).
    void _stopListening(bool keep = false);
    const std::map<std::pair<std::int64_t, std::int64_t>, RoundHeard>* _rounds() const;
    QString _roundsLine() const;
    void _setSystemBars(bool hide);
    const Exercise* _exercise() const;
    S _texts() const;

    RunRequest request_;
    bool hasRequest_ = false;
    bool openWanted_ = false;  // open was asked before the request came
    std::unique_ptr<WorkoutRun> run_;
    std::unique_ptr<RunListening> listening_;
    // The rounds the listening heard, kept when the page closed with it on.
    std::optional<std::map<std::pair<std::int64_t, std::int64_t>, RoundHeard>> rounds_;
    bool recorded_ = false;
    bool fullScreen_ = false;
    bool closed_ = false;
    std::optional<std::int64_t> loopStart_;
    QPointer<QQuickItem> view_;
    std::vector<QPointer<QQuickItem>> tabViews_;
    std::optional<QWindow::Visibility> before_;
    QMetaObject::Connection runConnection_;
    QMetaObject::Connection lessonsConnection_;
    QMetaObject::Connection listeningConnection_;
};

}  // namespace ondrel::app
