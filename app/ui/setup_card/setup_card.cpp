/*
 * Compares a lesson's rig setup with the library and the present rig, asks the user, and applies
 * it on consent. A press on the card runs SetupCardModel::setUp, which passes the setup and any
 * substitutes to setUpApplied; that inspects gear, awaits confirmRigChange and then calls
 * Lessons::setUp. On success the setup's origin goes into a map shared by the cards, and the
 * lessons model's changed signal makes them read their properties again. Those properties are
 * worked out afresh on each read from shownSetup and _facts. Objects can vanish during an await,
 * so the runs hold QPointers and test them afterwards.
 */
#include "setup_card.hpp"

#include "app/ui/glass.hpp"
#include "app/ui/discard.hpp"
#include "app/ui/workout_page/workout_page.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cmath>
#include <set>
#include <utility>

namespace ondrel::app {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QString joined(const std::vector<std::string>& parts, const char* separator) {
    QStringList list;
    for (const std::string& part : parts) list << text(part);
    return list.join(QString::fromUtf8(separator));
}

// Takes the task by value, so the coroutine's frame owns it until it ends; the bool is dropped.
QCoro::Task<> discardBool(QCoro::Task<bool> task) { co_await task; }

// One entry per lessons model, shared by the cards. The pointers serve as keys and are not
// dereferenced through the map. There is no lock, so access has to stay on the UI thread.
std::map<const Lessons*, SetupOrigin>& origins() {
    static std::map<const Lessons*, SetupOrigin> kept;
    return kept;
}

}  // namespace

// ---- the card's facts ----

CardFacts cardFacts(const SetupSpec& lessonSetup, const std::vector<LibraryItem>& library, const EngineFormats& formats) {
    CardFacts facts;
    // Resolved without substitutes, so the missing list tells what the library itself lacks.
    const SetupResolution plain = resolve(lessonSetup, library, formats);
    facts.missing = plain.missing;
    const std::set<std::string> missing(plain.missing.begin(), plain.missing.end());
    for (const Gear& gear : lessonSetup.gear) facts.chips.push_back({gear.name, missing.contains(gear.name)});
    if (!facts.missing.empty()) {
        // Entries without an item, or for gear that is not missing, are left out. The keys of
        // stand are thus all names from missing, which lets substitutable compare the two sizes:
        // three missing gears with two substitutes leave the button disabled.
        for (const auto& [name, item] : substitutes(lessonSetup, library, formats))
            if (item && missing.contains(name)) facts.stand.put(name, *item);
    }
    return facts;
}

// ---- the confirmation ----

QString rigLine(const S& s, const Rig& rig, const AssetLabel& assetLabel) {
    if (rig.blocks.empty()) return s.playerEmptyRig();
    QStringList names;
    for (const Block& block : rig.blocks) names << text(block.name.empty() ? assetLabel(block.asset) : block.name);
    return names.join(QStringLiteral(" → "));
}

