#pragma once
// The drill tool of the Repeat and Intervals tabs and of a lesson's voice step: it plays a short
// prompt on the engine's synthesized guitar, follows the singer's live pitch in its owner's
// readings and judges the answer note by note or, for an in-time Repeat, note by note against the
// engine's click at 80 per minute. Every exercise is drawn at random when it starts; nothing is
// stored.
//
// Everything runs on the UI thread. The engine is reached through the rig controller alone:
// "play_guitar" and "stop_guitar" as expected requests (a refusal is the tool's to show), the
// in-time click as "set_metronome", and the user's metronome given back as an expected request when
// the in-time answer ends, the owner hides the tool, or the tool goes away. Every coroutine checks
// after each wait that the tool still exists and that its exercise is still the current one.
#include "app/rig/rig_controller.hpp"
#include "app/ui/voice/voice_live.hpp"
#include "app/voice/drill.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace ondrel::app {

class S;

enum class DrillKind { repeat, intervals };

// One choice of the Intervals exercise: the intervals sung above the played note, in order.
struct IntervalPreset {
    std::vector<SungInterval> intervals;
    QString (*name)(const S& s);
};
const std::vector<IntervalPreset>& intervalPresets();
// The first preset with exactly these intervals, else 0.
int presetOf(const std::vector<SungInterval>& intervals);

// The distance of a sung pitch from a note in cents, folded into one octave, with "+" in front
// when it is 0 or more ("+35", "+0", "-120").
QString signedCents(double note, double pitch);

class DrillTool : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DrillToolModel)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY inputsChanged)
    Q_PROPERTY(QObject* feed READ feedObject WRITE setFeed NOTIFY inputsChanged)
    // 0 Repeat, 1 Intervals.
    Q_PROPERTY(int kind READ kindIndex WRITE setKindIndex NOTIFY inputsChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY inputsChanged)
    // The Repeat exercise: -1 a random phrase, else the figure's index.
    Q_PROPERTY(int figure READ figureIndex WRITE setFigureIndex NOTIFY changed)
    Q_PROPERTY(bool rhythmic READ rhythmic WRITE setRhythmic NOTIFY changed)
    Q_PROPERTY(int preset READ preset WRITE setPreset NOTIFY changed)
    Q_PROPERTY(bool relative READ relative WRITE setRelative NOTIFY changed)
    Q_PROPERTY(int stage READ stageIndex NOTIFY changed)
    Q_PROPERTY(bool hasDrill READ hasDrill NOTIFY changed)
    Q_PROPERTY(bool timedDrill READ timedDrill NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction NOTIFY changed)
    // One map per expected note: "mark" ("open", "sung", "right" or "wrong") and "text".
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString yourNote READ yourNote NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    // While a note is awaited: what the singer holds when it is another note, and the note asked.
    Q_PROPERTY(QString heardWrong READ heardWrong NOTIFY changed)
    Q_PROPERTY(QString solution READ solution NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QStringList exercises READ exercises NOTIFY changed)
    Q_PROPERTY(QStringList answers READ answers NOTIFY changed)

public:
    enum class Stage { idle, prompting, listening, done };

    explicit DrillTool(QObject* parent = nullptr);
    ~DrillTool() override;

    RigController* rig() const;
    void setRig(RigController* rig);
    QObject* feedObject() const;
    void setFeed(QObject* feed);
    void setFeed(PitchFeed* feed);
    DrillKind kind() const { return kind_; }
    void setKind(DrillKind kind);
    int kindIndex() const { return static_cast<int>(kind_); }
    void setKindIndex(int kind) { setKind(kind == 1 ? DrillKind::intervals : DrillKind::repeat); }
    bool active() const { return active_; }
    void setActive(bool active);
    // The first choices of a lesson's step.
    void setFirstChoices(std::optional<Figure> figure, bool inTime, const std::optional<std::vector<SungInterval>>& intervals,
                         bool relative);
    // Replaces the random source (tests draw from a script).
    void setRandom(std::unique_ptr<DrillRandom> random);

    // The Repeat settings drop the exercise and give a borrowed click back; the Intervals settings
    // only drop the exercise.
    std::optional<Figure> figure() const { return figure_; }
    int figureIndex() const { return figure_ ? static_cast<int>(*figure_) : -1; }
    void setFigureIndex(int figure);
    bool rhythmic() const { return rhythmic_; }
    void setRhythmic(bool rhythmic);
    int preset() const { return preset_; }
    void setPreset(int preset);
    bool relative() const { return relative_; }
    void setRelative(bool relative);

    Stage stage() const { return stage_; }
    int stageIndex() const { return static_cast<int>(stage_); }
    bool hasDrill() const { return drill_.has_value(); }
    bool timedDrill() const { return timed_ != nullptr; }
    const std::optional<Drill>& drill() const { return drill_; }
    const TimedMelody* timedMelody() const { return timed_.get(); }
    const std::vector<bool>& results() const { return results_; }
    std::optional<double> reference() const { return reference_; }
    int step() const { return step_; }
    double promptEnd() const { return promptEnd_; }
    double answerStart() const { return answerStart_; }
    double since() const { return since_; }
    bool sounding() const { return sounding_; }

    QString instruction() const;
    QVariantList chips() const;
    QString yourNote() const;
    bool listening() const { return drill_ && !timed_ && stage_ == Stage::listening; }
    QString heardWrong() const;
    QString solution() const;
    QString error() const { return error_.value_or(QString()); }
    QStringList exercises() const;
    QStringList answers() const;

    // The Start / New exercise button.
    QCoro::Task<> start();
    // The in-time prompt (also the Again button).
    QCoro::Task<> call();
    // Plays notes again; listening starts afresh after them unless the exercise is finished.
    QCoro::Task<> hear(std::vector<int> notes, int hold);
    // Runs at every new reading of the feed.
    void follow();

    Q_INVOKABLE void startPressed();
    // Hear the note (note by note) or Again (in time).
    Q_INVOKABLE void hearNotePressed();
    Q_INVOKABLE void hearAnswerPressed();
    Q_INVOKABLE void showSolution();

signals:
    void inputsChanged();
    void changed();

private:
    Drill _make();
    QCoro::Task<std::optional<double>> _play(std::vector<int> notes, int hold);
    QCoro::Task<bool> _send(std::int64_t bpm, std::vector<Json> notes);
    bool _canPlay();
    void _stopSound();
    void _giveBack();
    void _drop();
    void _judge(const TimedMelody& melody, double now);
    double _now() const;

    QPointer<RigController> rig_;
    QPointer<PitchFeed> feed_;
    QMetaObject::Connection heard_;
    DrillKind kind_ = DrillKind::repeat;
    bool active_ = true;
    std::unique_ptr<DrillRandom> random_;

    int preset_ = 0;
    std::optional<Figure> figure_;
    bool rhythmic_ = false;
    bool relative_ = false;
    std::optional<Drill> drill_;
    std::uint64_t run_ = 0;  // raised whenever the exercise is replaced or dropped
    Stage stage_ = Stage::idle;
    int step_ = 0;
    double since_ = 0;
    double promptEnd_ = 0;
    std::optional<double> reference_;
    std::optional<std::pair<int, int>> wrong_;  // the note held and the note asked, in that octave
    std::shared_ptr<const TimedMelody> timed_;
    double answerStart_ = 0;
    std::vector<bool> results_;
    std::optional<Metronome> borrowed_;
    bool solution_ = false;
    bool sounding_ = false;
    std::optional<QString> error_;
};

}  // namespace ondrel::app
