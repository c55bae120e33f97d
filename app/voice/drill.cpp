/*
 * Makes the notes a drill plays and judges the pitch sung back. Semitone tables or a random walk
 * give MIDI notes, timed joins them with beat lengths, and the two plan functions turn the result
 * into guitar notes as JSON. Judging starts from a track of samples: voicedSince cuts it to a time
 * window, then held compares the values with a target and steady with their own median.
 * InTime::sung is held applied to the window of one note.
 */
#include "app/voice/drill.hpp"

#include "app/accompaniment/guitar_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ondrel::app {
namespace {

constexpr std::int64_t ticksPerBeat = accompaniment::ticksPerQuarter;
// The open strings of standard tuning, lowest first.
constexpr std::array<int, 6> openStrings{40, 45, 50, 55, 59, 64};

// The clamp comes first so that a string is always found: 40 is the lowest open string. The loop
// goes upward and keeps the last string that is not above the pitch, so 60 ends on string 4 (59)
// and 30 becomes 40 on string 0.
accompaniment::GuitarNote guitarNote(int midi, std::int64_t start, std::int64_t duration) {
    const int pitch = std::clamp(midi, 40, 88);
    int string = 0;
    for (std::size_t i = 0; i < openStrings.size(); ++i)
        if (openStrings[i] <= pitch) string = static_cast<int>(i);
    accompaniment::GuitarNote note;
    note.start = start;
    note.duration = duration;
    note.pitch = pitch;
    note.velocity = 100;
    note.string = string;
    return note;
}

// Rounds to the nearest tick, so a position that floating-point error leaves just under a whole
// tick does not start one tick early.
std::int64_t ticksOf(double beats) { return std::llround(beats * static_cast<double>(ticksPerBeat)); }

// The voiced MIDI values of the samples in (now − span, now] that are not before since.
std::vector<double> voicedSince(const std::vector<PitchSample>& track, double now, double since, double span) {
    std::vector<double> values;
    for (const PitchSample& sample : track)
        if (sample.midi && sample.time > now - span && sample.time >= since) values.push_back(*sample.midi);
    return values;
}

// At least 85 % of total, counted exactly.
bool mostOf(std::size_t part, std::size_t total) { return part * 100 >= total * 85; }

}  // namespace

// The tables are function statics, so the returned reference stays valid after the call.
const std::vector<int>& intervalsOf(Figure figure) {
    static const std::vector<int> majorScale{0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 0};
    static const std::vector<int> minorScale{0, 2, 3, 5, 7, 8, 10, 12, 10, 8, 7, 5, 3, 2, 0};
    static const std::vector<int> fiveNotes{0, 2, 4, 5, 7, 5, 4, 2, 0};
    static const std::vector<int> majorArpeggio{0, 4, 7, 12, 7, 4, 0};
    static const std::vector<int> minorArpeggio{0, 3, 7, 12, 7, 3, 0};
    switch (figure) {
    case Figure::majorScale: return majorScale;
    case Figure::minorScale: return minorScale;
    case Figure::fiveNotes: return fiveNotes;
    case Figure::majorArpeggio: return majorArpeggio;
    case Figure::minorArpeggio: return minorArpeggio;
    }
    // Reached only by a value outside the enumerators.
    return majorScale;
}

std::vector<int> figureFrom(Figure figure, int root) {
    std::vector<int> notes;
    for (int interval : intervalsOf(figure)) notes.push_back(root + interval);
    return notes;
}

int semitonesOf(SungInterval interval) {
    switch (interval) {
    case SungInterval::thirdMinor: return 3;
    case SungInterval::thirdMajor: return 4;
    case SungInterval::fourth: return 5;
    case SungInterval::fifth: return 7;
    case SungInterval::sixth: return 9;
    case SungInterval::octave: return 12;
    }
    return 0;
}

// The distribution includes both ends, hence the - 1. A bound below 1 is raised to 1 and gives 0,
// because the upper end must not lie below the lower.
int SeededRandom::below(int bound) {
    std::uniform_int_distribution<int> draw(0, std::max(bound, 1) - 1);
    return draw(engine_);
}

std::vector<Json> Drill::plan(const std::vector<int>& notes, int lastBeats) {
    std::vector<Json> planned;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const bool last = i + 1 == notes.size();
        // 440 of a beat's 480 ticks leave a short gap before the next note starts; the last note
        // has no follower and fills its beats.
        const std::int64_t duration = last ? lastBeats * ticksPerBeat : 440;
        planned.push_back(guitarNote(notes[i], static_cast<std::int64_t>(i) * ticksPerBeat, duration).toJson());
    }
    return planned;
}

std::vector<Json> InTime::plan(const TimedMelody& melody) {
    std::vector<Json> planned;
    for (std::size_t i = 0; i < melody.size(); ++i) {
        const TimedNote& note = melody[i];
        const bool last = i + 1 == melody.size();
        const std::int64_t duration = ticksOf(note.beats) - (last ? 0 : 40);
        planned.push_back(guitarNote(note.midi, ticksOf(note.at), duration).toJson());
    }
    return planned;
}

int InTime::beats(const TimedMelody& melody) {
    if (melody.empty()) return 0;
    const TimedNote& last = melody.back();
    // Takes the last note as the one that ends latest, as timed builds it. An end at beat 9 gives
    // 12; an end at 8 stays 8.
    return static_cast<int>(std::ceil((last.at + last.beats) / 4.0)) * 4;
}

