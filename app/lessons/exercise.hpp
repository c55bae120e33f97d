#pragma once

// One practice exercise: a tablature, the bars played, the tempo from start to target and the
// repetitions, as a lesson or a song section writes it.

#include "app/lessons/tab.hpp"
#include "app/protocol/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::app {

struct Exercise {
    std::string title;
    std::string note;
    Tab tab;
    std::string unit = "4";  // "2", "2.", "4", "4.", "8" or "8."
    std::optional<std::pair<std::int64_t, std::int64_t>> bars;  // first, last; zero-based
    std::int64_t rest = 0;  // seconds after the exercise
    // Quarter notes per minute.
    double from = 0;
    double to = 0;
    double step = 0;
    std::int64_t every = 4;  // repetitions between two tempo steps, as written
    std::int64_t reps = 8;
    bool keepOne = true;

    static Exercise fromJson(const Json& json);

    // The zero-based bar indexes played, in order.
    std::vector<std::int64_t> barsPlayed() const;
    // Quarter notes per beat of the unit.
    double quarters() const { return quartersOf(unit); }
    static double quartersOf(std::string_view unit);
    // The tempo of repetition rep (from 0): the start tempo while the step is 0 or less, else the
    // start plus one step per `every` repetitions, kept between the start and the target. An
    // `every` below 1 counts as 1.
    double tempoOf(std::int64_t rep) const;
};

}  // namespace ondrel::app
