#pragma once
// The metronome dialog: a MetronomePanel in the app's dialog (metronome_dialog_view.qml,
// MetronomeDialogView), at most 480 wide, with small margins on a phone. MetronomeDialog.show from
// QML gives the dialog (its finished signal tells its closing); from C++ it completes when it closes.
#include "app/rig/rig_controller.hpp"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace ondrel::app {

class MetronomeDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int maxWidth READ maxWidth CONSTANT)
  public:
    static constexpr int dialogWidth = 480;

    using QObject::QObject;
    static QCoro::Task<> show(QQuickItem* context, RigController& rig);
    Q_INVOKABLE QObject* show(QQuickItem* context, RigController* rig);
    int maxWidth() const { return dialogWidth; }
    // The margins around the dialog: 8 at the sides and 24 above and below on a phone.
    Q_INVOKABLE qreal sideMargin(QObject* context) const;
    Q_INVOKABLE qreal endMargin(QObject* context) const;
    static QString viewUrl();
};

}  // namespace ondrel::app
