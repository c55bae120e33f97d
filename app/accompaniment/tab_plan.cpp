/*
 * Turns a tablature into guitar notes on a grid of 1920 ticks a whole note, and turns a tick back
 * into a position in the tablature. Grid sums the bar lengths in ticks once, stretching or
 * shrinking each bar by its own tempo, and both directions read those sums. fromTab walks bars,
 * steps and notes in playing order and keeps the last note of each string, because ties, slides
 * and legato depend on what sounded there before. The first bad value ends the walk with an
 * exception, so no partial plan comes out.
 */
#include "app/accompaniment/tab_plan.hpp"

#include "app/lessons/tab_pitch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::accompaniment {

namespace {

constexpr std::size_t maxNotes = 256;

bool has(const std::string& letters, char letter) { return letters.find(letter) != std::string::npos; }

// The tick grid of one tab: where every bar starts, in real ticks, and the ticks of a click.
class Grid {
public:
    // Sums the bar lengths into one entry more than there are bars, so the last entry is the end
    // of the tab. The sums stay real numbers, so rounding doesn't build up from bar to bar.
    explicit Grid(const Tab& tab) : tab_(tab) {
        const auto bars = static_cast<std::int64_t>(tab.bars().size());
        starts_.reserve(static_cast<std::size_t>(bars) + 1);
        starts_.push_back(0);
        for (std::int64_t bar = 0; bar < bars; ++bar)
            starts_.push_back(starts_.back() + tab.beatsOf(bar) * perClick(bar));
    }

    // Ticks in one click of the bar: the unit's share of a whole note, scaled by the tab's
    // nominal tempo over the bar's own.
    double perClick(std::int64_t bar) const {
        // With quarter-note clicks and a nominal tempo of 120, a bar at 60 gets 1920 / 4 * 120 /
        // 60 = 960 ticks a click, twice the usual 480, so it lasts twice as long at the plan's one
        // tempo.
        return 1920.0 / tab_.unitOf(bar) * tab_.tempo() / tab_.tempoAt(bar);
    }

    // The tick of a position in a bar, to the nearest tick; any bar from the tab's count on is
    // the end of the tab.
    std::int64_t ticksAt(std::int64_t bar, double clicks) const {
        if (bar >= static_cast<std::int64_t>(tab_.bars().size())) return std::llround(starts_.back());
        return std::llround(starts_[static_cast<std::size_t>(bar)] + clicks * perClick(bar));
    }

    // The position in clicks of a tick, within [0, the tab's length].
    double clicksAt(double tick) const {
        // Written as a negation so that zero, negative ticks and NaN all give 0.
        if (!(tick > 0)) return 0;
        const auto bars = static_cast<std::int64_t>(tab_.bars().size());
        // Finds the first bar that ends after the tick; a tick exactly on a bar line belongs to
        // the bar that starts there.
        for (std::int64_t bar = 0; bar < bars; ++bar)
            if (tick < starts_[static_cast<std::size_t>(bar) + 1])
                return tab_.barStart(bar) + (tick - starts_[static_cast<std::size_t>(bar)]) / perClick(bar);
        return tab_.length();
    }

private:
    // Held by reference, so the tab must outlive the grid.
    const Tab& tab_;
    std::vector<double> starts_;
};

// What is known of the last note on a tab string.
struct Last {
    // The end is the tick just after the note. The note is kept as an index because growing the
    // notes vector would invalidate a pointer or reference.
    std::int64_t end = 0;
    std::size_t index = 0;
    std::int64_t pitch = 0;
};

}  // namespace

