#pragma once
// The song plan: a generated electric-guitar part written as JSON, a list of sections each
// strummed, picked (arpeggio) or played from its own tablature (riff) and repeated. This module
// owns the plan's JSON format, the checked model built from it, and every check made on it.
//
// Arrangement::fromJson reads any JSON value and gives either an Arrangement or every problem it
// found, each with its place; it never stops at the first one and never throws. compile checks a
// plan and, when it has no problem, performs it into notes (performer.hpp).
#include "app/accompaniment/plan_problem.hpp"
#include "app/protocol/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app::accompaniment {

struct Performance;

// Beats in a bar (1 to 16) and the note value of a beat (2, 4, 8 or 16).
struct Meter {
    int beats = 4;
    int unit = 4;

    // "4/4", "6/8".
    std::string toString() const;
    Json toJson() const;

    friend bool operator==(const Meter&, const Meter&) = default;
};

// Seeded humanizing: timing in milliseconds (0 to 40), velocity (0 to 30), any whole seed.
struct Feel {
    int timing = 0;
    int velocity = 0;
    std::int64_t seed = 1;

    Json toJson() const;

    friend bool operator==(const Feel&, const Feel&) = default;
};

enum class Style { strum, arpeggio, riff };

// "strum", "arpeggio", "riff".
std::string_view styleName(Style style);

// A chord that starts on a bar (from 1, within one pass) and a beat (from 1, may be fractional).
struct ChordChange {
    std::int64_t bar = 1;
    double beat = 1;
    std::string chord;  // the symbol as written

    // {"bar", "beat", "chord"}; a whole beat is written as an integer.
    Json toJson() const;

    // The changes of a chord text such as "Am | F C | G . . D": each "|" starts the next bar
    // (empty bars included), the tokens of a bar share it evenly, and "." holds its time without
    // a change. The chord texts are not checked here.
    static std::vector<ChordChange> parseBars(std::string_view text, int beats);

    friend bool operator==(const ChordChange&, const ChordChange&) = default;
};

struct Section {
    std::string name;  // trimmed, not blank
    int repeats = 1;   // 1 to 16
    int bars = 1;      // 1 to 64, in one pass
    Style style = Style::strum;
    int subdivision = 2;                 // pattern slots a beat: 1, 2, 3, 4, 6 or 8
    std::optional<std::string> pattern;  // as given, spaces included; none: the style's default
    std::optional<std::string> accents;  // as given
    bool mute = false;
    std::vector<ChordChange> chords;  // empty for a riff
    std::vector<std::string> tab;     // one tablature bar a line; riff only
    std::optional<int> tempo;         // none: the plan's
    std::optional<Meter> meter;       // none: the plan's

    Json toJson() const;
    // The pattern played with bars of the given beats, spaces removed: the section's own, else
    // the default of its style.
    std::string playing(int beats) const;

    // Strum with subdivision 2 in 4 beats: "D_DU_UDU"; other strums: "D" and subdivision − 1 "_"
    // a beat; arpeggio: "1324" repeated over the slots; riff: empty.
    static std::string defaultPattern(Style style, int subdivision, int beats);

    friend bool operator==(const Section&, const Section&) = default;
};

// A checked song plan.
struct Arrangement {
    std::string instrument = "electric-guitar";
    std::vector<std::string> tuning;  // six note names, lowest string first
    int tempo = 120;                  // 20 to 400
    Meter meter;
    Feel feel;
    std::vector<Section> sections;    // 1 to 32, in playing order

    static Checked<Arrangement> fromJson(const Json& plan);
    // Checks the plan and, without problem, performs it (defined with the performer).
    static Checked<Performance> compile(const Json& plan);
    // The notes of this plan (defined with the performer).
    Checked<Performance> perform() const;

    // The plan's JSON; reading it again gives the same arrangement (a riff's subdivision, which
    // is not written, reads back as 2).
    Json toJson() const;

    friend bool operator==(const Arrangement&, const Arrangement&) = default;
};

// The six names of standard tuning, E2 to E4.
const std::vector<std::string>& standardTuning();

}  // namespace ondrel::app::accompaniment
