#pragma once
// The read-only view of one program for the program screen: its steps with their standings in
// the current run, what is due today, how far the user has come and the time spent. It reads the
// program lesson, the catalogue and the progress as they are at each call and must not outlive them.
#include "app/lessons/catalogue.hpp"
#include "app/lessons/lesson_enums.hpp"
#include "app/lessons/progress.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

// A step of a program: its day and its place in the day, both from 0.
struct StepRef {
    std::int64_t day = 0;
    std::int64_t step = 0;
    friend bool operator==(const StepRef&, const StepRef&) = default;
};

class ProgramPlan {
public:
    ProgramPlan(const LessonItem& program, const Catalogue& catalogue, const Progress& progress);

    static std::string key(const StepRef& ref) { return stepKey(ref.day, ref.step); }
    const ProgramStep& step(const StepRef& ref) const;
    // The first catalogue lesson whose id is the step's item, or null.
    const LessonItem* item(const StepRef& ref) const;
    // The item exists and is a theory or workout lesson.
    bool available(const StepRef& ref) const;
    // The program's run, or null when it was never started.
    const ProgramRun* run() const;
    // A mark wins over everything; then an unavailable step; then done when the lesson was
    // completed at or after the run's start.
    StepStanding standing(const StepRef& ref) const;
    // Done, marked or skipped.
    bool settled(const StepRef& ref) const;
    bool dayFinished(std::int64_t day) const;
    // Every reference, day by day, step by step.
    std::vector<StepRef> steps() const;
    // The first step not settled of the first day not finished; none when every day is.
    std::optional<StepRef> today() const;
    bool finished() const { return !today(); }
    // This program's events, in log order.
    std::vector<ProgramEvent> history() const;
    // The seconds of the practices of the program's lessons since its run started, each counted once.
    std::chrono::seconds spent() const;
    int daysFinished() const;

    struct Count {
        int done = 0;  // done or marked
        int skipped = 0;
        int all = 0;
    };
    Count count() const;
    std::vector<StepRef> unavailable() const;

private:
    const LessonItem& program_;
    const Catalogue& catalogue_;
    const Progress& progress_;
};

}  // namespace ondrel::app