std::vector<ChangeLine> changeLines(const S& s, const Rig& current, const RigSetup& setup,
                                    const std::map<std::string, std::vector<Control>>& defaults,
                                    const AssetLabel& assetLabel, const OrderedMap<LibraryItem>& substitutes) {
    std::vector<ChangeLine> lines;
    for (const auto& [gear, item] : substitutes)
        lines.push_back({QStringLiteral("swap"), s.playerInsteadOf(text(gear), text(item.name))});
    // Labels are gathered from both rigs, since a removed block exists only in the current one and
    // an added block only in the setup. An asset used in both is entered once, as emplace keeps
    // the first entry.
    std::map<std::string, std::string> labels;
    for (const Block& block : current.blocks) labels.emplace(block.asset, assetLabel(block.asset));
    for (const SetupBlock& block : setup.blocks) labels.emplace(block.asset, assetLabel(block.asset));
    // Kept blocks get a line as well, so the user sees what stays and not just what changes.
    for (const RigDifference& difference : rigDiff(current.blocks, setup, defaults, labels)) {
        const QString name = text(difference.name);
        switch (difference.change) {
        case RigChange::added: lines.push_back({QStringLiteral("add"), s.playerAdded(name)}); break;
        case RigChange::removed: lines.push_back({QStringLiteral("remove"), s.playerRemoved(name)}); break;
        case RigChange::changed: {
            QStringList controls;
            for (const std::string& control : difference.controls) controls << text(control);
            lines.push_back({QStringLiteral("tune"), s.playerChanged(name, controls)});
            break;
        }
        case RigChange::kept: lines.push_back({QStringLiteral("check"), s.playerKept(name)}); break;
        }
    }
    // Exact comparison: a level that is not a number is never equal.
    if (!(current.inputDb == setup.inputDb))
        lines.push_back({QStringLiteral("input"), s.playerLevel(true, current.inputDb, setup.inputDb)});
    if (!(current.outputDb == setup.outputDb))
        lines.push_back({QStringLiteral("speaker"), s.playerLevel(false, current.outputDb, setup.outputDb)});
    return lines;
}

RigChangeQuestion rigChangeQuestion(const S& s, const Rig& current, const AssetLabel& assetLabel,
                                    const QString& newRig, const RigSetup& setup, const QString& title,
                                    const std::map<std::string, std::vector<Control>>& defaults,
                                    const OrderedMap<LibraryItem>& substitutes) {
    return RigChangeQuestion{title, s.playerSetUpBody(rigLine(s, current, assetLabel), newRig),
                             changeLines(s, current, setup, defaults, assetLabel, substitutes)};
}

QCoro::Task<bool> confirmRigChange(QQuickItem* context, Lessons& lessons, AssetLabel assetLabel, QString newRig,
                                   RigSetup setup, QString title, std::map<std::string, std::vector<Control>> defaults,
                                   OrderedMap<LibraryItem> substitutes) {
    // The engine is null when there is no context, so the window test after it is reached only
    // with a valid one.
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (engine == nullptr || context->window() == nullptr) co_return false;
    // The rig is read now, at the moment of asking, and not taken from the caller, who may have
    // awaited inspections since reading it.
    const RigChangeQuestion question = rigChangeQuestion(S::of(context), lessons.rigController().state().rig, assetLabel,
                                                         newRig, setup, title, defaults, substitutes);
    QVariantList lines;
    for (const ChangeLine& line : question.lines)
        lines << QVariantMap{{QStringLiteral("icon"), line.icon}, {QStringLiteral("text"), line.text}};
    QQmlComponent opener(engine);
    // The opener carries the texts as properties, and its inner component binds the dialog to
    // them. This way the texts reach QML as values and never become part of the source, so quotes
    // or braces in a name cannot break it.
    opener.setData("import QtQuick\nimport Ondrel\nQtObject {\n    id: opener\n    property string title\n"
                   "    property string body\n    property var lines\n"
                   "    property Component content: Component { SetupConfirm { title: opener.title; body: opener.body;"
                   " lines: opener.lines } }\n}\n",
                   QUrl(QStringLiteral("qrc:/Ondrel/SetupConfirmOpener.qml")));
    // Held in the coroutine's frame until the answer comes: the dialog's bindings read from this
    // object, and the content component belongs to it.
    std::unique_ptr<QObject> made(opener.createWithInitialProperties({{QStringLiteral("title"), question.title},
                                                                      {QStringLiteral("body"), question.body},
                                                                      {QStringLiteral("lines"), lines}}));
    if (!made) {
        qWarning("ui: the rig change dialog cannot be made: %s", qPrintable(opener.errorString()));
        co_return false;
    }
    auto* content = qvariant_cast<QQmlComponent*>(made->property("content"));
    QCoro::Task<QVariant> asking = showAppDialog(context, content);
    const QVariant answer = co_await asking;
    // Only a real bool that is true counts as consent. toBool alone would also accept other types,
    // such as a non-zero number or the string "true".
    co_return answer.isValid() && answer.typeId() == QMetaType::Bool && answer.toBool();
}

