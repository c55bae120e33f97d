#pragma once
// The workout page's body: one workout lesson with its exercises as tablature and a listen button
// each, the start or resume row, and the session settings of the coming run (speed, time source
// and backing track, count-in, clicks left out, notation, cursor delay, the preview through the
// rig). The settings of the run live as long as the body; the lesson settings are the lessons
// model's. The body sends the engine only the exercise previews ("play_guitar", "stop_guitar").
//
// Everything runs on the UI thread; after each awaited step the body goes on only while it exists.
#include "app/lessons/lessons.hpp"
#include "app/lessons/backing_map.hpp"
#include "app/lessons/lesson_item.hpp"
#include "app/lessons/progress.hpp"
#include "app/lessons/workout_run.hpp"
#include "app/ui/io_bar/sound_files.hpp"
#include "app/ui/tab_preview/tab_preview.hpp"
#include "app/ui/workout_run_page/workout_run_page.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ondrel::app {


// The lesson of a QML value: a LessonItem itself, or the id of a lesson of the catalogue.
std::optional<LessonItem> lessonOf(const QVariant& value, const Lessons* lessons);

// A number typed in a backing field: "," read as "."; none when it is no finite number.
std::optional<double> typedNumber(const QString& text);
// A starting value without decimals when whole, else in its shortest decimal form.
QString plainNumber(double value);
// Whole seconds as minutes, a colon and two-digit seconds: 125.4 gives "2:05".
QString minutesSeconds(double seconds);

