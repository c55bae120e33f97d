/*
 * Builds what the MIDI dialog shows from the RigController's state and sends the user's edits back
 * through it. For reading, devices(), rows() and chips() walk the rig's lists anew on each call
 * and return plain variant maps; the rig's changed signal, passed on by the model, makes QML ask
 * again. For editing, a row is known by set and index: mappingAt() looks it up, and change() or
 * move() hands the rig complete lists. Rows are not cached, so an index counts against the list as
 * it stands at the call.
 */
#include "app/ui/midi/midi_dialog.hpp"

#include "app/ui/midi/midi_learnable.hpp"
#include "app/ui/midi/rig_dialog.hpp"

#include <QQuickItem>

#include <algorithm>
#include <array>

namespace ondrel::app {
namespace {

QVariantMap rowVariant(const MappingRowView& row) {
    return {{QStringLiteral("name"), row.name},
            {QStringLiteral("notInRig"), row.notInRig},
            {QStringLiteral("source"), row.source},
            {QStringLiteral("showEncoding"), row.showEncoding},
            {QStringLiteral("encoding"), row.encoding},
            {QStringLiteral("showReversed"), row.showReversed},
            {QStringLiteral("reversed"), row.reversed},
            {QStringLiteral("showMomentary"), row.showMomentary},
            {QStringLiteral("momentary"), row.momentary},
            {QStringLiteral("showRange"), row.showRange},
            {QStringLiteral("range"), row.range},
            {QStringLiteral("lower"), row.lower},
            {QStringLiteral("upper"), row.upper},
            {QStringLiteral("moveTip"), row.moveTip}};
}

MidiSet otherSet(MidiSet set) {
    return set == MidiSet::rig ? MidiSet::controller : MidiSet::rig;
}

}  // namespace

// A device never seen is not lively, and the limit itself is outside: with a span of 600, an age
// of 599 counts and 600 does not.
bool midiDeviceLively(Millis now, std::optional<Millis> lastSeen) {
    return lastSeen && now - *lastSeen < midiLivelySpan;
}

// The place in the list is the encoding's number: mappingRowView() gives the enum value as an
// index and setEncoding() casts it back, so both languages must keep one order.
QStringList midiEncodingNames(const S& texts) {
    if (texts.french())
        return {QStringLiteral("Potard à butée"), QStringLiteral("Sans fin, complément à deux"),
                QStringLiteral("Sans fin, décalé de 64"), QStringLiteral("Sans fin, bit de signe")};
    return {QStringLiteral("Knob with stops"), QStringLiteral("Endless, two’s complement"),
            QStringLiteral("Endless, offset 64"), QStringLiteral("Endless, sign bit")};
}

// Decides from the target and the source kind which options a row offers. Direction is stored in
// the order of min and max: min 0.8 and max 0.2 give lower 0.2, upper 0.8 and reversed true, while
// equal ends read as not reversed.
MappingRowView mappingRowView(const S& texts, const RigController& rig, const MidiMapping& mapping) {
    MappingRowView row;
    const bool control = std::holds_alternative<MidiControl>(mapping.target);
    const bool bypass = std::holds_alternative<MidiBypass>(mapping.target);
    const MidiKind kind = mapping.source.kind;
    row.name = midiTargetName(texts, rig, mapping.target);
    row.notInRig = !midiTargetInRig(rig, mapping.target);
    row.source = texts.midiSource(mapping.source);
    row.showEncoding = control && (kind == MidiKind::cc || kind == MidiKind::cc14);
    row.encoding = static_cast<int>(mapping.encoding);
    row.showReversed = control;
    row.reversed = mapping.min > mapping.max;
    row.showMomentary = kind == MidiKind::note && (control || bypass);
    row.momentary = !mapping.toggle;
    row.showRange = control;
    row.lower = std::min(mapping.min, mapping.max);
    row.upper = std::max(mapping.min, mapping.max);
    row.range = midiRange(row.lower, row.upper);
    row.moveTip = mapping.set == MidiSet::rig ? texts.midiMoveToController() : texts.midiMoveToRig();
    return row;
}

// The thumbs may come in either order or beyond the ends, so they are sorted and clamped to 0..1,
// then laid back in the mapping's own direction. Min 0.8 and max 0.2 moved to 0.3 and 0.9 become
// min 0.9 and max 0.3.
MidiMapping midiRangeMoved(const MidiMapping& mapping, double start, double end) {
    const double low = std::clamp(std::min(start, end), 0.0, 1.0);
    const double high = std::clamp(std::max(start, end), 0.0, 1.0);
    const bool reversed = mapping.min > mapping.max;
    return mapping.copyWith({.min = reversed ? high : low, .max = reversed ? low : high});
}

// chips() and learnChip() both call this, so a chip's index means the same target in each.
std::vector<MidiTarget> midiLearnAlsoTargets() {
    return {MidiSnapshotStep{-1}, MidiSnapshotStep{1}, MidiMetronome{}, MidiTapTempo{}};
}

// ---- MidiDialogModel ----

MidiDialogModel::MidiDialogModel(QObject* parent) : QObject(parent) {}

// The old connection goes first, or a rig no longer shown would keep refreshing this model. rig_
// is a QPointer that turns null when the controller is destroyed, which is why the methods below
// test it before use.
void MidiDialogModel::setRig(RigController* controller) {
    if (controller == rig_.data()) return;
    QObject::disconnect(listener_);
    rig_ = controller;
    if (controller != nullptr) listener_ = connect(controller, &RigController::changed, this, &MidiDialogModel::changed);
    emit rigChanged();
    emit changed();
}

// Ports are merged by name, and the first of a name sets its place in the list. The engine's state
// lists the disabled names, so a device missing from that list counts as enabled.
QVariantList MidiDialogModel::devices() const {
    QVariantList list;
    if (rig_.isNull()) return list;
    // One time for the whole build.
    const Millis now = rig_->clock().now();
    const Midi& midi = rig_->state().midi;
    std::vector<std::string> listed;
    for (const MidiDevice& device : midi.devices) {
        // A controller that both sends and receives may come as two ports of one name: it is one
        // controller to the user, as it is one name to enable and to map.
        if (std::find(listed.begin(), listed.end(), device.name) != listed.end()) continue;
        listed.push_back(device.name);
        const auto seen = rig_->midiSeen().find(device.name);
        const bool lively =
            midiDeviceLively(now, seen == rig_->midiSeen().end() ? std::nullopt : std::optional<Millis>(seen->second));
        const bool enabled = std::find(midi.disabled.begin(), midi.disabled.end(), device.name) == midi.disabled.end();
        list.push_back(QVariantMap{{QStringLiteral("name"), QString::fromStdString(device.name)},
                                   {QStringLiteral("lively"), lively},
                                   {QStringLiteral("enabled"), enabled}});
    }
    return list;
}

QString MidiDialogModel::learningText() const {
    if (rig_.isNull() || !rig_->learning()) return {};
    const S texts = S::of(this);
    return midiTargetName(texts, *rig_, *rig_->learning()) + QStringLiteral(": ") + texts.midiWaiting();
}

// Rows keep the order of the rig's list, because a row's place here is the index the editing
// methods take.
QVariantList MidiDialogModel::rows(MidiSet set) const {
    QVariantList list;
    if (rig_.isNull()) return list;
    const S texts = S::of(this);
    for (const MidiMapping& mapping : rig_->midiMappings(set)) list.push_back(rowVariant(mappingRowView(texts, *rig_, mapping)));
    return list;
}

QVariantList MidiDialogModel::chips() const {
    QVariantList list;
    if (rig_.isNull()) return list;
    const S texts = S::of(this);
    for (const MidiTarget& target : midiLearnAlsoTargets()) {
        const bool mapped = rig_->mappingFor(target).has_value();
        list.push_back(QVariantMap{{QStringLiteral("label"), midiTargetName(texts, *rig_, target)},
                                   {QStringLiteral("mapped"), mapped}});
    }
    return list;
}

QStringList MidiDialogModel::encodingNames() const {
    return midiEncodingNames(S::of(this));
}

// Gives a copy of the row, or none when the rig is gone or the index is outside the list. The
// edits of a row rely on it to ignore one that has vanished.
std::optional<MidiMapping> MidiDialogModel::mappingAt(MidiSet set, int index) const {
    if (rig_.isNull() || index < 0) return std::nullopt;
    const std::vector<MidiMapping> mappings = rig_->midiMappings(set);
    if (index >= static_cast<int>(mappings.size())) return std::nullopt;
    return mappings[static_cast<std::size_t>(index)];
}

// A mapping replaces the row and none erases it: index 1 with none turns [A, B, C] into [A, C].
// The lookup at the top also vouches for the rig and the index, which the lines after it use
// untested.
void MidiDialogModel::change(MidiSet set, int index, std::optional<MidiMapping> mapping) {
    if (!mappingAt(set, index)) return;
    std::vector<MidiMapping> mappings = rig_->midiMappings(set);
    if (mapping)
        mappings[static_cast<std::size_t>(index)] = *mapping;
    else
        mappings.erase(mappings.begin() + index);
    rig_->setMidiMappings(set, std::move(mappings));
}

// The mapping joins the end of the other set with its set field rewritten to match: for index 1,
// [A, B, C] and [X] become [A, C] and [X, B]. Both lists are built before either is sent, so
// neither depends on what the first call does to the rig's state.
void MidiDialogModel::move(MidiSet set, int index) {
    const std::optional<MidiMapping> mapping = mappingAt(set, index);
    if (!mapping) return;
    std::vector<MidiMapping> left = rig_->midiMappings(set);
    left.erase(left.begin() + index);
    const MidiSet other = otherSet(set);
    std::vector<MidiMapping> joined = rig_->midiMappings(other);
    joined.push_back(mapping->copyWith({.set = other}));
    // The set the mapping leaves first.
    rig_->setMidiMappings(set, std::move(left));
    rig_->setMidiMappings(other, std::move(joined));
}

// The number comes from QML as a bare int, so it is checked before the cast. signMagnitude is the
// upper bound: an encoding placed after it in the enum would be refused here.
void MidiDialogModel::setEncoding(const QString& set, int index, int encoding) {
    const std::optional<MidiMapping> mapping = mappingAt(midiSetOf(set), index);
    if (!mapping || encoding < 0 || encoding > static_cast<int>(MidiEncoding::signMagnitude)) return;
    change(midiSetOf(set), index, mapping->copyWith({.encoding = static_cast<MidiEncoding>(encoding)}));
}

// Reversing is a swap of min and max, so a request for the direction the mapping already has must
// return early; a second swap would undo the first.
void MidiDialogModel::setReversed(const QString& set, int index, bool reversed) {
    const std::optional<MidiMapping> mapping = mappingAt(midiSetOf(set), index);
    if (!mapping || (mapping->min > mapping->max) == reversed) return;
    change(midiSetOf(set), index, mapping->copyWith({.min = mapping->max, .max = mapping->min}));
}

void MidiDialogModel::setMomentary(const QString& set, int index, bool momentary) {
    const std::optional<MidiMapping> mapping = mappingAt(midiSetOf(set), index);
    if (!mapping) return;
    change(midiSetOf(set), index, mapping->copyWith({.toggle = !momentary}));
}

void MidiDialogModel::setRange(const QString& set, int index, double start, double end) {
    const std::optional<MidiMapping> mapping = mappingAt(midiSetOf(set), index);
    if (!mapping) return;
    change(midiSetOf(set), index, midiRangeMoved(*mapping, start, end));
}

void MidiDialogModel::move(const QString& set, int index) {
    move(midiSetOf(set), index);
}

void MidiDialogModel::forget(const QString& set, int index) {
    change(midiSetOf(set), index, std::nullopt);
}

void MidiDialogModel::setDeviceEnabled(const QString& name, bool enabled) {
    if (rig_.isNull()) return;
    rig_->setMidiEnabled(name.toStdString(), enabled);
}

void MidiDialogModel::cancelLearning() {
    if (rig_.isNull()) return;
    rig_->cancelMidiLearn();
}

void MidiDialogModel::learnChip(int index) {
    const std::vector<MidiTarget> targets = midiLearnAlsoTargets();
    if (rig_.isNull() || index < 0 || index >= static_cast<int>(targets.size())) return;
    rig_->learnMidi(targets[static_cast<std::size_t>(index)], MidiSet::controller);
}

// ---- MidiDialog ----

QString MidiDialog::viewUrl() {
    return QStringLiteral("qrc:/Ondrel/ui/midi/midi_dialog_view.qml");
}

// This coroutine uses context and rig only before the co_await: the dialog is opened first, and
// from then on it waits on the closing task alone.
QCoro::Task<> MidiDialog::show(QQuickItem* context, RigController& rig) {
    QObject* dialog = openRigDialog(context, viewUrl(), QStringLiteral("midi-dialog-view"), &rig);
    QCoro::Task<> closing = dialogClosed(dialog);
    co_await closing;
}

QObject* MidiDialog::show(QQuickItem* context, RigController* rig) {
    return openRigDialog(context, viewUrl(), QStringLiteral("midi-dialog-view"), rig);
}

}  // namespace ondrel::app
