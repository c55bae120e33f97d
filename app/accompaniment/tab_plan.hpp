#pragma once
// A lesson's tablature as a guitar plan for the engine's synthesized guitar: every step placed on
// the plan's tick grid (the tab's own tempo changes folded into the ticks, so the plan keeps one
// tempo), and the technique letters turned into palm mutes, legato, vibrato, bends, slides,
// harmonics, ties and let-ring lengths.
#include "app/accompaniment/guitar_plan.hpp"
#include "app/lessons/tab.hpp"

#include <cstdint>

namespace ondrel::app::accompaniment {

// The plan of a six-string tab at bpm: at most 256 notes, no meter, no tempo or meter changes.
// Throws FormatError with the first refusal met: "Tempo must be between 20 and 400 BPM.", "Only
// six-string guitar tablatures can be played.", "A note is shorter than the MIDI resolution.",
// "Unsupported guitar technique: <letters>.", "Invalid or repeated guitar string in a chord.",
// "Guitar note outside the supported range: <pitch>.", "A performance must contain 1 to 256
// notes.", or the note reader's message for a tuning name that is not a note.
GuitarPlan fromTab(const Tab& tab, std::int64_t bpm);

// Where the tab stands, in clicks from its start, when the plan of it has reached tick: 0 before
// the start, the tab's length from its end on.
double clicksAtTick(const Tab& tab, std::int64_t tick);

}  // namespace ondrel::app::accompaniment
