#pragma once
// The account section's screen model. Signed out it offers to sign in or to create an account
// with an invitation code (an invitation from a link opens the creation form with the code filled
// in); signed in it shows the address, the progress sync switch and its state, and offers to erase
// the progress kept on the server, to sign out and to delete the account. account_page.qml
// (AccountPage) draws it; every rule and text lives here.
//
// Runs on the UI thread; the actions wait for the server without blocking and touch the page's
// state after the wait only while the model still exists.
#include "app/server/account.hpp"
#include "app/server/progress_sync.hpp"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace ondrel::app {

class AccountPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* account READ accountObject WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(QObject* sync READ syncObject WRITE setSync NOTIFY syncChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString invite READ invite WRITE setInvite NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString inviteError READ inviteError NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // "signed-out", "account-deleted" or "".
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
    Q_PROPERTY(QString addressLine READ addressLine NOTIFY changed)
    Q_PROPERTY(bool syncProgress READ syncProgress NOTIFY changed)
    Q_PROPERTY(QString syncSubtitle READ syncSubtitle NOTIFY changed)
    // The state line under the switch; "" when there is none.
    Q_PROPERTY(QString syncState READ syncState NOTIFY changed)
    Q_PROPERTY(int cardWidth READ cardWidth CONSTANT)
    Q_PROPERTY(int columnWidth READ columnWidth CONSTANT)
    Q_PROPERTY(int dialogWidth READ dialogWidth CONSTANT)
  public:
    static constexpr int signedOutWidth = 360;
    static constexpr int signedInWidth = 480;
    static constexpr int deleteDialogWidth = 420;

    explicit AccountPageModel(QObject* parent = nullptr);
    ~AccountPageModel() override;

    QObject* accountObject() const;
    void setAccount(QObject* account);
    void setAccount(Account* account);
    QObject* syncObject() const;
    void setSync(QObject* sync);

    bool signedIn() const;
    bool busy() const;
    bool creating() const { return creating_; }
    const QString& email() const { return email_; }
    void setEmail(const QString& text);
    const QString& password() const { return password_; }
    void setPassword(const QString& text);
    const QString& invite() const { return invite_; }
    void setInvite(const QString& text);
    QString emailError() const { return errorOf(QStringLiteral("email")); }
    QString passwordError() const { return errorOf(QStringLiteral("password")); }
    QString inviteError() const { return errorOf(QStringLiteral("invite")); }
    // The message of a field's errors, "" when it has none.
    QString errorOf(const QString& field) const;
    QString failure() const { return failure_.value_or(QString()); }
    QString notice() const;
    QString noticeText() const;
    QString submitLabel() const;
    QString addressLine() const;
    bool syncProgress() const;
    QString syncSubtitle() const;
    QString syncState() const;
    int cardWidth() const { return signedOutWidth; }
    int columnWidth() const { return signedInWidth; }
    int dialogWidth() const { return deleteDialogWidth; }

    // The two forms; the fields keep their contents.
    Q_INVOKABLE void choose(bool creating);
    // Signs in, or creates the account and signs in; started and not awaited from QML.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void setSyncProgress(bool on);
    Q_INVOKABLE void signOut();
    // After the erase dialog was confirmed.
    Q_INVOKABLE void eraseServerProgress();
    // After the deletion dialog gave the password.
    Q_INVOKABLE void deleteAccount(const QString& password);
    // The deletion dialog's Delete button: the box ticked and a password typed.
    Q_INVOKABLE static bool deleteAllowed(bool sure, const QString& password);

    // The awaitable forms of the actions.
    QCoro::Task<> submitted();
    QCoro::Task<> erased();
    QCoro::Task<> deleted(QString password);

  signals:
    void changed();
    void accountChanged();
    void syncChanged();
    // A short message (the snack bar).
    void told(const QString& message);

  private:
    void _opened();
    void _clearErrors();
    void _failed(const ServerFailure& failure);

    QPointer<Account> account_;
    QPointer<ProgressSync> sync_;
    QMetaObject::Connection accountListener_;
    QMetaObject::Connection syncListener_;
    bool creating_ = false;
    QString email_;
    QString password_;
    QString invite_;
    QMap<QString, QStringList> fieldErrors_;
    std::optional<QString> failure_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Registers account_page.qml as the shell's "account" section page (made with the shell, whose
// account and progress sync it shows).
void registerAccountPage();

}  // namespace ondrel::app
