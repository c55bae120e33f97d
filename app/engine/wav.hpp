#pragma once
// 16-bit mono PCM WAV files: writing samples (voice takes and sounds the app sends or keeps) and
// telling a file's length without decoding it (backing tracks, audio examples, clips); and the
// standard base64 text in which files travel to and from the engine.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ondrel::app {

// A RIFF/WAVE file with the 44-byte header and one signed 16-bit sample per input value: each value
// clamped to -1..1 (a value that is not a number becomes 0, silence), times 32767, rounded half away
// from zero, so -1 gives -32767. The result has 44 + 2 * samples.size() bytes.
std::vector<std::uint8_t> wavOf(std::span<const double> samples, std::uint32_t sampleRate);

// The duration in seconds of the WAV file in bytes: the data chunk's size (no more than the bytes
// actually present) over the byte rate of the fmt chunk before it. None for anything malformed: no
// RIFF/WAVE header, no data chunk, data before fmt, a byte rate of 0.
std::optional<double> wavSeconds(std::span<const std::uint8_t> bytes);

// Bytes as standard base64, with padding.
std::string base64Of(std::span<const std::uint8_t> bytes);

// The bytes of a standard base64 text; none when the text is not standard base64.
std::optional<std::vector<std::uint8_t>> bytesOfBase64(const std::string& text);

}  // namespace ondrel::app
