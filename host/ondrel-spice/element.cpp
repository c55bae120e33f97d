/*
 * Gives voltage and current sources one view, a Source pointer into the element's own variant.
 */
#include "ondrel-spice/element.hpp"

namespace ondrel::spice {

const Source* source_of(const Element& element) {
    if (const auto* v = std::get_if<VoltageSource>(&element.kind)) return v;
    if (const auto* i = std::get_if<CurrentSource>(&element.kind)) return i;
    return nullptr;
}

}  // namespace ondrel::spice
