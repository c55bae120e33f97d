#pragma once
// The one client of the account server: JSON over HTTPS under "/api/v1". Every way an exchange can
// go wrong comes out as one exception type, ServerFailure, whose code the screens turn into a
// message. The server holds no state of its own (no cookies, no token, no cache): the account
// passes its token into each call.
//
// TLS verification is always on; redirects are followed only within the configured origin, so a
// request's headers (the bearer token among them) never go anywhere else. Runs on the UI thread;
// several exchanges may be in flight at once.
#include "app/engine/clock.hpp"
#include "app/protocol/json.hpp"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QNetworkAccessManager;

namespace ondrel::app {

// A failed exchange with the account server. Codes made by the app: "offline" (no reply: the
// connection failed or a time-out elapsed), "unreadable" (a reply that is not the expected JSON)
// and "unauthorized" (no token); every other code is the server's.
struct ServerFailure : std::exception {
    ServerFailure() = default;
    explicit ServerFailure(QString code, std::optional<int> status = std::nullopt,
                           std::optional<QMap<QString, QStringList>> fields = std::nullopt,
                           std::optional<int> retryAfter = std::nullopt);

    QString code;
    std::optional<int> status;                         // of the reply that failed; none without one
    std::optional<QMap<QString, QStringList>> fields;  // "invalid": the messages of each rejected field
    std::optional<int> retryAfter;                     // whole seconds before a new try makes sense

    bool offline() const { return code == QLatin1String("offline"); }
    // "ServerFailure(<code>)".
    QString text() const;
    const char* what() const noexcept override;

  private:
    mutable std::string what_;
};

// A reply body that is not UTF-8: not a ServerFailure, so each caller's rule for other errors holds.
struct ReplyDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A reply of status below 400.
struct ServerReply {
    std::string body;                           // the body, checked to be UTF-8
    std::map<std::string, std::string> headers;  // names in lower case
    int status = 0;
};

// What send sets beside the method and path.
struct SendOptions {
    std::optional<Json> body;            // a JSON object
    std::map<QString, QString> headers;  // added last, replacing same-named headers of send's own
    std::optional<QString> token;        // sent as "authorization: Bearer <token>"
};

// The two waits of an exchange and the clock that times them (the event loop's by default).
struct ServerTimeouts {
    Clock* clock = nullptr;   // none: the app's QtClock
    Millis head{20'000};      // from sending to the reply's head
    Millis body{20'000};      // from the head to the end of the body
};

class Server {
  public:
    // A server on an accepted base address: https with any host; http only with the host
    // localhost, 127.0.0.1 or ::1. None for any other address, or one that does not parse.
    static std::unique_ptr<Server> at(const QString& base, ServerTimeouts timeouts = {});
    // The same, every exchange going through the given manager (its cookie jar and redirect policy
    // become the server's own).
    static std::unique_ptr<Server> at(const QString& base, ServerTimeouts timeouts,
                                      std::unique_ptr<QNetworkAccessManager> client);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const QUrl& base() const { return base_; }
    // The address of a path below "/api/v1" (a query after "?" goes in as written); only the
    // scheme and authority of the base address remain.
    QUrl addressOf(const QString& path) const;

    // One exchange: the reply for any status below 400; throws ServerFailure otherwise, and
    // ReplyDecodeError for a body that is not UTF-8.
    QCoro::Task<ServerReply> send(QString method, QString path, SendOptions options = {});
    // send, and the body as a JSON object: an empty body gives {}; anything but an object is
    // "unreadable" with the reply's status.
    QCoro::Task<Json> json(QString method, QString path, std::optional<Json> body = std::nullopt,
                           std::optional<QString> token = std::nullopt);
    // The raw bytes of a GET of the path, without a token and without headers of its own.
    QCoro::Task<QByteArray> bytes(QString path);

    // The failure of a reply of status 400 or more, read from its error body.
    static ServerFailure failureOf(int status, const QByteArray& body);

  private:
    struct Raw {
        int status = 0;
        QByteArray body;
        std::map<std::string, std::string> headers;
    };

    Server(QUrl base, ServerTimeouts timeouts, std::unique_ptr<QNetworkAccessManager> client);
    QCoro::Task<Raw> _exchange(QString method, QUrl address, QMap<QByteArray, QByteArray> headers,
                               std::optional<QByteArray> body);

    QUrl base_;
    ServerTimeouts timeouts_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<QNetworkAccessManager> client_;
};

// The configured base address of the account server (a deployment setting: the build's
// ONDREL_ACCOUNT_SERVER, empty when none was given).
QString configuredServerAddress();
// The app's account server client; none when the configured address is not accepted.
std::unique_ptr<Server> openServer();

}  // namespace ondrel::app
