#pragma once
// A model's hold on one block of the rig: the controller and the block id it was given, the block
// they name, and a call whenever the rig changes. The meters (about thirty a second) reach only a
// model that shows them, through a call of their own, so that a still screen costs nothing.
#include "app/protocol/state.hpp"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace ondrel::app {

class RigController;

// The block with the id in the controller's rig, or null.
const Block* blockById(const RigController* controller, std::int64_t id);
// The block a gear view draws: with an asset, the controller's inspected block of that asset (gear
// outside the chain, drawn as a still preview); else the rig's block with the id. Null for none.
const Block* shownBlock(const RigController* controller, std::int64_t id, const QString& asset);

class BlockFollower {
  public:
    using Call = std::function<void()>;
    // rigChanged runs on every notification of the controller but the meters; metersChanged, when
    // given, on every meters message. Neither runs once the owner (the model holding the follower)
    // is destroyed.
    BlockFollower(QObject* owner, Call rigChanged, Call metersChanged = {});
    ~BlockFollower();
    BlockFollower(const BlockFollower&) = delete;
    BlockFollower& operator=(const BlockFollower&) = delete;

    RigController* controller() const { return controller_; }
    // Follows the controller (none: no rig). False, with nothing done, when it is the one followed.
    bool setController(RigController* controller);
    qint64 blockId() const { return blockId_; }
    // False, with nothing done, when it is the id followed.
    bool setBlockId(qint64 id);
    // The rig's block with the id, or null.
    const Block* block() const { return blockById(controller_, blockId_); }
    // shownBlock of the followed controller and id.
    const Block* shown(const QString& asset) const { return shownBlock(controller_, blockId_, asset); }

  private:
    QObject* owner_;
    Call rigChanged_;
    Call metersChanged_;
    RigController* controller_ = nullptr;
    QMetaObject::Connection rigLink_;
    QMetaObject::Connection metersLink_;
    qint64 blockId_ = -1;
};

}  // namespace ondrel::app
