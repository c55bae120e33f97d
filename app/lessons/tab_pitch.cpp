#include "app/lessons/tab_pitch.hpp"

#include <fmt/format.h>

#include <cmath>
#include <map>

namespace ondrel::app {
namespace {

int letterSemitone(char letter) {
    switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
    }
}

std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

std::int64_t floorDivided(std::int64_t a, std::int64_t b) { return (a - floorMod(a, b)) / b; }

// Rounds half away from zero.
double roundHalfAway(double value) { return std::round(value); }

}  // namespace

int midiOfName(std::string_view name) {
    auto fail = [&]() -> int { throw FormatError(fmt::format("`{}` is not a note like E2", name)); };
    std::size_t i = 0;
    if (name.empty()) return fail();
    int semitone = letterSemitone(name[i++]);
    if (semitone < 0) return fail();
    if (i < name.size() && (name[i] == '#' || name[i] == 'b')) semitone += name[i++] == '#' ? 1 : -1;
    bool negative = false;
    if (i < name.size() && name[i] == '-') {
        negative = true;
        ++i;
    }
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') return fail();
    int octave = name[i] - '0';
    if (negative) octave = -octave;
    return 12 * octave + semitone + 12;
}

int keyAlter(int fifths, int letter) {
    static constexpr int sharps[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
    static constexpr int flats[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
    if (fifths >= 1) {
        for (int i = 0; i < fifths && i < 7; ++i)
            if (sharps[i] == letter) return 1;
    } else {
        for (int i = 0; i < -fifths && i < 7; ++i)
            if (flats[i] == letter) return -1;
    }
    return 0;
}

namespace TabPitch {

double harmonicCents(const TabNote& note) {
    return 1200.0 * std::log2(static_cast<double>(harmonicPartial(note.fret).value_or(1)));
}

int centsOf(const TabNote& note) {
    if (!note.harmonic()) return 0;
    const double cents = harmonicCents(note);
    return static_cast<int>(roundHalfAway(cents - 100 * roundHalfAway(cents / 100)));
}

int midiOf(const Tab& tab, const TabNote& note) {
    const int strings = tab.strings();
    if (note.string < 1 || note.string > strings)
        throw FormatError(fmt::format("`{}` is on string {} of {}", note.text(), note.string, strings));
    const int open = midiOfName(tab.tuning()[static_cast<std::size_t>(strings - note.string)]);
    const int above = note.harmonic() ? static_cast<int>(roundHalfAway(harmonicCents(note) / 100)) : note.fret;
    return static_cast<int>(open + tab.capo() + above);
}

Written written(const Tab& tab, const TabNote& note) {
    static constexpr int letters[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    static constexpr bool black[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    const std::int64_t m = static_cast<std::int64_t>(midiOf(tab, note)) + 12;
    const auto c = static_cast<std::size_t>(floorMod(m, 12));
    Written out;
    out.step = static_cast<int>(letters[c] + 7 * floorDivided(m, 12) - 7);
    if (black[c]) {
        if (tab.fifths() >= 0) {
            out.alter = 1;
        } else {
            out.step += 1;
            out.alter = -1;
        }
    }
    return out;
}

std::vector<std::vector<std::optional<int>>> accidentals(const Tab& tab, std::int64_t bar) {
    std::map<int, int> inForce;
    std::vector<std::vector<std::optional<int>>> out;
    const TabBar& line = tab.barOf(bar);
    out.reserve(line.steps.size());
    for (const TabStep& step : line.steps) {
        std::vector<std::optional<int>>& marks = out.emplace_back();
        marks.reserve(step.notes.size());
        for (const TabNote& note : step.notes) {
            const Written w = written(tab, note);
            auto it = inForce.find(w.step);
            const int current = it != inForce.end() ? it->second : keyAlter(tab.fifths(), static_cast<int>(floorMod(w.step, 7)));
            if (note.tie() || w.alter == current) {
                marks.emplace_back();
            } else {
                marks.emplace_back(w.alter);
                inForce[w.step] = w.alter;
            }
        }
    }
    return out;
}

}  // namespace TabPitch

}  // namespace ondrel::app
