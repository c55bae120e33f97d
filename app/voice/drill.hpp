#pragma once
// The musical side of the voice drills: the melodic material (figures, random phrases and
// rhythms, sung intervals), the guitar notes that play a melody on the engine's synthesized
// guitar, and the judgements of the live pitch (a note held, a steady note, a note of a timed
// melody sung in time).
//
// Everything here is a pure function of its arguments, called on the UI thread; the only effect
// is the state of the random source a caller passes in.
#include "app/protocol/json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ondrel::app {

// A sung pitch as a fractional MIDI number (69 = 440 Hz), none while the voice is unvoiced, and
// its time in seconds on the screen's clock. A track is a list of them in time order.
struct PitchSample {
    std::optional<double> midi;
    double time = 0;

    friend bool operator==(const PitchSample&, const PitchSample&) = default;
};

// One note of a timed melody: its start and length in beats from the melody's start.
struct TimedNote {
    double at = 0;
    double beats = 0;
    int midi = 0;

    friend bool operator==(const TimedNote&, const TimedNote&) = default;
};

using TimedMelody = std::vector<TimedNote>;

// The drills' melodic figures, in this order; the texts show their names.
enum class Figure { majorScale, minorScale, fiveNotes, majorArpeggio, minorArpeggio };

inline constexpr std::array<Figure, 5> figures{Figure::majorScale, Figure::minorScale, Figure::fiveNotes,
                                               Figure::majorArpeggio, Figure::minorArpeggio};

// The figure's intervals in semitones above its root, in the order they are sung.
const std::vector<int>& intervalsOf(Figure figure);

// The figure's notes from root: root plus each interval, in order.
std::vector<int> figureFrom(Figure figure, int root);

// The intervals of the interval drills, in this order.
enum class SungInterval { thirdMinor, thirdMajor, fourth, fifth, sixth, octave };

// The interval's size in semitones: 3, 4, 5, 7, 9 or 12.
int semitonesOf(SungInterval interval);

// The random source a drill draws from; the app passes a seeded generator of its own, tests a
// seeded or a scripted one.
class DrillRandom {
public:
    virtual ~DrillRandom() = default;
    // A whole number from 0 to bound − 1, each equally likely; bound is at least 1.
    virtual int below(int bound) = 0;
};

class SeededRandom final : public DrillRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    int below(int bound) override;

private:
    std::mt19937_64 engine_;
};

// One exercise as the drill screen builds it: the notes played as the question, the notes to be
// sung (one prompt each) and the notes played as the answer.
struct Drill {
    std::vector<int> question;
    std::vector<int> sung;
    std::vector<std::string> prompts;
    std::vector<int> answer;

    // The guitar notes that play the MIDI notes one after another, one beat each (440 ticks
    // sounding) and lastBeats beats for the last; each pitch clamped to 40 … 88 and played on the
    // highest open string at or below it. The objects of a "play_guitar" command.
    static std::vector<Json> plan(const std::vector<int>& notes, int lastBeats);
};

// A timed melody played and then sung back in time.
struct InTime {
    // Guitar notes at their beats (480 ticks a beat), each sounding 40 ticks short of its length
    // but the last, which keeps its full length.
    static std::vector<Json> plan(const TimedMelody& melody);
    // The melody's length in beats rounded up to whole bars of 4; 0 for an empty melody.
    static int beats(const TimedMelody& melody);
    // Whether the note was sung in tune, judged from a quarter of the note plus 0.1 s until its
    // end, the answer starting at start (seconds) and running at 0.75 s a beat (80 per minute).
    static bool sung(const std::vector<PitchSample>& track, const TimedNote& note, double start);
};

// Four notes of a random walk over the major scale's degrees 0 … 9 above root (so within root …
// root + 16), never the same note twice in a row.
std::vector<int> phrase(DrillRandom& random, int root);

// Beat lengths for count notes: for 4, one of six rhythms; else count − 1 single beats and a last
// note that fills the bar of 4. Empty for a count below 1.
std::vector<double> rhythmOf(DrillRandom& random, int count);

// The notes one after another with the given lengths (as many notes as both lists hold).
TimedMelody timed(const std::vector<int>& notes, const std::vector<double>& beats);

// Whether the singer held the target (any octave, within 0.3 semitone) over the last hold seconds
// before now and since since: enough voiced samples (70 % of one per 50 ms) and at least 85 % of
// them on the target.
bool held(const std::vector<PitchSample>& track, double target, double now, double since, double hold = 0.4);

// The median of the last 0.4 s since since when at least 6 samples are voiced and 85 % of them lie
// within 0.3 semitone of it; else none.
std::optional<double> steady(const std::vector<PitchSample>& track, double now, double since);

// The note's name with sharps and its octave, no separator: 60 is "C4", 61 "C#4", 57 "A3".
std::string noteName(int midi);

}  // namespace ondrel::app
