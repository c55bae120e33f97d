/*
 * Backs the card that shows the user's own preset for a lesson and starts keeping, applying or
 * forgetting it. No answer is cached: the getters look the lesson up again from the item value and
 * read its preset through the lessons model, and the one changed signal tells QML to read them
 * anew. Replacing the lessons model moves the two connections that feed this signal. The button
 * handlers start their work without waiting for it, so the card refreshes when the lessons model
 * or the rig reports a change.
 */
#include "rig_settings.hpp"

#include "app/ui/setup_card/setup_card.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/workout_page/workout_page.hpp"

#include <utility>

namespace ondrel::app {

namespace {

QString qstr(const std::string& value) { return QString::fromStdString(value); }

// The preset's blocks by name, as the preset book names them: the library's item, else the asset
// kept with the preset, else "?".
QStringList blockNamesOf(const Preset& preset, const GearList& library) {
    // One entry per block in rig order, even for a block found nowhere, so an empty list means
    // that the preset has no blocks; setUpMine relies on this for its empty rig text.
    QStringList names;
    for (const SetupBlock& block : preset.setup.blocks) {
        if (const LibraryItem* item = itemOf(library.items(), block.asset))
            names << qstr(item->name);
        else if (const PresetAsset* kept = preset.assets.find(block.asset))
            names << qstr(kept->name);
        else
            names << QStringLiteral("?");
    }
    return names;
}

// The arguments are taken by value because the coroutine can outlive the button press that starts
// it. Nobody awaits the result, so a failure ends here as a log line.
QCoro::Task<> keep(QPointer<Lessons> lessons, std::string id, std::string name) {
    if (!lessons) co_return;
    try {
        QCoro::Task<Preset> keeping = lessons->keepMine(std::move(id), std::move(name));
        co_await keeping;
    } catch (const std::exception& error) {
        qWarning("lessons: the rig cannot be kept for the lesson: %s", error.what());
    }
}

}  // namespace

MySetupModel::MySetupModel(QObject* parent) : QObject(parent) {}

void MySetupModel::setLessonsObject(QObject* lessons) {
    auto* model = qobject_cast<Lessons*>(lessons);
    if (lessons_ == model) return;
    disconnect(lessonsConnection_);
    disconnect(rigConnection_);
    lessons_ = model;
    if (lessons_) {
        // Both sources are forwarded, since canKeep reads the running rig and the other getters
        // read the lessons model.
        lessonsConnection_ = connect(lessons_.data(), &Lessons::changed, this, &MySetupModel::changed);
        // The set-up shows nothing of the meters.
        rigConnection_ = connect(&lessons_->rigController(), &RigController::changed, this, &MySetupModel::changed);
    }
    emit changed();
}

void MySetupModel::setItemValue(const QVariant& value) {
    itemValue_ = value;
    emit changed();
}

void MySetupModel::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    emit changed();
}

S MySetupModel::_texts() const { return view_ ? S::of(view_.data()) : S::of(this); }

std::optional<LessonItem> MySetupModel::item() const { return lessonOf(itemValue_, lessons_.data()); }

std::optional<Preset> MySetupModel::preset() const {
    const auto lesson = item();
    if (!lesson || !lessons_) return std::nullopt;
    return lessons_->mineFor(lesson->id);
}

int MySetupModel::setupCount() const {
    const auto lesson = item();
    return lesson ? static_cast<int>(lesson->setups.size()) : 0;
}

bool MySetupModel::linked() const {
    const auto lesson = item();
    return lesson && lessons_ && lessons_->setups().find(lesson->id) != nullptr;
}

QString MySetupModel::presetName() const {
    const auto mine = preset();
    return mine ? qstr(mine->name) : QString();
}

QString MySetupModel::blocksLine() const {
    const auto mine = preset();
    if (!mine) return {};
    // preset() is empty without a lessons model, so lessons_ is set once a preset was found.
    return blockNamesOf(*mine, lessons_->library()).join(QStringLiteral(" → "));
}

QString MySetupModel::keepText() const {
    return kept() ? _texts().playerKeepMineAgain() : _texts().playerKeepMine();
}

bool MySetupModel::canKeep() const {
    return lessons_ && item() && !lessons_->rigController().state().rig.blocks.empty();
}

QCoro::Task<> MySetupModel::setUpMine() {
    const auto lesson = item();
    const auto mine = preset();
    if (!lesson || !mine || !lessons_) co_return;
    QPointer<Lessons> lessons = lessons_;
    const S s = _texts();
    const QStringList names = blockNamesOf(*mine, lessons->library());
    const QString newRig = names.isEmpty() ? s.playerEmptyRig() : names.join(QStringLiteral(" → "));
    const GearList* library = &lessons->library();
    // The label function gets its own copy of the preset's assets. An asset in neither the library
    // nor this copy is shown by its raw id.
    const OrderedMap<PresetAsset> assets = mine->assets;
    AssetLabel label = [library, assets](const std::string& asset) {
        if (const LibraryItem* found = itemOf(library->items(), asset)) return found->name;
        if (const PresetAsset* kept = assets.find(asset)) return kept->name;
        return asset;
    };
    QCoro::Task<bool> asking = confirmRigChange(view_.data(), *lessons, std::move(label), newRig, mine->setup,
                                                s.playerSetUpTitle(qstr(mine->name)));
    const bool replace = co_await asking;
    // The lessons model may go while the question is open, so the guarded pointer is tested again
    // before it is used.
    if (!replace || !lessons) co_return;
    QCoro::Task<bool> applying = lessons->setUpMine(lesson->id);
    co_await applying;
}

void MySetupModel::applyPressed() { discard(setUpMine()); }

void MySetupModel::keepPressed() {
    const auto lesson = item();
    if (!lesson || !canKeep()) return;
    discard(keep(lessons_, lesson->id, _texts().playerMineName(qstr(lesson->title)).toStdString()));
}

void MySetupModel::forgetPressed() {
    const auto lesson = item();
    if (lesson && lessons_) discard(lessons_->forgetMine(lesson->id));
}

}  // namespace ondrel::app