GuitarPlan fromTab(const Tab& tab, std::int64_t bpm) {
    if (bpm < GuitarPlan::minBpm || bpm > GuitarPlan::maxBpm) throw FormatError(std::string(tempoMessage));
    if (tab.tuning().size() != 6) throw FormatError("Only six-string guitar tablatures can be played.");

    const Grid grid(tab);
    std::vector<GuitarNote> notes;
    // Slot 0 stays unused. The array lives outside the bar loop so that ties and slides reach
    // across bar lines.
    std::array<std::optional<Last>, 7> last;  // by tab string number, 1…6
    const auto bars = static_cast<std::int64_t>(tab.bars().size());
    for (std::int64_t bar = 0; bar < bars; ++bar) {
        const auto& steps = tab.bars()[static_cast<std::size_t>(bar)].steps;
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const TabStep& step = steps[s];
            const std::int64_t start = grid.ticksAt(bar, step.at);
            const std::int64_t stepEnd = grid.ticksAt(bar, step.at + step.length);
            // Both ends are rounded, so a very short step can vanish: 0.001 of a 480-tick click at
            // tick 0 is 0.48 ticks and rounds to 0. The test comes before the notes are read, so a
            // step without notes must pass it too.
            if (stepEnd <= start) throw FormatError("A note is shorter than the MIDI resolution.");
            std::array<bool, 7> taken{};
            for (const TabNote& written : step.notes) {
                std::string strange;
                for (char letter : written.letters)
                    if (techniqueLetters.find(letter) == std::string_view::npos) strange += letter;
                if (!strange.empty()) throw FormatError("Unsupported guitar technique: " + strange + ".");
                // The range tests come first because the string number indexes the array in the
                // last test.
                if (written.string < 1 || written.string > 6 || written.fret < 0 ||
                    taken[static_cast<std::size_t>(written.string)])
                    throw FormatError("Invalid or repeated guitar string in a chord.");
                taken[static_cast<std::size_t>(written.string)] = true;

                const std::int64_t pitch = TabPitch::midiOf(tab, written);
                if (pitch < guitarLowestPitch || pitch > guitarHighestPitch)
                    throw FormatError("Guitar note outside the supported range: " + std::to_string(pitch) + ".");

                const std::string& letters = written.letters;
                std::optional<Last>& previous = last[static_cast<std::size_t>(written.string)];
                // One tick of slack absorbs the separate rounding of ends and starts: for a start
                // at 480, an end at 479 or later touches, 478 doesn't.
                const bool touches = previous && previous->end >= start - 1;
                // A tie lengthens the held note and adds none, so the held note keeps its pitch
                // and techniques. The larger end wins, so a note already ringing longer isn't cut.
                // Without a touching note, the tied one is struck as a new note.
                if (has(letters, 't') && touches) {
                    GuitarNote& held = notes[previous->index];
                    const std::int64_t end = std::max(previous->end, stepEnd);
                    held.duration = end - held.start;
                    previous->end = end;
                    continue;
                }

                std::int64_t noteEnd = stepEnd;
                if (has(letters, 'r')) {
                    const RingEnd ring = tab.ringEnd(bar, static_cast<std::int64_t>(s), written.string);
                    noteEnd = std::max(stepEnd, grid.ticksAt(ring.bar, ring.at));
                }
                const std::int64_t harmonic = has(letters, 'n') ? TabPitch::centsOf(written) : 0;
                std::int64_t slide = 0;
                // Cents from the new pitch back to the old one: from 45 up to 47 gives -200. With
                // nothing to slide from, the note starts two semitones below.
                if (has(letters, 's')) slide = touches ? (previous->pitch - pitch) * 100 : -200;
                const std::int64_t bend = has(letters, 'b') ? written.bend() : 0;
                std::int64_t bendTicks = 0;
                // Half the written step, not of the ringing length, with a cap: a 480-tick step
                // gives 180 for a bend and 120 for a slide. A note with both letters takes the
                // bend's cap.
                if (has(letters, 'b')) bendTicks = std::clamp<std::int64_t>((stepEnd - start) / 2, 1, 180);
                else if (has(letters, 's')) bendTicks = std::clamp<std::int64_t>((stepEnd - start) / 2, 1, 120);

                GuitarNote note;
                note.start = start;
                note.duration = noteEnd - start;
                note.pitch = pitch;
                note.velocity = 100;
                // Tab string 6 becomes plan string 0, and tab string 1 becomes 5.
                note.string = 6 - written.string;
                note.mute = has(letters, 'm');
                note.legato = touches && (has(letters, 'h') || has(letters, 'p') || has(letters, 's'));
                note.vibrato = has(letters, 'v') ? 30 : 0;
                // The harmonic's offset goes into both ends, so it shifts the whole note while
                // slide and bend move within it.
                note.bendFrom = harmonic + slide;
                note.bendTo = harmonic + bend * 100;
                note.bendTicks = bendTicks;
                // Must come before the push, while the size is still the index the new note will
                // get.
                previous = Last{noteEnd, notes.size(), pitch};
                notes.push_back(note);
            }
        }
    }
    // Counted after the walk, so tied notes that were merged don't count towards the limit.
    if (notes.empty() || notes.size() > maxNotes) throw FormatError("A performance must contain 1 to 256 notes.");
    return GuitarPlan::of(bpm, std::move(notes));
}

double clicksAtTick(const Tab& tab, std::int64_t tick) { return Grid(tab).clicksAt(static_cast<double>(tick)); }

}  // namespace ondrel::app::accompaniment
