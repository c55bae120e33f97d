// Arbitrary input lines through a silent session, as the main loop hands them over, with ticks
// in between: nothing may crash, hang or leak, whatever the app sends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio-host/session.hpp"
#include "ondrel-studio/voice_report.hpp"
#include "ondrel-studio/voice_take_pool.hpp"

namespace {

// The voice analysis workers of every input's session: started once, since starting and joining
// them took most of an input's time. Drained after each input, so that no analysis of one input
// ends in the next.
const std::shared_ptr<ondrel::engine::TakeAnalysisPool>& analysis_workers() {
    static const auto pool = std::make_shared<ondrel::engine::TakeAnalysisPool>(ondrel::engine::make_take_analyser());
    return pool;
}

void run(std::string_view input) {
    auto session = ondrel::host::Session::silent(analysis_workers());
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (!ondrel::host::is_valid_utf8(line)) break;  // the reader ends there
        const std::string_view trimmed = ondrel::host::trim_white_space(line);
        if (!trimmed.empty()) (void)session->handle_line(trimmed);
        (void)session->tick();
    }
    session.reset();
    analysis_workers()->drain();
}

}  // namespace

// The analysers' transforms are planned once per process by measurement, which takes seconds
// under the sanitizers: planned here, before the first input, so that an input's time is its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    run("{\"id\":1,\"type\":\"hello\",\"protocol\":1,\"client\":\"x\"}\n"
        "{\"id\":2,\"type\":\"watch\",\"meters\":true,\"tuner\":true,\"voice\":true}\n"
        "{\"id\":3,\"type\":\"record\",\"recording\":true}\n"
        "{\"id\":4,\"type\":\"record\",\"recording\":false}\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
