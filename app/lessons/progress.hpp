#pragma once
// The app's memory of what the user has practised: a log of practices, the step reached in each
// theory lesson, where a workout run was left, the best tempo reached per exercise, the theory
// lessons read to the end, and the user's program runs. One change-notifying model, kept in the
// store's data record "progress".
//
// Every change is saved at once, as a full snapshot of the state at that moment; saves reach the
// store one at a time, in the order they were made. After a load that could not understand the
// record nothing is written, so a record of a newer app is never overwritten. Runs on the UI thread.
#include "app/lessons/insertion_map.hpp"
#include "app/lessons/lesson_enums.hpp"
#include "app/lessons/moment.hpp"
#include "app/protocol/json.hpp"
#include "app/rig/preset_store_io.hpp"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

// One practice of one lesson.
struct Practice {
    std::string lesson;
    Moment when;  // a practice recorded here carries the local time of its end
    std::int64_t seconds = 0;
    bool finished = false;
    std::optional<std::string> storedId;

    // The stored id, else the UUID of "practice|<lesson>|<when in UTC>|<seconds>|<true or false>",
    // which does not depend on the zone when is held in.
    std::string id() const;

    // {"id", "lesson", "when", "seconds", "finished"}; "when" as held.
    Json toJson() const;
    // "lesson", "when" (a time) and "seconds" are required, "finished" and "id" optional.
    static Practice fromJson(const Json& json);
};

// Where a workout run was left.
struct RunPosition {
    std::int64_t exercise = 0;
    std::int64_t rep = 0;
    friend bool operator==(const RunPosition&, const RunPosition&) = default;
};

// A theory position received from the server.
struct PositionAt {
    Moment at;
    std::int64_t step = 0;
};

struct MarkAt {
    StepMark mark = StepMark::done;
    Moment when;
};

// One run of a program; a new start replaces it.
struct ProgramRun {
    ProgramStatus status = ProgramStatus::active;
    Moment started;
    InsertionMap<std::string, MarkAt> marks;  // by step key ("0.1")

    // {"status", "started", "marks": {key: {"mark", "when"}}}; times as held.
    Json toJson() const;
    // "status" and "started" are required texts; an unknown status or mark name is a FormatError.
    static ProgramRun fromJson(const Json& json);
};

struct ProgramEvent {
    std::string program;
    ProgramAction action = ProgramAction::started;
    Moment when;

    Json toJson() const;
    static ProgramEvent fromJson(const Json& json);
};

// A time read from a record's ISO-8601 text: TypeError for a value that is not a text,
// FormatError for a text that is no time.
Moment timeOf(const Json& value, std::string_view what);

// The key of a step reference: "<day>.<step>", both from 0.
std::string stepKey(std::int64_t day, std::int64_t step);

// The texts of the two load problems (English; the screens show the localized text that
// setAside() selects).
inline constexpr std::string_view progressSetAsideProblem =
    "Practice history could not be read. It was set aside, and new practice starts a new one.";
inline constexpr std::string_view progressUnreadableProblem =
    "Practice history could not be read. New practice will not be saved, to protect the existing data.";

class Progress : public QObject {
    Q_OBJECT

public:
    using BestTempos = InsertionMap<std::int64_t, double>;  // exercise index → quarter notes per minute
    using Now = std::function<Moment()>;

    // Starts empty, writable and without problem. The store outlives the model; now gives the
    // current time (the local time by default).
    explicit Progress(PresetStore& store, Now now = Moment::nowLocal, QObject* parent = nullptr);

    // Replaces the whole state from the store's record and notifies, also after a failure.
    QCoro::Task<> load();

