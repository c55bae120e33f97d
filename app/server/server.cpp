/*
 * Turns a method, a path and optional JSON into one HTTP exchange with the account server, and its
 * outcome into a value or an exception. A Server comes only from at, which refuses unacceptable
 * addresses by returning null. send and bytes both go through _exchange, which runs the request on
 * the shared network manager under two timers and hands back status, body and headers; json builds
 * on send. A status of 400 or more goes to failureOf, while a missing reply is thrown as "offline"
 * before any body is read.
 */
#include "app/server/server.hpp"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>

#include <limits>
#include <utility>

#ifndef ONDREL_ACCOUNT_SERVER
#define ONDREL_ACCOUNT_SERVER ""
#endif

namespace ondrel::app {
namespace {

// Keeps no cookie: the server's state lives in the token the account passes in.
class NoCookies final : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // With nothing stored here and an empty list below, a Set-Cookie in one reply cannot reach the
    // next request.
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

bool isLoopbackHost(const QString& host) {
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

// Checks the bytes but returns them as they came; the decoded string is dropped. Stateless makes a
// sequence cut off at the end an error instead of input to be continued.
std::optional<std::string> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: converting to QString is what runs it, so this must come before
    // hasError.
    const QString decoded = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return bytes.toStdString();
}

}  // namespace

ServerFailure::ServerFailure(QString code, std::optional<int> status, std::optional<QMap<QString, QStringList>> fields,
                             std::optional<int> retryAfter)
    : code(std::move(code)), status(status), fields(std::move(fields)), retryAfter(retryAfter) {}

QString ServerFailure::text() const { return QStringLiteral("ServerFailure(") + code + QLatin1Char(')'); }

// The text is kept in a member because the returned pointer must outlive the call; it holds until
// the next what() or the end of the exception.
const char* ServerFailure::what() const noexcept {
    what_ = text().toStdString();
    return what_.c_str();
}

std::unique_ptr<Server> Server::at(const QString& base, ServerTimeouts timeouts) {
    return at(base, timeouts, std::make_unique<QNetworkAccessManager>());
}

std::unique_ptr<Server> Server::at(const QString& base, ServerTimeouts timeouts,
                                   std::unique_ptr<QNetworkAccessManager> client) {
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || client == nullptr) return nullptr;
    const QString scheme = url.scheme().toLower();
    const bool accepted =
        scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
    if (!accepted) return nullptr;
    return std::unique_ptr<Server>(new Server(url, timeouts, std::move(client)));
}

Server::Server(QUrl base, ServerTimeouts timeouts, std::unique_ptr<QNetworkAccessManager> client)
    : base_(std::move(base)), timeouts_(timeouts), client_(std::move(client)) {
    if (timeouts_.clock == nullptr) {
        ownClock_ = std::make_unique<QtClock>();
        timeouts_.clock = ownClock_.get();
    }
    // The manager takes ownership of the jar, so it needs no owner here.
    client_->setCookieJar(new NoCookies(client_.get()));
    client_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // _exchange reads the reply after it has finished and disposes of it itself, so the manager
    // must not do so first.
    client_->setAutoDeleteReplies(false);
}

Server::~Server() = default;

QUrl Server::addressOf(const QString& path) const {
    QUrl address;
    address.setScheme(base_.scheme());
    address.setAuthority(base_.authority(QUrl::FullyEncoded), QUrl::TolerantMode);
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    address.setPath(QStringLiteral("/api/v1") + (query < 0 ? path : path.left(query)), QUrl::TolerantMode);
    if (query >= 0) address.setQuery(path.mid(query + 1), QUrl::TolerantMode);
    return address;
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle across the co_await.
QCoro::Task<Server::Raw> Server::_exchange(QString method, QUrl address, QMap<QByteArray, QByteArray> headers,
                                           std::optional<QByteArray> body) {
    QNetworkRequest request(address);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(0);  // our own two timers end a stalled exchange
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.setRawHeader(it.key(), it.value());

    // The deleter uses deleteLater because the reply may still be emitting finished when this
    // coroutine ends.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        body ? client_->sendCustomRequest(request, method.toLatin1(), *body)
             : client_->sendCustomRequest(request, method.toLatin1()),
        [](QNetworkReply* r) { r->deleteLater(); });

    // The head's time-out runs from now, the body's from the head; either aborts the reply.
    Clock& clock = *timeouts_.clock;
    // Shared with the timer callbacks, which are not cancelled and can outlive the exchange. A
    // callback acts only if its own phase is still current: with the default waits, a head after
    // 3'000 ms moves the limit to 23'000, and the head's timer at 20'000 does nothing.
    const auto phase = std::make_shared<int>(0);  // 0 waiting for the head, 1 for the body, 2 done
    const QPointer<QNetworkReply> watched(reply.get());
    auto expire = [phase, watched](int during) {
        return [phase, watched, during] {
            if (*phase == during && watched) watched->abort();
        };
    };
    clock.at(clock.now() + timeouts_.head, expire(0));
    const Millis bodyWait = timeouts_.body;
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [phase, &clock, bodyWait, expire] {
        // The signal can come more than once; only the first starts the body's wait.
        if (*phase != 0) return;
        *phase = 1;
        clock.at(clock.now() + bodyWait, expire(1));
    });

    // A reply already finished will not emit finished again, so waiting for it would never end.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.get(), &QNetworkReply::finished);
        co_await finished;
    }
    *phase = 2;
    // Errors of the network itself (connection, time-out, TLS, redirects, proxy) mean no usable
    // reply; Qt also reports a status of 400 or more as an error, which is a reply to read.
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt numbers network and proxy errors below ContentAccessDenied. A time-out during the body
    // may already have status 200, but the abort gives OperationCanceledError, which is below that
    // bound, so it is still "offline".
    const bool networkError = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (networkError || !status.isValid()) throw ServerFailure(QStringLiteral("offline"));
    if (error != QNetworkReply::NoError && status.toInt() < 400) throw ServerFailure(QStringLiteral("offline"));

    Raw raw;
    raw.status = status.toInt();
    raw.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        raw.headers[name.toLower().toStdString()] = value.toStdString();
    co_return raw;
}

