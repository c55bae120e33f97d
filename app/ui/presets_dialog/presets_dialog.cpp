/*
 * Drives the presets dialog: it turns the preset book and the signed-in user's online presets into
 * lists for QML, and runs the longer user actions as coroutines that wait for a dialog, a file or
 * the server. QML passes back ids, indexes and menu values, which are looked up and copied into a
 * preset before its flow starts. Changes in the book, the account and the online shelf come back
 * through the changed signal, on which QML reads the lists again. The flows reach the user through
 * asks() and the message bar, and hold guarded or shared pointers because the dialog may go while
 * they wait.
 */
#include "app/ui/presets_dialog/presets_dialog.hpp"

#include "app/protocol/json.hpp"
#include "app/rig/bounded_read.hpp"
#include "app/rig/file_writer.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/store_failures.hpp"
#include "app/server/account.hpp"
#include "app/server/server.hpp"
#include "app/ui/account/account_scope.hpp"
#include "app/ui/tone3000_sync/tone3000_sync.hpp"

#include <QFile>
#include <QList>

#include <stdexcept>
#include <utility>

namespace ondrel::app {
namespace {

const QString joint = QStringLiteral("  ·  ");

void tellOn(const std::shared_ptr<MessageBar>& bar, const QString& text) {
    if (bar) bar->show(text);
}

// Compares through QString rather than byte by byte, so letters outside ASCII match as well: "Été"
// equals "été".
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// A blank query matches every preset. Otherwise the trimmed query may stand anywhere in the name,
// so " LEAD " finds "Clean lead".
bool matches(const Preset& preset, const QString& query) {
    const QString wanted = query.trimmed().toLower();
    return wanted.isEmpty() || QString::fromStdString(preset.name).toLower().contains(wanted);
}

}  // namespace

// ---- files ----

FileType presetFileType() {
    return FileType{QStringLiteral("Ondrel Studio"), QStringLiteral("ondrelrig"), QStringLiteral("application/json")};
}

// False means that the user chose no place. A failed write is not turned into false: its exception
// leaves through the task, and exportFlow catches it to tell the reason.
QCoro::Task<bool> savePresetFile(QString suggestedName, std::string text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    auto choosing = fileChooser().savePath(presetFileType(), suggestedName);
    const std::optional<QString> path = co_await choosing;
    if (!path) co_return false;
    writeUserFile(*path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    co_return true;
}

// None means that no file was chosen. The read is capped at presetFileLargest, and importFlow
// catches the FileTooLarge that can come out of here.
QCoro::Task<std::optional<std::string>> pickPresetFile() {
    auto choosing = fileChooser().openPath(presetFileType());
    const std::optional<QString> path = co_await choosing;
    if (!path) co_return std::nullopt;
    std::optional<std::string> text = readBounded(*path, presetFileLargest);
    co_return text;
}

// "My Lead/Clean" becomes "my-lead-clean.ondrelrig": lower case first, then the space and the
// slash each turn into a hyphen.
QString exportFileName(const QString& presetName) {
    QString name = presetName.toLower();
    for (QChar& c : name) {
        // Names come from imported files and the server: no separator or control character may
        // reach the suggested file name.
        if (c == u' ' || c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'-';
    }
    return name + QStringLiteral(".ondrelrig");
}

// ---- the name and confirmation dialogs ----

QCoro::Task<std::optional<QString>> askName(QQuickItem* context, QString initial, QString title,
                                            std::optional<QString> action) {
    const QString label = action ? *action : S::of(context).save();
    auto asking = asks().name(context, std::move(initial), std::move(title), label);
    std::optional<QString> name = co_await asking;
    // Trimmed here again because asks() may be an installed object other than QuickAsks; a blank
    // reply then still counts as none.
    if (name) name = givenName(*name);
    co_return name;
}

QCoro::Task<bool> confirmAction(QQuickItem* context, QString message, QString action) {
    auto asking = asks().confirm(context, QString(), std::move(message), std::move(action));
    const bool confirmed = co_await asking;
    co_return confirmed;
}

QString PresetsTexts::withTheApp(bool french) {
    return french ? QStringLiteral("AVEC L’APP") : QStringLiteral("WITH THE APP");
}

// ---- rows ----

QString PresetRow::facts(const S& texts) const {
    // The block count is always there, even for no blocks; the other facts join it when they
    // apply. A preset with 5 blocks, 2 snapshots and no looper gives two parts.
    QStringList parts{texts.rigBlocks(static_cast<int>(preset.setup.blocks.size()))};
    if (!preset.snapshots.empty()) parts << texts.rigSnapshots(static_cast<int>(preset.snapshots.size()));
    if (preset.hasLooper) parts << texts.rigLooperNotKept();
    return parts.join(joint);
}

QString PresetRow::blocks() const {
    QStringList names;
    for (const std::string& name : blockNames) names << QString::fromStdString(name);
    return names.join(QStringLiteral(" → "));
}

// A factory preset can only be duplicated or exported. The values are the words that menuChosen
// compares, so a new entry or a changed value needs the same change there.
std::vector<MenuChoice> PresetRow::menu(const S& texts) const {
    std::vector<MenuChoice> entries;
    if (!isFactory) entries.push_back({QStringLiteral("rename"), texts.rename()});
    entries.push_back({QStringLiteral("duplicate"), texts.rigDuplicate()});
    entries.push_back({QStringLiteral("export"), texts.rigExportToFile()});
    if (canPutOnline && !isFactory) entries.push_back({QStringLiteral("online"), texts.accountPutOnline()});
    if (!isFactory) entries.push_back({QStringLiteral("delete"), texts.accountDeleteConfirm()});
    return entries;
}

QString onlineFacts(const S& texts, const OnlinePreset& preset) {
    QStringList parts{texts.rigBlocks(static_cast<int>(preset.setup.blocks.size()))};
    if (!preset.snapshots.empty()) parts << texts.rigSnapshots(static_cast<int>(preset.snapshots.size()));
    return parts.join(joint);
}

// ---- the model ----

PresetsDialogModel::PresetsDialogModel(QObject* parent) : QObject(parent) {}

PresetsDialogModel::~PresetsDialogModel() {
    // Guarded pointers to the model are cleared later, in the QObject destructor, so the flag
    // marks it as closed from here on.
    closed_ = true;
}

QObject* PresetsDialogModel::bookObject() const {
    return book_.data();
}

void PresetsDialogModel::setBook(QObject* book) {
    // An object that is not a PresetBook casts to null and so clears the book, like passing null.
    auto* presets = qobject_cast<PresetBook*>(book);
    if (presets == book_) return;
    QObject::disconnect(bookListener_);
    book_ = presets;
    if (presets != nullptr)
        bookListener_ = connect(presets, &PresetBook::changed, this, [this] {
            _followAccount();
            emit changed();
        });
    // The shelf was made for the book before this one. It has to go first, because _followAccount
    // keeps a shelf that it finds.
    shelf_.reset();
    _followAccount();
    emit changed();
}

void PresetsDialogModel::setView(QQuickItem* view) {
    if (view == view_) return;
    view_ = view;
    _followAccount();
    emit changed();
}

void PresetsDialogModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit changed();
}

bool PresetsDialogModel::french() const {
    return book_ && book_->french();
}

// Brings the account, its listener and the shelf in line with the view and the book. It runs again
// on each change of the account or the book, so it must do no harm when nothing differs: the
// listener is renewed only for another account.
void PresetsDialogModel::_followAccount() {
    Account* account = view_ ? AccountScope::maybeOf(view_) : nullptr;
    if (account != account_) {
        QObject::disconnect(accountListener_);
        account_ = account;
        if (account != nullptr)
            accountListener_ = connect(account, &Account::changed, this, [this] {
                _followAccount();
                emit changed();
            });
    }
    // An online shelf needs both a signed-in account and a book, since it is built on the two.
    const bool signedIn = account != nullptr && account->signedIn() && book_;
    if (!signedIn) {
        // A flow that is still waiting may share the shelf and keep it alive after the reset, so
        // the listener is cut by hand to stop its signals from reaching this model.
        if (shelf_) QObject::disconnect(shelfListener_);
        shelf_.reset();
        online_ = false;
        return;
    }
    // A shelf already there is kept, and with it the list or the failure it holds, so an ordinary
    // change of the book does not empty the online page.
    if (!shelf_) {
        shelf_ = std::make_shared<OnlinePresets>(*account, *book_);
        shelfListener_ = connect(shelf_.get(), &OnlinePresets::changed, this, &PresetsDialogModel::changed);
    }
}

bool PresetsDialogModel::keepEnabled() const {
    // With no blocks on the rig there is nothing to keep as a preset.
    return book_ && !book_->rig().state().rig.blocks.empty();
}

bool PresetsDialogModel::showSearch() const {
    // Both lists count together and without the query: one preset alone shows no search, one of
    // each kind does. A search that finds nothing therefore does not hide its own field.
    return book_ && book_->presets().size() + book_->factory().size() > 1;
}

bool PresetsDialogModel::anyPreset() const {
    return book_ && (!book_->presets().empty() || !book_->factory().empty());
}

bool PresetsDialogModel::showFactoryHeading() const {
    return book_ && !book_->factory().empty();
}

// Gives the user's presets or the factory ones in the book's order, narrowed by the query. The
// rows are built anew on each call and hold copies, so they do not follow later changes of the
// book.
std::vector<PresetRow> PresetsDialogModel::rows(bool factory) const {
    std::vector<PresetRow> out;
    if (!book_) return out;
    const std::vector<Preset>& presets = factory ? book_->factory() : book_->presets();
    for (const Preset& preset : presets) {
        if (!matches(preset, query_)) continue;
        out.push_back(PresetRow{.preset = preset,
                                .blockNames = book_->blockNames(preset),
                                .active = book_->activeId() == preset.id,
                                .isFactory = factory,
                                .canPutOnline = !factory && shelf_ != nullptr});
    }
    return out;
}

QVariantList PresetsDialogModel::rowList(bool factory) const {
    const S texts(french());
    QVariantList list;
    for (const PresetRow& row : rows(factory)) {
        QVariantList menu;
        for (const MenuChoice& entry : row.menu(texts))
            menu.append(QVariantMap{{QStringLiteral("value"), entry.value}, {QStringLiteral("text"), entry.text}});
        list.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(row.preset.id)},
                                {QStringLiteral("name"), QString::fromStdString(row.preset.name)},
                                {QStringLiteral("facts"), row.facts(texts)},
                                {QStringLiteral("blocks"), row.blocks()},
                                {QStringLiteral("active"), row.active},
                                {QStringLiteral("factory"), row.isFactory},
                                {QStringLiteral("menu"), menu}});
    }
    return list;
}

