#pragma once
// The built-in control tables of the blocks and the one rule that merges a block's stored controls
// into its table.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::engine {

// One entry of a block's built-in control table.
struct ControlDefault {
    std::string_view name;
    float value;
};

// The block's control list in table order: each entry's default, or the value of the first stored
// control of exactly the same name. Stored controls with other names are dropped; values are passed
// on as stored (the block clamps them). Stored is any record with `name` and `value`.
template <class Stored>
std::vector<Stored> default_controls(std::span<const ControlDefault> table, const std::vector<Stored>& stored) {
    std::vector<Stored> controls;
    controls.reserve(table.size());
    for (const ControlDefault& entry : table) {
        Stored control{};
        control.name = std::string(entry.name);
        control.value = entry.value;
        for (const Stored& s : stored) {
            if (s.name == entry.name) {
                control.value = s.value;
                break;
            }
        }
        controls.push_back(std::move(control));
    }
    return controls;
}

}  // namespace ondrel::engine
