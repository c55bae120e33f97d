/*
 * Plays both the service and the network between it and the client, in one process on the loopback
 * address. A client's connection first reaches the proxy, which notes the host asked for and pipes
 * the bytes to the TLS server; there a request is parsed, recorded and answered by the test's
 * handler, and the connection is closed. Everything is driven by socket signals, so it moves only
 * while the event loop runs. The recorded requests and hosts grow for the life of the server, and
 * the certificate is shared by all servers of the program.
 */
#include "app/tone3000/tests/https_server.hpp"

#include "app/engine/tests/qt_app.hpp"
#include "app/tone3000/exchange.hpp"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTcpSocket>

#include <memory>
#include <stdexcept>
#include <string>

namespace ondrel::app::testing {
namespace {

struct Made {
    QSslCertificate certificate;
    QSslKey key;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// A self-signed P-256 certificate for the two loopback names, made once per test program.
const Made& made() {
    // The static is filled on the first call and reused by later ones. The temporary folder with
    // the key file is deleted when the lambda returns, so both files must be read into memory
    // before that.
    static const Made once = [] {
        QTemporaryDir folder;
        if (!folder.isValid()) throw std::runtime_error("no temporary folder for the test certificate");
        const QString key = folder.filePath(QStringLiteral("key.pem"));
        const QString certificate = folder.filePath(QStringLiteral("certificate.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=Ondrel Studio test server"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        // An openssl that is missing or takes longer than 60 seconds makes waitForFinished() give
        // false, and so ends here like a failed run.
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make the test certificate: " +
                                     openssl.readAllStandardError().toStdString());
        Made out{QSslCertificate(readAll(certificate), QSsl::Pem), QSslKey(readAll(key), QSsl::Ec, QSsl::Pem)};
        // The constructors do not throw on text they cannot parse; they leave a null object, which
        // would otherwise show up only later as a failed handshake.
        if (out.certificate.isNull() || out.key.isNull()) throw std::runtime_error("the test certificate does not read");
        return out;
    }();
    return once;
}

QByteArray reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

QByteArray written(const Response& response) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    // An announced length replaces the real one, so a body "{}" can claim to be 4 MiB and one byte
    // without that much being sent. With closeDelimited the header is left out and announced has
    // no effect.
    if (!response.closeDelimited)
        out += "Content-Length: " + QByteArray::number(response.announced.value_or(response.body.size())) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

// Makes a single request and does not go on to the location, whose scheme may be one that HTTP
// cannot fetch. The URL is recorded before the wait, so it is there even when the request fails.
QCoro::Task<QUrl> follow(Tone3000Http http, QUrl url, std::vector<QUrl>* opened) {
    if (opened != nullptr) opened->push_back(url);
    QCoro::Task<Tone3000Answer> asking = exchange(std::move(http), QNetworkRequest(url), std::nullopt, maxTone3000Answer);
    const Tone3000Answer answer = co_await asking;
    co_return answer.location ? QUrl::fromEncoded(*answer.location) : QUrl();
}

}  // namespace

std::optional<QByteArray> Received::header(const QByteArray& name) const {
    // Names are stored in lower case by _serve(), so lowering the one asked for makes the lookup
    // ignore case.
    const auto found = headers.find(name.toLower());
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

Response Response::json(const QByteArray& text, int status) {
    return Response{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = text};
}

Response Response::redirect(int status, const QByteArray& location) {
    return Response{.status = status, .headers = {{"Location", location}}};
}

HttpsServer::HttpsServer() {
    ensureQtApp();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(made().certificate);
    tls.setPrivateKey(made().key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server asks no certificate of the client
    server_.setSslConfiguration(tls);
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, hence the loop.
        while (server_.hasPendingConnections())
            if (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) _serve(socket);
    });
    connect(&proxy_, &QTcpServer::newConnection, this, [this] {
        while (proxy_.hasPendingConnections()) _tunnel(proxy_.nextPendingConnection());
    });
    // Port 0 lets the system pick a free port, so several test programs can run side by side.
    if (!server_.listen(QHostAddress::LocalHost, 0) || !proxy_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    // Must come after listen(), which is what gives the proxy its port.
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy_.serverPort());
    manager_.setProxy(proxy);
    untrustingManager_.setProxy(proxy);
}

HttpsServer::~HttpsServer() = default;

const QSslCertificate& HttpsServer::certificate() { return made().certificate; }

Tone3000Http HttpsServer::client() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The certificate is self-signed, so it is its own authority and the only one this client
    // accepts.
    tls.setCaCertificates({made().certificate});
    return Tone3000Http{&manager_, tls};
}

Tone3000Http HttpsServer::untrustingClient() {
    return Tone3000Http{&untrustingManager_, QSslConfiguration::defaultConfiguration()};
}

void HttpsServer::_serve(QSslSocket* socket) {
    // One request per connection: the answer closes it.
    auto buffer = std::make_shared<QByteArray>();
    // Shared by the calls of the lambda below, as readyRead may fire many times for one request,
    // and again after the answer.
    auto served = std::make_shared<bool>(false);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer, served] {
        if (*served) {
            socket->readAll();
            return;
        }
        *buffer += socket->readAll();
        // A request can arrive in pieces, so nothing is parsed until the blank line that ends the
        // headers is in the buffer.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        Received request;
        // Lines end in "\r\n"; splitting at "\n" leaves a "\r" that the trimming below takes off.
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        for (qsizetype at = 1; at < lines.size(); ++at) {
            const qsizetype colon = lines[at].indexOf(':');
            // A line without a colon, or starting with one, is skipped. When a name comes twice,
            // the last value wins.
            if (colon > 0) request.headers[lines[at].left(colon).trimmed().toLower()] = lines[at].mid(colon + 1).trimmed();
        }
        // The 4 is the length of the blank line's "\r\n\r\n". A request without "content-length"
        // counts as having no body and is answered at once.
        const qint64 length = request.header("content-length").value_or("0").toLongLong();
        if (buffer->size() - end - 4 < length) return;
        request.body = buffer->mid(end + 4, length);
        request.url = QUrl::fromEncoded("https://" + request.header("host").value_or("") + first.value(1));
        *served = true;
        // Recorded before the handler runs, so a request that gets a 404 is counted as well.
        received_.push_back(request);
        const Response response = handler_ ? handler_(request) : Response{.status = 404};
        socket->write(written(response));
        // Closes only after the bytes written above have gone out.
        socket->disconnectFromHost();
    });
}

