#pragma once
// Reading RIFF WAVE files from memory: integer PCM of 8 to 32 bits and IEEE float of 32 or 64 bits,
// any channel count, plain or extensible header.
//
// Samples come out as 32-bit floats, interleaved: integer samples of a b-bit container are read as
// signed numbers (8-bit files store theirs offset by 128, as the format says) and multiplied by
// 2^-(b-1); float samples are taken as they are, including values that are not finite, which the
// caller judges. Main thread; allocates.
#include "ondrel-studio/result.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ondrel::engine {

enum class WavSampleFormat { integer, floating };

struct WavData {
    // As the header states; 0 is possible, and `samples` is then read as one channel.
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 0;
    WavSampleFormat format = WavSampleFormat::integer;
    // Interleaved, frame by frame.
    std::vector<float> samples;
};

// A header that cannot be read, or a data chunk whose samples cannot all be read, gives an error text
// that says what is wrong.
Result<WavData> read_wav(std::span<const std::uint8_t> bytes);

}  // namespace ondrel::engine
