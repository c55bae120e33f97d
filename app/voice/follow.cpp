/*
 * Turns a figure into a melody whose beats are seconds, finds the note sounding at a moment, and
 * scores samples one by one as they are fed to MelodyScore.
 */
#include "app/voice/follow.hpp"

#include <cmath>

namespace ondrel::app {

TimedMelody Follow::melody(Figure figure, int root) {
    const std::vector<int> notes = figureFrom(figure, root);
    std::vector<double> beats(notes.size(), 1.0);
    if (!beats.empty()) beats.back() = 2;
    return timed(notes, beats);
}

std::optional<TimedNote> Follow::sounding(const TimedMelody& melody, double start, double now) {
    const double t = now - 0.1 - start;
    for (const TimedNote& note : melody)
        if (note.at <= t && t < note.at + note.beats) return note;
    return std::nullopt;
}

double Follow::end(const TimedMelody& melody, double start) {
    if (melody.empty()) return start;
    return start + melody.back().at + melody.back().beats;
}

void MelodyScore::hear(const PitchSample& sample) {
    for (const TimedNote& note : melody_) {
        const double from = start_ + note.at + note.beats / 4 + 0.1;
        const double to = start_ + note.at + note.beats;
        // A one-beat note is judged from 0.35 s to 1 s after its start. An unvoiced sample in that
        // window still counts as heard, so silence lowers the score.
        if (!(from < sample.time && sample.time <= to)) continue;
        ++heard_;
        if (sample.midi && std::abs(*sample.midi - note.midi) <= 0.25) ++right_;
        return;
    }
}

std::optional<int> MelodyScore::percent() const {
    if (heard_ == 0) return std::nullopt;
    // 100.0 keeps the division in floating point: 2 of 3 gives 67.
    return static_cast<int>(std::lround(right_ * 100.0 / heard_));
}

}  // namespace ondrel::app
