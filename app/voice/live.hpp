#pragma once
// Running statistics of the live voice: the lowest and highest held notes, the current and the
// longest phrase, and the vibrato of the note being held (the mean of its 1.5 s windows). Fed every pitch sample the voice page
// reads (about twenty a second) on the UI thread; its lists hold at most a held note and 1.5 s.
#include "app/voice/drill.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

struct LiveVibrato {
    double extent = 0;  // cents, half the peak-to-peak width
    double rate = 0;    // Hz

    friend bool operator==(const LiveVibrato&, const LiveVibrato&) = default;
};

class LiveVoice {
public:
    // An unvoiced sample ends the note and the vibrato, and the phrase once the voice has been
    // silent for 0.3 s; a voiced one grows the phrase, joins the note (a new note when it lies
    // more than half a semitone from where the note began), widens the range once the note has
    // lasted 0.3 s, and reads the vibrato of the last 1.5 s.
    void hear(const PitchSample& sample);
    // Back to the start: no range, no phrase, no vibrato (the reading span stays).
    void reset() {
        const double span = span_;
        *this = LiveVoice();
        span_ = span;
    }
    // The seconds of sound each reading's pitch is the mean of (pitchReadingSpan); 0 for readings
    // of the pitch at their instant. The vibrato's extent is the voice's swing read through it.
    void setReadingSpan(double seconds) { span_ = seconds > 0 ? seconds : 0; }
    double readingSpan() const { return span_; }

    std::optional<int> lowest() const { return lowest_; }
    std::optional<int> highest() const { return highest_; }
    double phrase() const { return phrase_; }
    double longest() const { return longest_; }
    std::optional<LiveVibrato> vibrato() const { return vibrato_; }

private:
    struct Voiced {
        double midi = 0;
        double time = 0;
    };
    static std::optional<LiveVibrato> vibratoOf(const std::vector<Voiced>& samples, double span);

    std::optional<int> lowest_;
    std::optional<int> highest_;
    double phrase_ = 0;
    double longest_ = 0;
    std::optional<LiveVibrato> vibrato_;
    // The sums of the vibrato windows read since the voice began to swing.
    struct Swing {
        double extent = 0;
        double rate = 0;
        int windows = 0;
    } swing_;
    std::vector<Voiced> note_;
    std::vector<Voiced> recent_;
    std::optional<double> phraseStart_;
    std::optional<double> lastVoiced_;
    double span_ = 0;
};

// The seconds of sound whose mean period the engine's pitch tracker reads as one pitch, at its
// sample rate: half its analysis frame, which is the smallest power of two of at least 43 ms of
// samples (at least 512). 0 for an unknown rate.
double pitchReadingSpan(std::int64_t sampleRate);

// The range as shown: noteName(low), an en dash, noteName(high) ("C3–G4").
std::string rangeName(int low, int high);

}  // namespace ondrel::app
