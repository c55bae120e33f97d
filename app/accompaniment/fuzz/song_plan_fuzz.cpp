// A song plan on arbitrary JSON, as the arrangement editor hands it over from the arrangement book
// or a file: Arrangement::fromJson and compile never throw and either give a value or problems,
// never both; a plan that reads is written back and reads again to the same written plan. Text that
// is not JSON goes through the bar line reader instead, with a beat count from its first byte.
#include "app/accompaniment/performer.hpp"
#include "app/accompaniment/song_plan.hpp"
#include "app/lessons/fuzz/fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel::app;
    using namespace ondrel::app::accompaniment;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto json = fuzz::jsonOf(text);
    if (!json) {
        if (size == 0) return 0;
        try {
            (void)ChordChange::parseBars(text.substr(1), 1 + data[0] % 16);
        } catch (...) {
            std::abort();
        }
        return 0;
    }
    try {
        const Checked<Arrangement> read = Arrangement::fromJson(*json);
        if (read.ok() == !read.problems.empty()) std::abort();
        const Checked<Performance> performed = Arrangement::compile(*json);
        if (performed.ok() == !performed.problems.empty()) std::abort();
        if (!read.ok()) return 0;
        const Checked<Arrangement> again = Arrangement::fromJson(read.value->toJson());
        // Written again it is the same plan (a riff's subdivision is not written, so it is
        // compared in the written form).
        if (!again.ok() || again.value->toJson() != read.value->toJson()) std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