    // Each completes after its save; a failed write is thrown to that caller only.
    // Records a practice of more than 4 seconds, then calls onChange.
    QCoro::Task<> record(Practice practice);
    // Raises the best tempos of a lesson; saves only when one rose.
    QCoro::Task<> reached(std::string lesson, BestTempos tempos);
    // Stores where a run was left, or with none forgets it (nothing at all when there was none).
    QCoro::Task<> setRun(std::string lesson, std::optional<RunPosition> run);
    // Stores the step reached now in a theory lesson, then calls onChange.
    QCoro::Task<> setPosition(std::string lesson, std::int64_t step);
    // Marks a theory lesson read to the end now and forgets its position, then calls onChange.
    QCoro::Task<> finishTheory(std::string lesson);
    // Merges what the server returned; true when anything changed (then the log is sorted by time,
    // listeners are told and the state saved). Does not call onChange.
    QCoro::Task<bool> merge(InsertionMap<std::string, PositionAt> positions, std::vector<Practice> practices,
                            InsertionMap<std::string, Moment> theoryDone);

    // Program runs; each saves and notifies when it changes something, none calls onChange.
    QCoro::Task<> startProgram(std::string program);
    QCoro::Task<> pauseProgram(std::string program);
    QCoro::Task<> resumeProgram(std::string program);
    QCoro::Task<> abandonProgram(std::string program);
    QCoro::Task<> finishProgram(std::string program);
    // With a run: none removes the step's mark, else stores it at the current time; notifies and
    // saves even when nothing changed.
    QCoro::Task<> markStep(std::string program, std::string key, std::optional<StepMark> mark);
    // The first run, in map order, that is active.
    std::optional<std::string> activeProgram() const;

    bool completed(std::string_view lesson) const;
    // The latest of the lesson's finished practices and its theory-done time.
    std::optional<Moment> completedAt(std::string_view lesson) const;
    bool doneSince(std::string_view lesson, const Moment& since) const;
    std::chrono::seconds total() const;
    int times(std::string_view lesson) const;

    const std::vector<Practice>& log() const { return log_; }
    const InsertionMap<std::string, std::int64_t>& positions() const { return positions_; }
    const InsertionMap<std::string, Moment>& positionsAt() const { return positionsAt_; }
    const InsertionMap<std::string, RunPosition>& runs() const { return runs_; }
    const InsertionMap<std::string, BestTempos>& best() const { return best_; }
    const InsertionMap<std::string, Moment>& theoryDone() const { return theoryDone_; }
    const InsertionMap<std::string, ProgramRun>& programs() const { return programs_; }
    const std::vector<ProgramEvent>& programLog() const { return programLog_; }
    const std::optional<std::string>& problem() const { return problem_; }
    bool setAside() const { return setAside_; }
    bool writable() const { return writable_; }

    // Called after each change the server keeps (record, setPosition, finishTheory).
    std::function<void()> onChange;

    // The "progress" record of the state as it stands.
    Json toRecord() const;

signals:
    void changed();
    // One save of the chain ended (the next one may start).
    void saveEnded();

private:
    void clear();
    void readRecord(const Json& record);
    QCoro::Task<> save();
    QCoro::Task<> setStatus(std::string program, ProgramStatus status, ProgramAction action, Moment at);
    void pauseOthers(const std::string& program, const Moment& at);
    void callOnChange() const {
        if (onChange) onChange();
    }

    PresetStore& store_;
    Now now_;
    std::vector<Practice> log_;
    InsertionMap<std::string, std::int64_t> positions_;
    InsertionMap<std::string, Moment> positionsAt_;
    InsertionMap<std::string, RunPosition> runs_;
    InsertionMap<std::string, BestTempos> best_;
    InsertionMap<std::string, Moment> theoryDone_;
    InsertionMap<std::string, ProgramRun> programs_;
    std::vector<ProgramEvent> programLog_;
    std::optional<std::string> problem_;
    bool setAside_ = false;
    bool writable_ = true;
    // The save chain: saves are numbered as they are made; a save writes once all before it ended.
    std::uint64_t savesMade_ = 0;
    std::uint64_t savesEnded_ = 0;
};

}  // namespace ondrel::app