// Takes {"error":{"code":"invalid","details":{"email":["taken"],"retry_after":30}}} to code
// "invalid", fields with one message for "email", and retryAfter 30. Parsing is told not to throw;
// a wrong shape gives "unreadable" with the status kept.
ServerFailure Server::failureOf(int status, const QByteArray& body) {
    const ServerFailure unreadable(QStringLiteral("unreadable"), status);
    const Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return unreadable;
    const auto error = parsed.find("error");
    if (error == parsed.end() || !error->is_object()) return unreadable;
    const auto code = error->find("code");
    if (code == error->end() || !code->is_string()) return unreadable;
    ServerFailure failure(QString::fromStdString(code->get<std::string>()), status);
    const auto details = error->find("details");
    if (details != error->end() && details->is_object()) {
        if (failure.code == QLatin1String("invalid")) {
            QMap<QString, QStringList> fields;
            for (const auto& [field, messages] : details->items()) {
                // Skipping what is not an array lets retry_after sit among the fields.
                if (!messages.is_array()) continue;
                QStringList texts;
                for (const Json& message : messages) {
                    if (!message.is_string()) return unreadable;
                    texts.push_back(QString::fromStdString(message.get<std::string>()));
                }
                fields.insert(QString::fromStdString(field), texts);
            }
            failure.fields = std::move(fields);
        }
        const auto retry = details->find("retry_after");
        if (retry != details->end() && !retry->is_null()) {
            // 30.0 is not an integer to the parser and makes the failure unreadable. The range is
            // checked in 64 bits before narrowing, so 3000000000 is refused too.
            if (!retry->is_number_integer()) return unreadable;
            const auto seconds = retry->get<std::int64_t>();
            if (seconds < std::numeric_limits<int>::min() || seconds > std::numeric_limits<int>::max()) return unreadable;
            failure.retryAfter = static_cast<int>(seconds);
        }
    }
    return failure;
}

QCoro::Task<ServerReply> Server::send(QString method, QString path, SendOptions options) {
    QMap<QByteArray, QByteArray> headers;
    // Names in lower case, so a caller's header of the same name replaces ours.
    headers.insert("accept", "application/json");
    std::optional<QByteArray> body;
    if (options.body) {
        headers.insert("content-type", "application/json");
        body = QByteArray::fromStdString(writeCompact(*options.body));
    }
    if (options.token) headers.insert("authorization", "Bearer " + options.token->toUtf8());
    for (const auto& [name, value] : options.headers) headers.insert(name.toLower().toLatin1(), value.toUtf8());

    QCoro::Task<Raw> exchange = _exchange(std::move(method), addressOf(path), std::move(headers), std::move(body));
    Raw raw = co_await exchange;
    // Comes before the UTF-8 check, so a garbled error body is still a ServerFailure and not a
    // ReplyDecodeError.
    if (raw.status >= 400) throw failureOf(raw.status, raw.body);
    std::optional<std::string> text = utf8Text(raw.body);
    if (!text) throw ReplyDecodeError("the reply is not UTF-8");
    ServerReply reply{std::move(*text), std::move(raw.headers), raw.status};
    co_return reply;
}

QCoro::Task<Json> Server::json(QString method, QString path, std::optional<Json> body, std::optional<QString> token) {
    QCoro::Task<ServerReply> sending = send(std::move(method), std::move(path), SendOptions{std::move(body), {}, std::move(token)});
    const ServerReply reply = co_await sending;
    // A 204, for example, has no body, and parsing empty text would fail.
    if (reply.body.empty()) co_return Json::object();
    Json parsed = Json::parse(reply.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) throw ServerFailure(QStringLiteral("unreadable"), reply.status);
    co_return parsed;
}

// Skips the UTF-8 check of send, so binary content passes through unchanged; an error reply is
// still read as JSON.
QCoro::Task<QByteArray> Server::bytes(QString path) {
    QCoro::Task<Raw> exchange = _exchange(QStringLiteral("GET"), addressOf(path), {}, std::nullopt);
    Raw raw = co_await exchange;
    if (raw.status >= 400) throw failureOf(raw.status, raw.body);
    QByteArray body = std::move(raw.body);
    co_return body;
}

QString configuredServerAddress() {
#ifdef ONDREL_TEST_SERVERS
    // A test build only (ONDREL_TEST_SERVERS): the whole-app tests run the app against a loopback
    // server of their own, named by ONDREL_TEST_ACCOUNT_SERVER.
    if (qEnvironmentVariableIsSet("ONDREL_TEST_ACCOUNT_SERVER")) return qEnvironmentVariable("ONDREL_TEST_ACCOUNT_SERVER");
#endif
    return QString::fromUtf8(ONDREL_ACCOUNT_SERVER);
}

std::unique_ptr<Server> openServer() { return Server::at(configuredServerAddress()); }

}  // namespace ondrel::app
