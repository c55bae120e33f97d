#pragma once
// The drawn gear of a block: which drawing a block gets (a lit pedal, a lit amplifier or the
// looper) and at what size, the block menu that moves, re-tunes, swaps and removes a block, and
// the small tile that stands for a block in the chain row. Every change goes through the rig
// controller; nothing here builds a command itself.
#include "app/protocol/state.hpp"
#include "app/rig/library_item.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/block_follower.hpp"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ondrel::app {

class S;

// The drawn size of a form, in logical pixels.
QSizeF gearSize(Form form);
// What a block reserves: the looper's 560 × 256 for the looper format, else its form's size.
QSizeF blockSize(Format format, Form form);
// The colour of text and icons on a surface: near-black above a relative luminance of 0.45, else the ink.
QColor onSurface(const QColor& surface, const QColor& ink);
// Whether blocks of the format can run oversampled.
bool runsOversampled(Format format);
// The block's colour for its tile and strip: the pedal paint, or the amplifier's tolex.
QColor blockColour(const Block& block);
// The name shown for a block: its name, or "Block {id}".
QString blockLabel(const Block& block, const S& texts);

// Where a pop-up menu of the size opens for the button at `anchor` (both in the window): under the
// button with its left edge on the button's, moved left as far as the window's right edge needs,
// and above the button when it does not fit below, so that it stays whole inside the window and
// `margin` away from its edges. A menu larger than the window keeps its top left at the margin.
QPointF menuPlace(QRectF anchor, QSizeF menu, QSizeF window, double margin);

// One entry of the block menu: a divider, a plain entry or a check entry.
struct MenuEntry {
    enum class Action { none, capture, version, nudgeInput, nudgeOutput, oversampling, lawsExact, lawsLearned, remove };
    Action action = Action::none;
    QString key;   // empty for a divider
    QString text;
    bool check = false;
    bool ticked = false;
    std::int64_t factor = 0;     // oversampling
    std::size_t version = 0;     // index in the versions
    bool divider() const { return action == Action::none; }
};
// The entries for a block, in order. factors: the engine's oversampling factors (none before the
// capabilities arrive).
std::vector<MenuEntry> blockMenuEntries(const Block& block, const std::vector<LibraryItem>& versions,
                                        const std::optional<std::vector<std::int64_t>>& factors, bool canChooseCapture,
                                        const S& texts);

// How a chain tile looks.
struct TileLook {
    double width = 40;
    double height = 52;
    double margin = 4;
    double radius = 6;
    bool pedal = true;
    QColor fill;
    QColor outline;
    double outlineWidth = 1;
    bool bar = false;     // the panel bar
    bool grille = false;  // the grille rectangle
    QColor panel;
    QColor grilleColour;
    QColor piping;
    double opacity = 1;
    QString label;
    QString tooltip;
    bool failed = false;
};
TileLook tileLook(const Block& block, bool highlighted, const QColor& danger, const S& texts);

// The versions of a block's gear: the library item that holds the asset followed by its versions.
// Given from C++ (setItems) or found in a gear list by asset id.
class GearVersions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* gear READ gear WRITE setGear NOTIFY changed)
    Q_PROPERTY(QString asset READ asset WRITE setAsset NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
  public:
    explicit GearVersions(QObject* parent = nullptr);
    QObject* gear() const;
    void setGear(QObject* gear);
    QString asset() const { return asset_; }
    void setAsset(const QString& asset);
    int count() const { return static_cast<int>(items_.size()); }
    const std::vector<LibraryItem>& items() const { return items_; }
    void setItems(std::vector<LibraryItem> items);

  signals:
    void changed();

  private:
    void refresh();
    QObject* gear_ = nullptr;
    QMetaObject::Connection link_;
    QString asset_;
    std::vector<LibraryItem> items_;
};

// The block menu's model: its entries for the block (by id), and the actions behind them.
class BlockMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(qint64 blockId READ blockId WRITE setBlockId NOTIFY changed)
    Q_PROPERTY(QObject* versions READ versions WRITE setVersions NOTIFY changed)
    Q_PROPERTY(bool canChooseCapture READ canChooseCapture WRITE setCanChooseCapture NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString tip READ tip NOTIFY changed)
    Q_PROPERTY(int entryHeight READ entryHeight CONSTANT)
    Q_PROPERTY(int dividerHeight READ dividerHeight CONSTANT)
    // The entries' heights summed.
    Q_PROPERTY(int listHeight READ listHeight NOTIFY entriesChanged)
  public:
    explicit BlockMenuModel(QObject* parent = nullptr);
    RigController* controller() const { return follow_.controller(); }
    void setController(RigController* controller);
    qint64 blockId() const { return follow_.blockId(); }
    void setBlockId(qint64 id);
    QObject* versions() const { return versions_; }
    void setVersions(QObject* versions);
    bool canChooseCapture() const { return canChooseCapture_; }
    void setCanChooseCapture(bool can);
    // Each {key, text, check, ticked, divider}.
    QVariantList entries() const { return entries_; }
    const std::vector<MenuEntry>& menu() const { return menu_; }
    QString tip() const;
    int entryHeight() const { return 48; }
    int dividerHeight() const { return 9; }
    int listHeight() const;
    // menuPlace, for the menu's view.
    Q_INVOKABLE QPointF place(QRectF anchor, QSizeF menu, QSizeF window) const { return menuPlace(anchor, menu, window, 8); }

    // Runs the entry with the key; the capture entry asks for the capture chooser (captureChosen).
    Q_INVOKABLE void choose(const QString& key);

  signals:
    void changed();
    void entriesChanged();
    void captureChosen();

  private:
    const Block* block() const;
    void refresh();

    BlockFollower follow_;
    GearVersions* versions_ = nullptr;
    QMetaObject::Connection versionsLink_;
    bool canChooseCapture_ = false;
    std::vector<MenuEntry> menu_;
    QVariantList entries_;
};

