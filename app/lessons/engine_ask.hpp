#pragma once
// The lesson tools' requests to the engine through the rig controller.
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace ondrel::app {

// Sends one command and waits for its reply; none when the controller went away first. An
// expected command's refusal is the caller's to show (the controller does not notify it).
QCoro::Task<std::optional<Reply>> askEngine(RigController& rig, Command command, bool expected = false);

// Puts back a metronome saved before a tool took it over: off first, so that a running one starts
// its count again, then on when it was on. Stops early once `alive` turns false.
QCoro::Task<> restoreMetronome(RigController& rig, Metronome saved, std::shared_ptr<bool> alive);

}  // namespace ondrel::app
