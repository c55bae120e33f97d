#pragma once
// The questions the rig screens put to the user (a name, a yes or no, a pop-up menu, a snapshot
// colour, a capture of a tone) and the message bar they report in, behind one small interface, so
// that the flows run the same whoever answers: the app's dialogs, or a test's script. The app's
// questions are QuickAsks (dialogs of the Ondrel module over the context's window); a test installs
// its own with setAsks. Everything runs on the UI thread.
#include "app/protocol/json.hpp"

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace ondrel::app {

struct MenuChoice {
    QString value;
    QString text;
    friend bool operator==(const MenuChoice&, const MenuChoice&) = default;
};

// What the capture picker shows: the title, the subtitle, the models in their order, the id of the
// model in use and an optional introduction.
struct CapturePick {
    QString title;
    QString subtitle;
    std::vector<Json> models;
    std::optional<std::int64_t> current;
    std::optional<QString> intro;
};

class Asks {
  public:
    virtual ~Asks() = default;
    // The name dialog: the field's text trimmed, or none when cancelled, dismissed or blank.
    virtual QCoro::Task<std::optional<QString>> name(QQuickItem* context, QString initial, QString title,
                                                     QString action) = 0;
    // A message with "Cancel" and the action: true only for the action. A title may head it.
    virtual QCoro::Task<bool> confirm(QQuickItem* context, QString title, QString message, QString action) = 0;
    // A pop-up menu at a place of the screen: the chosen entry's value, or none.
    virtual QCoro::Task<std::optional<QString>> menu(QQuickItem* context, QPointF at, std::vector<MenuChoice> entries) = 0;
    // The snapshot colour dialog: the chosen colour value (-1 for no colour), or none when dismissed.
    virtual QCoro::Task<std::optional<std::int64_t>> colour(QQuickItem* context, std::int64_t current) = 0;
    // The capture picker: the chosen model, or none.
    virtual QCoro::Task<std::optional<Json>> capture(QQuickItem* context, CapturePick pick) = 0;
};

// The app's dialogs over the context's window; every question is cancelled at once without one.
class QuickAsks final : public Asks {
  public:
    QCoro::Task<std::optional<QString>> name(QQuickItem* context, QString initial, QString title, QString action) override;
    QCoro::Task<bool> confirm(QQuickItem* context, QString title, QString message, QString action) override;
    QCoro::Task<std::optional<QString>> menu(QQuickItem* context, QPointF at, std::vector<MenuChoice> entries) override;
    QCoro::Task<std::optional<std::int64_t>> colour(QQuickItem* context, std::int64_t current) override;
    QCoro::Task<std::optional<Json>> capture(QQuickItem* context, CapturePick pick) override;
};

// The app-wide questions: the ones set last, else QuickAsks.
Asks& asks();
void setAsks(std::shared_ptr<Asks> installed);

// The message bar of the page that shows the rig screens: show hides the message that is showing,
// if any, and shows the text in a new one.
class MessageBar {
  public:
    virtual ~MessageBar() = default;
    virtual void show(const QString& text) = 0;
};

// The message bar in force, or none (then messages are not shown). The page that hosts the rig
// screens installs its own; a flow takes hold of it before its first wait when its message must
// show even after the dialog that started it has closed.
std::shared_ptr<MessageBar> messageBar();
void setMessageBar(std::shared_ptr<MessageBar> bar);

// Shows a type of the Ondrel module inside the app dialog, made with `args: <args>`; the value the
// dialog closes with (undefined when dismissed, or at once when the context has no window or QML
// engine). at: the dialog's top-left corner in the window, else centred.
QCoro::Task<QVariant> showModuleDialog(QQuickItem* context, QString type, QVariantMap args,
                                       std::optional<QPointF> at = std::nullopt);

// The trimmed text, or none when it is blank.
std::optional<QString> givenName(const QString& text);

}  // namespace ondrel::app