void HttpsServer::_tunnel(QTcpSocket* client) {
    struct Tunnel {
        QByteArray asked;
        bool joined = false;
    };
    auto tunnel = std::make_shared<Tunnel>();
    // The upstream socket is a child of the client socket and is deleted with it.
    auto* upstream = new QTcpSocket(client);
    connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
        upstream->disconnectFromHost();
        client->deleteLater();
    });
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::connected, client, [client, upstream, tunnel] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        tunnel->joined = true;
        // Bytes the client sent behind its CONNECT request waited in asked; they must reach the
        // server before any later ones.
        if (!tunnel->asked.isEmpty()) upstream->write(tunnel->asked);
        tunnel->asked.clear();
    });
    connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, tunnel] {
        if (tunnel->joined) {
            upstream->write(client->readAll());
            return;
        }
        const bool asking = !tunnel->asked.contains("\r\n\r\n");
        tunnel->asked += client->readAll();
        const qsizetype end = tunnel->asked.indexOf("\r\n\r\n");
        if (!asking || end < 0) return;
        // "CONNECT host:port HTTP/1.1": the host is recorded, every tunnel leads to the one server.
        const QByteArray target = tunnel->asked.left(tunnel->asked.indexOf("\r\n")).split(' ').value(1);
        tunnels_.push_back(target.left(target.lastIndexOf(':')));
        tunnel->asked = tunnel->asked.mid(end + 4);
        // The client gets its 200 only once this connection stands, and starts TLS after that.
        upstream->connectToHost(QHostAddress::LocalHost, server_.serverPort());
    });
}

// The pointer is captured as it is, so the vector must outlive the returned window; the client is
// copied.
SignInWindow followingSignIn(Tone3000Http http, std::vector<QUrl>* opened) {
    return [http, opened](QUrl url) { return follow(http, std::move(url), opened); };
}

}  // namespace ondrel::app::testing
