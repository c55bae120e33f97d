/*
 * Hashes a text byte by byte, then writes the hash from its lowest four bits upwards, filling the
 * digits from the right.
 */
#include "ondrel-studio/asset_id.hpp"

namespace ondrel::protocol {

std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Unsigned, so bytes from 0x80 up do not sign-extend into the high bits.
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string asset_id(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::uint64_t hash = fnv1a64(text);
    std::string id(16, '0');
    for (int i = 15; i >= 0; --i) {
        id[static_cast<std::size_t>(i)] = digits[hash & 0xf];
        hash >>= 4;
    }
    return id;
}

}  // namespace ondrel::protocol
