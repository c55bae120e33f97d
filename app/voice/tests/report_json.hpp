#pragma once
// Small voice reports for the voice trainer's tests, written the way the engine writes them.
#include "app/protocol/json.hpp"

#include <optional>
#include <utility>

namespace ondrel::app::testing {

// A note from start to end with an error; extra keys ("attack", "vibrato", ...) merged in.
inline Json noteJson(double start, double end, double error = 0, Json extra = Json::object()) {
    Json note = Json::object();
    note["start"] = start;
    note["end"] = end;
    note["pitch"] = 60.0;
    note["error"] = error;
    note["spread"] = 5.0;
    for (auto& [key, value] : extra.items()) note[key] = value;
    return note;
}

inline Json stats(double median, double p10 = 0, double p90 = 0, int count = 10) {
    return Json{{"median", median}, {"p10", p10}, {"p90", p90}, {"count", count}};
}

inline Json reportOf(Json notes, Json sections = Json::object()) {
    Json report = sections;
    report["notes"] = std::move(notes);
    return report;
}

}  // namespace ondrel::app::testing
