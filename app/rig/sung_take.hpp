#pragma once
// A voice take that the engine holds, as the rig controller learns of it from "voice_take", and its
// report once "voice_report" has come. The voice trainer reads the analysis out of the report.
#include "app/protocol/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app {

// The engine's voice report of one take, kept as the JSON object it sent (with "styles" put back
// in when the engine sent standings beside it).
struct TakeReport {
    Json report;
};

struct SungTake {
    std::int64_t take = 0;  // the engine's take number
    double seconds = 0;
    std::vector<std::pair<double, double>> gaps = {};  // seconds
    std::optional<std::string> name = {};              // none for a take the user sang
    std::optional<std::string> asset = {};
    std::vector<double> peaks = {};
    std::optional<TakeReport> report = {};  // none until "voice_report" arrives
};

}  // namespace ondrel::app