bool InTime::sung(const std::vector<PitchSample>& track, const TimedNote& note, double start) {
    constexpr double secondsPerBeat = 0.75;
    const double noteStart = start + note.at * secondsPerBeat;
    const double noteEnd = noteStart + note.beats * secondsPerBeat;
    // voicedSince sets no upper limit on time, so samples after the note's end must go here, or
    // the next note's pitch would be judged as this one's.
    std::vector<PitchSample> kept;
    for (const PitchSample& sample : track)
        if (sample.time <= noteEnd) kept.push_back(sample);
    // A one-beat note lasts 0.75 s and is judged from 0.2875 s on. That leaves 0.4625 s, for which
    // held wants at least 7 voiced samples (0.4625 / 0.05 * 0.7 = 6.475).
    const double from = noteStart + (note.beats * secondsPerBeat) / 4 + 0.1;
    return held(kept, note.midi, noteEnd, from, noteEnd - from);
}

std::vector<int> phrase(DrillRandom& random, int root) {
    static constexpr std::array<int, 7> steps{0, 2, 4, 5, 7, 9, 11};
    // Degrees from 7 up wrap into the next octave: degree 9 is steps[2] = 4 plus 12, so root + 16.
    const auto noteOf = [&](int degree) { return root + steps[degree % 7] + 12 * (degree / 7); };
    int degree = random.below(3);
    std::vector<int> notes;
    while (notes.size() < 4) {
        notes.push_back(noteOf(degree));
        // Draws a move of -2 to 2 degrees until the degree changes, as a move of 0 or one clamped
        // at an edge does not count. The number of draws therefore varies, and a scripted source
        // must at some point return a value that moves.
        int next = degree;
        while (next == degree) next = std::clamp(degree + random.below(5) - 2, 0, 9);
        degree = next;
    }
    return notes;
}

std::vector<double> rhythmOf(DrillRandom& random, int count) {
    if (count == 4) {
        static const std::array<std::vector<double>, 6> rhythms{{
            {1, 1, 1, 1}, {2, 2, 2, 2}, {1, 1, 2, 4}, {2, 1, 1, 4}, {1, 2, 1, 4}, {3, 1, 2, 2}}};
        return rhythms[static_cast<std::size_t>(random.below(6))];
    }
    // Must stand before the vector is sized: a negative count - 1 would become a huge size_t.
    if (count < 1) return {};
    std::vector<double> beats(static_cast<std::size_t>(count - 1), 1.0);
    // For 7 notes, six single beats leave 4 - 6 % 4 = 2, 8 beats in all; for 5 notes the last one
    // gets a whole bar of 4.
    beats.push_back(4 - ((count - 1) % 4));
    return beats;
}

TimedMelody timed(const std::vector<int>& notes, const std::vector<double>& beats) {
    TimedMelody melody;
    double at = 0;
    for (std::size_t i = 0; i < std::min(notes.size(), beats.size()); ++i) {
        melody.push_back({at, beats[i], notes[i]});
        at += beats[i];
    }
    return melody;
}

// The default hold needs 6 voiced samples (0.4 / 0.05 * 0.7 = 5.6). Of 6 all must be on the
// target, of 7 one may miss.
bool held(const std::vector<PitchSample>& track, double target, double now, double since, double hold) {
    if (now - since < hold) return false;
    const std::vector<double> values = voicedSince(track, now, since, hold);
    // With nothing voiced there is nothing on the target, however short the hold.
    if (values.empty() || static_cast<double>(values.size()) < hold / 0.05 * 0.7) return false;
    std::size_t on = 0;
    for (double value : values) {
        // Adding 6 puts a match in any octave at 6, away from the wrap at 0 and 12. For target 60,
        // a value of 72.2 gives 18.2, then 6.2, which is 0.2 off. fmod keeps the sign of its
        // argument, so negative results are lifted by 12.
        double folded = std::fmod(value - target + 6, 12.0);
        if (folded < 0) folded += 12;
        if (std::abs(folded - 6) <= 0.3) ++on;
    }
    return mostOf(on, values.size());
}

std::optional<double> steady(const std::vector<PitchSample>& track, double now, double since) {
    if (now - since < 0.4) return std::nullopt;
    std::vector<double> values = voicedSince(track, now, since, 0.4);
    if (values.size() < 6) return std::nullopt;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values, so the result is a pitch that
    // was really read. Octaves are not folded here, unlike in held.
    const double median = values[values.size() / 2];
    const auto near = std::count_if(values.begin(), values.end(), [&](double v) { return std::abs(v - median) <= 0.3; });
    if (!mostOf(static_cast<std::size_t>(near), values.size())) return std::nullopt;
    return median;
}

std::string noteName(int midi) {
    static constexpr std::array<const char*, 12> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The second step keeps the index within 0 to 11 for negative numbers too: -1 gives 11. Taking
    // the pitch class off before dividing by 12 makes the octave division exact.
    const int pitchClass = ((midi % 12) + 12) % 12;
    const int octave = (midi - pitchClass) / 12 - 1;
    return names[static_cast<std::size_t>(pitchClass)] + std::to_string(octave);
}

}  // namespace ondrel::app
