// Arbitrary bytes as a cabinet asset: the WAV reader, the response loader and a convolver built from
// what loads. Also the base64 decoder on the bytes as text.
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/cabinet.hpp"
#include "ondrel-studio/wav.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel::engine;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)base64_decode(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)read_wav(bytes);
    auto loaded = load_cabinet(base64_encode(bytes), 8000.0);
    if (loaded) {
        Convolver convolver;
        convolver.prepare(loaded->left);
        for (int i = 0; i < 256; ++i) (void)convolver.process_sample(i == 0 ? 1.0f : 0.0f);
    }
    return 0;
}
