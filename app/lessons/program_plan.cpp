#include "app/lessons/program_plan.hpp"

#include <algorithm>
#include <unordered_set>

namespace ondrel::app {

ProgramPlan::ProgramPlan(const LessonItem& program, const Catalogue& catalogue, const Progress& progress)
    : program_(program), catalogue_(catalogue), progress_(progress) {}

const ProgramStep& ProgramPlan::step(const StepRef& ref) const {
    return program_.days.at(static_cast<std::size_t>(ref.day)).steps.at(static_cast<std::size_t>(ref.step));
}

const LessonItem* ProgramPlan::item(const StepRef& ref) const { return catalogue_.item(step(ref).item); }

bool ProgramPlan::available(const StepRef& ref) const {
    const LessonItem* lesson = item(ref);
    return lesson && (lesson->kind == LessonKind::theory || lesson->kind == LessonKind::workout);
}

const ProgramRun* ProgramPlan::run() const { return progress_.programs().find(program_.id); }

StepStanding ProgramPlan::standing(const StepRef& ref) const {
    const ProgramRun* current = run();
    if (current)
        if (const MarkAt* mark = current->marks.find(key(ref)))
            return mark->mark == StepMark::done ? StepStanding::marked : StepStanding::skipped;
    if (!available(ref)) return StepStanding::unavailable;
    if (!current) return StepStanding::todo;
    return progress_.doneSince(step(ref).item, current->started) ? StepStanding::done : StepStanding::todo;
}

bool ProgramPlan::settled(const StepRef& ref) const {
    const StepStanding s = standing(ref);
    return s == StepStanding::done || s == StepStanding::marked || s == StepStanding::skipped;
}

bool ProgramPlan::dayFinished(std::int64_t day) const {
    const auto& steps = program_.days.at(static_cast<std::size_t>(day)).steps;
    for (std::size_t s = 0; s < steps.size(); ++s)
        if (!settled({day, static_cast<std::int64_t>(s)})) return false;
    return true;
}

std::vector<StepRef> ProgramPlan::steps() const {
    std::vector<StepRef> out;
    for (std::size_t d = 0; d < program_.days.size(); ++d)
        for (std::size_t s = 0; s < program_.days[d].steps.size(); ++s)
            out.push_back({static_cast<std::int64_t>(d), static_cast<std::int64_t>(s)});
    return out;
}

std::optional<StepRef> ProgramPlan::today() const {
    for (std::size_t d = 0; d < program_.days.size(); ++d) {
        const auto day = static_cast<std::int64_t>(d);
        if (dayFinished(day)) continue;
        for (std::size_t s = 0; s < program_.days[d].steps.size(); ++s)
            if (!settled({day, static_cast<std::int64_t>(s)})) return StepRef{day, static_cast<std::int64_t>(s)};
    }
    return std::nullopt;
}

std::vector<ProgramEvent> ProgramPlan::history() const {
    std::vector<ProgramEvent> out;
    for (const ProgramEvent& event : progress_.programLog())
        if (event.program == program_.id) out.push_back(event);
    return out;
}

std::chrono::seconds ProgramPlan::spent() const {
    const ProgramRun* current = run();
    if (!current) return std::chrono::seconds(0);
    std::unordered_set<std::string> items;
    for (const ProgramDay& day : program_.days)
        for (const ProgramStep& step : day.steps) items.insert(step.item);
    std::int64_t seconds = 0;
    for (const Practice& practice : progress_.log())
        if (items.contains(practice.lesson) && practice.when >= current->started) seconds += practice.seconds;
    return std::chrono::seconds(seconds);
}

int ProgramPlan::daysFinished() const {
    int finished = 0;
    for (std::size_t d = 0; d < program_.days.size(); ++d) finished += dayFinished(static_cast<std::int64_t>(d)) ? 1 : 0;
    return finished;
}

ProgramPlan::Count ProgramPlan::count() const {
    Count count;
    for (const StepRef& ref : steps()) {
        const StepStanding s = standing(ref);
        count.done += s == StepStanding::done || s == StepStanding::marked ? 1 : 0;
        count.skipped += s == StepStanding::skipped ? 1 : 0;
        ++count.all;
    }
    return count;
}

std::vector<StepRef> ProgramPlan::unavailable() const {
    std::vector<StepRef> out;
    for (const StepRef& ref : steps())
        if (!available(ref)) out.push_back(ref);
    return out;
}

}  // namespace ondrel::app
