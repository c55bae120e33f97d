#pragma once
// The pitch of tab notes: MIDI pitches of note names and of notes on a tab's strings, the cents of
// natural harmonics, and the spelling of notes on a staff with the accidentals a bar needs.
//
// A tuning name that is not a note fails the first pitch asked of the tab with the note-name
// FormatError ("`H2` is not a note like E2").
#include "app/lessons/tab.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ondrel::app {

// The staff spelling of a note: the diatonic step counting C of MIDI octave −1 as 0 (middle C is
// 35), and the alteration (−1 flat, 0 natural, +1 sharp).
struct Written {
    int step = 0;
    int alter = 0;
    friend bool operator==(const Written&, const Written&) = default;
};

// The MIDI pitch of a name such as "E2" (a letter A…G, an optional "#" or "b", an octave digit with
// an optional minus sign before it); "C4" is 60. Throws FormatError for any other text.
int midiOfName(std::string_view name);

// The alteration the key signature of fifths gives a letter (0 = C … 6 = B).
int keyAlter(int fifths, int letter);

namespace TabPitch {

// The sounding pitch of a note: open string + capo + fret, or for a natural harmonic the partial's
// interval above the open string in place of the fret.
int midiOf(const Tab& tab, const TabNote& note);
Written written(const Tab& tab, const TabNote& note);
// For each step of the bar, for each of its notes, the accidental to draw, or none.
std::vector<std::vector<std::optional<int>>> accidentals(const Tab& tab, std::int64_t bar);
// Cents by which a natural harmonic lies off the tempered pitch midiOf gives; 0 for other notes.
int centsOf(const TabNote& note);
// Cents above the open string of the note's harmonic (the partial 1 off the harmonic frets).
double harmonicCents(const TabNote& note);

}  // namespace TabPitch

// The pitches (MIDI numbers) the engine's guitar plays, lowest and highest.
inline constexpr int guitarLowestPitch = 36;
inline constexpr int guitarHighestPitch = 88;

}  // namespace ondrel::app
