#include "app/ui/block_follower.hpp"

#include "app/rig/rig_controller.hpp"

#include <utility>

namespace ondrel::app {

const Block* blockById(const RigController* controller, std::int64_t id) {
    if (controller == nullptr) return nullptr;
    for (const Block& b : controller->state().rig.blocks) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

const Block* shownBlock(const RigController* controller, std::int64_t id, const QString& asset) {
    if (controller == nullptr) return nullptr;
    if (asset.isEmpty()) return blockById(controller, id);
    const auto found = controller->inspected().find(asset.toStdString());
    return found == controller->inspected().end() ? nullptr : &found->second;
}

BlockFollower::BlockFollower(QObject* owner, Call rigChanged, Call metersChanged)
    : owner_(owner), rigChanged_(std::move(rigChanged)), metersChanged_(std::move(metersChanged)) {}

BlockFollower::~BlockFollower() {
    QObject::disconnect(rigLink_);
    QObject::disconnect(metersLink_);
}

bool BlockFollower::setController(RigController* controller) {
    if (controller == controller_) return false;
    QObject::disconnect(rigLink_);
    QObject::disconnect(metersLink_);
    controller_ = controller;
    if (controller_ != nullptr) {
        rigLink_ = QObject::connect(controller_, &RigController::changed, owner_, [this] { rigChanged_(); });
        if (metersChanged_)
            metersLink_ = QObject::connect(controller_, &RigController::metersChanged, owner_, [this] { metersChanged_(); });
    }
    return true;
}

bool BlockFollower::setBlockId(qint64 id) {
    if (id == blockId_) return false;
    blockId_ = id;
    return true;
}

}  // namespace ondrel::app
