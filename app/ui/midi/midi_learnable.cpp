/*
 * Names MIDI targets, checks them against the rig and runs the menu that learns, cancels or
 * forgets them. A target comes from QML as a map, goes through jsonOfVariant() and is parsed by
 * midiTargetOf(), which gives none for what it cannot read. MidiLearnableModel keeps one target
 * for one control on screen, while MidiMenu takes the target with each call. Both offer
 * midiMenuItems() and pass the choice to midiMenuChosen(), which acts on the RigController.
 * Mappings, pickups and the learning in progress stay in the controller and are read afresh.
 */
#include "app/ui/midi/midi_learnable.hpp"

#include <QMetaType>

#include <cmath>
#include <exception>
#include <type_traits>
#include <variant>

namespace ondrel::app {
namespace {

// position is the block's zero-based place in the chain, not its id. The pointer leads into the
// rig's own state, so use it at once and do not keep it across a change of the rig.
const Block* blockAt(const RigController& rig, std::int64_t position) {
    const std::vector<Block>& blocks = rig.state().rig.blocks;
    if (position < 0 || position >= static_cast<std::int64_t>(blocks.size())) return nullptr;
    return &blocks[static_cast<std::size_t>(position)];
}

bool hasControl(const Block& block, std::int64_t control) {
    return control >= 0 && control < static_cast<std::int64_t>(block.controls.size());
}

// Converts a QML value to Json, going into maps recursively. A value of no type handled here
// becomes null, which midiTargetOf() then refuses because it is not an object.
Json jsonOfVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        // 3.0 is written as the integer 3, while 0.5 stays a double. The limit lies just under
        // 2^53, below which a double holds whole numbers exactly, so the cast loses nothing.
        const double number = value.toDouble();
        // QML numbers are doubles: a whole number is written as one.
        if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.0e15)
            return static_cast<std::int64_t>(number);
        return number;
    }
    case QMetaType::QString: return value.toString().toStdString();
    default: break;
    }
    if (value.canConvert<QVariantMap>()) {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        // "type" first, as the wire writes it.
        if (map.contains(QStringLiteral("type"))) object["type"] = jsonOfVariant(map.value(QStringLiteral("type")));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.key() != QStringLiteral("type")) object[it.key().toStdString()] = jsonOfVariant(it.value());
        }
        return object;
    }
    return nullptr;
}

QVariant variantOfJson(const Json& json) {
    if (json.is_boolean()) return json.get<bool>();
    // Integers are tested before is_number(), which is true for them as well and would turn them
    // into doubles. As qint64 the value is a LongLong, which jsonOfVariant() reads back as an
    // integer.
    if (json.is_number_integer()) return QVariant::fromValue(static_cast<qint64>(json.get<std::int64_t>()));
    if (json.is_number()) return json.get<double>();
    if (json.is_string()) return QString::fromStdString(json.get<std::string>());
    if (json.is_object()) {
        QVariantMap map;
        for (auto it = json.begin(); it != json.end(); ++it) map.insert(QString::fromStdString(it.key()), variantOfJson(it.value()));
        return map;
    }
    return {};
}

}  // namespace

// A position without a block is shown counted from one, so position 2 gives "#3" and the notice
// that it is not in the rig. A block without a name goes by its id, not its position.
QString midiBlockName(const S& texts, const RigController& rig, std::int64_t position) {
    const Block* block = blockAt(rig, position);
    if (block == nullptr)
        return QStringLiteral("#") + QString::number(position + 1) + QStringLiteral(" (") + texts.midiNotInRig()
            + QStringLiteral(")");
    if (block->name.empty()) return QStringLiteral("Block ") + QString::number(block->id);
    return QString::fromStdString(block->name);
}

