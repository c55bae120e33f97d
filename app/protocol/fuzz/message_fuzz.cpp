// Message::fromLine on arbitrary bytes: it either reads a message or fails with a FormatError;
// nothing else may escape, and reading a message must never crash or read out of bounds.
#include "app/protocol/message.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        ondrel::app::Message message = ondrel::app::Message::fromLine(line);
        if (const auto* state = std::get_if<ondrel::app::StateMessage>(&message)) {
            for (const auto& moved : {ondrel::app::ControlMoved{state->state.revision + 1, 0, 0, 1.0}})
                (void)state->state.apply(moved);
        }
    } catch (const ondrel::app::FormatError&) {
    } catch (...) {
        std::abort();
    }
    return 0;
}
