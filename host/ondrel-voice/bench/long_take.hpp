#pragma once
// The long sung take the voice benchmarks run on: 82.7 s of notes of 1.5 s with vibrato, every
// third one gliding up a major third, 0.2 s of silence between them.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "ondrel-voice/tests/voice_synth.hpp"

namespace ondrel::voice::bench {

inline std::vector<float> long_take(std::uint32_t rate) {
    const double notes[] = {110, 147, 196, 220, 262, 330, 392, 440, 523, 660, 294, 175};
    std::vector<float> take;
    const std::size_t total = std::size_t(82.7 * rate);
    for (std::size_t n = 0; take.size() < total; ++n) {
        const double hertz = notes[n % std::size(notes)];
        testing::SungTone tone{.rate = rate, .seconds = 1.5, .start_hertz = hertz,
                               .end_hertz = n % 3 == 0 ? hertz * 1.25 : hertz, .vibrato_rate = 5.5,
                               .vibrato_cents = 35};
        const auto sung = testing::sing(tone);
        take.insert(take.end(), sung.begin(), sung.end());
        take.insert(take.end(), std::size_t(0.2 * rate), 0.0f);
    }
    take.resize(total);
    return take;
}

}  // namespace ondrel::voice::bench
