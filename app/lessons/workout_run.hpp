#pragma once
// A workout run: plays the exercises of a workout (or one section of a song) against a clock. It
// counts in, moves a play position through the exercise's bars click by click, repeats the bars
// for the exercise's reps while the tempo ramps, rests between exercises, loops and jumps on
// request, and keeps the cursor that the tablature view draws.
//
// The clock is the engine's metronome (the click numbers in the meters), a timer of the run's own
// (free) or the engine's backing-track player (the backing position in the meters). Positions are
// clicks from the start of the tab; tempos are quarter notes per minute. Times are seconds on the
// injected clock. Everything runs on the UI thread; operations that wait for the engine raise a
// generation counter first and give up after each wait when a later one moved it.
#include "app/engine/clock.hpp"
#include "app/lessons/backing_map.hpp"
#include "app/lessons/click_clock.hpp"
#include "app/lessons/insertion_map.hpp"
#include "app/lessons/lesson_item.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace ondrel::app {

enum class RunPhase { starting, countIn, playing, resting, paused, done };

// Where the timing comes from.
enum class RunClock { click, free, backing };

class WorkoutRun : public QObject {
    Q_OBJECT
  public:
    // exercises must not be empty; track is the backing track of the backing clock. time is the
    // clock the run measures and times itself by (the controller's when none is given); both it and
    // the controller outlive the run. Nothing is sent until start.
    WorkoutRun(RigController& controller, std::vector<Exercise> exercises, std::optional<BackingTrack> track,
               RunClock clock, int countInBars, double latency, double scale, double drop,
               Clock* time = nullptr, QObject* parent = nullptr);
    ~WorkoutRun() override;
    WorkoutRun(const WorkoutRun&) = delete;
    WorkoutRun& operator=(const WorkoutRun&) = delete;

    // Saves the engine's metronome, puts the backing track (backing clock) and rolls the exercise
    // and rep given (both kept within the workout).
    QCoro::Task<> start(std::int64_t exercise, std::int64_t rep);
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    QCoro::Task<> restart();
    QCoro::Task<> skipRest();
    QCoro::Task<> jumpTo(std::int64_t bar);
    QCoro::Task<> step(std::int64_t bars);
    // Loops the bars from the smaller to the larger index.
    QCoro::Task<> setLoop(std::int64_t a, std::int64_t b);
    void clearLoop();
    // Ends the run once: stops the backing and puts the saved metronome back.
    QCoro::Task<> stop(bool finished = false);
    // Cancels the timers and stops following the engine.
    void dispose();

    RunPhase phase() const { return phase_; }
    std::int64_t exercise() const { return exercise_; }
    std::int64_t rep() const { return rep_; }
    bool finished() const { return finished_; }
    const std::optional<std::string>& error() const { return error_; }
    // Exercise index → the highest tempo at which one of its reps was completed.
    const InsertionMap<std::int64_t, double>& reached() const { return reached_; }
    const std::optional<std::pair<std::int64_t, std::int64_t>>& loop() const { return loop_; }
    const std::vector<Exercise>& exercises() const { return exercises_; }
    RunClock clock() const { return clock_; }
    RigController& controller() const { return controller_; }
    // Where the next roll starts counting, and the play position (none before the first playing click).
    double startPosition() const { return start_; }
    const std::optional<double>& position() const { return position_; }
    // The marks of the clicks of the current roll.
    const ClickClock& clickClock() const { return clicks_; }

    // Practice time so far in seconds: rests and pauses left out.
    double practised() const;
    // Seconds left of the current rest; 0 outside rests.
    double restLeft() const;
    // The bar index of the play position (the start position when there is none).
    std::int64_t bar() const;
    // The metronome tempo of the current rep at bar().
    double bpm() const;
    // Count-in clicks at the start position.
    int countIn() const;
    // The position to draw now, and at a time (none while paused or before any click).
    double cursor() const;
    std::optional<double> cursorAt(double time) const;
    // The position at a moment of the engine's audio clock (when its input was heard): from the
    // clicks' own audio moments with the engine's metronome, else through the audio clock's
    // offset from the run's. None while paused, before any click or before the engine told its
    // audio clock.
    std::optional<double> cursorAtAudio(double audio) const;
    // The run's time, in seconds.
    double now() const;
    // The clicks the position moves back by when a round ends: the loop's length while looping,
    // else the exercise's.
    double roundLength() const;

