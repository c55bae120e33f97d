// A WAV file's length on arbitrary bytes (downloaded lesson media reach it as backing tracks and
// examples): none, or a finite length of zero seconds or more.
#include "app/engine/wav.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<double> seconds = ondrel::app::wavSeconds(std::span<const std::uint8_t>(data, size));
    if (seconds && !(std::isfinite(*seconds) && *seconds >= 0)) std::abort();
    return 0;
}