namespace {

// setUpLessonRig, answering whether the setup was applied.
QCoro::Task<bool> setUpApplied(QQuickItem* context, Lessons& lessons, SetupSpec lessonSetup,
                               OrderedMap<LibraryItem> substitutes) {
    QPointer<QQuickItem> view = context;
    QPointer<Lessons> model = &lessons;
    const SetupResolution resolution = resolve(lessonSetup, lessons.library().items(), lessons.formats(), substitutes);
    std::map<std::string, std::vector<Control>> defaults;
    std::set<std::string> looked;
    // A copy, because the rig's state may change while an inspection is awaited and a reference
    // into it could then dangle.
    const std::vector<Block> blocks = lessons.rigController().state().rig.blocks;
    for (const Block& block : blocks) {
        const LibraryItem* item = resolution.assets.find(block.asset);
        // Blocks whose asset the setup does not use are skipped. Two blocks of one asset lead to a
        // single inspection, and a failed one is not repeated, because the asset is noted before
        // the await.
        if (item == nullptr || looked.contains(block.asset)) continue;
        looked.insert(block.asset);
        QCoro::Task<std::optional<Block>> inspecting = lessons.rigController().inspect(*item);
        const std::optional<Block> inspected = co_await inspecting;
        if (!model) co_return false;
        // Without a result the asset simply has no entry in defaults, and the run goes on.
        if (inspected) defaults[block.asset] = inspected->controls;
    }
    // Tested after the last inspection, and also when there was none; a null context or one
    // without a window ends here, before any dialog.
    if (!view || !model || view->window() == nullptr) co_return false;
    const S s = S::of(view.data());
    QStringList names;
    for (const Gear& gear : lessonSetup.gear) {
        // The new rig is named by what will really be loaded: if gear A is missing and item B
        // stands in for it, the line shows B.
        const LibraryItem* stand = substitutes.find(gear.name);
        names << text(stand ? stand->name : gear.name);
    }
    const QString newRig = names.isEmpty() ? s.playerEmptyRig() : names.join(QStringLiteral(" → "));
    const OrderedMap<LibraryItem> items = resolution.assets;
    // The lambda owns its copy of the items, so the label function does not depend on this frame.
    // An asset that was not resolved is shown by its id.
    AssetLabel label = [items](const std::string& asset) {
        const LibraryItem* item = items.find(asset);
        return item ? item->name : asset;
    };
    QCoro::Task<bool> asking = confirmRigChange(view.data(), lessons, std::move(label), newRig, resolution.setup,
                                                s.playerSetUpTitle(text(lessonSetup.name)), defaults, substitutes);
    const bool replace = co_await asking;
    // The model may have gone while the dialog was open, so it is tested again before use.
    if (!replace || !model) co_return false;
    QCoro::Task<bool> applying = model->setUp(std::move(lessonSetup), std::move(substitutes));
    const bool applied = co_await applying;
    co_return applied;
}

}  // namespace

// Drops the answer of setUpApplied, so a caller cannot tell a refusal from a setup that was
// applied.
QCoro::Task<> setUpLessonRig(QQuickItem* context, Lessons& lessons, SetupSpec lessonSetup,
                             OrderedMap<LibraryItem> substitutes) {
    QCoro::Task<bool> running = setUpApplied(context, lessons, std::move(lessonSetup), std::move(substitutes));
    co_await running;
}

// A remembered origin counts only while the model reports an applied setup, so the entry need not
// be erased when the setup goes out of force.
std::optional<SetupOrigin> appliedOrigin(const Lessons& lessons) {
    if (!lessons.applied()) return std::nullopt;
    const auto found = origins().find(&lessons);
    if (found == origins().end()) return std::nullopt;
    return found->second;
}

