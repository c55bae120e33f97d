#pragma once
// Base64 for the WAV payloads that travel inside protocol lines.
//
// Decoding is lenient in the ways senders differ: it takes the standard and the URL-safe alphabet at
// once, skips white space anywhere, stops at the first "=" and drops leftover bits, so neither padding
// nor a length that is a multiple of four is required. Encoding is plain RFC 4648 with padding.
#include "ondrel-studio/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::engine {

// Any thread. Fails with "not base64" on a character outside both alphabets and white space.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Any thread. An empty input gives an empty text.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace ondrel::engine
