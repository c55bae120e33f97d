#pragma once
#include "app/rig/rig_controller.hpp"
// The start-up gate: shows its child (the app shell) unchanged and, once the window has drawn its
// first frame with the gate in it, opens the start-up audio dialog for the rig controller, as a
// dialog that a tap outside does not close. It opens the dialog once at most; when the gate is no
// longer shown at that first frame, it opens none.
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

class StartupGateBase : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(StartupGateBase)
    Q_PROPERTY(ondrel::app::RigController* rig READ rig WRITE setRig NOTIFY rigChanged)
    Q_PROPERTY(bool opened READ opened NOTIFY openedChanged)
  public:
    explicit StartupGateBase(QQuickItem* parent = nullptr);

    RigController* rig() const;
    void setRig(RigController* rig);
    // Whether the gate has opened the dialog.
    bool opened() const { return opened_; }

  signals:
    void rigChanged();
    void openedChanged();

  protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void watch(QQuickWindow* window);
    void firstFrame();

    QPointer<RigController> rig_;
    bool watching_ = false;
    bool framed_ = false;
    bool opened_ = false;
};

}  // namespace ondrel::app