    // The tempo of a rep of an exercise (quarter notes per minute, speed applied).
    double tempoOfRound(std::int64_t exercise, std::int64_t rep) const;

  signals:
    void changed();
    // Restart was asked: the exercise is played again from its first rep.
    void restarted();

  private:
    using Setting = std::tuple<int, double, int>;  // beats, bpm, unit

    const Exercise& current() const { return exercises_[static_cast<std::size_t>(exercise_)]; }
    const Tab& tab() const { return current().tab; }
    double tempoOf(std::int64_t rep) const;
    double rateOf(std::int64_t rep) const;
    double bpmAt(std::int64_t rep, std::int64_t bar) const;
    double periodAt(std::int64_t rep, std::int64_t bar) const;
    double first() const;
    double end() const;
    std::pair<double, double> round() const;

    QCoro::Task<> begin(std::int64_t exercise, std::int64_t rep);
    QCoro::Task<> roll();
    // Plays the backing over the played range at the rep's rate; the reply, or none when lost.
    QCoro::Task<std::optional<Reply>> playBacking(std::optional<double> at);
    QCoro::Task<> rest(double seconds);
    QCoro::Task<> reshape();
    void next();

    void tick();
    // Every notification of the controller, the meters' included.
    void onRig();
    void onMeters();
    void onBacking(double seconds);
    void onClick(std::int64_t n, double ago = 0, double agoSeconds = 0, std::optional<double> audio = std::nullopt);
    std::optional<double> folded(std::optional<double> at) const;
    void prepare(double position);

    Metronome metronomeOff() const;
    void listen();
    void stopListening();
    void startStopwatch();
    void stopStopwatch();
    void startClickTimer();
    void scheduleClickTimer(std::uint64_t id);
    void startRestTimer();
    void scheduleRestTimer(std::uint64_t id);
    void cancelTimers();

    RigController& controller_;
    Clock& time_;
    std::vector<Exercise> exercises_;
    std::optional<BackingTrack> track_;
    RunClock clock_;
    int countInBars_;
    double latency_;
    double scale_;
    double drop_;

    RunPhase phase_ = RunPhase::starting;
    std::int64_t exercise_ = 0;
    std::int64_t rep_ = 0;
    bool finished_ = false;
    std::optional<std::string> error_;
    InsertionMap<std::int64_t, double> reached_;
    std::optional<std::pair<std::int64_t, std::int64_t>> loop_;

    double start_ = 0;
    std::optional<double> position_;
    std::int64_t lastClick_ = 0;
    double period_ = 0.5;
    double nextClickAt_ = 0;
    std::int64_t clickCount_ = 0;

    std::optional<Metronome> saved_;
    std::optional<std::uint64_t> rolledMeters_;  // the meters count when the last roll finished starting
    std::optional<std::uint64_t> heardMeters_;   // the meters count whose audio clock was taken last
    std::optional<Setting> prepared_;

    std::optional<BackingMap> map_;
    double rate_ = 1;
    double lastBacking_ = 0;
    double counted_ = 0;

    std::uint64_t generation_ = 0;
    std::optional<double> resumedAt_;
    double practised_ = 0;
    std::optional<double> restEnd_;
    std::uint64_t clickTimer_ = 0;  // 0: not running
    std::uint64_t restTimer_ = 0;
    std::uint64_t timerIds_ = 0;
    ClickClock clicks_;
    AudioMoments audio_;
    QMetaObject::Connection listening_;
    QMetaObject::Connection listeningMeters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ondrel::app