bool PresetsDialogModel::restoreAtStart() const {
    return book_ && book_->restoreAtStart();
}

void PresetsDialogModel::setRestoreAtStart(bool restore) {
    if (book_) book_->setRestoreAtStart(restore);
    // Sent even without a book, when nothing was stored, so that bindings read the value in force
    // again.
    emit changed();
}

bool PresetsDialogModel::startEmptyNext() const {
    return book_ && book_->startEmptyNext();
}

void PresetsDialogModel::setStartEmptyNext(bool empty) {
    if (book_) book_->setStartEmptyNext(empty);
    emit changed();
}

// The order of the tests matters: a failure wins over a list that the shelf may still hold, and a
// list not yet there counts as loading, apart from one that came back empty.
OnlineView PresetsDialogModel::onlineView() const {
    if (!shelf_) return OnlineView::loading;
    if (shelf_->failure()) return OnlineView::failure;
    if (!shelf_->presets()) return OnlineView::loading;
    if (shelf_->presets()->empty()) return OnlineView::empty;
    return OnlineView::rows;
}

QString PresetsDialogModel::onlineViewName() const {
    switch (onlineView()) {
        case OnlineView::failure: return QStringLiteral("failure");
        case OnlineView::loading: return QStringLiteral("loading");
        case OnlineView::empty: return QStringLiteral("empty");
        case OnlineView::rows: break;
    }
    return QStringLiteral("rows");
}

