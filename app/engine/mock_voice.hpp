#pragma once
// The simulated singer of the in-app engine: a repeating major scale, one note every 1.2 s, and
// the voice report made up for a take of a given length. Deterministic: the same length always
// gives the same report. Its cautions say it was made up.
#include "app/protocol/json.hpp"

#include <optional>

namespace ondrel::app {

// The simulated singer's MIDI pitch t seconds into a take; none in the silence between notes.
std::optional<double> mockSung(double t);

// The voice report of a take of `seconds`, in the key order of the engine's own report.
Json mockVoiceReport(double seconds);

}  // namespace ondrel::app
