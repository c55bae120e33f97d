/*
 * Builds what the snapshot bar and its colour dialog show, and runs the dialogs behind the chips.
 * Free functions turn the preset book or a colour into plain lists, which the two models wrap as
 * variant maps for QML. A press goes from the bar's model to the book, at once or through a
 * coroutine that first asks the user, and the outcome shows when the book's changed signal is
 * passed on as the model's own. The coroutines hold the book by QPointer, since it can be
 * destroyed while a dialog is open, and test it after each answer.
 */
#include "app/ui/snapshot_bar/snapshot_bar.hpp"

#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/ui/presets_dialog/presets_dialog.hpp"

#include <QPointer>
#include <QQuickItem>

#include <utility>

namespace ondrel::app {
namespace {

// Without a chip to stand by, the menu opens at a fixed place of the screen.
const QPointF fixedMenuPlace(100, 90);

}  // namespace

QPointF snapshotMenuPlace(const QQuickItem* chip) {
    if (chip == nullptr || chip->window() == nullptr) return fixedMenuPlace;
    // The chip's lower left corner plus a gap of 4, mapped from the chip to its scene: an unscaled
    // chip 30 high with its top left at (200, 10) gives (200, 44).
    return chip->mapToScene(QPointF(0, chip->height() + 4));
}

QColor snapshotColour(std::uint32_t colour) {
    // The mask drops whatever the top byte holds before full alpha is set, so 15022389 (0xE53935)
    // becomes 0xFFE53935.
    return QColor::fromRgb(0xFF000000u | (colour & 0xFFFFFFu));
}

QString chipLabel(std::int64_t index, const QString& name) {
    // The number shown is one more than the index. A negative index falls through to the bare
    // name, like those from 9 on.
    if (index >= 0 && index < 9) return QString::number(index + 1) + QStringLiteral("  ") + name;
    return name;
}

std::vector<SnapshotChip> snapshotChips(const PresetBook& book) {
    std::vector<SnapshotChip> chips;
    const std::optional<Preset> active = book.active();
    if (!active) return chips;
    for (std::size_t at = 0; at < active->snapshots.size(); ++at) {
        const NamedSnapshot& snapshot = active->snapshots[at];
        const auto index = static_cast<std::int64_t>(at);
        // The index is the snapshot's position in the preset, and recall and the menu take it back
        // as it is. Without an active snapshot the comparison is false for every index, so no chip
        // is selected.
        chips.push_back(SnapshotChip{.index = index,
                                     .label = chipLabel(index, QString::fromStdString(snapshot.name)),
                                     .colour = snapshot.colour,
                                     .selected = book.activeSnapshot() == index});
    }
    return chips;
}

// A current value that is neither noColour nor in snapshotColours leaves all swatches at border 1,
// so the dialog then marks none of them.
std::vector<ColourSwatch> colourSwatches(std::int64_t current) {
    std::vector<ColourSwatch> swatches;
    swatches.push_back({noColour, current == noColour ? 2.5 : 1.0});
    for (std::int64_t value : snapshotColours) swatches.push_back({value, current == value ? 2.5 : 1.0});
    return swatches;
}

// The first four values are the strings snapshotMenu compares the choice with, so the two must
// change together.
std::vector<MenuChoice> snapshotMenuEntries(const S& texts, const RigController& rig, std::int64_t index) {
    std::vector<MenuChoice> entries{{QStringLiteral("update"), texts.rigKeepSettingsNow()},
                                   {QStringLiteral("rename"), texts.rename()},
                                   {QStringLiteral("colour"), texts.rigSnapshotColour()},
                                   {QStringLiteral("delete"), texts.accountDeleteConfirm()}};
    // These entries are built for the same recall target that snapshotMenu later hands to
    // midiMenuChosen, which gets the choice before the four above are tried.
    for (const MidiMenuItem& item : midiMenuItems(texts, rig, MidiSnapshotRecall{.index = index}))
        entries.push_back({item.value, item.text});
    return entries;
}

SnapshotBarModel::SnapshotBarModel(QObject* parent) : QObject(parent) {}

QObject* SnapshotBarModel::bookObject() const {
    return book_.data();
}

void SnapshotBarModel::setBook(QObject* book) {
    // An object that is not a PresetBook casts to null and so empties the bar just as a null book
    // does.
    auto* presets = qobject_cast<PresetBook*>(book);
    if (presets == book_) return;
    // Both old connections go before the new book is taken; otherwise a replaced book that lives
    // on would still make this model emit. On the first call the handles are empty and this does
    // nothing.
    QObject::disconnect(bookListener_);
    QObject::disconnect(rigListener_);
    book_ = presets;
    if (presets != nullptr) {
        bookListener_ = connect(presets, &PresetBook::changed, this, &SnapshotBarModel::changed);
        // The modified button follows the rig's settings as they change.
        rigListener_ = connect(&presets->rig(), &RigController::changed, this, &SnapshotBarModel::changed);
    }
    emit changed();
}

// This language counts only while there is no book; with one, the labels and tooltips take the
// book's own.
void SnapshotBarModel::setFrench(bool french) {
    if (french == french_) return;
    french_ = french;
    emit changed();
}

bool SnapshotBarModel::hasPreset() const {
    return book_ && book_->active().has_value();
}

QString SnapshotBarModel::presetsLabel() const {
    const std::optional<Preset> active = book_ ? book_->active() : std::nullopt;
    return active ? QString::fromStdString(active->name) : S(book_ ? book_->french() : french_).rigPresets();
}

QString SnapshotBarModel::presetsTooltip() const {
    // The hint explains the bar while no preset is active; once there is one the tooltip is empty.
    return hasPreset() ? QString() : S(book_ ? book_->french() : french_).rigNoPresetHint();
}

std::vector<SnapshotChip> SnapshotBarModel::chips() const {
    return book_ ? snapshotChips(*book_) : std::vector<SnapshotChip>{};
}

QVariantList SnapshotBarModel::chipList() const {
    QVariantList list;
    for (const SnapshotChip& chip : chips()) {
        // Without a colour the entry holds an invalid QVariant rather than a default colour, so
        // QML can tell "none" from black.
        list.append(QVariantMap{{QStringLiteral("index"), QVariant::fromValue(chip.index)},
                                {QStringLiteral("label"), chip.label},
                                {QStringLiteral("colour"), chip.colour ? QVariant(snapshotColour(*chip.colour)) : QVariant()},
                                {QStringLiteral("selected"), chip.selected}});
    }
    return list;
}

bool SnapshotBarModel::modified() const {
    // hasPreset() is false without a book, so the pointer is not followed when null.
    return hasPreset() && book_->modified();
}

void SnapshotBarModel::recall(int index) {
    if (book_) book_->recall(index);
}

void SnapshotBarModel::keep() {
    // With no active snapshot there is nothing to overwrite, and the call does nothing.
    if (book_ && book_->activeSnapshot()) book_->updateSnapshot(*book_->activeSnapshot());
}

void SnapshotBarModel::add(QQuickItem* context) {
    // The returned task is dropped: a QCoro coroutine starts at once and runs on to its end
    // without its task. Callers that must wait for the end use the static flows directly.
    if (book_) addSnapshot(context, *book_);
}

void SnapshotBarModel::menu(QQuickItem* context, int index) {
    if (book_) snapshotMenu(context, *book_, index);
}

void SnapshotBarModel::openPresets(QQuickItem* context) {
    if (book_) PresetsDialog::show(context, *book_);
}

QCoro::Task<> SnapshotBarModel::addSnapshot(QQuickItem* context, PresetBook& book) {
    const std::optional<Preset> active = book.active();
    // A snapshot belongs to a preset, so without an active one the user is not even asked.
    if (!active) co_return;
    const S texts(book.french());
    QPointer<PresetBook> held = &book;
    // The suggested name counts on from the snapshots there are: with three of them it is built
    // with the number 4.
    auto asking = asks().name(context, texts.rigSnapshotN(static_cast<int>(active->snapshots.size()) + 1),
                              texts.rigKeepSettingsAs(), texts.save());
    const std::optional<QString> name = co_await asking;
    // Tested in this order after the wait: no name ends the flow without saving, and a book
    // destroyed meanwhile must not be touched.
    if (!name || held.isNull()) co_return;
    try {
        auto saving = held->saveSnapshot(name->toStdString());
        co_await saving;
    } catch (const FileSystemError&) {
        // The book tells why on the rig page; the snapshots stay as they were.
    }
}

// Shows the menu, lets the MIDI handler claim the choice first, then carries out one of the four
// snapshot actions. Rename, colour and delete each open a second dialog, so they read the preset
// afresh after the menu closes and test the book again after the second answer.
QCoro::Task<> SnapshotBarModel::snapshotMenu(QQuickItem* context, PresetBook& book, std::int64_t index) {
    // The later dialogs open on the same item, so its life is watched as well as the book's.
    QPointer<QQuickItem> view = context;
    QPointer<PresetBook> held = &book;
    const S texts(book.french());
    const MidiTarget target = MidiSnapshotRecall{.index = index};
    auto choosing = asks().menu(context, snapshotMenuPlace(context), snapshotMenuEntries(texts, book.rig(), index));
    const std::optional<QString> chosen = co_await choosing;
    // A null context is allowed from the start, so a null view ends the flow only if there was an
    // item and it has gone since.
    if (!chosen || held.isNull() || (context != nullptr && view.isNull())) co_return;
    // Snapshot mappings learned here are the controller's, kept for every preset.
    if (midiMenuChosen(held->rig(), target, chosen, MidiSet::controller)) co_return;
    if (*chosen == QLatin1String("update")) {
        try {
            auto updating = held->updateSnapshot(index);
            co_await updating;
        } catch (const FileSystemError&) {
            // As for a new snapshot.
        }
    } else if (*chosen == QLatin1String("rename")) {
        const std::optional<Preset> active = held->active();
        // The preset may have changed while the menu was open, so the index is checked against the
        // snapshots of now; the sign is tested before the cast, which would turn -1 into a huge
        // position.
        if (!active || index < 0 || static_cast<std::size_t>(index) >= active->snapshots.size()) co_return;
        auto asking = asks().name(context, QString::fromStdString(active->snapshots[static_cast<std::size_t>(index)].name),
                                  texts.rename(), texts.rename());
        const std::optional<QString> name = co_await asking;
        if (!name || held.isNull() || !held->active()) co_return;
        auto renaming = held->renameSnapshot(index, name->toStdString());
        co_await renaming;
    } else if (*chosen == QLatin1String("colour")) {
        const std::optional<Preset> active = held->active();
        if (!active || index < 0 || static_cast<std::size_t>(index) >= active->snapshots.size()) co_return;
        const std::optional<std::uint32_t> colour = active->snapshots[static_cast<std::size_t>(index)].colour;
        // A stored colour is unsigned and stays at or above 0 when widened to 64 bits, so it
        // cannot be mistaken for noColour, which is -1.
        auto asking = asks().colour(context, colour ? static_cast<std::int64_t>(*colour) : noColour);
        const std::optional<std::int64_t> value = co_await asking;
        if (!value || held.isNull()) co_return;
        // Stays empty when the user picks noColour, which removes the colour; casting -1 instead
        // would store 0xFFFFFFFF. No answer at all has already ended the flow above.
        std::optional<std::uint32_t> chosenColour;
        if (*value != noColour) chosenColour = static_cast<std::uint32_t>(*value);
        auto colouring = held->colourSnapshot(index, chosenColour);
        co_await colouring;
    } else if (*chosen == QLatin1String("delete")) {
        // A snapshot goes only once the user confirms, as a preset does.
        const std::optional<Preset> active = held->active();
        if (!active || index < 0 || static_cast<std::size_t>(index) >= active->snapshots.size()) co_return;
        const QString name = QString::fromStdString(active->snapshots[static_cast<std::size_t>(index)].name);
        auto confirming = asks().confirm(context, QString(), texts.rigDeleteSnapshot(name), texts.accountDeleteConfirm());
        const bool sure = co_await confirming;
        // Besides a refusal, the loss of the book or of its active preset during the question ends
        // the flow without deleting.
        if (!sure || held.isNull() || !held->active()) co_return;
        auto deleting = held->deleteSnapshot(index);
        co_await deleting;
    }
}

void SnapshotColoursModel::setCurrent(qint64 current) {
    if (current == current_) return;
    current_ = current;
    emit changed();
}

QVariantList SnapshotColoursModel::swatches() const {
    QVariantList list;
    for (const ColourSwatch& swatch : colourSwatches(current_)) {
        // The colour is cast to 32 bits only when it is not noColour. The key carries the number
        // as it is, so the first swatch is "colour--1" and the next "colour-15022389".
        list.append(QVariantMap{
            {QStringLiteral("value"), QVariant::fromValue(swatch.value)},
            {QStringLiteral("colour"),
             swatch.value == noColour ? QVariant() : QVariant(snapshotColour(static_cast<std::uint32_t>(swatch.value)))},
            {QStringLiteral("border"), swatch.border},
            {QStringLiteral("key"), QStringLiteral("colour-") + QString::number(swatch.value)}});
    }
    return list;
}

}  // namespace ondrel::app
