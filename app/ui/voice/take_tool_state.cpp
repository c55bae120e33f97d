/*
 * Turns times, signed numbers and note names into short texts through local buffers, and supplies
 * the empty shelf a holder inherits by default.
 */
#include "app/ui/voice/take_tool_state.hpp"

#include <cmath>
#include <cstdio>

namespace ondrel::app {

const std::vector<VoiceItem>& TakeToolActions::shelfVoices() const {
    // Static, so the returned reference stays valid after the call.
    static const std::vector<VoiceItem> none;
    return none;
}

std::string takeTime(double seconds) {
    char text[48];
    if (seconds >= 60) {
        // Counted in tenths so that 119.97 s reads 2:00.0, never 1:60.0.
        const auto tenths = static_cast<long long>(std::llround(seconds * 10));
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths % 600 / 10, tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

std::string takeSigned(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value >= 0 ? "+%lld" : "%lld", static_cast<long long>(std::llround(value)));
    return text;
}

std::string takeNoteName(double midi) {
    static constexpr const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const auto n = static_cast<long long>(std::llround(midi));
    // The remainder takes the sign of n, so -1 % 12 is -1; adding 12 gives index 11, B, instead of
    // one before the table.
    const auto pitchClass = ((n % 12) + 12) % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld", names[pitchClass], n / 12 - 1);
    return text;
}

}  // namespace ondrel::app
