#pragma once
// Identifiers in the form of UUID texts: 36 characters, 32 lower-case hexadecimal digits in groups
// of 8, 4, 4, 4 and 12 joined by "-", whose bytes always carry the version 4 and variant bits.
#include <string>
#include <string_view>

namespace ondrel::app {

// A UUID derived from a text: the first 16 bytes of the SHA-256 of its UTF-8 bytes. The same text
// gives the same UUID on every device (the ids of practice entries rely on it).
std::string uuidOf(std::string_view text);

// A fresh random UUID, drawn from the system's cryptographically secure source.
std::string newUuid();

}  // namespace ondrel::app
