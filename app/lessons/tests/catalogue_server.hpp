#pragma once
// A small HTTP/1.1 server on loopback for the lessons area: "/api/v1/catalog" with an entity tag
// (304 when "if-none-match" names it) and "/api/v1/catalog/media/<sha256>" from a table of
// answers. It runs on the test's own event loop, records every request's path and headers, and
// can stop and listen again on the same port (the network going down and coming back). It serves
// from a thread of its own, so it answers whatever the test's thread waits for.
#include <QByteArray>
#include <QHostAddress>
#include <QMetaObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <mutex>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {

class CatalogueServer {
  public:
    struct Answer {
        int status = 200;
        QByteArray body;
        std::map<std::string, std::string> headers;
    };
    struct Request {
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
    };

    CatalogueServer() {
        thread_.start();
        context_.moveToThread(&thread_);
        listen();
    }
    ~CatalogueServer() {
        stop();
        thread_.quit();
        thread_.wait();
    }

    // Starts listening (again, on the same port once it had one).
    bool listen() {
        bool ok = false;
        onThread([&] {
            server_ = std::make_unique<QTcpServer>();
            QObject::connect(server_.get(), &QTcpServer::newConnection, [this] { accept(); });
            ok = server_->listen(QHostAddress::LocalHost, port_);
            if (ok) port_ = server_->serverPort();
        });
        return ok;
    }
    void stop() {
        onThread([this] { server_.reset(); });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // The catalogue with its tag; a request that names the tag gets 304.
    void catalogue(QByteArray body, std::optional<std::string> etag, int status = 200) {
        const std::lock_guard lock(mutex_);
        catalogue_ = Answer{status, std::move(body), {}};
        if (etag) catalogue_.headers["etag"] = *etag;
        etag_ = std::move(etag);
    }
    void medium(const std::string& sha, Answer answer) {
        const std::lock_guard lock(mutex_);
        media_[sha] = std::move(answer);
    }

    // Every request so far, in arrival order.
    std::vector<Request> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t requestsTo(const std::string& path) const {
        std::size_t n = 0;
        for (const Request& r : requests()) n += r.path == path ? 1 : 0;
        return n;
    }

  private:
    void accept() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            const auto take = [this, socket, buffer, answered] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || *answered) return;
                *answered = true;
                answer(socket, parse(buffer->left(end)));
            };
            QObject::connect(socket, &QTcpSocket::readyRead, socket, take);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            take();  // what arrived before the connection was taken
        }
    }

    static Request parse(const QByteArray& head) {
        Request request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = first.value(1).toStdString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            request.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                lines[i].mid(colon + 1).trimmed().toStdString();
        }
        return request;
    }

    void onThread(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

    void answer(QTcpSocket* socket, const Request& request) {
        std::unique_lock lock(mutex_);
        requests_.push_back(request);
        Answer answer{404, R"({"error":{"code":"not_found"}})", {}};
        const std::string media = "/api/v1/catalog/media/";
        if (request.path == "/api/v1/catalog") {
            answer = catalogue_;
            const auto tag = request.headers.find("if-none-match");
            if (etag_ && tag != request.headers.end() && tag->second == *etag_) answer = Answer{304, {}, {{"etag", *etag_}}};
        } else if (request.path.rfind(media, 0) == 0) {
            const auto found = media_.find(request.path.substr(media.size()));
            if (found != media_.end()) answer = found->second;
        }
        lock.unlock();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
        for (const auto& [name, value] : answer.headers) out += QByteArray::fromStdString(name + ": " + value + "\r\n");
        if (answer.status != 304) out += "content-length: " + QByteArray::number(answer.body.size()) + "\r\n";
        out += "connection: close\r\n\r\n";
        if (answer.status != 304) out += answer.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QThread thread_;
    QObject context_;  // lives on thread_
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::unique_ptr<QTcpServer> server_;  // made, used and dropped on thread_
    quint16 port_ = 0;
    Answer catalogue_{404, {}, {}};
    std::optional<std::string> etag_;
    std::map<std::string, Answer> media_;
};

}  // namespace ondrel::app::testing
