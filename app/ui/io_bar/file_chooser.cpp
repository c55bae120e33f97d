/*
 * Asks the user for a path through a QML dialog and hands out the chooser the app uses. Opening
 * and saving share one coroutine, which finds a window and an item to open from, fills the
 * dialog's arguments and turns its answer into a local path. An answer that names no local file
 * comes back as an empty optional, as does having nothing to open from. Saving repeats the dialog
 * until the path is free, its replacement is agreed to, or the dialog is left without a usable
 * name.
 */
#include "app/ui/io_bar/file_chooser.hpp"

#include "app/l10n/strings.hpp"
#include "app/ui/presets_dialog/asks.hpp"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace ondrel::app {

namespace {

// Null until a chooser is installed. As a function-local static it is built on first use,
// whichever of the two functions below comes first.
std::shared_ptr<FileChooser>& installed() {
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}

// The window the dialog opens over: the focused one, else the first shown window of the app.
QQuickWindow* activeWindow() {
    // The cast gives null both for no focus and for a focused window that is not a Qt Quick one;
    // either way the search below decides.
    if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow())) return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) return quick;
    }
    return nullptr;
}

// An item of the window made by a QML engine: the dialogs open from it.
QQuickItem* contextOf(QQuickWindow* window) {
    for (QQuickItem* item : window->contentItem()->childItems()) {
        if (qmlEngine(item) != nullptr) return item;
    }
    return nullptr;
}

}  // namespace

QCoro::Task<std::optional<QString>> QuickFileChooser::openPath(FileType type) {
    auto choosing = _choose(std::move(type), false, QString());
    std::optional<QString> path = co_await choosing;
    co_return path;
}

QCoro::Task<std::optional<QString>> QuickFileChooser::savePath(FileType type, QString suggestedName) {
    auto choosing = _choose(std::move(type), true, std::move(suggestedName));
    std::optional<QString> path = co_await choosing;
    co_return path;
}

QCoro::Task<std::optional<QString>> QuickFileChooser::_choose(FileType type, bool saving, QString suggestedName) {
    QQuickWindow* window = activeWindow();
    // The item can be destroyed while the coroutine waits for an answer. The QPointer then turns
    // null, which is why it is tested again before it is used for another dialog.
    QPointer<QQuickItem> context = window ? contextOf(window) : nullptr;
    if (context.isNull()) co_return std::nullopt;
    const S texts = S::of(context);
    // The dialog opens where the user keeps documents, not in the process's working folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    QStringList extensions{type.extension};
    // A JSON type with an extension of its own also accepts plain json files; one whose extension
    // is already json is not listed twice.
    if (type.mimeType == QStringLiteral("application/json") && type.extension != QStringLiteral("json"))
        extensions.append(QStringLiteral("json"));
    QVariantMap args{{QStringLiteral("saving"), saving},
                     {QStringLiteral("title"), saving ? texts.rigExportToFile() : texts.rigImport()},
                     {QStringLiteral("folder"), QUrl::fromLocalFile(documents).toString()},
                     {QStringLiteral("suggested"), suggestedName},
                     {QStringLiteral("extensions"), extensions},
                     {QStringLiteral("confirm"), saving ? texts.save() : texts.rigFileOpen()},
                     {QStringLiteral("cancel"), texts.cancel()},
                     {QStringLiteral("up"), texts.rigFileUp()},
                     {QStringLiteral("name"), texts.rigFileName()}};
    // Saving onto a file that is there asks first; declined, the dialog comes back where it was.
    while (saving) {
        auto showing = showModuleDialog(context, QStringLiteral("FileChooserDialog"), args);
        const QVariantMap chosen = (co_await showing).toMap();
        const QUrl folder(chosen.value(QStringLiteral("folder")).toString());
        const QString name = chosen.value(QStringLiteral("name")).toString();
        // A slash in the name would lead out of the chosen folder, so it ends the save like an
        // empty name does.
        if (context.isNull() || !folder.isLocalFile() || name.isEmpty() || name.contains(u'/')) co_return std::nullopt;
        const QString path = QDir(folder.toLocalFile()).filePath(name);
        if (!QFileInfo::exists(path)) co_return path;
        auto asking = asks().confirm(context, QString(), texts.rigFileExists(name), texts.replace());
        if (co_await asking) co_return path;
        if (context.isNull()) co_return std::nullopt;
        // The folder goes back in as the same kind of URL string it started as, so the next round
        // opens there with the refused name filled in.
        args.insert(QStringLiteral("folder"), folder.toString());
        args.insert(QStringLiteral("suggested"), name);
    }
    // Reached only when opening, since the loop above ends only by returning.
    auto showing = showModuleDialog(context, QStringLiteral("FileChooserDialog"), args);
    const QVariantMap chosen = (co_await showing).toMap();
    const QUrl file(chosen.value(QStringLiteral("file")).toString());
    if (!file.isLocalFile()) co_return std::nullopt;
    co_return file.toLocalFile();
}

FileChooser& fileChooser() {
    static QuickFileChooser quick;
    std::shared_ptr<FileChooser>& chooser = installed();
    // The caller gets no share in an installed chooser: replacing it may destroy it, so ask again
    // for each dialog instead of keeping the reference.
    return chooser ? *chooser : static_cast<FileChooser&>(quick);
}

void setFileChooser(std::shared_ptr<FileChooser> chooser) {
    installed() = std::move(chooser);
}

}  // namespace ondrel::app