// A block's gear view: its size, which drawing it gets, where the menu stands and in what colour,
// and the build error.
class GearModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(qint64 blockId READ blockId WRITE setBlockId NOTIFY changed)
    // An inspected block's asset, drawn in place of the rig's block (the library's preview).
    Q_PROPERTY(QString asset READ asset WRITE setAsset NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QSizeF size READ size NOTIFY changed)
    // 0 pedal, 1 amplifier, 2 looper
    Q_PROPERTY(int drawing READ drawing NOTIFY changed)
    Q_PROPERTY(qreal menuRight READ menuRight NOTIFY changed)
    Q_PROPERTY(qreal menuTop READ menuTop NOTIFY changed)
    Q_PROPERTY(QColor menuColour READ menuColour NOTIFY changed)
    Q_PROPERTY(qreal menuOpacity READ menuOpacity NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
  public:
    enum Drawing { pedal = 0, amplifier = 1, looper = 2 };
    explicit GearModel(QObject* parent = nullptr);
    RigController* controller() const { return follow_.controller(); }
    void setController(RigController* controller);
    qint64 blockId() const { return follow_.blockId(); }
    void setBlockId(qint64 id);
    QString asset() const { return asset_; }
    void setAsset(const QString& asset);
    QColor ink() const { return ink_; }
    void setInk(const QColor& ink);
    bool known() const { return known_; }
    QSizeF size() const { return size_; }
    int drawing() const { return drawing_; }
    qreal menuRight() const { return menuRight_; }
    qreal menuTop() const { return menuTop_; }
    QColor menuColour() const { return menuColour_; }
    qreal menuOpacity() const { return menuOpacity_; }
    bool failed() const { return !error_.isEmpty(); }
    QString error() const { return error_; }

  signals:
    void changed();

  private:
    void refresh();

    BlockFollower follow_;
    QString asset_;
    QColor ink_ = Qt::white;
    bool known_ = false;
    QSizeF size_{172, 256};
    int drawing_ = pedal;
    qreal menuRight_ = 2;
    qreal menuTop_ = 0;
    QColor menuColour_ = Qt::white;
    qreal menuOpacity_ = 0.5;
    QString error_;
};

// A chain tile's look for the block (by id).
class ChainTileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ondrel::app::RigController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(qint64 blockId READ blockId WRITE setBlockId NOTIFY changed)
    Q_PROPERTY(bool highlighted READ highlighted WRITE setHighlighted NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger WRITE setDanger NOTIFY changed)
    Q_PROPERTY(qreal tileWidth READ tileWidth NOTIFY changed)
    Q_PROPERTY(qreal tileHeight READ tileHeight NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius NOTIFY changed)
    Q_PROPERTY(bool pedal READ pedal NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(qreal outlineWidth READ outlineWidth NOTIFY changed)
    Q_PROPERTY(bool bar READ bar NOTIFY changed)
    Q_PROPERTY(bool grille READ grille NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor grilleColour READ grilleColour NOTIFY changed)
    Q_PROPERTY(QColor piping READ piping NOTIFY changed)
    Q_PROPERTY(qreal tileOpacity READ tileOpacity NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
  public:
    explicit ChainTileModel(QObject* parent = nullptr);
    RigController* controller() const { return follow_.controller(); }
    void setController(RigController* controller);
    qint64 blockId() const { return follow_.blockId(); }
    void setBlockId(qint64 id);
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    QColor danger() const { return danger_; }
    void setDanger(const QColor& danger);
    const TileLook& look() const { return look_; }
    qreal tileWidth() const { return look_.width; }
    qreal tileHeight() const { return look_.height; }
    qreal radius() const { return look_.radius; }
    bool pedal() const { return look_.pedal; }
    QColor fill() const { return look_.fill; }
    QColor outline() const { return look_.outline; }
    qreal outlineWidth() const { return look_.outlineWidth; }
    bool bar() const { return look_.bar; }
    bool grille() const { return look_.grille; }
    QColor panel() const { return look_.panel; }
    QColor grilleColour() const { return look_.grilleColour; }
    QColor piping() const { return look_.piping; }
    qreal tileOpacity() const { return look_.opacity; }
    QString label() const { return look_.label; }
    QString tooltip() const { return look_.tooltip; }

  signals:
    void changed();

  private:
    void refresh();

    BlockFollower follow_;
    bool highlighted_ = false;
    QColor danger_ = QColor::fromRgba(0xFFE5484D);
    TileLook look_;
};

}  // namespace ondrel::app
