#pragma once
// The account on the account server: the one object that knows whether the user is signed in. It
// signs in, creates accounts with an invitation code, renews the token before it expires, signs
// out, deletes the account, makes every authorized request of the app, keeps the choice of
// progress sync (data record "account": {"email", "sync_progress"}) and holds an invitation code
// from a link until the account page takes it.
//
// The token is kept in memory only (MemoryTokenKeeper), so every start of the app is signed out;
// neither the token nor a password is ever written to the store or a log. Runs on the UI thread;
// a reply that arrives after the token changed is recognised by the token its request used.
#include "app/protocol/json.hpp"
#include "app/server/server.hpp"
#include "app/ui/app_shell_services.hpp"
// After the standard headers above: moc cannot read <compare> when it comes first.
#include "app/lessons/moment.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ondrel::app {

class PresetStore;

class TokenKeeper {
  public:
    virtual ~TokenKeeper() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<> write(QString token) = 0;
    virtual QCoro::Task<> forget() = 0;
};

// Keeps the token in a field of its own and nowhere else.
class MemoryTokenKeeper final : public TokenKeeper {
  public:
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString token) override;
    QCoro::Task<> forget() override;

  private:
    std::optional<QString> token_;
};

enum class AccountNotice {
    signedOutByServer,  // the server no longer took the token
    deleted,            // the account was deleted from this device
};

// Renewal is due within this much of the token's expiry (the boundary counts as due).
inline constexpr std::int64_t renewalMarginMicros = 1'296'000LL * 1'000'000;

class Account : public QObject, public ShellAccount {
    Q_OBJECT
  public:
    using Now = std::function<Moment()>;
    using SignListener = std::function<void(bool signedIn)>;

    // The server may be none (no account features); the server and the store outlive the account.
    Account(Server* server, PresetStore& store, Now now = Moment::nowLocal, QObject* parent = nullptr);
    ~Account() override;

    // Restores the choice of progress sync; with MemoryTokenKeeper no token comes at start.
    QCoro::Task<> open();

    // An authorized request: renews first when due; "unauthorized" without a token. An
    // "unauthorized" reply for the token still held signs out with the notice signedOutByServer.
    QCoro::Task<Json> call(QString method, QString path, std::optional<Json> body = std::nullopt);

    // Each throws the server's ServerFailure. The address is trimmed; the password goes as typed.
    QCoro::Task<> signIn(QString email, QString password);
    // Creates the account (with the invitation in its normal form, or trimmed when it is not a
    // code; no invitation when blank), then signs in.
    QCoro::Task<> registerAccount(QString email, QString invite, QString password);
    // Signs out locally, also when the server cannot be reached.
    QCoro::Task<> signOut();
    // Deletes the account on the server, then signs out with the notice deleted.
    QCoro::Task<> deleteAccount(QString password);

    void setSyncProgress(bool on);
    // Keeps the code as the pending invitation and notifies.
    void openInvite(QString code) override;
    // Keeps the code as the pending invitation without notifying (the shell, at start).
    void setPendingInvite(QString code) override;
    // The pending invitation, cleared, without notifying.
    std::optional<QString> takeInvite();

    // Called with true when the account signs in and false when it signs out, in the order added.
    void addSignListener(SignListener listener);

    Server* server() const { return server_; }
    bool hasServer() const override { return server_ != nullptr; }
    bool signedIn() const { return token_.has_value(); }
    const std::optional<QString>& email() const { return email_; }
    const std::optional<Moment>& expiresAt() const { return expiresAt_; }
    bool busy() const { return busy_; }
    const std::optional<AccountNotice>& notice() const { return notice_; }
    const std::optional<QString>& pendingInvite() const { return pendingInvite_; }
    bool syncProgress() const { return syncProgress_; }
    // The held token, for tests of what is and is not kept; never shown or logged.
    const std::optional<QString>& token() const { return token_; }

  signals:
    void changed();
    // A renewal ended (however it ended): callers that shared it go on.
    void renewalEnded();

  private:
    bool _renewalDue() const;
    QCoro::Task<> _renew();
    QCoro::Task<> _renewOnce();
    void _take(const Json& reply, const std::optional<QString>& fallback);
    QCoro::Task<> _signIn(QString email, QString password);
    QCoro::Task<> _forget(std::optional<AccountNotice> notice = std::nullopt);
    QCoro::Task<> _save();
    void _tell(bool signedIn);
    void _setBusy(bool busy);

    Server* server_;
    PresetStore& store_;
    Now now_;
    MemoryTokenKeeper keeper_;
    std::optional<QString> email_;
    std::optional<QString> token_;
    std::optional<Moment> expiresAt_;
    bool renewing_ = false;
    bool busy_ = false;
    std::optional<AccountNotice> notice_;
    std::optional<QString> pendingInvite_;
    bool syncProgress_ = true;
    std::vector<SignListener> signListeners_;
};

}  // namespace ondrel::app