void setAppliedOrigin(const Lessons& lessons, std::optional<SetupOrigin> origin) {
    if (origin)
        origins()[&lessons] = std::move(*origin);
    else
        origins().erase(&lessons);
}

// ---- the card ----

SetupCardModel::SetupCardModel(QObject* parent) : QObject(parent) {}

QObject* SetupCardModel::lessonsObject() const { return lessons_.data(); }

// An object of another type casts to null and so clears the model.
void SetupCardModel::setLessonsObject(QObject* lessons) { setLessons(qobject_cast<Lessons*>(lessons)); }

void SetupCardModel::setLessons(Lessons* lessons) {
    if (lessons_ == lessons) return;
    // The old connection has to go first, or the card would still react to the previous model.
    disconnect(lessonsConnection_);
    lessons_ = lessons;
    if (lessons_) lessonsConnection_ = connect(lessons_.data(), &Lessons::changed, this, &SetupCardModel::changed);
    emit changed();
}

// Unlike the other setters this one signals for an equal value too. A LessonItem is copied into
// own_ with a new identity, so an origin recorded for the lesson it replaces no longer matches;
// any other value clears own_ and is looked up later by lessonOf.
void SetupCardModel::setItemValue(const QVariant& value) {
    itemValue_ = value;
    own_.reset();
    if (value.metaType() == QMetaType::fromType<LessonItem>()) {
        own_ = value.value<LessonItem>();
        ownIdentity_ = std::make_shared<int>(0);
    }
    emit changed();
}

void SetupCardModel::setIndex(int index) {
    if (index_ == index) return;
    index_ = index;
    emit changed();
}

void SetupCardModel::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    emit changed();
}

S SetupCardModel::_texts() const { return view_ ? S::of(view_.data()) : S::of(this); }

// The card's own lesson comes before the lookup. Valid indices run from 0 to one below the number
// of setups: with two setups, -1 and 2 both give none.
std::optional<SetupSpec> SetupCardModel::shownSetup() const {
    std::optional<LessonItem> lesson = own_ ? own_ : lessonOf(itemValue_, lessons_.data());
    if (!lesson || index_ < 0 || static_cast<std::size_t>(index_) >= lesson->setups.size()) return std::nullopt;
    return lesson->setups[static_cast<std::size_t>(index_)];
}

std::optional<SetupOrigin> SetupCardModel::origin() const {
    if (!shownSetup()) return std::nullopt;
    // A lesson of the current catalogue is one object however it is given; any other lesson is
    // the card's own.
    const std::string id = own_ ? own_->id : itemValue_.toString().toStdString();
    // The storage address tells one loaded catalogue from another, while id and index name the
    // setup within it. Two cards given the same catalogue lesson, one by id and one as a
    // LessonItem, therefore get equal origins.
    if (lessons_ && lessons_->catalogue().item(id) != nullptr)
        return SetupOrigin{lessons_->catalogue().items.data(), id, index_};
    return SetupOrigin{ownIdentity_.get(), id, index_};
}

// Empty without a lessons model or a shown setup; the chips are then empty and the button
// disabled.
std::optional<CardFacts> SetupCardModel::_facts() const {
    const auto wanted = shownSetup();
    if (!wanted || !lessons_) return std::nullopt;
    return cardFacts(*wanted, lessons_->library().items(), lessons_->formats());
}

QString SetupCardModel::name() const {
    const auto wanted = shownSetup();
    return wanted ? text(wanted->name) : QString();
}

QString SetupCardModel::note() const {
    const auto wanted = shownSetup();
    return wanted ? text(wanted->note) : QString();
}

QVariantList SetupCardModel::chips() const {
    QVariantList out;
    if (const auto facts = _facts())
        for (const CardFacts::Chip& chip : facts->chips)
            out << QVariantMap{{QStringLiteral("name"), text(chip.name)}, {QStringLiteral("missing"), chip.missing}};
    return out;
}

