/*
 * Opens the metronome dialog for C++ and QML callers with the same view and name: the coroutine
 * show() finishes when the dialog has closed, while the QML one returns the dialog without
 * waiting.
 */
#include "app/ui/metronome_dialog/metronome_dialog.hpp"

#include "app/ui/fixed_canvas.hpp"
#include "app/ui/midi/rig_dialog.hpp"

#include <QQuickItem>

namespace ondrel::app {

QString MetronomeDialog::viewUrl() {
    return QStringLiteral("qrc:/Ondrel/ui/metronome_dialog/metronome_dialog_view.qml");
}

QCoro::Task<> MetronomeDialog::show(QQuickItem* context, RigController& rig) {
    QObject* dialog = openRigDialog(context, viewUrl(), QStringLiteral("metronome-dialog"), &rig);
    QCoro::Task<> closing = dialogClosed(dialog);
    co_await closing;
}

QObject* MetronomeDialog::show(QQuickItem* context, RigController* rig) {
    return openRigDialog(context, viewUrl(), QStringLiteral("metronome-dialog"), rig);
}

// Anywhere but on a phone the sides get 40.
qreal MetronomeDialog::sideMargin(QObject* context) const {
    return phoneOf(context) ? 8 : 40;
}

qreal MetronomeDialog::endMargin(QObject* context) const {
    return phoneOf(context) ? 24 : 24;
}

}  // namespace ondrel::app
