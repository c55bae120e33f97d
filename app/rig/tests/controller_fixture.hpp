#pragma once
// A rig controller on a fake transport and a virtual clock, greeted on demand.
#include "app/engine/clock.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app::testing {

class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        start();
    }

    // A fresh controller on a fresh line (the one before it is gone).
    void start() {
        rig.reset();
        transport.sent.clear();
        transport.queued.clear();
        transport.script = nullptr;
        notified = 0;
        rig = std::make_unique<RigController>(transport, clock);
        QObject::connect(rig.get(), &RigController::changed, [this] { ++notified; });
        QObject::connect(rig.get(), &RigController::metersChanged, [this] { ++notified; });
    }

    // The engine's welcome with this state, and the "done" of the hello.
    void greet(CapabilitiesOf capabilities = {}, Json state = stateJson(0)) {
        transport.deliver(welcomeLine(capabilities, std::move(state)));
        transport.deliver(doneLine(1));
    }

    // The id of the last request sent.
    std::int64_t lastId() const { return transport.last()["id"].get<std::int64_t>(); }
    void answerLast() { transport.deliver(doneLine(lastId())); }

    FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
    int notified = 0;
};

}  // namespace ondrel::app::testing
