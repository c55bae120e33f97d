/*
 * Turns a drag of one block over another into a drop line and, on release, into a request to the
 * rig controller. MovableModel keeps only its BlockFollower, which holds the controller and the
 * pane's block id; position, name and line are looked up in the controller's current state on each
 * call. The follower's callback and the two setters emit the one changed signal that refreshes the
 * properties.
 */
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
    // In a chain of ids 5, 8, 9, block 5 over the pane of 9 compares 0 with 2 and gives the right
    // edge; 9 over 5 gives the left.
    return *from < *here ? DropLine::right : DropLine::left;
}

QString heldName(const Block& block, const S& texts) {
    if (block.name.empty()) return texts.rigBlock(static_cast<int>(block.id));
    return QString::fromStdString(block.name);
}

MovableModel::MovableModel(QObject* parent) : QObject(parent), follow_(this, [this] { emit changed(); }) {}

void MovableModel::setController(RigController* rig) {
    if (!follow_.setController(rig)) return;
    emit changed();
}

void MovableModel::setBlockId(qint64 id) {
    if (!follow_.setBlockId(id)) return;
    emit changed();
}

const Block* MovableModel::block(std::int64_t id) const {
    return blockById(follow_.controller(), id);
}

int MovableModel::position() const {
    if (follow_.controller() == nullptr) return -1;
    return static_cast<int>(
        chainIndex(follow_.controller()->state().rig.blocks, follow_.blockId()).value_or(-1));
}

QString MovableModel::name() const {
    const Block* own = block(follow_.blockId());
    if (own == nullptr) return {};
    return heldName(*own, S::of(this));
}

int MovableModel::lineFor(qint64 hovering) const {
    if (follow_.controller() == nullptr) return 0;
    switch (dropLine(follow_.controller()->state().rig.blocks, follow_.blockId(), hovering)) {
        case DropLine::none:
            return 0;
        case DropLine::left:
            return 1;
        case DropLine::right:
            return 2;
    }
    return 0;
}

void MovableModel::drop(qint64 dropped) {
    if (!accepts(dropped)) return;
    const Block* moving = block(dropped);
    const int here = position();
    // The chain may have changed during the drag, so both blocks are looked up again; without a
    // controller position() is -1, which also keeps the next line from using a null one.
    if (moving == nullptr || here < 0) return;
    follow_.controller()->place(*moving, here);
}

}  // namespace ondrel::app
