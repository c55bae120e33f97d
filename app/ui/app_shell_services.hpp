#pragma once
// What the app shell reaches of the models around it through small interfaces: the account with
// its invite notifier and the progress sync (the account's own module implements them), and the
// lessons model's loads. A shell without an account has no account server.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

namespace ondrel::app {

class PresetStore;

// The account as the shell sees it.
class ShellAccount {
  public:
    virtual ~ShellAccount() = default;
    // Whether an account server is configured.
    virtual bool hasServer() const = 0;
    // Keeps the code as the pending invite without telling the account's listeners (at start,
    // before the account page exists).
    virtual void setPendingInvite(QString code) = 0;
    // Keeps the code as the pending invite for the account page and notifies.
    virtual void openInvite(QString code) = 0;
};

// The invite-link observer's change-notifying pending invite code.
class InviteNotifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual std::optional<QString> value() const = 0;
    virtual void clear() = 0;

  signals:
    void changed();
};

// The progress sync: soon runs a sync now, or schedules one, when one is wanted.
class ShellProgressSync {
  public:
    virtual ~ShellProgressSync() = default;
    virtual void soon() = 0;
};

// The lessons model's two loads that the data erase's reload awaits, in this order.
class ShellLessons {
  public:
    virtual ~ShellLessons() = default;
    virtual QCoro::Task<> loadProgress() = 0;
    virtual QCoro::Task<> load() = 0;
};

// The section pages their owners register before the shell is made: the QML component of each
// section key ("rig", "lessons", "achievements", "guitar", "voice", "tools", "account"). A section
// without a page shows an empty page. A page is made once with `shell` (the AppShellBase) and
// is kept up to date with `shown` and its media padding `safeLeft`, `safeTop`, `safeRight` and
// `safeBottom`, where it declares those properties.
class ShellPages {
  public:
    static void registerPage(const QString& key, QUrl component);
    static QUrl page(const QString& key);
    // The maker of the guitar section's arrangement book over the app store, made at the first
    // build of that section; none until the accompaniment registers it.
    using ArrangementMaker = std::function<QObject*(PresetStore& store, QObject* parent)>;
    static void registerArrangementBook(ArrangementMaker maker);
    static const ArrangementMaker& arrangementMaker();
    // Forgets every registration (for tests).
    static void clear();
};

}  // namespace ondrel::app
