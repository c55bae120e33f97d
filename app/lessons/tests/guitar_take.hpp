#pragma once
// A played take for the listening tests, made by the engine's own synthesized guitar: a two-bar
// exercise of single notes on the G string at 60 bpm (one click a second) after a bar of count-in.
// Bar 1 is played as written; in bar 2 the first note is a fret off, the second is struck 0.3 of a
// click late, the third is left out and the fourth is right. Needs the engine library.
// The engine's headers name a field `slots`, a word Qt's headers define away as a macro.
#pragma push_macro("slots")
#undef slots
#include "ondrel-studio/guitar.hpp"
#pragma pop_macro("slots")

#include <cstdint>
#include <memory>
#include <vector>

namespace ondrel::app::testing {

constexpr double takeRate = 48000;
constexpr int takeCountIn = 4;  // clicks (seconds) of silence before the first note

// The exercise as written.
inline const char* const takeTab = R"({"tempo":60,"bars":["3.0 3.2 3.4 3.5","3.0 3.2 3.4 3.5"]})";

inline std::vector<float> guitarTake() {
    namespace e = ondrel::engine;
    const auto q = e::ticks_per_quarter;
    // Each note's ring dies away within its step: the late one is held shorter, so that its tail
    // stays clear of the step left out after it even when the take starts a little late.
    auto note = [&](double click, std::uint8_t pitch, double held = 0.5) {
        e::GuitarNote n{};
        n.start = static_cast<std::uint32_t>((takeCountIn + click) * q);
        n.duration = static_cast<std::uint32_t>(held * q);
        n.pitch = pitch;
        n.velocity = 100;
        n.string = 3;  // the G string, counted from the lowest
        return n;
    };
    const std::vector<e::GuitarNote> notes{note(0, 55), note(1, 57), note(2, 59), note(3, 60),
                                           note(4, 56), note(5.3, 57, 0.3), note(7, 60)};
    auto performance = std::make_shared<const e::GuitarPerformance>(e::make_performance(60, notes, {}, {}));
    const std::uint32_t end = e::end_tick_of(*performance);
    e::GuitarPlayer player(takeRate);
    auto replaced = player.play(performance, 0, end, false, false);
    (void)replaced;
    std::vector<float> samples(static_cast<std::size_t>((takeCountIn + 9) * takeRate), 0.0f);
    for (std::size_t at = 0; at < samples.size(); at += 128) {
        player.begin_chunk();
        player.render(samples.data() + at, std::min<std::size_t>(128, samples.size() - at));
    }
    return samples;
}

}  // namespace ondrel::app::testing
