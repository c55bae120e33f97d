#pragma once
// The simulated singer of the in-app engine: a repeating major scale, one note every 1.2 s, and
// the voice report made up for a take of a given length. Deterministic: the same length always
// gives the same report. Its cautions say it was made up.
#include "app/protocol/json.hpp"
#include "app/protocol/records.hpp"

#include <optional>

namespace ondrel::app {

// The simulated singer's MIDI pitch t seconds into a take; none in the silence between notes.
std::optional<double> mockSung(double t);

// The voice report of a take of `seconds`, in the key order of the engine's own report.
// With a target the report is judged against its melody and beat (mockJudge).
Json mockVoiceReport(double seconds, const std::optional<VoiceTarget>& target = std::nullopt);

// Rewrites the judged values of a report against a target: each sung note matched to the target
// note it overlaps most, errors measured in the octave sung, onsets against the target's notes
// and against its beat grid. Keys it adds follow the existing keys of their object.
void mockJudge(Json& report, const VoiceTarget& target);

}  // namespace ondrel::app
