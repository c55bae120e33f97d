#pragma once
// WAV payloads of the protocol: base64 text of a RIFF/WAVE file in and out.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ondrel-studio/result.hpp"

namespace ondrel::engine {

struct MonoSound {
    std::vector<float> samples;
    double rate = 0;
};

// Every run of channels consecutive samples (the last may be shorter) becomes their mean; a result
// that is not finite becomes 0.
std::vector<float> mix_to_mono(const std::vector<float>& interleaved, std::uint32_t channels);

// Base64 text of a WAV file to one channel and its rate, or the base64 or WAV reader's sentence
// saying why not.
Result<MonoSound> decode_wav(std::string_view base64_text);

inline constexpr std::size_t wav_header_size = 68;

// The header of a 24-bit PCM WAV file of frames frames of channels channels, extensible format,
// with the lowest channels bits of the channel mask set. Sizes beyond the 32-bit fields are written
// as 4294967295.
std::array<std::uint8_t, wav_header_size> wav_header(std::uint64_t frames, std::uint32_t channels,
                                                     std::uint32_t rate);

// A 24-bit PCM WAV file with the extensible header: one channel when left and right are identical,
// else two; frames = the shorter length.
std::vector<std::uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right,
                                    std::uint32_t rate);

// The same file of one channel. A voice take is one channel whatever its samples are: in wav_bytes
// a NaN makes two sides differ.
std::vector<std::uint8_t> mono_wav_bytes(const std::vector<float>& samples, std::uint32_t rate);

}  // namespace ondrel::engine
