#pragma once
// Gear, looper and rack models over a rig controller on a fake engine line: the welcome with
// blocks made from the lit gear tests' JSON, and the requests sent.
#include "app/engine/clock.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/tests/lit_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app::testing {

// A block of a form, with fields the gear tests change.
struct GearOf {
    PedalOf base = {};
    Json extra = Json::object();  // merged over the block's JSON ("laws", "learned", "build", …)
};

inline Json gearJson(const GearOf& of) {
    Json block = pedalJson(of.base);
    for (const auto& [key, value] : of.extra.items()) block[key] = value;
    return block;
}

class GearModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        rig = std::make_unique<RigController>(transport, clock);
    }

    void greet(const std::vector<Json>& blocks, Json rig_ = nullptr) {
        Json state = stateJson(1);
        for (const Json& block : blocks) state["rig"]["blocks"].push_back(block);
        if (!rig_.is_null())
            for (const auto& [key, value] : rig_.items()) state["rig"][key] = value;
        transport.deliver(welcomeLine({}, state));
        transport.deliver(doneLine(1));
    }

    void meters(Json loops, double output = 0, std::optional<double> right = std::nullopt) {
        Json m = {{"type", "meters"}, {"input_peak", 0.1}, {"output_peak", output}, {"load", 0.1}, {"loops", loops}};
        if (right) m["output_peak_right"] = *right;
        transport.deliver(m.dump());
    }

    std::vector<Json> sentOf(const std::string& type) const {
        std::vector<Json> out;
        for (const std::string& line : transport.sent) {
            Json json = Json::parse(line);
            if (json["type"] == type) out.push_back(json);
        }
        return out;
    }

    FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
};

}  // namespace ondrel::app::testing
