/*
 * Turns the rig controller's state into what the rack's QML shows, and sends the user's changes
 * back to the controller. The free functions work out the open module, meter, head row and
 * controls from plain values, and the two models call them. RackModel serves the whole list and
 * follows the controller's signals directly, while RackModuleModel serves one block through a
 * BlockFollower. The level, control and bypass setters store nothing here; what is shown is read
 * from the controller again.
 */
#include "app/ui/rack_view/rack_view.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/gear/gear.hpp"
#include "app/ui/level.hpp"
#include "app/ui/lit/lit_lever.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

namespace {

QString bypassText(const S& texts) {
    return texts.french() ? QStringLiteral("Contourner") : QStringLiteral("Bypass");
}

QString switchOnText(const S& texts) {
    return texts.french() ? QStringLiteral("Allumer") : QStringLiteral("Switch on");
}

QString noControlsText(const S& texts) {
    return texts.french() ? QStringLiteral("Aucun réglage") : QStringLiteral("No controls");
}

QString chooseCaptureText(const S& texts) {
    return texts.french() ? QStringLiteral("Choisir la capture TONE3000") : QStringLiteral("Choose TONE3000 capture");
}

}  // namespace

std::optional<std::int64_t> toggledOpen(std::optional<std::int64_t> open, std::int64_t tapped) {
    // An empty optional equals no id, so with nothing open a tap opens. With 7 open, tapping 7
    // closes it and tapping 9 moves straight to 9.
    if (open == tapped) return std::nullopt;
    return tapped;
}

std::optional<std::int64_t> keptOpen(std::optional<std::int64_t> open, const std::vector<Block>& blocks) {
    if (!open) return std::nullopt;
    const bool there = std::any_of(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == *open; });
    return there ? open : std::nullopt;
}

double outputMeter(const Meters& meters) {
    // A missing right peak counts as 0: an output peak of 0.4 alone gives 0.4, and with 0.7 on the
    // right it gives 0.7.
    return std::max(meters.outputPeak, meters.outputPeakRight.value_or(0.0));
}

RackHead rackHead(const Block& block, const S& texts) {
    RackHead head;
    head.name = blockLabel(block, texts).toUpper();
    head.on = !block.bypassed;
    head.failed = block.build.error.has_value();
    // A block whose build failed stays unlit even when switched on, while head.on follows bypass
    // alone, so the tip still names what a tap would do.
    head.lit = head.on && !head.failed;
    head.strip = blockColour(block);
    head.powerTip = head.on ? bypassText(texts) : switchOnText(texts);
    if (head.failed) head.failure = texts.rigBlockFailed(blockLabel(block, texts), QString::fromStdString(*block.build.error));
    return head;
}

std::vector<ControlSpot> rackControls(const Block& block, const std::vector<double>& values, const S* texts) {
    std::vector<ControlSpot> out;
    for (std::size_t i = 0; i < block.controls.size(); ++i) {
        const Control& control = block.controls[i];
        const QString engineName = QString::fromStdString(control.name);
        const QString wanted = engineName.toLower();
        const QString name = texts != nullptr ? texts->rigControlName(engineName) : engineName;
        const Place* place = nullptr;
        for (const Place& p : block.layout) {
            // Names are matched without regard to case, on the engine's name rather than the
            // translated one, so the language can't change a control's kind. The first match wins;
            // a control with no place becomes a knob.
            if (QString::fromStdString(p.control).toLower() == wanted) {
                place = &p;
                break;
            }
        }
        ControlSpot spot;
        spot.index = static_cast<int>(i);
        // Values run parallel to the controls; where the list is too short, the control's own
        // value fills in.
        spot.value = i < values.size() ? values[i] : control.value;
        spot.kind = place != nullptr ? place->kind : PlaceKind::knob;
        const QString printed = place != nullptr && place->label ? QString::fromStdString(*place->label) : name;
        spot.nameLabel = printed;
        // A knob keeps its control name here even when the layout prints another, which nameLabel
        // carries; other kinds take the printed text for both.
        spot.label = spot.kind == PlaceKind::knob ? name : printed;
        spot.radius = 20;
        // The same texts serve as a selector's options, where an empty list means Off and On, and
        // as a knob's stops, where it means none.
        const QStringList fixed = selector(block.format, spot.index);
        if (spot.kind == PlaceKind::selector)
            spot.options = fixed.isEmpty() ? QStringList{QStringLiteral("Off"), QStringLiteral("On")} : fixed;
        else if (spot.kind == PlaceKind::knob)
            spot.stops = fixed;
        out.push_back(std::move(spot));
    }
    return out;
}

// ---- the list of modules ----

