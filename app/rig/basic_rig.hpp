#pragma once
// The default rig a real engine gets at start when nothing was restored: the factory preset "Edge
// of clean" through the preset book, or, when it is not offered or cannot be applied, the same six
// pieces of gear built block by block through the rig controller (the basic rig).
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>

namespace ondrel::app {

// Puts the default rig in place when the running rig is empty. The start-up code calls it after a
// restore that gave false, with a real engine, when the run did not start empty. The book and the
// library outlive it.
QCoro::Task<> startWithEdgeOfClean(PresetBook& book, GearList& library);

// Builds the basic rig when the running rig is empty, once the engine has greeted: levels 0 dB in
// and -1.5 dB out, then each piece of gear the library holds, with its control values; gear the
// library lacks or the engine does not add is skipped. The controller and library outlive it.
QCoro::Task<> setUpBasicRig(RigController& rig, GearList& library);

}  // namespace ondrel::app