// The branch is picked at compile time for each alternative of the variant. The last else takes
// whatever is left and reads position and control, so a new kind of target without these members
// needs its own branch above it.
QString midiTargetName(const S& texts, const RigController& rig, const MidiTarget& target) {
    return std::visit(
        [&](const auto& t) -> QString {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, MidiTapTempo>) {
                return texts.midiTapTempo();
            } else if constexpr (std::is_same_v<T, MidiMetronome>) {
                return texts.midiMetronome();
            } else if constexpr (std::is_same_v<T, MidiLoop>) {
                return texts.midiLoop(midiBlockName(texts, rig, t.position), static_cast<int>(t.track), t.action);
            } else if constexpr (std::is_same_v<T, MidiSnapshotStep>) {
                // A delta of zero counts as a step back, as -1 does.
                return t.delta < 1 ? texts.midiPreviousSnapshot() : texts.midiNextSnapshot();
            } else if constexpr (std::is_same_v<T, MidiSnapshotRecall>) {
                return texts.midiSnapshot(static_cast<int>(t.index));
            } else if constexpr (std::is_same_v<T, MidiBypass>) {
                return texts.midiBypass(midiBlockName(texts, rig, t.position));
            } else {
                const QString block = midiBlockName(texts, rig, t.position);
                // The control's name is used only if the block still has that control; otherwise
                // its number from one stands in, so control 4 shows as 5.
                const Block* held = blockAt(rig, t.position);
                if (held != nullptr && hasControl(*held, t.control))
                    return block + QStringLiteral(" · ")
                        + texts.rigControlName(
                              QString::fromStdString(held->controls[static_cast<std::size_t>(t.control)].name));
                return block + QStringLiteral(" · ") + QString::number(t.control + 1);
            }
        },
        static_cast<const MidiTarget::variant&>(target));
}

std::optional<std::int64_t> midiTargetPosition(const MidiTarget& target) {
    if (const auto* control = std::get_if<MidiControl>(&target)) return control->position;
    if (const auto* bypass = std::get_if<MidiBypass>(&target)) return bypass->position;
    if (const auto* loop = std::get_if<MidiLoop>(&target)) return loop->position;
    return std::nullopt;
}

// A control needs both its block and its own index to exist, while bypass and loop need only the
// block. Targets without a position count as present, a snapshot recall included, whose index is
// not checked.
bool midiTargetInRig(const RigController& rig, const MidiTarget& target) {
    if (const auto* control = std::get_if<MidiControl>(&target)) {
        const Block* block = blockAt(rig, control->position);
        return block != nullptr && hasControl(*block, control->control);
    }
    if (const std::optional<std::int64_t> position = midiTargetPosition(target))
        return blockAt(rig, *position) != nullptr;
    return true;
}

// Empty until the capabilities are known and include MIDI. Otherwise the first item is cancel if
// this very target is being learned, else learn, and forget follows only for a mapped target. The
// value strings must match those in midiMenuChosen().
std::vector<MidiMenuItem> midiMenuItems(const S& texts, const RigController& rig, const MidiTarget& target) {
    std::vector<MidiMenuItem> items;
    if (!rig.capabilities() || !rig.capabilities()->midi) return items;
    if (rig.learning() && *rig.learning() == target)
        items.push_back({texts.midiCancel(), QStringLiteral("midi-cancel")});
    else
        items.push_back({texts.midiLearn(), QStringLiteral("midi-learn")});
    if (const std::optional<MidiMapping> mapping = rig.mappingFor(target))
        items.push_back({texts.midiForget() + QStringLiteral("  (") + texts.midiSource(mapping->source) + QStringLiteral(")"),
                         QStringLiteral("midi-forget")});
    return items;
}

// Returns whether the choice was acted on; none stands for no choice made. The set matters only
// for learning, as forgetting goes by the target alone.
bool midiMenuChosen(RigController& rig, const MidiTarget& target, const std::optional<QString>& chosen, MidiSet set) {
    if (!chosen) return false;
    if (*chosen == QStringLiteral("midi-learn")) {
        rig.learnMidi(target, set);
        return true;
    }
    if (*chosen == QStringLiteral("midi-cancel")) {
        rig.cancelMidiLearn();
        return true;
    }
    if (*chosen == QStringLiteral("midi-forget")) {
        rig.forgetMidi(target);
        return true;
    }
    return false;
}

