#pragma once
// The app's guitar notes and whole guitar performances for the engine's synthesized guitar.
//
// A GuitarNote is one note of a "play_guitar" command, whoever builds the list (the accompaniment
// page, the song plan performer, the lessons' tab preview, the voice drills); toJson writes the
// wire form. A GuitarPlan is a complete performance: its tempo, notes, opening meter and tempo and
// meter changes. Times are ticks, 480 to a quarter note (1920 to a 4/4 bar); strings count from 0,
// the lowest.
#include "app/protocol/json.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ondrel::app::accompaniment {

// Ticks to a quarter note in every guitar plan.
inline constexpr std::int64_t ticksPerQuarter = 480;

struct GuitarNote {
    std::int64_t start = 0;     // ticks from the start of the performance, 0 or more
    std::int64_t duration = 0;  // ticks, more than 0
    std::int64_t pitch = 0;     // MIDI note number
    std::int64_t velocity = 0;  // 1…127
    std::int64_t string = 0;    // 0 (low E) … 5
    bool mute = false;          // palm-muted
    bool legato = false;        // joined to the previous note on the string (hammer-on, pull-off, slide)
    std::int64_t vibrato = 0;   // depth in cents, 0 for none
    std::int64_t bendFrom = 0;  // cents off the pitch where the bend starts
    std::int64_t bendTo = 0;    // cents off the pitch where the bend ends
    std::int64_t bendTicks = 0; // ticks from bendFrom to bendTo; 0 holds bendTo for the whole note

    // "start", "duration", "pitch", "velocity" and "string" always, in that order; then "mute"
    // and "legato" only when true, "vibrato", "bend_from", "bend_to" and "bend_ticks" only when
    // not 0. Never fails.
    Json toJson() const;
    // Reads that form back: the five first keys are required integers, a key left out means false
    // or 0. Throws TypeError for a missing key or a value of the wrong kind.
    static GuitarNote fromJson(const Json& json);

    friend bool operator==(const GuitarNote&, const GuitarNote&) = default;
};

class GuitarPlan {
public:
    // A tempo change: bpm in force from tick on.
    struct Tempo {
        std::int64_t bpm = 0;
        std::int64_t tick = 0;
        friend bool operator==(const Tempo&, const Tempo&) = default;
    };
    // A meter change: beats of unit notes a bar from tick on.
    struct Meter {
        std::int64_t beats = 0;
        std::int64_t tick = 0;
        std::int64_t unit = 0;
        friend bool operator==(const Meter&, const Meter&) = default;
    };

    static constexpr std::int64_t minBpm = 20;
    static constexpr std::int64_t maxBpm = 400;
    static constexpr std::size_t maxChords = 10;

    // A quick chord line such as "Am | F | C | G": one chord a bar (a letter A…G in either case,
    // an optional "#" or lower-case "b", an optional "m" or "7"), each bar four downstrokes over
    // all six strings. Throws FormatError with one of the fixed messages: "Tempo must be between
    // 20 and 400 BPM.", "Enter 1 to 10 chords separated by |, one per bar." or "Unsupported
    // chord: <piece>. Use C, Am, G7, F#, etc." (checked in that order, the first bad piece named).
    // The plan has no meter and no tempo or meter changes.
    static GuitarPlan parse(std::string_view text, std::int64_t bpm);

    // A plan holding the given values as they stand.
    static GuitarPlan of(std::int64_t bpm, std::vector<GuitarNote> notes, std::optional<std::int64_t> beats = std::nullopt,
                         std::optional<std::int64_t> unit = std::nullopt, std::vector<Tempo> tempos = {},
                         std::vector<Meter> meters = {});

    std::int64_t bpm() const { return bpm_; }
    // In the order in which they were made.
    const std::vector<GuitarNote>& notes() const { return notes_; }
    // The opening meter, none for a plan without one.
    const std::optional<std::int64_t>& beats() const { return beats_; }
    const std::optional<std::int64_t>& unit() const { return unit_; }
    const std::vector<Tempo>& tempos() const { return tempos_; }
    const std::vector<Meter>& meters() const { return meters_; }

    // The tempo in force at tick: the bpm of the last tempo change (in list order) at or before
    // it, else the plan's bpm.
    std::int64_t bpmAt(std::int64_t tick) const;

    friend bool operator==(const GuitarPlan&, const GuitarPlan&) = default;

private:
    GuitarPlan() = default;

    std::int64_t bpm_ = 0;
    std::vector<GuitarNote> notes_;
    std::optional<std::int64_t> beats_;
    std::optional<std::int64_t> unit_;
    std::vector<Tempo> tempos_;
    std::vector<Meter> meters_;
};

// The tempo message of the plan makers: "Tempo must be between 20 and 400 BPM.".
inline constexpr std::string_view tempoMessage = "Tempo must be between 20 and 400 BPM.";

}  // namespace ondrel::app::accompaniment
