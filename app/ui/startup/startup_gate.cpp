#include "app/ui/startup/startup_gate.hpp"

#include "app/rig/rig_controller.hpp"
#include "app/ui/audio_dialog/startup_audio_dialog.hpp"

#include <QQuickWindow>

namespace ondrel::app {

StartupGateBase::StartupGateBase(QQuickItem* parent) : QQuickItem(parent) {}

RigController* StartupGateBase::rig() const { return rig_.data(); }

void StartupGateBase::setRig(RigController* controller) {
    if (controller == rig_) return;
    rig_ = controller;
    emit rigChanged();
}

void StartupGateBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window != nullptr) watch(value.window);
}

void StartupGateBase::watch(QQuickWindow* window) {
    if (watching_) return;
    watching_ = true;
    // The end of the first frame with the gate in the window; the swap may be reported from the
    // render thread, so the gate hears of it on its own.
    connect(window, &QQuickWindow::frameSwapped, this, &StartupGateBase::firstFrame,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void StartupGateBase::firstFrame() {
    if (framed_) return;
    framed_ = true;
    if (window() == nullptr || !isVisible()) return;
    opened_ = true;
    emit openedChanged();
    StartupAudioDialogModel::show(this, rig_.data());  // runs until the dialog closes
}

}  // namespace ondrel::app
