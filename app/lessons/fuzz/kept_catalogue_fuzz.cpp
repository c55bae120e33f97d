// The kept catalogue file's reader on arbitrary bytes: none, or a release object whose written
// text reads back to the same value.
#include "app/lessons/kept_store.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel::app;
    const std::optional<KeptRelease> kept = readKeptCatalogue(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!kept) return 0;
    if (!kept->release.is_object()) std::abort();
    const std::optional<KeptRelease> again = readKeptCatalogue(keptCatalogueText(kept->etag, kept->release));
    if (!again || again->etag != kept->etag || again->release != kept->release) std::abort();
    return 0;
}
