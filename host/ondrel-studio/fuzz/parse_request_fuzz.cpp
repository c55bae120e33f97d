// libFuzzer target: any bytes as a request line. parse_request must give a request or an error
// whose text has the display form, and never crash, hang or grow without bound.
#include "ondrel-studio/protocol.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    auto request = ondrel::protocol::parse_request(line);
    if (!request.ok()) {
        constexpr std::string_view prefix = "not a message of protocol 1: ";
        if (request.error().compare(0, prefix.size(), prefix) != 0) std::abort();
        if (request.error().find(" at line ") == std::string::npos) std::abort();
    } else if (request->command.type().empty()) {
        std::abort();
    }
    return 0;
}
