#pragma once
// Opens a rig screen's dialog: the QML type, made with the rig controller, inside the app's
// dialog over the context's window.
#include <QCoroTask>
#include <QString>

class QQuickItem;

namespace ondrel::app {

class RigController;

// Completes when the dialog closes; at once when the context has no window or QML engine.
QCoro::Task<> showRigDialog(QQuickItem* context, RigController* rig, QString type, bool barrierDismissible);

}  // namespace ondrel::app
