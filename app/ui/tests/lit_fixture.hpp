/*
 * Builds a pedal block for the lit tests from a few fields with defaults. The fields become JSON
 * first and then go through the block's own parser, so tests get blocks made the way the protocol
 * makes them. Places for single controls are built separately and passed in through the layout
 * array.
 */
#pragma once
// Blocks for the lit gear tests: a pedal's JSON with the fields the tests vary.
#include "app/protocol/json.hpp"
#include "app/protocol/state.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {

struct PedalOf {
    std::int64_t id = 1;
    std::string name = "Drive";
    std::string form = "pedal";
    std::string format = "netlist";
    std::vector<std::string> controls = {"Gain", "Tone", "Level"};
    std::vector<double> values = {};
    Json layout = Json::array();
    Json finish = nullptr;
    bool bypassed = false;
};

inline Json pedalJson(const PedalOf& of) {
    Json controls = Json::array();
    // The values list may be shorter than the controls; a control without a value gets 0.5.
    for (std::size_t i = 0; i < of.controls.size(); ++i)
        controls.push_back({{"name", of.controls[i]}, {"value", i < of.values.size() ? of.values[i] : 0.5}});
    Json block = {{"id", of.id},         {"name", of.name},         {"form", of.form},
                  {"format", of.format}, {"asset", "00000000000000aa"}, {"bypassed", of.bypassed},
                  {"controls", controls}, {"layout", of.layout},    {"build", {{"latency", 0}}}};
    // A null finish leaves the key out altogether instead of writing null.
    if (!of.finish.is_null()) block["finish"] = of.finish;
    return block;
}

inline Block pedal(const PedalOf& of) {
    return Block::fromJson(pedalJson(of));
}

inline Json placeJson(const std::string& control, double x, double y, double size = 1,
                      const std::string& kind = "knob", std::optional<std::string> label = std::nullopt) {
    Json place = {{"control", control}, {"x", x}, {"y", y}, {"size", size}, {"kind", kind}};
    // Without a label the key is absent, which differs from an empty label.
    if (label) place["label"] = *label;
    return place;
}

}  // namespace ondrel::app::testing
