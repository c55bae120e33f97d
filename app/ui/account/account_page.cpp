/*
 * Keeps what the account page shows: the typed fields, the chosen form, the errors of the last
 * attempt, and texts worked out at each read from the Account and ProgressSync set on it. Both
 * objects are watched, and their changes come out as the page's own changed, which makes bindings
 * read the getters again. The server actions are coroutines that hold a copy of a shared flag and
 * check it after the wait. A failed submit ends in the form's error state, while failed erasing or
 * deleting goes out through told.
 */
#include "app/ui/account/account_page.hpp"

#include "app/l10n/strings.hpp"
#include "app/server/account.hpp"
#include "app/server/ids.hpp"
#include "app/server/progress_sync.hpp"
#include "app/server/server.hpp"
#include "app/ui/app_shell_services.hpp"

#include <utility>

namespace ondrel::app {

AccountPageModel::AccountPageModel(QObject* parent) : QObject(parent) {}

// Coroutines still waiting for the server share this flag, so they can learn that the model is
// gone without touching its members.
AccountPageModel::~AccountPageModel() { *alive_ = false; }

QObject* AccountPageModel::accountObject() const { return account_.data(); }

void AccountPageModel::setAccount(QObject* account) { setAccount(qobject_cast<Account*>(account)); }

void AccountPageModel::setAccount(Account* account) {
    if (account == account_) return;
    // The previous account is let go first; otherwise its changes would still call _opened. At the
    // first call the connection is empty and disconnecting does nothing.
    disconnect(accountListener_);
    account_ = account;
    if (account_) accountListener_ = connect(account_, &Account::changed, this, &AccountPageModel::_opened);
    emit accountChanged();
    // An invite may already be waiting in the account, so it is looked for now and not only at the
    // next change.
    _opened();
}

QObject* AccountPageModel::syncObject() const { return sync_.data(); }

void AccountPageModel::setSync(QObject* sync) {
    // An object of another type casts to null and therefore clears the sync, as null itself does.
    ProgressSync* s = qobject_cast<ProgressSync*>(sync);
    if (s == sync_) return;
    disconnect(syncListener_);
    sync_ = s;
    if (sync_) syncListener_ = connect(sync_, &ProgressSync::changed, this, &AccountPageModel::changed);
    emit syncChanged();
    emit changed();
}

void AccountPageModel::_opened() {
    if (account_) {
        if (account_->pendingInvite()) {
            const std::optional<QString> code = account_->takeInvite();
            // Signed in, the code is dropped.
            if (code && !account_->signedIn()) {
                // The email and password typed so far stay. Only the form and the code change, and
                // errors of an earlier attempt are dropped because they belonged to what was sent
                // before.
                creating_ = true;
                invite_ = shownInvite(*code);
                _clearErrors();
            }
        }
    }
    emit changed();
}

bool AccountPageModel::signedIn() const { return account_ && account_->signedIn(); }
bool AccountPageModel::busy() const { return account_ && account_->busy(); }

void AccountPageModel::setEmail(const QString& text) {
    // Equal text emits nothing, which ends the round trip when a bound input writes back the value
    // it has just received.
    if (text == email_) return;
    email_ = text;
    emit changed();
}

void AccountPageModel::setPassword(const QString& text) {
    if (text == password_) return;
    password_ = text;
    emit changed();
}

void AccountPageModel::setInvite(const QString& text) {
    if (text == invite_) return;
    invite_ = text;
    emit changed();
}

QString AccountPageModel::errorOf(const QString& field) const {
    const auto found = fieldErrors_.find(field);
    if (found == fieldErrors_.end()) return {};
    // Field errors are stored as the server gave them and worded at each read, unlike failure_,
    // which already holds finished text.
    return S::of(this).accountField(field, *found);
}

QString AccountPageModel::notice() const {
    if (!account_ || !account_->notice()) return {};
    return *account_->notice() == AccountNotice::deleted ? QStringLiteral("account-deleted") : QStringLiteral("signed-out");
}

QString AccountPageModel::noticeText() const {
    if (!account_ || !account_->notice()) return {};
    const S texts = S::of(this);
    return *account_->notice() == AccountNotice::deleted ? texts.accountDeleted() : texts.accountSignedOutByServer();
}

QString AccountPageModel::submitLabel() const {
    const S texts = S::of(this);
    return creating_ ? texts.accountCreate() : texts.accountSignIn();
}

QString AccountPageModel::addressLine() const {
    return S::of(this).accountSignedInAs(account_ && account_->email() ? *account_->email() : QString());
}

bool AccountPageModel::syncProgress() const { return account_ && account_->syncProgress(); }

QString AccountPageModel::syncSubtitle() const {
    const S texts = S::of(this);
    return syncProgress() ? texts.accountSyncProgressOn() : texts.accountSyncProgressOff();
}

QString AccountPageModel::syncState() const {
    // The order of the checks decides the line: a running sync hides the last failure, and a
    // failure hides an earlier success. With the switch on but nothing synced yet, the line is
    // empty.
    if (!syncProgress() || !sync_) return {};
    const S texts = S::of(this);
    if (sync_->syncing()) return texts.accountSyncing();
    if (sync_->failure()) return texts.accountFailure(*sync_->failure());
    if (!sync_->lastSync()) return {};
    return texts.accountSynced();
}

void AccountPageModel::_clearErrors() {
    fieldErrors_.clear();
    failure_.reset();
}

void AccountPageModel::choose(bool creating) {
    creating_ = creating;
    _clearErrors();
    emit changed();
}

void AccountPageModel::_failed(const ServerFailure& failure) {
    // A failure shows up either at the fields or as one general message, not both. With an entry
    // for "email", emailError gets a text and failure becomes empty; with no field map, or an
    // empty one, only failure is set.
    fieldErrors_ = failure.fields.value_or(QMap<QString, QStringList>{});
    if (fieldErrors_.isEmpty()) failure_ = S::of(this).accountFailure(failure);
    else failure_.reset();
    emit changed();
}

QCoro::Task<> AccountPageModel::submitted() {
    const std::shared_ptr<bool> alive = alive_;
    QPointer<Account> account = account_;
    if (!account) co_return;
    _clearErrors();
    emit changed();
    std::optional<ServerFailure> failure;
    try {
        // The form is read once, here, so switching it during the wait does not alter the running
        // request.
        QCoro::Task<> action = creating_ ? account->registerAccount(email_, invite_, password_)
                                         : account->signIn(email_, password_);
        co_await action;
    } catch (const ServerFailure& f) {
        // Only stored here, because success and failure alike must pass the alive check before a
        // member is used.
        failure = f;
    }
    if (!*alive) co_return;
    if (failure) {
        _failed(*failure);
        co_return;
    }
    // Reached on success only: after a failure the password stays in the field for another try.
    password_.clear();
    emit changed();
}

// A QCoro task starts when called and runs on after its Task object is dropped, so ignoring the
// result does not cancel it.
void AccountPageModel::submit() { submitted(); }

void AccountPageModel::setSyncProgress(bool on) {
    if (account_) account_->setSyncProgress(on);
}

void AccountPageModel::signOut() {
    if (account_) account_->signOut();
}

QCoro::Task<> AccountPageModel::erased() {
    const std::shared_ptr<bool> alive = alive_;
    QPointer<ProgressSync> sync = sync_;
    if (!sync) co_return;
    std::optional<ServerFailure> failure;
    try {
        QCoro::Task<> erasing = sync->eraseOnServer();
        co_await erasing;
    } catch (const ServerFailure& f) {
        failure = f;
    }
    if (!*alive) co_return;
    const S texts = S::of(this);
    emit told(failure ? texts.accountFailure(*failure) : texts.accountServerProgressErased());
}

void AccountPageModel::eraseServerProgress() { erased(); }

QCoro::Task<> AccountPageModel::deleted(QString password) {
    const std::shared_ptr<bool> alive = alive_;
    QPointer<Account> account = account_;
    if (!account) co_return;
    std::optional<ServerFailure> failure;
    try {
        // The coroutine owns its copy of the password and gives it up to the account here, keeping
        // none through the wait.
        QCoro::Task<> deleting = account->deleteAccount(std::move(password));
        co_await deleting;
    } catch (const ServerFailure& f) {
        failure = f;
    }
    // Success sends no message from here; only a failure is told.
    if (*alive && failure) emit told(S::of(this).accountFailure(*failure));
}

void AccountPageModel::deleteAccount(const QString& password) { deleted(password); }

void registerAccountPage() {
    // The key has to equal the shell's accountKey, since the shell looks pages up by section key.
    ShellPages::registerPage(QStringLiteral("account"), QUrl(QStringLiteral("qrc:/Ondrel/ui/account/account_page.qml")));
}

bool AccountPageModel::deleteAllowed(bool sure, const QString& password) { return sure && !password.isEmpty(); }

}  // namespace ondrel::app
