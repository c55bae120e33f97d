#pragma once
// Opens a rig screen's dialog: the view of a QML file of the module, made inside the app's dialog
// (showAppDialog's barrier dismisses it) and given the rig controller.
#include <QCoroTask>
#include <QObject>
#include <QString>

class QQuickItem;

namespace ondrel::app {

class RigController;

// The app dialog holding the view (its finished(value) signal reports the closing), or null when
// the context has no window or engine. url: "qrc:/Ondrel/ui/…qml"; the view's root item carries
// objectName `viewName` and a `rig` property, set to rig.
QObject* openRigDialog(QQuickItem* context, const QString& url, const QString& viewName, RigController* rig);
// Completes when the dialog closes (at once for none).
QCoro::Task<> dialogClosed(QObject* dialog);

}  // namespace ondrel::app
