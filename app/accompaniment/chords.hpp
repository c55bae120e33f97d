#pragma once
// Chord symbols and guitar voicings. Chord::parse reads a symbol such as Am, F#m7, Bbmaj7 or E5
// into a root and its intervals; voicingOf finds the shape a guitarist would play for a chord in a
// tuning: the bass is the root, the sounding strings are adjacent, the hand stays within four
// frets with at most four fingers, and among playable shapes the lowest on the neck with the most
// strings wins. Search results are cached for the life of the program (UI thread only).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app::accompaniment {

struct Chord {
    int root = 0;                 // pitch class, C = 0
    std::vector<int> intervals;   // semitones above the root, in the quality's order
    std::vector<int> omittable;   // intervals a voicing may leave out

    // A chord of exactly two intervals (the quality "5").
    bool power() const { return intervals.size() == 2; }

    // A trimmed symbol: a capital A-G, an optional "#" or "b", then one of the qualities (none,
    // "m", "7", "maj7", "m7", "sus2", "sus4", "5", "dim", "aug"); none for anything else.
    static std::optional<Chord> parse(std::string_view symbol);

    friend bool operator==(const Chord&, const Chord&) = default;
};

// The fret of each string from the lowest, or none for a string not played.
struct Voicing {
    std::array<std::optional<int>, 6> fretting;

    // "x32010": "x" for a string not played, frets 0-9 as a digit, frets from 10 as "(10)".
    std::string toString() const;

    friend bool operator==(const Voicing&, const Voicing&) = default;
};

// Open-string pitches (MIDI numbers), lowest string first.
using OpenStrings = std::array<int, 6>;

// The best voicing of the chord in the tuning, or none when no shape passes the rules; served from
// the cache when this chord and tuning were searched before.
std::optional<Voicing> voicingOf(const Chord& chord, const OpenStrings& open);

// The search itself, without the cache.
std::optional<Voicing> searchVoicing(const Chord& chord, const OpenStrings& open);

// How many searches voicingOf has run in this program (cache misses).
std::uint64_t voicingSearches();

}  // namespace ondrel::app::accompaniment
