#include "app/ui/movable.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"

namespace ondrel::app {

std::optional<std::int64_t> chainIndex(const std::vector<Block>& chain, std::int64_t id) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].id == id) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

DropLine dropLine(const std::vector<Block>& chain, std::int64_t paneBlock, std::int64_t hovering) {
    if (hovering == paneBlock) return DropLine::none;
    const auto from = chainIndex(chain, hovering);
    const auto here = chainIndex(chain, paneBlock);
    if (!from || !here) return DropLine::none;
    return *from < *here ? DropLine::right : DropLine::left;
}

QString heldName(const Block& block, const S& texts) {
    if (block.name.empty()) return texts.rigBlock(static_cast<int>(block.id));
    return QString::fromStdString(block.name);
}

MovableModel::MovableModel(QObject* parent) : QObject(parent) {}

RigController* MovableModel::controller() const {
    return controller_;
}

void MovableModel::setController(RigController* rig) {
    if (rig == controller_) return;
    disconnect(link_);
    controller_ = rig;
    if (controller_ != nullptr) link_ = connect(controller_, &RigController::changed, this, &MovableModel::changed);
    emit changed();
}

void MovableModel::setBlockId(qint64 id) {
    if (id == blockId_) return;
    blockId_ = id;
    emit changed();
}

const Block* MovableModel::block(std::int64_t id) const {
    if (controller_ == nullptr) return nullptr;
    for (const Block& b : controller_->state().rig.blocks) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

int MovableModel::position() const {
    if (controller_ == nullptr) return -1;
    return static_cast<int>(chainIndex(controller_->state().rig.blocks, blockId_).value_or(-1));
}

QString MovableModel::name() const {
    const Block* own = block(blockId_);
    if (own == nullptr) return {};
    return heldName(*own, S::of(this));
}

int MovableModel::lineFor(qint64 hovering) const {
    if (controller_ == nullptr) return 0;
    switch (dropLine(controller_->state().rig.blocks, blockId_, hovering)) {
    case DropLine::none: return 0;
    case DropLine::left: return 1;
    case DropLine::right: return 2;
    }
    return 0;
}

void MovableModel::drop(qint64 dropped) {
    if (!accepts(dropped)) return;
    const Block* moving = block(dropped);
    const int here = position();
    if (moving == nullptr || here < 0) return;
    controller_->place(*moving, here);
}

}  // namespace ondrel::app