QString PresetsDialogModel::onlineFailure() const {
    if (!shelf_ || !shelf_->failure()) return {};
    return S(french()).accountFailure(*shelf_->failure());
}

QVariantList PresetsDialogModel::onlineRows() const {
    QVariantList list;
    if (!shelf_ || !shelf_->presets()) return list;
    const S texts(french());
    int index = 0;
    for (const OnlinePreset& preset : *shelf_->presets()) {
        // The index is the place in the shelf's list, and onlineChosen takes it back to find the
        // preset.
        list.append(QVariantMap{{QStringLiteral("index"), index++},
                                {QStringLiteral("name"), QString::fromStdString(preset.name)},
                                {QStringLiteral("facts"), onlineFacts(texts, preset)}});
    }
    return list;
}

// Looks through the user's presets first, then the factory ones, so the user's wins should both
// hold the id. The result is a copy, which a flow can keep across its waits whatever happens to
// the book's lists.
std::optional<Preset> PresetsDialogModel::presetOf(const QString& id) const {
    if (!book_) return std::nullopt;
    const std::string wanted = id.toStdString();
    for (const Preset& preset : book_->presets())
        if (preset.id == wanted) return preset;
    for (const Preset& preset : book_->factory())
        if (preset.id == wanted) return preset;
    return std::nullopt;
}

