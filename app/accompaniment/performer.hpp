#pragma once
// The performer of song plans: a checked plan (song_plan.hpp) becomes the notes of a guitar part,
// strummed and picked chords from chord changes and a stroke pattern, or single notes from a
// riff's tablature, with seeded humanizing of timing and dynamics. The same plan, seed included,
// always gives the same notes: every draw comes from one seeded generator in a fixed order.
//
// Problems that only show while performing (a chord no hand can play, an unreadable tablature
// bar, a note out of range, too many notes) use the plan's problem vocabulary; each distinct
// problem is reported once, and any problem withholds the whole performance.
#include "app/accompaniment/guitar_plan.hpp"
#include "app/accompaniment/plan_problem.hpp"
#include "app/accompaniment/song_plan.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::app::accompaniment {

// The engine plays at most this many notes of a part.
inline constexpr std::int64_t maxPartNotes = 4096;

struct ArrangedNote {
    GuitarNote note;
    int section = 0;  // index of the plan section

    friend bool operator==(const ArrangedNote&, const ArrangedNote&) = default;
};

// One played pass of a section.
struct PlayedSection {
    int section = 0;         // index of the plan section
    int repeat = 0;          // pass from 0
    std::int64_t start = 0;  // tick
    std::int64_t end = 0;    // tick, exclusive: the next pass's start
    std::string name;

    friend bool operator==(const PlayedSection&, const PlayedSection&) = default;
};

struct TempoEntry {
    int bpm = 0;
    std::int64_t tick = 0;
    friend bool operator==(const TempoEntry&, const TempoEntry&) = default;
};

struct MeterEntry {
    Meter meter;
    std::int64_t tick = 0;
    friend bool operator==(const MeterEntry&, const MeterEntry&) = default;
};

// A bar and a beat, both counted from 0.
struct BarBeat {
    std::int64_t bar = 0;
    std::int64_t beat = 0;
    friend bool operator==(const BarBeat&, const BarBeat&) = default;
};

// A performed song plan. Never empty of tempo and meter entries: the first of each is at tick 0.
struct Performance {
    std::vector<TempoEntry> tempos;     // a new entry where a section's tempo changes
    std::vector<MeterEntry> meters;     // a new entry where a section's meter text changes
    std::vector<ArrangedNote> notes;    // by start tick, then string (lowest first)
    std::vector<PlayedSection> sections;  // one a played pass, in time order

    int tempo() const { return tempos.front().bpm; }
    Meter meter() const { return meters.front().meter; }
    // The guitar plan for the engine and the MIDI export: the opening tempo and meter, the notes
    // in order, and the later entries as tempo and meter changes.
    GuitarPlan plan() const;
    // The bar and beat (from 0) of a tick, across the meter changes.
    BarBeat placeOf(std::int64_t tick) const;
    // The meter entry in force at a tick: the last not after it, else the first.
    const MeterEntry& meterAt(std::int64_t tick) const;

    friend bool operator==(const Performance&, const Performance&) = default;
};

// The performer's generator: xorshift on 32 bits, seeded with the low 32 bits of the feel's seed
// (a state of 0 becomes 0x9E3779B9); each draw is a real number in −1…1.
class PlanRandom {
public:
    explicit PlanRandom(std::int64_t seed);
    std::uint32_t state() const { return state_; }
    double next();

private:
    std::uint32_t state_;
};

}  // namespace ondrel::app::accompaniment
