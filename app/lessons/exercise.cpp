#include "app/lessons/exercise.hpp"
#include "app/lessons/tab_excerpt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace ondrel::app {

double Exercise::quartersOf(std::string_view unit) {
    if (unit == "2") return 2;
    if (unit == "2.") return 3;
    if (unit == "4.") return 1.5;
    if (unit == "8") return 0.5;
    if (unit == "8.") return 0.75;
    return 1;
}

Exercise Exercise::fromJson(const Json& json) {
    requireObject(json, "an exercise");
    Tab tab = Tab::fromJson(requireObjectMember(json, "tab"));
    if (const Json* names = optionalList(json, "sections")) tab = tab.withSectionNames(*names);
    Exercise exercise{.title = {}, .note = {}, .tab = std::move(tab), .bars = {}};
    const Json& tempo = optionalObjectMember(json, "tempo");
    const Json& unit = member(tempo, "unit");
    if (!unit.is_null()) {
        if (!unit.is_string() && !unit.is_number()) throw TypeError("`unit` is neither a text nor a number");
        exercise.unit = describe(unit);
    }
    if (!oneOf(exercise.unit, {"2", "2.", "4", "4.", "8", "8."}))
        throw FormatError(fmt::format("a tempo in `{}`: 2, 4, 8 or dotted, `4.`", exercise.unit));
    const double quarters = exercise.quarters();
    const auto from = optionalDouble(tempo, "from");
    exercise.from = from ? *from * quarters : exercise.tab.tempo();
    const auto to = optionalDouble(tempo, "to");
    exercise.to = to ? *to * quarters : exercise.from;
    if (const Json* bars = optionalList(json, "bars")) {
        std::int64_t first = 0, last = 0;
        if (bars->size() == 2) {
            first = toInt((*bars)[0], "a bar played");
            last = toInt((*bars)[1], "a bar played");
        }
        if (first < 1 || first > last || last > static_cast<std::int64_t>(exercise.tab.bars().size()))
            throw FormatError("bars played are [first, last], from 1, within the tablature");
        exercise.bars = std::pair{first - 1, last - 1};
    }
    exercise.rest = optionalInt(json, "rest").value_or(0);
    if (exercise.rest < 0 || exercise.rest > 300) throw FormatError("a rest of 0 to 300 seconds");
    exercise.reps = optionalInt(json, "reps").value_or(8);
    if (exercise.reps < 1) throw FormatError("an exercise with no repetition");
    if (exercise.to < exercise.from) throw FormatError("a target tempo below the start");
    const Json& metronome = optionalObjectMember(json, "metronome");
    exercise.title = requireText(json, "title");
    exercise.note = optionalText(json, "note").value_or("");
    exercise.step = optionalDouble(tempo, "step").value_or(0) * quarters;
    exercise.every = optionalInt(tempo, "every").value_or(4);
    (void)optionalDouble(metronome, "drop");
    exercise.keepOne = optionalFlag(metronome, "keep_one").value_or(true);
    return exercise;
}

std::vector<std::int64_t> Exercise::barsPlayed() const {
    std::vector<std::int64_t> played;
    const auto [first, last] = bars.value_or(std::pair<std::int64_t, std::int64_t>{0, static_cast<std::int64_t>(tab.bars().size()) - 1});
    for (std::int64_t bar = first; bar <= last; ++bar) played.push_back(bar);
    return played;
}

double Exercise::tempoOf(std::int64_t rep) const {
    if (step <= 0) return from;
    const std::int64_t perStep = std::max<std::int64_t>(every, 1);
    return std::clamp(from + step * static_cast<double>(rep / perStep), from, to);
}

Tab playedTab(const Exercise& exercise) {
    return exercise.bars ? excerptOf(exercise.tab, exercise.bars->first, exercise.bars->second) : exercise.tab;
}

}  // namespace ondrel::app
