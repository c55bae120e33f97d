#pragma once
// Following a sung melody: a figure played as a timed melody at one beat a second, which note
// sounds at a moment of the page's clock, and how much of the melody was sung on its notes.
// Pure functions and a small value type, used on the UI thread.
#include "app/voice/drill.hpp"

#include <optional>

namespace ondrel::app {

struct Follow {
    // The figure's notes from root, one beat each but the last, which lasts two.
    static TimedMelody melody(Figure figure, int root);
    // The note sounding now for a melody whose first beat falls at start (seconds, one beat a
    // second), allowing 0.1 s between the engine hearing a note and the page reading it; none
    // before the first note, between notes and after the last.
    static std::optional<TimedNote> sounding(const TimedMelody& melody, double start, double now);
    // When the melody's last note ends (seconds); start for an empty melody.
    static double end(const TimedMelody& melody, double start);
};

// How much of one following was sung on its notes. Each note is judged after its first quarter
// and 0.1 s more (time to reach the note) until its end; a sample there is heard, and right when
// its pitch lies within 0.25 semitone of the note.
class MelodyScore {
public:
    MelodyScore(TimedMelody melody, double start) : melody_(std::move(melody)), start_(start) {}

    void hear(const PitchSample& sample);
    // round(right × 100 / heard), none while nothing was heard.
    std::optional<int> percent() const;

    const TimedMelody& melody() const { return melody_; }
    double start() const { return start_; }
    int heard() const { return heard_; }
    int right() const { return right_; }

private:
    TimedMelody melody_;
    double start_ = 0;
    int heard_ = 0;
    int right_ = 0;
};

}  // namespace ondrel::app
