/*
 * Works out how a rig block looks on screen (its size, colours, tile and menu position) and what
 * its menu offers, then carries out the menu entry the user picks. Free functions compute these
 * from a block and their arguments alone, and the QObject models keep the results up to date for
 * the interface. Each model that shows a block reaches it through its follow_ member, and its
 * setters rebuild the stored result only after a real change. In the menu, blockMenuEntries makes
 * the entries, BlockMenuModel publishes them as maps, and choose turns a key back into a call on
 * the rig controller or a signal.
 */
#include "app/ui/gear/gear.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/library.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/lit/lit_amp.hpp"
#include "app/ui/lit/lit_look.hpp"
#include "app/ui/movable.hpp"

#include <QVariantMap>

#include <algorithm>

namespace ondrel::app {

namespace {

QString chooseCaptureText(const S& texts) {
    return texts.french() ? QStringLiteral("Choisir la capture TONE3000") : QStringLiteral("Choose TONE3000 capture");
}

QString exactLawsText(const S& texts) {
    return texts.french() ? QStringLiteral("Lois exactes") : QStringLiteral("Exact laws");
}

QString learnedLawsText(const S& texts) {
    return texts.french() ? QStringLiteral("Lois apprises") : QStringLiteral("Learned laws");
}

// A divider is an entry with every member left at its default. It is given no key, so choose can
// never be asked for one.
MenuEntry divider() {
    return {};
}

}  // namespace

// Sizes by form. The switch has no default, so a compiler can warn when a new form is left out;
// the return after it still gives any other value the size of an ordinary pedal.
QSizeF gearSize(Form form) {
    switch (form) {
    case Form::pedalMini: return {122, 226};
    case Form::pedal:
    case Form::other: return {172, 256};
    case Form::pedalDouble: return {312, 256};
    case Form::lunchbox: return {300, 156};
    case Form::head: return {440, 178};
    case Form::combo1x12: return {390, 372};
    case Form::combo2x12: return {570, 392};
    case Form::halfStack: return {450, 420};
    case Form::fullStack: return {450, 672};
    case Form::cabinet1x12: return {330, 300};
    case Form::cabinet2x12: return {520, 320};
    case Form::cabinet4x12: return {450, 440};
    }
    return {172, 256};
}

// The looper's size follows from its format, whatever form the block carries, so the format has to
// be tested first.
QSizeF blockSize(Format format, Form form) {
    if (format == Format::looper) return {560, 256};
    return gearSize(form);
}

// Keeps the caller's ink on dark surfaces and swaps it for near-black once the surface's relative
// luminance passes 0.45, where a light ink would be hard to read.
QColor onSurface(const QColor& surface, const QColor& ink) {
    return relativeLuminance(surface) > 0.45 ? QColor::fromRgba(0xFF1A1A1C) : ink;
}

// Puts the menu below its anchor, or above it when the bottom would overflow, and keeps it inside
// the margins. With an 800 × 600 window, margin 8, a 200 × 300 menu and an anchor at left 700, top
// 500, bottom 520, x becomes 592; 520 + 300 passes 592, so y becomes 200.
QPointF menuPlace(QRectF anchor, QSizeF menu, QSizeF window, double margin) {
    const double right = window.width() - margin - menu.width();
    const double x = std::max(margin, std::min(anchor.left(), right));
    double y = anchor.bottom();
    if (y + menu.height() > window.height() - margin) {
        const double above = anchor.top() - menu.height();
        // With no room above either, the menu is pushed up against the bottom margin and may cover
        // its anchor. In the same window a menu 550 high would need a top of -50, so it lands at
        // 42.
        y = above >= margin ? above : window.height() - margin - menu.height();
    }
    // The top and left margins win last, so a menu larger than the window overflows to the right
    // and bottom and its first entries stay reachable.
    return {x, std::max(margin, y)};
}

// Decides whether the menu has oversampling rows. The default is true, so a new format gets them
// unless it is added to the list of exceptions.
bool runsOversampled(Format format) {
    switch (format) {
    case Format::nam:
    case Format::wav:
    case Format::looper:
    case Format::octaver:
    case Format::harmonizer:
    case Format::humbucker:
    case Format::p90: return false;
    default: return true;
    }
}

QColor blockColour(const Block& block) {
    return isPedalForm(block.form) ? pedalPaint(block) : ampDress(block).tolex;
}

QString blockLabel(const Block& block, const S& texts) {
    return heldName(block, texts);
}

// Builds the menu from top to bottom. Keys must differ within one menu, because choose takes the
// first entry whose key matches.
std::vector<MenuEntry> blockMenuEntries(const Block& block, const std::vector<LibraryItem>& versions,
                                        const std::optional<std::vector<std::int64_t>>& factors, bool canChooseCapture,
                                        const S& texts) {
    using Action = MenuEntry::Action;
    std::vector<MenuEntry> out;
    if (canChooseCapture)
        out.push_back({.action = Action::capture, .key = QStringLiteral("capture"), .text = chooseCaptureText(texts)});
    // A single version leaves nothing to choose between, so the rows and their divider appear from
    // two upwards. Each row stores its index in the list passed in, which choose later uses on the
    // GearVersions items.
    if (versions.size() >= 2) {
        for (std::size_t i = 0; i < versions.size(); ++i) {
            const QString version = QString::fromStdString(versions[i].version);
            out.push_back({.action = Action::version,
                           .key = QStringLiteral("version-") + version,
                           .text = texts.rigVersion(version),
                           .check = true,
                           .ticked = versions[i].asset == block.asset,
                           .version = i});
        }
        out.push_back(divider());
    }
    out.push_back({.action = Action::nudgeInput, .key = QStringLiteral("move-input"), .text = texts.rigMoveTowardsInput()});
    out.push_back({.action = Action::nudgeOutput, .key = QStringLiteral("move-output"), .text = texts.rigMoveTowardsOutput()});
    if (runsOversampled(block.format)) {
        out.push_back(divider());
        // Without known factors only ×1 is offered. A list of 1, 2 and 4 gives three rows, with
        // the tick on the one equal to the block's current factor.
        const std::vector<std::int64_t> offered = factors.value_or(std::vector<std::int64_t>{1});
        for (const std::int64_t n : offered) {
            out.push_back({.action = Action::oversampling,
                           .key = QStringLiteral("oversampling-") + QString::number(n),
                           .text = texts.rigRunsAtTimes(static_cast<int>(n)),
                           .check = true,
                           .ticked = n == block.oversampling,
                           .factor = n});
        }
    }
    // The two rows behave as a pair: both read block.learned, so exactly one is ticked.
    if (block.laws && (block.format == Format::netlist || block.format == Format::schematic)) {
        out.push_back(divider());
        out.push_back({.action = Action::lawsExact, .key = QStringLiteral("laws-exact"), .text = exactLawsText(texts),
                       .check = true, .ticked = !block.learned});
        out.push_back({.action = Action::lawsLearned, .key = QStringLiteral("laws-learned"),
                       .text = learnedLawsText(texts), .check = true, .ticked = block.learned});
    }
    out.push_back(divider());
    out.push_back({.action = Action::remove, .key = QStringLiteral("remove"), .text = texts.rigRemove()});
    return out;
}

TileLook tileLook(const Block& block, bool highlighted, const QColor& danger, const S& texts) {
    TileLook look;
    look.pedal = isPedalForm(block.form);
    switch (block.form) {
    case Form::pedalMini: look.width = 30; break;
    case Form::pedal:
    case Form::other: look.width = 40; break;
    case Form::pedalDouble:
    case Form::lunchbox: look.width = 70; break;
    default: look.width = 92; break;
    }
    look.radius = look.pedal ? 6 : 4;
    const AmpDress dress = ampDress(block);
    look.fill = look.pedal ? pedalPaint(block) : dress.tolex;
    // Failure takes precedence over highlighting: a failed tile keeps the danger outline even when
    // highlighted. Either state doubles the outline width.
    look.failed = block.build.error.has_value();
    if (look.failed) {
        look.outline = danger;
    } else if (highlighted) {
        look.outline = QColor::fromRgba(0xFFFFB84A);
    } else {
        look.outline = darker(look.fill, 0.45);
    }
    look.outlineWidth = highlighted || look.failed ? 2 : 1;
    // Only forms that are not pedals have these parts. A cabinet gets a grille without a bar, a
    // head or lunchbox a bar without a grille, and combos and stacks get both.
    if (!look.pedal) {
        const bool cabinet = block.form == Form::cabinet1x12 || block.form == Form::cabinet2x12 ||
                             block.form == Form::cabinet4x12;
        look.bar = !cabinet;
        look.grille = block.form != Form::head && block.form != Form::lunchbox;
        look.panel = dress.panel;
        look.grilleColour = dress.grille;
        look.piping = dress.piping;
    }
    look.opacity = block.bypassed ? 0.4 : 1;
    look.label = blockLabel(block, texts);
    look.tooltip = look.failed ? texts.rigBlockFailed(look.label, QString::fromStdString(*block.build.error)) : look.label;
    return look;
}

// ---- versions ----

GearVersions::GearVersions(QObject* parent) : QObject(parent) {}

QObject* GearVersions::gear() const {
    return gear_;
}

// The old connection is dropped before the new one is made, so a list that has been replaced can
// no longer trigger a refresh. Only a GearList is listened to.
void GearVersions::setGear(QObject* gear) {
    if (gear == gear_) return;
    disconnect(link_);
    gear_ = gear;
    if (auto* list = qobject_cast<GearList*>(gear_)) link_ = connect(list, &GearList::changed, this, &GearVersions::refresh);
    refresh();
}

void GearVersions::setAsset(const QString& asset) {
    if (asset == asset_) return;
    asset_ = asset;
    refresh();
}

// Sets the items directly. They last until the next refresh that finds a GearList, which replaces
// them with that list's versions of the asset.
void GearVersions::setItems(std::vector<LibraryItem> items) {
    items_ = std::move(items);
    emit changed();
}

// Without a GearList the items stay as they are and no signal is sent, so a list given through
// setItems survives a change of asset.
void GearVersions::refresh() {
    auto* list = qobject_cast<GearList*>(gear_);
    if (list == nullptr) return;
    items_ = versionsOf(list->items(), asset_.toStdString());
    emit changed();
}

// ---- the block menu ----

BlockMenuModel::BlockMenuModel(QObject* parent) : QObject(parent), follow_(this, [this] { refresh(); }) {}

// When follow_ reports no change, nothing is signalled or rebuilt. Otherwise changed goes out
// before the rebuild, so its handlers still see the previous entries; entriesChanged follows if
// they differ.
void BlockMenuModel::setController(RigController* rig) {
    if (!follow_.setController(rig)) return;
    emit changed();
    refresh();
}

void BlockMenuModel::setBlockId(qint64 id) {
    if (!follow_.setBlockId(id)) return;
    emit changed();
    refresh();
}

// An object of another type counts as null, and the menu is then built without version rows.
void BlockMenuModel::setVersions(QObject* versions) {
    auto* list = qobject_cast<GearVersions*>(versions);
    if (list == versions_) return;
    disconnect(versionsLink_);
    versions_ = list;
    if (versions_ != nullptr) versionsLink_ = connect(versions_, &GearVersions::changed, this, &BlockMenuModel::refresh);
    emit changed();
    refresh();
}

void BlockMenuModel::setCanChooseCapture(bool can) {
    if (can == canChooseCapture_) return;
    canChooseCapture_ = can;
    emit changed();
    refresh();
}

QString BlockMenuModel::tip() const {
    return S::of(this).rigMore();
}

const Block* BlockMenuModel::block() const {
    return follow_.block();
}

// Summed from menu_, which refresh replaces before it emits entriesChanged, so a handler of that
// signal reads the height of the new menu.
int BlockMenuModel::listHeight() const {
    int sum = 0;
    for (const MenuEntry& entry : menu_) sum += entry.divider() ? dividerHeight() : entryHeight();
    return sum;
}

void BlockMenuModel::refresh() {
    const Block* own = block();
    std::vector<MenuEntry> menu;
    // With no block the menu stays empty, which also clears the entries published earlier.
    if (own != nullptr) {
        std::optional<std::vector<std::int64_t>> factors;
        if (follow_.controller()->capabilities())
            factors = follow_.controller()->capabilities()->oversampling;
        static const std::vector<LibraryItem> none;
        menu = blockMenuEntries(*own, versions_ != nullptr ? versions_->items() : none, factors, canChooseCapture_,
                                S::of(this));
    }
    QVariantList entries;
    for (const MenuEntry& entry : menu) {
        entries.append(QVariantMap{{QStringLiteral("key"), entry.key},
                                   {QStringLiteral("text"), entry.text},
                                   {QStringLiteral("check"), entry.check},
                                   {QStringLiteral("ticked"), entry.ticked},
                                   {QStringLiteral("divider"), entry.divider()}});
    }
    // Replaced even when the published maps are equal, because the action, version index and
    // factor that choose needs are not in those maps. The signal is held back in that case, so
    // views are not rebuilt for nothing.
    menu_ = std::move(menu);
    if (entries != entries_) {
        entries_ = std::move(entries);
        emit entriesChanged();
    }
}

void BlockMenuModel::choose(const QString& key) {
    const Block* own = block();
    // Dividers carry no key, so an empty key must not reach the search, where it could match one.
    if (own == nullptr || key.isEmpty()) return;
    const auto found = std::find_if(menu_.begin(), menu_.end(), [&](const MenuEntry& e) { return e.key == key; });
    if (found == menu_.end()) return;
    // Entry and block are copied because the action may change the rig and cause a refresh, which
    // replaces menu_ while this call is still running.
    const MenuEntry entry = *found;
    const Block copy = *own;
    using Action = MenuEntry::Action;
    switch (entry.action) {
    case Action::none: break;
    case Action::capture: emit captureChosen(); break;
    case Action::version:
        // The index dates from when the menu was built, so it is checked against the current list
        // before use.
        if (versions_ != nullptr && entry.version < versions_->items().size()) {
            // A QCoro task starts running at the call and continues after its Task object is gone,
            // so choose returns without waiting for the switch to finish.
            QCoro::Task<> switching =
                follow_.controller()->setVersion(copy, versions_->items()[entry.version]);
            (void)switching;
        }
        break;
    case Action::nudgeInput:
        // Negative steps lead towards the input, positive ones towards the output.
        follow_.controller()->nudge(copy, -1);
        break;
    case Action::nudgeOutput:
        follow_.controller()->nudge(copy, 1);
        break;
    case Action::oversampling:
        (void)follow_.controller()->setOversampling(copy, entry.factor);
        break;
    case Action::lawsExact:
        follow_.controller()->setLearned(copy, false);
        break;
    case Action::lawsLearned:
        follow_.controller()->setLearned(copy, true);
        break;
    case Action::remove: {
        QCoro::Task<> removing = follow_.controller()->remove(copy);
        (void)removing;
        break;
    }
    }
}

// ---- the gear view ----

GearModel::GearModel(QObject* parent) : QObject(parent), follow_(this, [this] { refresh(); }) {}

void GearModel::setController(RigController* rig) {
    if (!follow_.setController(rig)) return;
    refresh();
}

void GearModel::setBlockId(qint64 id) {
    if (!follow_.setBlockId(id)) return;
    refresh();
}

void GearModel::setAsset(const QString& asset) {
    if (asset == asset_) return;
    asset_ = asset;
    refresh();
}

// The ink feeds the menu colour through onSurface, so a new one needs a full refresh.
void GearModel::setInk(const QColor& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    refresh();
}

// When no block is found only known_ changes; size, error and drawing keep their last values, so
// readers should look at known_ first. A looper likewise leaves the menu button's values
// untouched.
void GearModel::refresh() {
    const Block* own = follow_.shown(asset_);
    known_ = own != nullptr;
    if (own != nullptr) {
        size_ = blockSize(own->format, own->form);
        error_ = own->build.error ? QString::fromStdString(*own->build.error) : QString();
        if (own->format == Format::looper) {
            drawing_ = looper;
        } else if (isPedalForm(own->form)) {
            drawing_ = pedal;
            menuRight_ = 2;
            menuTop_ = 0;
            menuColour_ = onSurface(pedalPaint(*own), ink_);
            menuOpacity_ = 0.5;
        } else {
            drawing_ = amplifier;
            const AmpDress dress = ampDress(*own);
            const bool combo = own->form == Form::combo1x12 || own->form == Form::combo2x12;
            menuRight_ = 12;
            menuTop_ = combo ? 14 : 12;
            // The button is coloured for the surface taken to lie behind it: the panel on a combo,
            // the tolex on other amplifiers.
            menuColour_ = onSurface(combo ? dress.panel : dress.tolex, ink_);
            menuOpacity_ = 0.55;
        }
    }
    emit changed();
}

// ---- the chain tile ----

ChainTileModel::ChainTileModel(QObject* parent) : QObject(parent), follow_(this, [this] { refresh(); }) {}

void ChainTileModel::setController(RigController* rig) {
    if (!follow_.setController(rig)) return;
    refresh();
}

void ChainTileModel::setBlockId(qint64 id) {
    if (!follow_.setBlockId(id)) return;
    refresh();
}

void ChainTileModel::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    refresh();
}

void ChainTileModel::setDanger(const QColor& danger) {
    if (danger == danger_) return;
    danger_ = danger;
    refresh();
}

// If the block is gone the last look is kept, yet changed is still emitted.
void ChainTileModel::refresh() {
    if (const Block* own = follow_.block()) look_ = tileLook(*own, highlighted_, danger_, S::of(this));
    emit changed();
}

}  // namespace ondrel::app