int RackBlockList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant RackBlockList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(ids_.size()) || role != Qt::UserRole + 1) return {};
    return QVariant::fromValue<qint64>(ids_[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> RackBlockList::roleNames() const {
    return {{Qt::UserRole + 1, "blockId"}};
}

void RackBlockList::set(std::vector<std::int64_t> ids) {
    // Called at every refresh of the rack. A reset makes a view build its rows anew, so it is kept
    // for a change in the ids or their order.
    if (ids == ids_) return;
    beginResetModel();
    ids_ = std::move(ids);
    endResetModel();
}

// ---- the rack ----

RackModel::RackModel(QObject* parent) : QObject(parent) {}

RigController* RackModel::controller() const {
    return controller_;
}

void RackModel::setController(RigController* rig) {
    if (rig == controller_) return;
    // Both links go before the pointer changes, so the old controller no longer drives this rack.
    // The refresh at the end runs for null too, which empties the list.
    disconnect(link_);
    disconnect(metersLink_);
    controller_ = rig;
    if (controller_ != nullptr) {
        link_ = connect(controller_, &RigController::changed, this, &RackModel::refresh);
        metersLink_ = connect(controller_, &RigController::metersChanged, this, &RackModel::peaksChanged);
    }
    emit controllerChanged();
    refresh();
}

void RackModel::setCanAdd(bool can) {
    if (can == canAdd_) return;
    canAdd_ = can;
    emit changed();
}

qreal RackModel::inputDb() const {
    if (controller_ == nullptr) return 0;
    // Pending levels win over the rig's state; the pair is input first, output second.
    if (const auto& pending = controller_->pendingLevels()) return pending->first;
    return controller_->state().rig.inputDb;
}

qreal RackModel::outputDb() const {
    if (controller_ == nullptr) return 0;
    if (const auto& pending = controller_->pendingLevels()) return pending->second;
    return controller_->state().rig.outputDb;
}

qreal RackModel::inputPeak() const {
    return controller_ == nullptr ? 0 : controller_->meters().inputPeak;
}

qreal RackModel::outputPeak() const {
    return controller_ == nullptr ? 0 : outputMeter(controller_->meters());
}

QString RackModel::inputHeading() const { return S::of(this).audioInputHeading(); }
QString RackModel::outputHeading() const { return S::of(this).audioOutputHeading(); }

QString RackModel::outputNote() const { return outputTrimNote(controller_, S::of(this)); }

QVariantList RackModel::outputChoices() const { return outputTrimChoices(controller_, S::of(this)); }

void RackModel::chooseOnOutput(const QString& key) { chooseOnOutputTrim(controller_, key); }

QString RackModel::addText() const {
    const S texts = S::of(this);
    return canAdd_ ? texts.rigAddBlock() : texts.rigFull();
}

void RackModel::refresh() {
    emit peaksChanged();
    std::vector<std::int64_t> ids;
    if (controller_ != nullptr) {
        for (const Block& block : controller_->state().rig.blocks) ids.push_back(block.id);
        // A block that left the chain is closed before the new ids are set, so whoever reacts to
        // the list's reset no longer finds it open. Without a controller, open_ stays as it is
        // until a refresh that has one.
        const std::optional<std::int64_t> kept = keptOpen(open_, controller_->state().rig.blocks);
        if (kept != open_) {
            open_ = kept;
            emit openChanged();
        }
    }
    blocks_.set(std::move(ids));
    emit changed();
}

void RackModel::toggle(qint64 blockId) {
    open_ = toggledOpen(open_, blockId);
    emit openChanged();
}

void RackModel::hold(bool held) {
    if (held == held_) return;
    held_ = held;
    emit heldChanged();
}

void RackModel::setInputLevel(double db) {
    // NaN and infinity stop here. The output is passed as nullopt, so the call carries the input
    // level alone.
    if (controller_ == nullptr || !std::isfinite(db)) return;
    controller_->setLevels(db, std::nullopt);
}

void RackModel::setOutputLevel(double db) {
    if (controller_ == nullptr || !std::isfinite(db)) return;
    controller_->setLevels(std::nullopt, db);
}

// ---- a block module ----

RackModuleModel::RackModuleModel(QObject* parent) : QObject(parent), follow_(this, [this] { refresh(); }) {}

void RackModuleModel::setController(RigController* rig) {
    if (!follow_.setController(rig)) return;
    emit controllerChanged();
    refresh();
}

void RackModuleModel::setBlockId(qint64 id) {
    if (!follow_.setBlockId(id)) return;
    emit blockIdChanged();
    refresh();
}

const Block* RackModuleModel::block() const {
    return follow_.block();
}

int RackModuleModel::position() const {
    const Block* own = block();
    return own == nullptr ? -1 : static_cast<int>(follow_.controller()->positionOf(*own));
}

QString RackModuleModel::noControls() const { return noControlsText(S::of(this)); }
QString RackModuleModel::captureText() const { return chooseCaptureText(S::of(this)); }

void RackModuleModel::refresh() {
    // Without a block, the head and the flags below keep their last values; known_ turns false and
    // the control list empties, so known has to be read before the rest.
    const Block* own = block();
    known_ = own != nullptr;
    std::vector<ControlSpot> spots;
    if (own != nullptr) {
        head_ = rackHead(*own, S::of(this));
        looper_ = own->format == Format::looper;
        knobModel_ = own->finish.knob;
        decibels_ = own->format == Format::nam;
        std::vector<double> values;
        for (std::size_t i = 0; i < own->controls.size(); ++i)
            values.push_back(follow_.controller()->controlValue(*own, static_cast<std::int64_t>(i)));
        const S texts = S::of(this);
        spots = rackControls(*own, values, &texts);
    }
    controls_.set(std::move(spots));
    emit changed();
}

void RackModuleModel::setControl(int index, double value) {
    const Block* own = block();
    if (!std::isfinite(value)) return;
    if (own == nullptr || index < 0 || index >= static_cast<int>(own->controls.size())) return;
    // block() points at data this model doesn't own; the copy stays whole even if the call changes
    // that data. The index counts the block's controls, as ControlSpot's index does.
    const Block copy = *own;
    follow_.controller()->setControl(copy, index, value);
}

void RackModuleModel::toggleBypass() {
    const Block* own = block();
    if (own == nullptr) return;
    // Copied for the same reason as in setControl(). A bypassed block sends false, an active one
    // true.
    const Block copy = *own;
    (void)follow_.controller()->setBypass(copy, !copy.bypassed);
}

}  // namespace ondrel::app
