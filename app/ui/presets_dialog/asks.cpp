/*
 * Puts questions to the user by building a QML dialog from a type name, waiting until it closes
 * and turning its closing value into a typed answer. Each QuickAsks question packs its arguments
 * in a map and goes through showDialog to showModuleDialog, which suspends until the dialog's
 * finished signal arrives. An undefined value then becomes no answer, or false for a confirmation.
 * Two function-level holders keep the installed Asks and MessageBar, and callers reach them
 * through asks() and messageBar().
 */
#include "app/ui/presets_dialog/asks.hpp"

#include "app/ui/glass.hpp"

#include <QCoroSignal>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <utility>

namespace ondrel::app {
namespace {

// A function-level static is made on first use, so the holder exists however early another static
// asks for it. Empty means that nothing is installed.
std::shared_ptr<Asks>& installedAsks() {
    static std::shared_ptr<Asks> held;
    return held;
}

std::shared_ptr<MessageBar>& installedBar() {
    static std::shared_ptr<MessageBar> held;
    return held;
}

}  // namespace

QCoro::Task<QVariant> showModuleDialog(QQuickItem* context, QString type, QVariantMap args, std::optional<QPointF> at) {
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (engine == nullptr || context->window() == nullptr) co_return QVariant();
    // The content is a component made where the arguments are in scope: an opener that holds both.
    QQmlComponent opener(engine);
    opener.setData("import QtQuick\nimport Ondrel\nQtObject {\n    id: opener\n    property var args\n"
                   "    property Component content: Component { " +
                       type.toUtf8() + " { args: opener.args } }\n}\n",
                   QUrl(QStringLiteral("qrc:/Ondrel/AskOpener.qml")));
    // The opener owns the arguments and the content component that reads them through its id, so
    // it stays in this coroutine's frame until the dialog has answered.
    std::unique_ptr<QObject> made(opener.createWithInitialProperties({{QStringLiteral("args"), args}}));
    if (!made) {
        qWarning("ui: the %s cannot be made: %s", qPrintable(type), qPrintable(opener.errorString()));
        co_return QVariant();
    }
    auto* content = qvariant_cast<QQmlComponent*>(made->property("content"));
    QPointer<QObject> dialog = openAppDialog(context, content, true);
    if (dialog.isNull()) co_return QVariant();
    if (at) {
        // Placed by its caller, and pushed back inside the window where it would cross an edge.
        dialog->setProperty("margins", 8);
        dialog->setProperty("x", at->x());
        dialog->setProperty("y", at->y());
    }
    // The dialog is held as a plain QObject, so its signal is connected by name at run time. The
    // relay passes it on as a C++ signal that qCoro can wait for, and lives in the frame while the
    // coroutine is suspended.
    DialogRelay relay;
    QObject::connect(dialog.data(), SIGNAL(finished(QVariant)), &relay, SLOT(take(QVariant)));
    auto finishing = qCoro(&relay, &DialogRelay::finished);
    const QVariant value = co_await finishing;
    co_return value;
}

namespace {

QCoro::Task<QVariant> showDialog(QQuickItem* context, QString type, QVariantMap args, std::optional<QPointF> at = {}) {
    auto showing = showModuleDialog(context, std::move(type), std::move(args), at);
    QVariant value = co_await showing;
    co_return value;
}

}  // namespace

std::optional<QString> givenName(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QCoro::Task<std::optional<QString>> QuickAsks::name(QQuickItem* context, QString initial, QString title, QString action) {
    auto showing = showDialog(context, QStringLiteral("NameDialog"),
                              {{QStringLiteral("initial"), initial}, {QStringLiteral("title"), title},
                               {QStringLiteral("action"), action}});
    const QVariant value = co_await showing;
    if (!value.isValid() || value.isNull()) co_return std::nullopt;
    co_return givenName(value.toString());
}

QCoro::Task<bool> QuickAsks::confirm(QQuickItem* context, QString title, QString message, QString action) {
    auto showing = showDialog(context, QStringLiteral("ConfirmDialog"),
                              {{QStringLiteral("title"), title}, {QStringLiteral("message"), message},
                               {QStringLiteral("action"), action}});
    const QVariant value = co_await showing;
    co_return value.isValid() && value.toBool();
}

QCoro::Task<std::optional<QString>> QuickAsks::menu(QQuickItem* context, QPointF at, std::vector<MenuChoice> entries) {
    QVariantList items;
    for (const MenuChoice& entry : entries)
        items.append(QVariantMap{{QStringLiteral("value"), entry.value}, {QStringLiteral("text"), entry.text}});
    auto showing = showDialog(context, QStringLiteral("PopupMenuCard"), {{QStringLiteral("entries"), items}}, at);
    const QVariant value = co_await showing;
    // An empty text counts as no choice too, so an entry with an empty value cannot be chosen.
    if (!value.isValid() || value.isNull() || value.toString().isEmpty()) co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<std::optional<std::int64_t>> QuickAsks::colour(QQuickItem* context, std::int64_t current) {
    auto showing = showDialog(context, QStringLiteral("SnapshotColours"), {{QStringLiteral("current"), QVariant::fromValue(current)}});
    const QVariant value = co_await showing;
    // Without this test a dismissed dialog would pass for the colour 0, since toLongLong gives 0
    // for an invalid value.
    if (!value.isValid() || value.isNull()) co_return std::nullopt;
    co_return value.toLongLong();
}

QCoro::Task<std::optional<Json>> QuickAsks::capture(QQuickItem* context, CapturePick pick) {
    QVariantMap args{{QStringLiteral("title"), pick.title}, {QStringLiteral("subtitle"), pick.subtitle},
                     {QStringLiteral("intro"), pick.intro.value_or(QString())}};
    // The rows: each model's shown name, key and whether it is in use; the answer is the row's index.
    QVariantList rows;
    for (const Json& model : pick.models) {
        // Shown for a model whose name is missing or null. A name that is not a string is shown as
        // its JSON, so the number 12 reads "12".
        QString name = QStringLiteral("NAM");
        if (model.contains("name") && !model["name"].is_null())
            name = model["name"].is_string() ? QString::fromStdString(model["name"].get<std::string>())
                                             : QString::fromStdString(model["name"].dump());
        // The id may be missing or of another JSON type: a missing one becomes null, a string is
        // used without quotes, and 42 gives the key "42". Only an integer id can match the one in
        // use.
        const Json id = model.contains("id") ? model["id"] : Json();
        const bool inUse = pick.current && id.is_number_integer() && id.get<std::int64_t>() == *pick.current;
        rows.append(QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("key"), QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump())},
                                {QStringLiteral("inUse"), inUse}});
    }
    args.insert(QStringLiteral("rows"), rows);
    auto showing = showDialog(context, QStringLiteral("CapturePicker"), args);
    const QVariant value = co_await showing;
    if (!value.isValid() || value.isNull()) co_return std::nullopt;
    bool ok = false;
    const int index = value.toInt(&ok);
    // The rows have the order of pick.models, so the index leads straight back to the model. With
    // three models 0 to 2 are taken; 3, -1 or a text that is no number give no answer.
    if (!ok || index < 0 || static_cast<std::size_t>(index) >= pick.models.size()) co_return std::nullopt;
    co_return pick.models[static_cast<std::size_t>(index)];
}

Asks& asks() {
    static QuickAsks quick;
    std::shared_ptr<Asks>& held = installedAsks();
    // The caller gets a plain reference without a share in the ownership, so fetch it anew for
    // each question instead of keeping it across a setAsks.
    return held ? *held : static_cast<Asks&>(quick);
}

void setAsks(std::shared_ptr<Asks> installed) {
    installedAsks() = std::move(installed);
}

std::shared_ptr<MessageBar> messageBar() {
    return installedBar();
}

void setMessageBar(std::shared_ptr<MessageBar> bar) {
    installedBar() = std::move(bar);
}

}  // namespace ondrel::app