class WorkoutBody : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WorkoutBodyModel)
    // The lessons model (a Lessons; any other object counts as none).
    Q_PROPERTY(QObject* lessons READ lessonsObject WRITE setLessonsObject NOTIFY changed)
    // The lesson: a LessonItem, or the id of one in the catalogue.
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY changed)
    // The item whose language the texts take.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString lessonLine READ lessonLine NOTIFY changed)
    Q_PROPERTY(QString goal READ goal NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString story READ story NOTIFY changed)
    // One card per exercise: {index, title, tempo, best, bestKey, bars, rest, note, harmonics,
    // listenKey, tabHeight}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool resumable READ resumable NOTIFY changed)
    Q_PROPERTY(QString resumeText READ resumeText NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(bool previewing READ previewing NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // Session settings.
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY changed)
    Q_PROPERTY(double drop READ drop WRITE setDrop NOTIFY changed)
    Q_PROPERTY(QString clock READ clockName WRITE setClockName NOTIFY changed)
    Q_PROPERTY(bool throughRig READ throughRig WRITE setThroughRig NOTIFY changed)
    Q_PROPERTY(QString speedText READ speedText NOTIFY changed)
    Q_PROPERTY(QString dropText READ dropText NOTIFY changed)
    Q_PROPERTY(QString cursorDelayText READ cursorDelayText NOTIFY changed)
    Q_PROPERTY(QString throughRigLine READ throughRigLine NOTIFY changed)
    // The time sources offered: {value, text, icon}.
    Q_PROPERTY(QVariantList clocks READ clocks NOTIFY changed)
    Q_PROPERTY(int countIn READ countIn NOTIFY changed)
    Q_PROPERTY(bool notation READ notation NOTIFY changed)
    Q_PROPERTY(bool hasBacking READ hasBacking NOTIFY changed)
    Q_PROPERTY(QString backingLine READ backingLine NOTIFY changed)
    Q_PROPERTY(QString backingPickText READ backingPickText NOTIFY changed)
    Q_PROPERTY(QString backingStartText READ backingStartText NOTIFY changed)
    Q_PROPERTY(QString backingTempoText READ backingTempoText NOTIFY changed)
    Q_PROPERTY(QString backingProblem READ backingProblem NOTIFY changed)
    // Whether the rig settings section is shown.
    Q_PROPERTY(bool showsRig READ showsRig NOTIFY changed)

  public:
    using Picker = std::function<QCoro::Task<std::optional<PickedSound>>()>;

    explicit WorkoutBody(QObject* parent = nullptr);
    ~WorkoutBody() override;

    QObject* lessonsObject() const;
    void setLessonsObject(QObject* lessons);
    void setLessons(Lessons* lessons);
    Lessons* lessons() const { return lessons_.data(); }
    QVariant itemValue() const { return itemValue_; }
    void setItemValue(const QVariant& value);
    void setItem(LessonItem item);
    // The lesson as it reads now (the catalogue's, for an id); none without one.
    std::optional<LessonItem> item() const;
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* item);

    QString title() const;
    QString lessonLine() const;
    QString goal() const;
    QString summary() const;
    QString story() const;
    QVariantList cards() const;
    bool resumable() const;
    QString resumeText() const;
    bool canStart() const;
    bool previewing() const { return previewing_; }
    QString problem() const { return problem_; }

    double scale() const { return scale_; }
    void setScale(double scale);
    double drop() const { return drop_; }
    void setDrop(double drop);
    RunClock clock() const { return clock_; }
    void setClock(RunClock clock);
    QString clockName() const;
    void setClockName(const QString& name);
    bool throughRig() const { return throughRig_; }
    void setThroughRig(bool on);
    QString speedText() const;
    QString dropText() const;
    QString cursorDelayText() const;
    QString throughRigLine() const;
    QVariantList clocks() const;
    int countIn() const;
    bool notation() const;
    const std::optional<BackingTrack>& backing() const { return backing_; }
    bool hasBacking() const { return backing_.has_value(); }
    QString backingLine() const;
    QString backingPickText() const;
    QString backingStartText() const;
    QString backingTempoText() const;
    QString backingProblem() const { return backingProblem_; }
    bool showsRig() const;

    // The preview of exercise index; a stop of the preview (rebuilding or silently).
    QCoro::Task<> preview(int index);
    void stopPreview(bool rebuild = true);
    // Opens the run page, resuming the saved run unless over.
    void start(bool over = false);
    // Loads the lesson's own track; started once when the body is first shown.
    QCoro::Task<> openOwnBacking();
    QCoro::Task<> pickBacking();
    void calibrate();

    Q_INVOKABLE void shown();
    Q_INVOKABLE void previewPressed(int index);
    Q_INVOKABLE void stopPressed() { stopPreview(); }
    Q_INVOKABLE void startPressed(bool over) { start(over); }
    Q_INVOKABLE void pickPressed();
    Q_INVOKABLE void calibratePressed() { calibrate(); }
    Q_INVOKABLE void setCountIn(int bars);
    Q_INVOKABLE void setNotation(bool on);
    // Edits of the two backing fields.
    Q_INVOKABLE void editBackingStart(const QString& text);
    Q_INVOKABLE void editBackingTempo(const QString& text);
    // Gives a tab view the tab of exercise index (the bars it plays) and, while that exercise
    // previews, the guitar's place as its cursor.
    Q_INVOKABLE void bindTab(QQuickItem* tabView, int index);

    // How the run page and the calibration page are opened; unset, runWanted and
    // calibrationWanted ask the view to push them on the root page stack.
    std::function<void(RunRequest)> onStart;
    std::function<void()> onCalibrate;
    // How a WAV file is chosen (pickSound by default).
    Picker picker;

  signals:
    void changed();
    // The view pushes the run page with this request (a RunRequest) full screen.
    void runWanted(const QVariant& request);
    void calibrationWanted();

  private:
    S _texts() const;
    void _follow();
    void _previewMeters();
    void _showCursor(TabView* view, int index);

    QPointer<Lessons> lessons_;
    QVariant itemValue_;
    std::optional<LessonItem> own_;  // a lesson given as itself
    QPointer<QQuickItem> view_;
    QMetaObject::Connection lessonsConnection_;
    QMetaObject::Connection progressConnection_;

    double scale_ = 1.0;
    RunClock clock_ = RunClock::click;
    std::optional<BackingTrack> backing_;
    QString backingProblem_;
    bool throughRig_ = false;
    bool previewing_ = false;
    int previewed_ = -1;  // the exercise whose preview plays
    GuitarFollow follow_;
    QMetaObject::Connection meters_;
    std::map<int, QPointer<TabView>> tabViews_;
    QString problem_;
    double drop_ = 0.0;
    bool shown_ = false;
    bool picked_ = false;  // the user chose a track
    QString startText_;
    QString tempoText_;
};

}  // namespace ondrel::app
