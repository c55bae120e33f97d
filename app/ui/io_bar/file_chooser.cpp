#include "app/ui/io_bar/file_chooser.hpp"

#include "app/l10n/strings.hpp"

#include <QCoroSignal>
#include <QDir>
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

std::shared_ptr<FileChooser>& installed() {
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}

// The window the dialog opens over: the focused one, else the first shown window of the app.
QQuickWindow* activeWindow() {
    if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow())) return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) return quick;
    }
    return nullptr;
}

// The QML engine behind a window's items: the window's own (a QML window), else its first item's.
QQmlEngine* engineOf(QQuickWindow* window) {
    if (QQmlEngine* engine = qmlEngine(window)) return engine;
    for (QQuickItem* item : window->contentItem()->childItems()) {
        if (QQmlEngine* engine = qmlEngine(item)) return engine;
    }
    return nullptr;
}

// Carries the dialog's answer: accepted or not.
class ChooserRelay : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  public slots:
    void accept() { emit answered(true); }
    void reject() { emit answered(false); }
  signals:
    void answered(bool accepted);
};

}  // namespace

QString nameFilterOf(const FileType& type) {
    return type.label + QStringLiteral(" (*.") + type.extension + QStringLiteral(")");
}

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
    QQmlEngine* engine = window ? engineOf(window) : nullptr;
    if (engine == nullptr) co_return std::nullopt;
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport QtQuick.Dialogs\nFileDialog {}", QUrl(QStringLiteral("qrc:/Ondrel/FileChooser.qml")));
    // FileDialog.OpenFile is 0, FileDialog.SaveFile 2.
    QPointer<QObject> dialog = component.createWithInitialProperties(
        {{QStringLiteral("parentWindow"), QVariant::fromValue(static_cast<QWindow*>(window))},
         {QStringLiteral("fileMode"), saving ? 2 : 0},
         {QStringLiteral("nameFilters"), QStringList{nameFilterOf(type)}},
         {QStringLiteral("defaultSuffix"), type.extension},
         // The confirming button says what it does, in the app's language.
         {QStringLiteral("acceptLabel"), saving ? S::of(window->contentItem()).save() : QString()}});
    if (dialog.isNull()) {
        qWarning("ui: the file dialog cannot be made: %s", qPrintable(component.errorString()));
        co_return std::nullopt;
    }
    // The dialog opens where the user keeps documents, not in the process's working folder; a file
    // is saved there under the suggested name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(documents));
    if (saving) dialog->setProperty("selectedFile", QUrl::fromLocalFile(QDir(documents).filePath(suggestedName)));
    ChooserRelay relay;
    QObject::connect(dialog.data(), SIGNAL(accepted()), &relay, SLOT(accept()));
    QObject::connect(dialog.data(), SIGNAL(rejected()), &relay, SLOT(reject()));
    QObject::connect(dialog.data(), &QObject::destroyed, &relay, &ChooserRelay::reject);
    auto answering = qCoro(&relay, &ChooserRelay::answered);
    QMetaObject::invokeMethod(dialog.data(), "open");
    const bool accepted = co_await answering;
    std::optional<QString> path;
    if (accepted && !dialog.isNull()) {
        const QUrl file = dialog->property("selectedFile").toUrl();
        if (!file.isEmpty()) path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    }
    if (!dialog.isNull()) dialog->deleteLater();
    co_return path;
}

FileChooser& fileChooser() {
    static QuickFileChooser quick;
    std::shared_ptr<FileChooser>& chooser = installed();
    return chooser ? *chooser : static_cast<FileChooser&>(quick);
}

void setFileChooser(std::shared_ptr<FileChooser> chooser) {
    installed() = std::move(chooser);
}

}  // namespace ondrel::app

#include "file_chooser.moc"
