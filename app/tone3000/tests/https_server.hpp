#pragma once
// A real HTTPS server on 127.0.0.1 for the TONE3000 tests, with a certificate made for the test
// program (openssl, for "127.0.0.1" and "localhost") that only the test's client trusts.
//
// URLs name no port, so the client reaches the server through a tunnelling proxy on 127.0.0.1: the
// client says CONNECT host:443, the proxy records the host and joins the connection to the TLS
// server, and TLS runs end to end between the client and the server, verified against the test's
// certificate under the host's name.
#include "app/tone3000/select.hpp"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ondrel::app::testing {

// One request as the server read it.
struct Received {
    QByteArray method;
    QUrl url;                                 // "https://" + the Host header + the request target
    std::map<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct Response {
    int status = 200;
    std::vector<std::pair<QByteArray, QByteArray>> headers = {};
    QByteArray body = {};
    // The "Content-Length" to announce instead of the body's own; with announced, only the body
    // is sent and the connection closed.
    std::optional<qint64> announced = {};
    // No "Content-Length" at all: the body ends when the connection closes.
    bool closeDelimited = false;

    static Response json(const QByteArray& text, int status = 200);
    static Response redirect(int status, const QByteArray& location);
};

class HttpsServer : public QObject {
    // Connections only: no signals of its own.
  public:
    using Handler = std::function<Response(const Received&)>;

    HttpsServer();
    ~HttpsServer() override;

    void handle(Handler handler) { handler_ = std::move(handler); }
    const std::vector<Received>& received() const { return received_; }
    // The hosts the client asked the proxy for, in order.
    const std::vector<QByteArray>& tunnels() const { return tunnels_; }

    // A client that trusts the test certificate alone and goes through the proxy.
    Tone3000Http client();
    // A client of a manager of its own (no TLS session shared with client()) that knows only the
    // system's certificate authorities.
    Tone3000Http untrustingClient();

    // The certificate every server of the test program shows.
    static const QSslCertificate& certificate();

  private:
    void _serve(QSslSocket* socket);
    void _tunnel(QTcpSocket* client);

    QSslServer server_;
    QTcpServer proxy_;
    QNetworkAccessManager manager_;
    QNetworkAccessManager untrustingManager_;
    Handler handler_;
    std::vector<Received> received_;
    std::vector<QByteArray> tunnels_;
};

// The test sign-in window: follows the authorization URL on the server and gives the "location"
// its answer redirects to (an empty URL when there is none).
SignInWindow followingSignIn(Tone3000Http http, std::vector<QUrl>* opened = nullptr);

}  // namespace ondrel::app::testing
