#pragma once
// The movable pane's rules: a block of the chain is dragged onto another block's place to reorder
// the rig. The pane knows its block by id and finds its position in the rig controller's state.
#include "app/protocol/state.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/block_follower.hpp"

#include <QColor>
#include <QObject>
#include <QRgb>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ondrel::app {

class S;

// Where the drop line shows on a pane while a block hovers over it.
enum class DropLine { none, left, right };

// The shadow of what the pointer carries: black at 60 %, blurred 12.
inline constexpr QRgb heldShadow = 0x99000000;
inline constexpr double heldShadowBlur = 12;

// The index of the block with the id in the chain, or none.
std::optional<std::int64_t> chainIndex(const std::vector<Block>& chain, std::int64_t id);
// Right edge when the hovering block stands before the pane's, left edge when after it; none
// when it is the pane's own block or not in the chain.
DropLine dropLine(const std::vector<Block>& chain, std::int64_t paneBlock, std::int64_t hovering);
// What the pointer carries: the block's name, or "Block {id}" when it has none.
QString heldName(const Block& block, const S& texts);

class MovableModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(qint64 blockId READ blockId WRITE setBlockId NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QColor heldShadow READ heldShadowColour CONSTANT)
    Q_PROPERTY(qreal heldBlur READ heldBlur CONSTANT)
  public:
    explicit MovableModel(QObject* parent = nullptr);

    RigController* controller() const { return follow_.controller(); }
    void setController(RigController* controller);
    qint64 blockId() const { return follow_.blockId(); }
    void setBlockId(qint64 id);
    // The pane's index in the chain, or -1.
    int position() const;
    QString name() const;
    QColor heldShadowColour() const { return QColor::fromRgba(heldShadow); }
    qreal heldBlur() const { return heldShadowBlur; }

    // Whether a dragged block may drop here: any block but the pane's own.
    Q_INVOKABLE bool accepts(qint64 hovering) const { return hovering != follow_.blockId(); }
    // 0 none, 1 left edge, 2 right edge.
    Q_INVOKABLE int lineFor(qint64 hovering) const;
    // Asks the rig controller to place the dropped block at this pane's position.
    Q_INVOKABLE void drop(qint64 dropped);

  signals:
    void changed();

  private:
    const Block* block(std::int64_t id) const;

    BlockFollower follow_;
};

}  // namespace ondrel::app
