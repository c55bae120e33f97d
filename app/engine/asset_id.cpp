#include "app/engine/asset_id.hpp"

#include <cstdint>

namespace ondrel::app {

std::string assetIdOf(std::string_view utf8) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : utf8) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string id(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) id[static_cast<std::size_t>(i)] = digits[hash & 0xf];
    return id;
}

}  // namespace ondrel::app