// fromJson() may throw on a map that describes no target, and the catch turns that into none, so
// QML gets an inactive control instead of an exception.
std::optional<MidiTarget> midiTargetOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    const Json json = jsonOfVariant(value);
    if (!json.is_object()) return std::nullopt;
    try {
        return MidiTarget::fromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QVariantMap midiTargetVariant(const MidiTarget& target) {
    return variantOfJson(target.toJson()).toMap();
}

// Text other than "controller" means the rig set, so a misspelt name raises no error.
MidiSet midiSetOf(const QString& name) {
    return name == QStringLiteral("controller") ? MidiSet::controller : MidiSet::rig;
}

QString midiSetName(MidiSet set) {
    return set == MidiSet::controller ? QStringLiteral("controller") : QStringLiteral("rig");
}

// ---- MidiLearnableModel ----

MidiLearnableModel::MidiLearnableModel(QObject* parent) : QObject(parent) {}

RigController* MidiLearnableModel::rig() const {
    return rig_.data();
}

void MidiLearnableModel::setRig(RigController* controller) {
    if (controller == rig_.data()) return;
    QObject::disconnect(listener_);
    rig_ = controller;
    if (controller != nullptr) listener_ = connect(controller, &RigController::changed, this, &MidiLearnableModel::changed);
    emit rigChanged();
    emit changed();
}

// The value is kept as given beside the parsed target. There is no test for an equal value, so
// each assignment signals.
void MidiLearnableModel::setTarget(const QVariant& target) {
    targetValue_ = target;
    target_ = midiTargetOf(target);
    emit targetChanged();
    emit changed();
}

void MidiLearnableModel::setSet(const QString& set) {
    const MidiSet chosen = midiSetOf(set);
    if (chosen == set_) return;
    set_ = chosen;
    emit setChanged();
}

// The gate for the methods below: only after it holds may they dereference rig_ and target_. It
// needs a parsed target, an engine with MIDI and, for targets with a position, a block there. A
// control's own index is not checked, so direction() tests it again.
bool MidiLearnableModel::active() const {
    if (rig_.isNull() || !target_) return false;
    if (!rig_->capabilities() || !rig_->capabilities()->midi) return false;
    if (const std::optional<std::int64_t> position = midiTargetPosition(*target_))
        return *position >= 0 && *position < static_cast<std::int64_t>(rig_->state().rig.blocks.size());
    return true;
}

bool MidiLearnableModel::mapped() const {
    return active() && rig_->mappingFor(*target_).has_value();
}

bool MidiLearnableModel::learning() const {
    return active() && rig_->learning() && *rig_->learning() == *target_;
}

// Gives 0 unless the rig has a pickup for this target and the target is an existing control. Then
// it compares the control's value with the pickup's: 0.7 against 0.4 gives 1, while 0.2 or an
// equal 0.4 gives -1.
int MidiLearnableModel::direction() const {
    if (!active()) return 0;
    const auto pickup = rig_->pickups().find(*target_);
    if (pickup == rig_->pickups().end()) return 0;
    const auto* control = std::get_if<MidiControl>(&*target_);
    if (control == nullptr) return 0;
    const Block* block = blockAt(*rig_, control->position);
    if (block == nullptr || !hasControl(*block, control->control)) return 0;
    const double value = rig_->controlValue(*block, control->control);
    return value > pickup->second ? 1 : -1;
}

// Learning comes before the mapping, so a mapped control being learned again shows the waiting
// text and not its old source.
QString MidiLearnableModel::tooltip() const {
    if (!active()) return {};
    const S texts = S::of(this);
    if (learning()) return texts.midiWaiting();
    if (const std::optional<MidiMapping> mapping = rig_->mappingFor(*target_)) return texts.midiSource(mapping->source);
    return {};
}

QVariantList MidiLearnableModel::menuItems() const {
    QVariantList items;
    if (!active()) return items;
    for (const MidiMenuItem& item : midiMenuItems(S::of(this), *rig_, *target_))
        items.push_back(QVariantMap{{QStringLiteral("text"), item.text}, {QStringLiteral("value"), item.value}});
    return items;
}

bool MidiLearnableModel::choose(const QString& value) {
    if (!active()) return false;
    return midiMenuChosen(*rig_, *target_, value.isEmpty() ? std::nullopt : std::optional<QString>(value), set_);
}

// ---- MidiMenu ----

QVariantList MidiMenu::items(QObject* context, RigController* controller, const QVariant& target) const {
    // Unlike the model's menuItems(), this does not ask whether the target's block exists, so a
    // target whose block is gone still gets its menu, and with it the means to forget the mapping.
    QVariantList items;
    const std::optional<MidiTarget> of = midiTargetOf(target);
    if (controller == nullptr || !of) return items;
    for (const MidiMenuItem& item : midiMenuItems(S::of(context), *controller, *of))
        items.push_back(QVariantMap{{QStringLiteral("text"), item.text}, {QStringLiteral("value"), item.value}});
    return items;
}

bool MidiMenu::chosen(RigController* controller, const QVariant& target, const QString& value, const QString& set) const {
    const std::optional<MidiTarget> of = midiTargetOf(target);
    if (controller == nullptr || !of) return false;
    return midiMenuChosen(*controller, *of, value.isEmpty() ? std::nullopt : std::optional<QString>(value),
                          midiSetOf(set));
}

// Needs no MIDI capability, only a rig and a readable target; a missing block is named by its
// number.
QString MidiMenu::targetName(QObject* context, RigController* controller, const QVariant& target) const {
    const std::optional<MidiTarget> of = midiTargetOf(target);
    if (controller == nullptr || !of) return {};
    return midiTargetName(S::of(context), *controller, *of);
}

}  // namespace ondrel::app
