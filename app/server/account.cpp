#include "app/server/account.hpp"

#include "app/rig/preset_store_io.hpp"
#include "app/server/ids.hpp"

#include <QCoroSignal>

#include <exception>
#include <memory>
#include <utility>

namespace ondrel::app {
namespace {

const char* const accountRecord = "account";

bool isUnauthorized(const ServerFailure& failure) { return failure.code == QLatin1String("unauthorized"); }

// Runs the action between setting and clearing the busy flag; its failure is passed on.
template <class Action>
QCoro::Task<> busyWith(Account& account, void (Account::*setBusy)(bool), Action action) {
    (account.*setBusy)(true);
    try {
        QCoro::Task<> running = action();
        co_await running;
    } catch (...) {
        (account.*setBusy)(false);
        throw;
    }
    (account.*setBusy)(false);
}

}  // namespace

QCoro::Task<std::optional<QString>> MemoryTokenKeeper::read() {
    std::optional<QString> token = token_;
    co_return token;
}

QCoro::Task<> MemoryTokenKeeper::write(QString token) {
    token_ = std::move(token);
    co_return;
}

QCoro::Task<> MemoryTokenKeeper::forget() {
    token_.reset();
    co_return;
}

Account::Account(Server* server, PresetStore& store, Now now, QObject* parent)
    : QObject(parent), server_(server), store_(store), now_(std::move(now)) {}

Account::~Account() = default;

QCoro::Task<> Account::open() {
    syncProgress_ = true;
    try {
        QCoro::Task<JsonPtr> reading = store_.readData(accountRecord);
        const JsonPtr record = co_await reading;
        if (record && record->is_object()) {
            const auto sync = record->find("sync_progress");
            if (sync != record->end() && !sync->is_boolean()) throw TypeError("sync_progress");
            if (sync != record->end()) syncProgress_ = sync->get<bool>();
            const auto email = record->find("email");
            if (email != record->end() && !email->is_string()) throw TypeError("email");
            if (email != record->end()) email_ = QString::fromStdString(email->get<std::string>());
        }
    } catch (const std::exception&) {
        syncProgress_ = true;
    }
    if (server_ != nullptr) {
        QCoro::Task<std::optional<QString>> kept = keeper_.read();
        token_ = co_await kept;
        expiresAt_.reset();
        if (!token_) email_.reset();
    }
    emit changed();
    if (token_) {
        QCoro::Task<> renewing = _renew();
        co_await renewing;
        if (token_) _tell(true);
    }
}

bool Account::_renewalDue() const {
    return !expiresAt_ || expiresAt_->micros - now_().micros <= renewalMarginMicros;
}

QCoro::Task<Json> Account::call(QString method, QString path, std::optional<Json> body) {
    if (token_ && _renewalDue()) {
        QCoro::Task<> renewing = _renew();
        co_await renewing;
    }
    if (!token_ || server_ == nullptr) throw ServerFailure(QStringLiteral("unauthorized"));
    const QString token = *token_;
    std::optional<ServerFailure> refused;
    try {
        QCoro::Task<Json> asking = server_->json(std::move(method), std::move(path), std::move(body), token);
        Json reply = co_await asking;
        co_return reply;
    } catch (const ServerFailure& failure) {
        if (!isUnauthorized(failure) || token_ != token) throw;
        refused = failure;
    }
    // The server no longer takes the token this request used, and it is still the one held.
    QCoro::Task<> forgetting = _forget(AccountNotice::signedOutByServer);
    co_await forgetting;
    throw *refused;
}

QCoro::Task<> Account::_renew() {
    if (renewing_) {
        auto ended = qCoro(this, &Account::renewalEnded);
        co_await ended;
        co_return;
    }
    renewing_ = true;
    QCoro::Task<> once = _renewOnce();
    co_await once;  // swallows its failures
    renewing_ = false;
    emit renewalEnded();
}

QCoro::Task<> Account::_renewOnce() {
    if (!token_ || server_ == nullptr) co_return;
    const QString token = *token_;
    bool signedOutByServer = false;
    try {
        QCoro::Task<Json> asking = server_->json(QStringLiteral("POST"), QStringLiteral("/session/renew"), std::nullopt, token);
        const Json reply = co_await asking;
        if (token_ != token) co_return;
        _take(reply, email_);
        QCoro::Task<> saving = _save();
        co_await saving;
        co_return;
    } catch (const ServerFailure& failure) {
        signedOutByServer = isUnauthorized(failure) && token_ == token;
    } catch (const std::exception&) {
    }
    if (signedOutByServer) {
        QCoro::Task<> forgetting = _forget(AccountNotice::signedOutByServer);
        co_await forgetting;
    }
}

void Account::_take(const Json& reply, const std::optional<QString>& fallback) {
    const std::string token = requireText(reply, "token");
    std::optional<Moment> expires;
    if (const auto at = reply.find("expires_at"); at != reply.end() && at->is_string()) {
        expires = Moment::parse(at->get<std::string>());
    }
    std::optional<QString> email = fallback;
    if (const auto account = reply.find("account"); account != reply.end() && account->is_object()) {
        if (const auto address = account->find("email"); address != account->end() && address->is_string())
            email = QString::fromStdString(address->get<std::string>());
    }
    token_ = QString::fromStdString(token);
    keeper_.write(*token_);  // the memory keeper completes at once
    expiresAt_ = expires;
    email_ = std::move(email);
}

QCoro::Task<> Account::signIn(QString email, QString password) {
    return busyWith(*this, &Account::_setBusy, [this, email = std::move(email), password = std::move(password)] {
        return _signIn(email, password);
    });
}

QCoro::Task<> Account::_signIn(QString email, QString password) {
    if (server_ == nullptr) throw ServerFailure(QStringLiteral("offline"));
    const QString address = email.trimmed();
    Json body = Json::object();
    body["email"] = address.toStdString();
    body["password"] = password.toStdString();
    QCoro::Task<Json> asking = server_->json(QStringLiteral("POST"), QStringLiteral("/sessions"), std::move(body));
    const Json reply = co_await asking;
    _take(reply, address.toLower());
    notice_.reset();
    QCoro::Task<> saving = _save();
    co_await saving;
    _tell(true);
}

QCoro::Task<> Account::registerAccount(QString email, QString invite, QString password) {
    return busyWith(*this, &Account::_setBusy,
                    [this, email = std::move(email), invite = std::move(invite), password = std::move(password)]() -> QCoro::Task<> {
                        if (server_ == nullptr) throw ServerFailure(QStringLiteral("offline"));
                        const QString code = invite.trimmed();
                        Json body = Json::object();
                        body["email"] = email.trimmed().toStdString();
                        body["password"] = password.toStdString();
                        if (!code.isEmpty()) body["invite"] = normalizeInvite(code).value_or(code).toStdString();
                        QCoro::Task<Json> creating =
                            server_->json(QStringLiteral("POST"), QStringLiteral("/accounts"), std::move(body));
                        co_await creating;
                        QCoro::Task<> signingIn = _signIn(email, password);
                        co_await signingIn;
                    });
}

QCoro::Task<> Account::signOut() {
    return busyWith(*this, &Account::_setBusy, [this]() -> QCoro::Task<> {
        if (token_ && server_ != nullptr) {
            const QString token = *token_;
            try {
                QCoro::Task<ServerReply> sending =
                    server_->send(QStringLiteral("DELETE"), QStringLiteral("/session"), SendOptions{std::nullopt, {}, token});
                co_await sending;
            } catch (const ServerFailure&) {
            }
        }
        QCoro::Task<> forgetting = _forget();
        co_await forgetting;
    });
}

QCoro::Task<> Account::deleteAccount(QString password) {
    return busyWith(*this, &Account::_setBusy, [this, password = std::move(password)]() -> QCoro::Task<> {
        Json body = Json::object();
        body["password"] = password.toStdString();
        QCoro::Task<Json> deleting = call(QStringLiteral("DELETE"), QStringLiteral("/account"), std::move(body));
        co_await deleting;
        QCoro::Task<> forgetting = _forget(AccountNotice::deleted);
        co_await forgetting;
    });
}

QCoro::Task<> Account::_forget(std::optional<AccountNotice> notice) {
    const bool held = token_.has_value();
    keeper_.forget();  // completes at once
    token_.reset();
    expiresAt_.reset();
    email_.reset();
    notice_ = notice;
    QCoro::Task<> saving = _save();
    co_await saving;
    if (held) _tell(false);
}

QCoro::Task<> Account::_save() {
    emit changed();
    Json record = Json::object();
    if (email_) record["email"] = email_->toStdString();
    record["sync_progress"] = syncProgress_;
    try {
        QCoro::Task<> writing = store_.writeData(accountRecord, std::make_shared<const Json>(std::move(record)));
        co_await writing;
    } catch (const std::exception&) {
    }
}

void Account::setSyncProgress(bool on) {
    syncProgress_ = on;
    _save();  // tells the listeners at once; the write runs on
    if (signedIn()) _tell(true);
}

void Account::openInvite(QString code) {
    pendingInvite_ = std::move(code);
    emit changed();
}

void Account::setPendingInvite(QString code) { pendingInvite_ = std::move(code); }

std::optional<QString> Account::takeInvite() {
    std::optional<QString> code = std::move(pendingInvite_);
    pendingInvite_.reset();
    return code;
}

void Account::addSignListener(SignListener listener) { signListeners_.push_back(std::move(listener)); }

void Account::_tell(bool signedIn) {
    const std::vector<SignListener> listeners = signListeners_;
    for (const SignListener& listener : listeners) listener(signedIn);
}

void Account::_setBusy(bool busy) {
    busy_ = busy;
    emit changed();
}

}  // namespace ondrel::app
