/*
 * Keeps each hook in a function-local static, created empty on the first call and handed out by
 * reference, so that whoever sets it and whoever calls it share one object.
 */
#include "app/ui/io_bar/rig_dialog_hooks.hpp"

namespace ondrel::app {

std::function<void(QQuickItem*, RigController&)>& RigDialogHooks::midiDialog() {
    static std::function<void(QQuickItem*, RigController&)> hook;
    return hook;
}

std::function<void(QQuickItem*, RigController&)>& RigDialogHooks::metronomeDialog() {
    static std::function<void(QQuickItem*, RigController&)> hook;
    return hook;
}

std::function<std::pair<double, QString>(const Metronome&)>& RigDialogHooks::metronomeBeat() {
    static std::function<std::pair<double, QString>(const Metronome&)> hook;
    return hook;
}

}  // namespace ondrel::app