QString SetupCardModel::missingLine() const {
    const auto facts = _facts();
    if (!facts || facts->ready()) return {};
    return _texts().playerMissing(joined(facts->missing, ", "));
}

// One line for each missing gear, including those without a substitute, which are what keeps the
// button disabled.
QStringList SetupCardModel::insteadLines() const {
    QStringList out;
    const auto facts = _facts();
    if (!facts) return out;
    const S s = _texts();
    for (const std::string& name : facts->missing) {
        if (const LibraryItem* item = facts->stand.find(name))
            out << s.playerInsteadOf(text(name), text(item->name));
        else
            out << s.playerNoSubstitute(text(name));
    }
    return out;
}

QString SetupCardModel::buttonText() const {
    const auto facts = _facts();
    if (facts && facts->substitutable()) return _texts().playerSetUpWithSubstitutes();
    return _texts().playerSetUpRig();
}

bool SetupCardModel::buttonEnabled() const {
    const auto facts = _facts();
    return facts && (facts->ready() || facts->substitutable());
}

QStringList SetupCardModel::snapshots() const {
    QStringList out;
    const auto wanted = shownSetup();
    if (!wanted || !lessons_) return out;
    const auto inForce = appliedOrigin(*lessons_);
    // Names appear only when the shown setup is the very one last recorded, so another card of the
    // same lesson with a different index shows none.
    if (!inForce || inForce != origin()) return out;
    for (const SetupSnapshot& snapshot : wanted->snapshots) out << text(snapshot.name);
    return out;
}

QCoro::Task<> SetupCardModel::setUp() {
    // Facts, setup and origin are taken before the first await. If the card is given another
    // lesson while the dialog is open, the run still applies and records the setup that was
    // pressed.
    const auto facts = _facts();
    const auto wanted = shownSetup();
    const auto from = origin();
    if (!facts || !wanted || !lessons_ || !buttonEnabled()) co_return;
    QPointer<Lessons> lessons = lessons_;
    QPointer<QQuickItem> view = view_;
    // buttonEnabled has just been checked, so when something is missing, stand holds a substitute
    // for each missing gear.
    OrderedMap<LibraryItem> chosen = facts->ready() ? OrderedMap<LibraryItem>{} : facts->stand;
    QCoro::Task<bool> running = setUpApplied(view.data(), *lessons, *wanted, std::move(chosen));
    // From here on only locals are used, because the card itself may have been destroyed during
    // the await.
    const bool applied = co_await running;
    // From now on the setup in force is this card's setup object.
    if (applied && lessons) {
        // Recorded before the signal, since cards read appliedOrigin again in response to it. The
        // origin is kept outside the model, so the signal has to be sent from here.
        setAppliedOrigin(*lessons, from);
        emit lessons->changed();
    }
}

void SetupCardModel::setUpPressed() { discard(setUp()); }

// The index counts in the order of snapshots() and is passed on unchecked; the call returns
// without waiting for the result.
void SetupCardModel::snapshotPressed(int index) {
    if (lessons_) discardBool(lessons_->recallSetupSnapshot(index));
}

// ---- the restore row ----

RigRestoreModel::RigRestoreModel(QObject* parent) : QObject(parent) {}

// Same rule as in SetupCardModel::setLessons: leave the old model before listening to the new one,
// and treat a foreign type as none.
void RigRestoreModel::setLessonsObject(QObject* lessons) {
    auto* model = qobject_cast<Lessons*>(lessons);
    if (lessons_ == model) return;
    disconnect(connection_);
    lessons_ = model;
    if (lessons_) connection_ = connect(lessons_.data(), &Lessons::changed, this, &RigRestoreModel::changed);
    emit changed();
}

// Having no model and having no message look the same to QML: an empty string.
QString RigRestoreModel::notice() const {
    if (!lessons_ || !lessons_->notice()) return {};
    return text(*lessons_->notice());
}

void RigRestoreModel::restorePressed() {
    if (lessons_) discard(lessons_->restore());
}

}  // namespace ondrel::app
