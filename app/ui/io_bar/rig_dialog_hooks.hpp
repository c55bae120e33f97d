#pragma once
// Where the io bar and the rig tools reach the MIDI and metronome screens, which live in modules
// of their own: each hook is set once by the module that owns the screen. An unset hook does
// nothing (a button whose screen is not in this build opens nothing).
#include "app/protocol/records.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QQuickItem;

namespace ondrel::app {

class RigController;

struct RigDialogHooks {
    // Opens the MIDI dialog over the context with the rig controller.
    static std::function<void(QQuickItem* context, RigController& rig)>& midiDialog();
    // Opens the metronome dialog over the context with the rig controller.
    static std::function<void(QQuickItem* context, RigController& rig)>& metronomeDialog();
    // The metronome's tempo counted in its beat unit and that unit ("4", "4.", "8", ...).
    static std::function<std::pair<double, QString>(const Metronome& metronome)>& metronomeBeat();
};

}  // namespace ondrel::app