void PresetsDialogModel::save() {
    // The coroutine runs at once up to its first real wait and goes on by itself after the
    // returned task is dropped; the other actions start their flows in the same way.
    saveFlow();
}

void PresetsDialogModel::load(const QString& id) {
    if (std::optional<Preset> preset = presetOf(id)) loadFlow(std::move(*preset));
}

void PresetsDialogModel::menuChosen(const QString& id, const QString& value) {
    std::optional<Preset> preset = presetOf(id);
    // The preset may have been removed since the menu was built; then nothing happens, as for a
    // value that matches none of the words below.
    if (!preset) return;
    if (value == QLatin1String("rename")) renameFlow(std::move(*preset));
    else if (value == QLatin1String("duplicate")) duplicateFlow(std::move(*preset));
    else if (value == QLatin1String("export")) exportFlow(std::move(*preset));
    else if (value == QLatin1String("online")) putOnlineFlow(std::move(*preset));
    else if (value == QLatin1String("delete")) deleteFlow(std::move(*preset));
}

void PresetsDialogModel::importFile() {
    importFlow();
}

void PresetsDialogModel::chooseOnline(bool online) {
    if (!shelf_) return;
    online_ = online;
    // Sent before the refresh, so the page switches at once and does not wait for the server.
    // Choosing the online page asks for the list each time.
    emit changed();
    if (online) refreshFlow();
}

void PresetsDialogModel::refreshOnline() {
    refreshFlow();
}

void PresetsDialogModel::onlineChosen(int index, const QString& value) {
    // The list may have changed since QML read its rows, so the index is checked against the
    // present one: with 3 presets, 3 or more is ignored.
    if (!shelf_ || !shelf_->presets() || index < 0 || static_cast<std::size_t>(index) >= shelf_->presets()->size()) return;
    // Copied out of the shelf, because a refresh during the flow's wait may replace the list.
    OnlinePreset preset = (*shelf_->presets())[static_cast<std::size_t>(index)];
    if (value == QLatin1String("download")) downloadFlow(std::move(preset));
    else if (value == QLatin1String("delete")) deleteOnlineFlow(std::move(preset));
}

void PresetsDialogModel::close() {
    closed_ = true;
}

// ---- the flows ----
// Each holds the model by a guarded pointer across its waits: "open" is the model still there and
// not closed.

QCoro::Task<> PresetsDialogModel::saveFlow() {
    QPointer<PresetsDialogModel> self = this;
    QPointer<PresetBook> book = book_;
    QPointer<QQuickItem> view = view_;
    if (!book) co_return;
    const S texts(book->french());
    const std::optional<Preset> active = book->active();
    auto asking = askName(view, active ? QString::fromStdString(active->name) : QString(), texts.rigKeepRigAs(),
                          texts.save());
    const std::optional<QString> name = co_await asking;
    // The user may have closed the dialog, or the book may have gone, during the wait. The same
    // test follows the second question, since each wait can change this.
    if (!name || self.isNull() || !self->_open() || book.isNull()) co_return;
    const std::string wanted = name->toStdString();
    bool clash = false;
    // Only the user's own presets can clash, not the factory ones. With "Lead" in the book, typing
    // "lead" clashes, and so does keeping the proposed name of the active preset.
    for (const Preset& preset : book->presets()) clash = clash || sameNameIgnoringCase(preset.name, wanted);
    if (clash) {
        auto confirming = confirmAction(view, texts.rigReplacePreset(*name), texts.replace());
        const bool replace = co_await confirming;
        if (!replace || self.isNull() || !self->_open() || book.isNull()) co_return;
    }
    try {
        auto saving = book->saveCurrent(wanted);
        co_await saving;
    } catch (const FileSystemError&) {
        // The book has told why on the rig page; the dialog stays for another try.
    }
}

