#pragma once
// WAV payloads of the protocol: base64 text of a RIFF/WAVE file in and out.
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

// Standard base64 (with padding) to bytes; "not base64" when the text is not.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(const std::vector<std::uint8_t>& bytes);

// Every run of channels consecutive samples (the last may be shorter) becomes their mean; a result
// that is not finite becomes 0.
std::vector<float> mix_to_mono(const std::vector<float>& interleaved, std::uint32_t channels);

// Base64 text of a WAV file (integer PCM of 1 to 32 bits, or 32-bit float, any channel count) to
// one channel and its rate, or a sentence saying why not.
Result<MonoSound> decode_wav(std::string_view base64_text);

// A 24-bit PCM WAV file with the extensible header: one channel when left and right are identical,
// else two; frames = the shorter length.
std::vector<std::uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right,
                                    std::uint32_t rate);

}  // namespace ondrel::engine
