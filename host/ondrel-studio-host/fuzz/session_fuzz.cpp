// Arbitrary input lines through a silent session, as the main loop hands them over, with ticks
// in between: nothing may crash, hang or leak, whatever the app sends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio-host/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto session = ondrel::host::Session::silent();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (!ondrel::host::is_valid_utf8(line)) break;  // the reader ends there
        const std::string_view trimmed = ondrel::host::trim_white_space(line);
        if (!trimmed.empty()) (void)session->handle_line(trimmed);
        (void)session->tick();
    }
    return 0;
}