// Loads in a fixed order: consent, tone references, then the board. The references are settled
// before apply, so a synchronization that does not succeed leaves the present board untouched.
QCoro::Task<> PresetsDialogModel::loadFlow(Preset preset) {
    QPointer<PresetsDialogModel> self = this;
    QPointer<PresetBook> book = book_;
    QPointer<QQuickItem> view = view_;
    if (!book) co_return;
    const S texts(book->french());
    // The question protects a board that has blocks; an empty one is replaced without asking.
    if (!book->rig().state().rig.blocks.empty()) {
        auto confirming = confirmAction(view, texts.rigReplaceBoard(QString::fromStdString(preset.name)), texts.rigLoad());
        const bool go = co_await confirming;
        if (!go) co_return;
    }
    // This test stands outside the branch, so it holds both with and without the question.
    if (self.isNull() || !self->_open() || book.isNull()) co_return;
    auto syncing = synchronizeToneReferences(view, *book, preset);
    const bool synced = co_await syncing;
    if (!synced || self.isNull() || !self->_open() || book.isNull()) co_return;
    auto applying = book->apply(preset);
    const bool applied = co_await applying;
    // The dialog closes only after the preset was applied; otherwise it stays open for another
    // choice.
    if (applied && !self.isNull() && self->_open()) emit self->closeRequested();
}

QCoro::Task<> PresetsDialogModel::renameFlow(Preset preset) {
    QPointer<PresetBook> book = book_;
    if (!book) co_return;
    const S texts(book->french());
    auto asking = askName(view_, QString::fromStdString(preset.name), texts.rename(), texts.rename());
    const std::optional<QString> name = co_await asking;
    // The book is all that is needed from here, so the rename goes through even when the dialog
    // has closed. No member may be touched after the wait, as the model itself may be gone.
    if (!name || book.isNull()) co_return;
    auto renaming = book->rename(preset, name->toStdString());
    co_await renaming;
}

QCoro::Task<> PresetsDialogModel::duplicateFlow(Preset preset) {
    QPointer<PresetBook> book = book_;
    if (!book) co_return;
    auto duplicating = book->duplicate(std::move(preset));
    co_await duplicating;
}

QCoro::Task<> PresetsDialogModel::deleteFlow(Preset preset) {
    QPointer<PresetBook> book = book_;
    if (!book) co_return;
    const S texts(book->french());
    // The view and the preset's name are read before the wait. Afterwards the flow uses its own
    // copies and the guarded book, so a confirmed removal does not depend on the dialog.
    auto confirming = confirmAction(view_, texts.rigDeletePreset(QString::fromStdString(preset.name)),
                                    texts.accountDeleteConfirm());
    const bool sure = co_await confirming;
    if (!sure || book.isNull()) co_return;
    auto removing = book->remove(std::move(preset));
    co_await removing;
}

QCoro::Task<> PresetsDialogModel::exportFlow(Preset preset) {
    // The message shows even when the dialog has closed meanwhile.
    const std::shared_ptr<MessageBar> bar = messageBar();
    QPointer<PresetBook> book = book_;
    if (!book) co_return;
    const S texts(book->french());
    // Taken before the preset is moved into exportText, since the file name and the messages below
    // still need it.
    const QString name = QString::fromStdString(preset.name);
    auto exporting = book->exportText(std::move(preset));
    std::string text = co_await exporting;
    // A write the system refuses is told with its reason; the preset stays as it is.
    std::optional<QString> told;
    try {
        auto saving = savePresetFile(exportFileName(name), std::move(text));
        const bool saved = co_await saving;
        // When the user cancels the file dialog, told stays empty and no message appears.
        if (saved) told = texts.audioTakeSaved(name);
    } catch (const std::exception& failure) {
        told = texts.fileNotSaved(name, writeFailureReason(failure, texts));
    }
    if (told) tellOn(bar, *told);
}

QCoro::Task<> PresetsDialogModel::importFlow() {
    // Taken before the first wait, so the outcome can be told even if the dialog closes while the
    // file is chosen or read.
    const std::shared_ptr<MessageBar> bar = messageBar();
    QPointer<PresetBook> book = book_;
    if (!book) co_return;
    const S texts(book->french());
    std::optional<std::string> text;
    try {
        auto picking = pickPresetFile();
        text = co_await picking;
    } catch (const FileTooLarge& large) {
        tellOn(bar, QString::fromStdString(StoreNotices(texts.french()).tooLarge(large)));
        co_return;
    }
    // The book may have gone while the file dialog was open. No file chosen ends the flow
    // silently.
    if (!text || book.isNull()) co_return;
    // Success and the failures with a text of their own set this one message, so at most one is
    // shown, after the import has ended.
    std::optional<QString> message;
    try {
        auto importing = book->import(*text);
        const Preset imported = co_await importing;
        message = texts.rigImported(QString::fromStdString(imported.name));
    } catch (const PresetProblem& problem) {
        message = QString::fromStdString(StoreNotices(texts.french()).problem(problem));
    } catch (const DamagedAsset& damaged) {
        message = QString::fromStdString(StoreNotices(texts.french()).damaged(damaged));
    } catch (const FormatError& error) {
        message = QString::fromUtf8(error.what());
    } catch (const FileSystemError&) {
        // Told by the book on the rig page.
    }
    if (message) tellOn(bar, *message);
}

