#pragma once
// Listening to the guitar while a workout runs: the engine's tuner readings, taken with the run's
// cursor, judge bar by bar whether each single note of the tab was played at the right pitch and
// at the right time.
//
// TabListening judges one tab: it detects note onsets (from the readings, or from the strikes the
// engine reports), counts the pitched readings of each step and the ones within 50 cents of the
// step's pitch, and gives each bar played to its last step a BarHeard. RunListening feeds it from a
// WorkoutRun and the rig controller's tuner readings. Everything runs on the UI thread.
#include "app/lessons/note_heard.hpp"
#include "app/lessons/tab.hpp"
#include "app/lessons/workout_run.hpp"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ondrel::app {

class TabListening {
  public:
    TabListening(Tab tab, bool strikes);

    // One reading at cursor position `at` (clicks) with the run's rate (quarter notes per minute
    // over 60) and the input level; true when a bar was judged by this call. `wrap` is how far the
    // cursor moves back when a round of the run ends (its played range), where the caller knows it.
    bool hear(std::optional<double> hertz, double at, double rate, double level,
              std::optional<double> wrap = std::nullopt);
    // Only the onset bookkeeping of a reading (the run's count-in).
    void mark(std::optional<double> hertz, double at, double rate, double level);
    // A string strike the engine reported, at cursor position `at`; `wrap` as for `hear`.
    void struck(double at, std::optional<double> wrap = std::nullopt);
    // Judges the bars in hand and forgets them; true when a bar was judged. The verdicts stay.
    bool close();
    // The pitch a step is judged against, in semitones; none for a step that is not judged.
    std::optional<double> expected(std::int64_t bar, std::int64_t step) const;

    // The round (the run's rep) that the bars opened from now on belong to.
    void setRound(std::int64_t round) { round_ = round; }
    // The verdicts given since the last call, each with the round of its pass, oldest first.
    std::vector<std::pair<std::int64_t, BarHeard>> takeJudged() { return std::exchange(judged_, {}); }

    const Tab& tab() const { return tab_; }
    bool strikes() const { return strikes_; }
    // The latest verdict of each bar index.
    const std::map<std::int64_t, BarHeard>& bars() const { return bars_; }
    const std::optional<std::int64_t>& lastBar() const { return lastBar_; }
    double rate() const { return rate_; }

  private:
    struct Onset {
        double at = 0;         // clicks on the run's cursor scale
        double tolerance = 0;  // how far from a step's start it may lie and still count for it
        bool fromStrike = false;
    };
    struct Pass {
        std::int64_t bar = 0;  // running bar number
        std::int64_t round = 0;
        double start = 0;
        double end = 0;
        int reached = -1;
        std::vector<int> readings;  // per step: the pitched readings heard in it
        std::vector<int> inTune;    // per step: those within 50 cents
    };
    struct StepFacts {
        std::optional<double> expected;
        bool struck = false;
        bool legato = false;
    };

    double window() const;
    bool judge(std::optional<Pass>& pass);
    bool judgeKept(const Pass& pass);
    bool inTime(const Pass& pass, std::size_t step) const;
    double nearestStruck(std::int64_t bar, double at) const;
    bool countsFor(const Onset& onset, double time, const StepFacts& facts) const;
    std::optional<std::size_t> stepHeard(const Pass& pass, std::size_t step, double at) const;
    const std::vector<StepFacts>& factsOf(std::int64_t bar) const;

    Tab tab_;
    bool strikes_ = false;
    std::vector<std::vector<StepFacts>> facts_;  // per bar index, per step
    std::map<std::int64_t, BarHeard> bars_;
    std::optional<std::int64_t> lastBar_;
    std::optional<Pass> current_;
    std::optional<Pass> previous_;
    std::optional<double> lastAt_;
    double rate_ = 2.0;
    std::vector<Onset> onsets_;
    std::optional<double> lastOnset_;
    std::vector<double> levels_;  // the last three
    std::optional<double> lastPitch_;
    std::int64_t round_ = 0;
    std::vector<std::pair<std::int64_t, BarHeard>> judged_;
};

// What was heard of one round (one rep of one exercise): its judged bars and notes, the notes
// played at their pitch (right, or in tune out of time) and those right (in tune and in time).
struct RoundHeard {
    int bars = 0;
    int notes = 0;
    int inTune = 0;
    int right = 0;

    // Passed: something was judged and at least half of its notes were right. A note in tune but
    // out of time is not played as written.
    bool passed() const { return notes > 0 && 2 * right >= notes; }
};

class RunListening : public QObject {
    Q_OBJECT
  public:
    // Follows the run and its rig controller; watches the engine's tuner (unmuted) when nobody
    // does yet. The run outlives this.
    explicit RunListening(WorkoutRun& run, QObject* parent = nullptr);
    ~RunListening() override;

    // The listening of the run's current exercise, made anew when the run moved to another.
    TabListening& heard();
    // Stops following; stops watching the tuner when this started it.
    void dispose();

    bool watching() const { return watching_; }
    // What was heard of each round since this listening began: (exercise, rep) → its bars. A
    // restart forgets the rounds of its exercise, which are played again.
    const std::map<std::pair<std::int64_t, std::int64_t>, RoundHeard>& rounds() const { return rounds_; }
    // Judges the bars in hand when the run no longer plays (the page asks before it reads the
    // outcome, whichever of them hears of the run first).
    void settle();

  signals:
    void changed();

  private:
    void onReading();
    void onRun();
    void onRestart();
    // Counts the verdicts of the listening into the rounds; true when there were any.
    bool gather();

    WorkoutRun& run_;
    RigController& rig_;
    bool watching_ = false;
    std::optional<std::int64_t> heardFor_;
    std::uint64_t lastReading_ = 0;  // the tuner count handled last; 0: none received
    std::unique_ptr<TabListening> listening_;
    QMetaObject::Connection rigConnection_;
    QMetaObject::Connection runConnection_;
    QMetaObject::Connection restartConnection_;
    std::map<std::pair<std::int64_t, std::int64_t>, RoundHeard> rounds_;
    // The cursor has reached the start of the roll: until then a reading lies in the count-in
    // (the cursor trails the clicks by the latency) and is only marked.
    bool started_ = false;
};

}  // namespace ondrel::app
