// Progress: the program runs and their events, and their JSON form in the "progress" record.
#include "app/lessons/progress.hpp"

#include <fmt/format.h>

#include <array>

namespace ondrel::app {
namespace {

constexpr std::array<std::string_view, 4> statusNames{"active", "paused", "finished", "abandoned"};
constexpr std::array<std::string_view, 6> actionNames{"started", "paused", "resumed", "restarted", "abandoned", "finished"};
constexpr std::array<std::string_view, 2> markNames{"done", "skipped"};

template <class E, std::size_t N>
E named(const std::array<std::string_view, N>& names, const Json& value, std::string_view what) {
    if (!value.is_string()) throw TypeError(fmt::format("a {} is not a text", what));
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == value.get_ref<const std::string&>()) return static_cast<E>(i);
    throw FormatError(fmt::format("unknown {} `{}`", what, value.get_ref<const std::string&>()));
}

template <class E, std::size_t N>
std::string nameOf(const std::array<std::string_view, N>& names, E value) {
    return std::string(names[static_cast<std::size_t>(value)]);
}

}  // namespace

std::string stepKey(std::int64_t day, std::int64_t step) { return fmt::format("{}.{}", day, step); }

Json ProgramRun::toJson() const {
    Json byKey = Json::object();
    for (const auto& [key, mark] : marks)
        byKey[key] = Json{{"mark", nameOf(markNames, mark.mark)}, {"when", mark.when.iso()}};
    return Json{{"status", nameOf(statusNames, status)}, {"started", started.iso()}, {"marks", std::move(byKey)}};
}

ProgramRun ProgramRun::fromJson(const Json& json) {
    requireObject(json, "a program run");
    ProgramRun run;
    run.status = named<ProgramStatus>(statusNames, member(json, "status"), "status");
    run.started = timeOf(member(json, "started"), "`started`");
    const Json& marks = optionalObjectMember(json, "marks");
    if (!marks.is_null())
        for (const auto& [key, mark] : marks.items()) {
            requireObject(mark, "a step mark");
            run.marks.put(key, MarkAt{named<StepMark>(markNames, member(mark, "mark"), "mark"),
                                      timeOf(member(mark, "when"), "a mark's `when`")});
        }
    return run;
}

Json ProgramEvent::toJson() const {
    return Json{{"program", program}, {"action", nameOf(actionNames, action)}, {"when", when.iso()}};
}

ProgramEvent ProgramEvent::fromJson(const Json& json) {
    requireObject(json, "a program event");
    return ProgramEvent{requireText(json, "program"), named<ProgramAction>(actionNames, member(json, "action"), "action"),
                        timeOf(member(json, "when"), "an event's `when`")};
}

void Progress::pauseOthers(const std::string& program, const Moment& at) {
    for (auto& [id, run] : programs_) {
        if (id == program || run.status != ProgramStatus::active) continue;
        run.status = ProgramStatus::paused;
        programLog_.push_back({id, ProgramAction::paused, at});
    }
}

QCoro::Task<> Progress::startProgram(std::string program) {
    const Moment at = now_();
    pauseOthers(program, at);
    const ProgramRun* old = programs_.find(program);
    const bool again = old && (old->status == ProgramStatus::active || old->status == ProgramStatus::paused);
    programs_.put(program, ProgramRun{ProgramStatus::active, at, {}});
    programLog_.push_back({program, again ? ProgramAction::restarted : ProgramAction::started, at});
    emit changed();
    auto saving = save();
    co_await saving;
}

QCoro::Task<> Progress::setStatus(std::string program, ProgramStatus status, ProgramAction action, Moment at) {
    ProgramRun* run = programs_.find(program);
    if (!run || run->status == status) co_return;
    run->status = status;
    programLog_.push_back({program, action, at});
    emit changed();
    auto saving = save();
    co_await saving;
}

QCoro::Task<> Progress::pauseProgram(std::string program) {
    auto changing = setStatus(std::move(program), ProgramStatus::paused, ProgramAction::paused, now_());
    co_await changing;
}

QCoro::Task<> Progress::resumeProgram(std::string program) {
    // The others pause first, also when the change itself then does nothing; the next save
    // writes those pauses.
    const Moment at = now_();
    pauseOthers(program, at);
    auto changing = setStatus(std::move(program), ProgramStatus::active, ProgramAction::resumed, at);
    co_await changing;
}

QCoro::Task<> Progress::abandonProgram(std::string program) {
    auto changing = setStatus(std::move(program), ProgramStatus::abandoned, ProgramAction::abandoned, now_());
    co_await changing;
}

QCoro::Task<> Progress::finishProgram(std::string program) {
    auto changing = setStatus(std::move(program), ProgramStatus::finished, ProgramAction::finished, now_());
    co_await changing;
}

QCoro::Task<> Progress::markStep(std::string program, std::string key, std::optional<StepMark> mark) {
    ProgramRun* run = programs_.find(program);
    if (!run) co_return;
    if (mark) run->marks.put(key, MarkAt{*mark, now_()});
    else run->marks.remove(key);
    emit changed();
    auto saving = save();
    co_await saving;
}

std::optional<std::string> Progress::activeProgram() const {
    for (const auto& [id, run] : programs_)
        if (run.status == ProgramStatus::active) return id;
    return std::nullopt;
}

}  // namespace ondrel::app