QCoro::Task<> PresetsDialogModel::refreshFlow() {
    // The shared pointer keeps the shelf alive through the wait, even if signing out makes
    // _followAccount drop the model's own.
    std::shared_ptr<OnlinePresets> shelf = shelf_;
    if (!shelf) co_return;
    auto refreshing = shelf->refresh();
    co_await refreshing;
}

QCoro::Task<> PresetsDialogModel::putOnlineFlow(Preset preset) {
    QPointer<PresetsDialogModel> self = this;
    std::shared_ptr<OnlinePresets> shelf = shelf_;
    if (!shelf) co_return;
    const S texts(french());
    std::optional<QString> message;
    try {
        auto putting = shelf->putOnline(preset);
        co_await putting;
        message = texts.accountPutOnlineDone(QString::fromStdString(preset.name));
    } catch (const ServerFailure& failure) {
        message = texts.accountFailure(failure);
    }
    // Unlike an export or import, the outcome is told only while the dialog is open, so the bar is
    // fetched here, after the wait.
    if (message && !self.isNull() && self->_open()) tellOn(messageBar(), *message);
}

QCoro::Task<> PresetsDialogModel::deleteOnlineFlow(OnlinePreset preset) {
    QPointer<PresetsDialogModel> self = this;
    std::shared_ptr<OnlinePresets> shelf = shelf_;
    if (!shelf) co_return;
    const S texts(french());
    auto confirming = confirmAction(view_, texts.accountDeleteOnline(QString::fromStdString(preset.name)),
                                    texts.accountDeleteConfirm());
    const bool sure = co_await confirming;
    // Once confirmed, the deletion goes on even if the dialog closes, as the flow holds the shelf
    // itself. Success gives no message; only a server failure sets one.
    if (!sure) co_return;
    std::optional<QString> message;
    try {
        auto deleting = shelf->deleteOnline(std::move(preset));
        co_await deleting;
    } catch (const ServerFailure& failure) {
        message = texts.accountFailure(failure);
    }
    if (message && !self.isNull() && self->_open()) tellOn(messageBar(), *message);
}

QCoro::Task<> PresetsDialogModel::downloadFlow(OnlinePreset preset) {
    QPointer<PresetsDialogModel> self = this;
    std::shared_ptr<OnlinePresets> shelf = shelf_;
    if (!shelf) co_return;
    const S texts(french());
    const QString name = QString::fromStdString(preset.name);
    // Asks before a download replaces a local preset of the same name; without such a preset it
    // starts at once.
    if (shelf->sameName(preset)) {
        auto confirming = confirmAction(view_, texts.accountReplaceLocal(name), texts.replace());
        const bool replace = co_await confirming;
        if (!replace) co_return;
    }
    auto downloading = shelf->download(std::move(preset));
    const Preset written = co_await downloading;
    QString message = texts.accountDownloaded(name);
    QList<int> blocks;
    // Positions count from 0 and the message from 1, so missing blocks at 0 and 3 are told as 1
    // and 4. They are added to the message of success, since the preset has been written all the
    // same.
    for (const MissingBlock& block : shelf->missing(written)) blocks << static_cast<int>(block.position) + 1;
    if (!blocks.isEmpty()) message += QStringLiteral(" ") + texts.accountMissingBlocks(blocks);
    if (!self.isNull() && self->_open()) tellOn(messageBar(), message);
}

// The book goes as a QObject pointer because setBook takes one and casts it back. It is passed by
// address without ownership, and the task ends when the dialog closes, whatever value it closes
// with.
QCoro::Task<> PresetsDialog::show(QQuickItem* context, PresetBook& book) {
    auto showing = showModuleDialog(context, QStringLiteral("PresetsDialog"),
                                    {{QStringLiteral("book"), QVariant::fromValue<QObject*>(&book)}});
    co_await showing;
}

}  // namespace ondrel::app
