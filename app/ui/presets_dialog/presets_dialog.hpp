#pragma once
// The presets dialog: keeping the rig on the board as a named preset, finding and loading a kept
// one, renaming, duplicating, exporting, deleting and importing presets, the two start-up options,
// and, while an account is signed in, the presets kept online (put online, download, delete
// online). PresetsDialogModel holds the dialog's view state (the search, which list is shown, the
// account's online presets) and runs its flows; presets_dialog.qml draws it.
//
// Also here, for other screens: savePresetFile and pickPresetFile (the preset file dialogs) and
// askName and confirmAction (the name and confirmation dialogs).
//
// Every flow is a chain of waits (dialogs, the store, the engine, the server) that may interleave;
// save and load check after their waits that the dialog is still open, the online actions check
// before their messages.
#include "app/l10n/strings.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/presets.hpp"
#include "app/server/account.hpp"
#include "app/server/online_presets.hpp"
#include "app/ui/io_bar/file_chooser.hpp"
#include "app/ui/presets_dialog/asks.hpp"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

// The preset file type of both file dialogs.
FileType presetFileType();
// Writes the text as UTF-8 where the user chooses under the suggested name: true when written,
// false when cancelled. Throws std::runtime_error when the file cannot be written whole.
QCoro::Task<bool> savePresetFile(QString suggestedName, std::string text);
// The chosen file's whole content as UTF-8 text, or none when cancelled. Throws
// std::runtime_error when the file cannot be read.
QCoro::Task<std::optional<std::string>> pickPresetFile();
// The file name a preset is offered for export under: the name in lower case with every space,
// "/", "\" and control character made "-", and ".ondrelrig".
QString exportFileName(const QString& presetName);

// The name dialog: a trimmed, non-empty name, or none.
QCoro::Task<std::optional<QString>> askName(QQuickItem* context, QString initial, QString title,
                                            std::optional<QString> action = std::nullopt);
// The confirmation dialog: true only when the action was chosen.
QCoro::Task<bool> confirmAction(QQuickItem* context, QString message, QString action);

// The dialog's own texts.
struct PresetsTexts {
    static QString withTheApp(bool french);
};

// One row of the device list.
struct PresetRow {
    Preset preset;
    std::vector<std::string> blockNames;
    bool active = false;
    bool isFactory = false;
    bool canPutOnline = false;  // a user preset while signed in

    // "{n} blocks  ·  {n} snapshots  ·  the looper's recordings are not kept", as they apply.
    QString facts(const S& texts) const;
    // The block names joined by " → ".
    QString blocks() const;
    // "rename", "duplicate", "export", "online", "delete", as they apply.
    std::vector<MenuChoice> menu(const S& texts) const;
};

// One row of the online list.
QString onlineFacts(const S& texts, const OnlinePreset& preset);

// What the online list shows: the failure of the last fetch, a spinner before the first list, the
// empty text, or the rows.
enum class OnlineView { failure, loading, empty, rows };

class PresetsDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* book READ bookObject WRITE setBook NOTIFY changed)
    // The dialog's view: where the account is looked up and the dialogs open.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool keepEnabled READ keepEnabled NOTIFY changed)
    Q_PROPERTY(bool showSearch READ showSearch NOTIFY changed)
    Q_PROPERTY(bool anyPreset READ anyPreset NOTIFY changed)
    Q_PROPERTY(bool showFactoryHeading READ showFactoryHeading NOTIFY changed)
    // Each a map of "id", "name", "facts", "blocks", "active", "factory", "menu" (entries).
    Q_PROPERTY(QVariantList userRows READ userRows NOTIFY changed)
    Q_PROPERTY(QVariantList factoryRows READ factoryRows NOTIFY changed)
    Q_PROPERTY(bool restoreAtStart READ restoreAtStart WRITE setRestoreAtStart NOTIFY changed)
    Q_PROPERTY(bool startEmptyNext READ startEmptyNext WRITE setStartEmptyNext NOTIFY changed)
    // "failure", "loading", "empty" or "rows".
    Q_PROPERTY(QString onlineView READ onlineViewName NOTIFY changed)
    Q_PROPERTY(QString onlineFailure READ onlineFailure NOTIFY changed)
    // Each a map of "index", "name", "facts".
    Q_PROPERTY(QVariantList onlineRows READ onlineRows NOTIFY changed)
    Q_PROPERTY(QString texts READ textsName NOTIFY changed)
  public:
    explicit PresetsDialogModel(QObject* parent = nullptr);
    ~PresetsDialogModel() override;

    QObject* bookObject() const;
    PresetBook* book() const { return book_.data(); }
    void setBook(QObject* book);
    QQuickItem* view() const { return view_.data(); }
    void setView(QQuickItem* view);
    QString query() const { return query_; }
    void setQuery(const QString& query);

    bool online() const { return online_; }
    bool signedIn() const { return shelf_ != nullptr; }
    bool keepEnabled() const;
    bool showSearch() const;
    bool anyPreset() const;
    bool showFactoryHeading() const;
    std::vector<PresetRow> rows(bool factory) const;
    QVariantList userRows() const { return rowList(false); }
    QVariantList factoryRows() const { return rowList(true); }
    bool restoreAtStart() const;
    void setRestoreAtStart(bool restore);
    bool startEmptyNext() const;
    void setStartEmptyNext(bool empty);
    OnlineView onlineView() const;
    QString onlineViewName() const;
    QString onlineFailure() const;
    QVariantList onlineRows() const;
    const OnlinePresets* shelf() const { return shelf_.get(); }
    QString textsName() const { return french() ? QStringLiteral("fr") : QStringLiteral("en"); }
    bool french() const;

    // The actions, each started without waiting; a row by its preset's id, an online row by its
    // index in the online list.
    Q_INVOKABLE void save();
    Q_INVOKABLE void load(const QString& id);
    Q_INVOKABLE void menuChosen(const QString& id, const QString& value);
    Q_INVOKABLE void importFile();
    Q_INVOKABLE void chooseOnline(bool online);
    Q_INVOKABLE void refreshOnline();
    Q_INVOKABLE void onlineChosen(int index, const QString& value);
    // The dialog has closed: the flows still running stop at their next check.
    Q_INVOKABLE void close();

    // The flows, for callers that wait for their end.
    QCoro::Task<> saveFlow();
    QCoro::Task<> loadFlow(Preset preset);
    QCoro::Task<> renameFlow(Preset preset);
    QCoro::Task<> duplicateFlow(Preset preset);
    QCoro::Task<> deleteFlow(Preset preset);
    QCoro::Task<> exportFlow(Preset preset);
    QCoro::Task<> importFlow();
    QCoro::Task<> putOnlineFlow(Preset preset);
    QCoro::Task<> deleteOnlineFlow(OnlinePreset preset);
    QCoro::Task<> downloadFlow(OnlinePreset preset);
    QCoro::Task<> refreshFlow();

    // The preset of an id among the user's, then the factory's.
    std::optional<Preset> presetOf(const QString& id) const;

  signals:
    void changed();
    // A preset was loaded: the dialog closes.
    void closeRequested();

  private:
    // Follows the account above the view: with a signed-in one the shelf is made once, without
    // it is let go and the device list shown.
    void _followAccount();
    QVariantList rowList(bool factory) const;
    bool _open() const { return !closed_; }

    QPointer<PresetBook> book_;
    QPointer<QQuickItem> view_;
    QPointer<Account> account_;
    QMetaObject::Connection bookListener_;
    QMetaObject::Connection accountListener_;
    QMetaObject::Connection shelfListener_;
    QString query_;
    bool online_ = false;
    bool closed_ = false;
    // Shared with the flows still waiting on it, so that letting it go never pulls it from under them.
    std::shared_ptr<OnlinePresets> shelf_;
};

// Opens the presets dialog over the context's window; completes when it closes.
struct PresetsDialog {
    static QCoro::Task<> show(QQuickItem* context, PresetBook& book);
};

}  // namespace ondrel::app
