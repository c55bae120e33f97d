// Any bytes through the capture reader: a capture either loads and runs or gives an error text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ondrel-nam/engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto model = ondrel::nam::load_capture(bytes);
    if (!model) {
        if (model.error().text().empty()) {
            std::abort();
        }
        return 0;
    }
    std::array<float, 300> x{};
    x[0] = 1.0f;
    model->process(x);
    model->process(std::span<float>(x.data(), 1));
    return 0;
}
