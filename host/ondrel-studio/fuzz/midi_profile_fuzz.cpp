// A MIDI controller profile file on arbitrary bytes: it reads or gives an error text; a profile
// that reads keeps the rules of its templates, and its screen messages are exactly as many and as
// long as the profile says, whatever the lines given.
#include "ondrel-studio/profile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ondrel::engine;

bool framed(const MessageTemplate& message) {
    if (message.size() < 2) return false;
    const MessageItem first{ItemKind::byte, 0xF0};
    const MessageItem last{ItemKind::byte, 0xF7};
    if (!(message.front() == first) || !(message.back() == last)) return false;
    for (std::size_t i = 1; i + 1 < message.size(); ++i)
        if (message[i].kind == ItemKind::byte && message[i].value >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto profile = MidiProfile::parse(text);
    if (!profile) {
        if (profile.error().empty()) std::abort();
        return 0;
    }
    if (profile->ports.empty()) std::abort();
    for (const std::string& port : profile->ports) {
        if (port.empty() || !profile->fits(port)) std::abort();
    }
    for (const auto* message : {&profile->take_lights, &profile->give_lights, &profile->pad_colour})
        if (*message && !framed(**message)) std::abort();
    if (profile->pad_colour) (void)fill_message(*profile->pad_colour, {.text = {}, .pad = 200, .r = 255, .g = 1, .b = 127, .line = 0});
    if (profile->screen) {
        const MidiScreen& screen = *profile->screen;
        if (!framed(screen.message) || screen.lines < 1 || screen.lines > 4 || screen.length < 1 || screen.length > 64)
            std::abort();
        // One line of every byte, one too long, and none for the lines after: blank lines.
        std::string every;
        for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
        const std::vector<std::uint8_t> bytes = profile->screen_bytes({every, std::string(100, 'x')});
        std::size_t expected = 0;
        for (const MessageItem& item : screen.message)
            expected += item.kind == ItemKind::text ? screen.length : 1;
        if (bytes.size() != expected * screen.lines) std::abort();
    } else if (!profile->screen_bytes({"line"}).empty()) {
        std::abort();
    }
    return 0;
}
