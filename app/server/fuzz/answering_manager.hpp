#pragma once
// A network manager that answers inside the process: each request goes to a handler, and its
// answer comes back as Qt's HTTP replies come, a turn of the event loop after the request: the
// head (status, reason, headers, length), the body, for a status of 400 or more the error Qt
// reports for it, then the end. No socket and no TLS; a redirect is told, never followed.
#include <QByteArray>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace ondrel::app::testing {

struct Asked {
    QByteArray method;
    QUrl url;
    QByteArray body;
};

struct Answered {
    int status = 200;
    std::vector<std::pair<QByteArray, QByteArray>> headers = {};
    QByteArray body = {};
};

// The error Qt's HTTP backend gives a reply of the status.
inline QNetworkReply::NetworkError errorOfStatus(int status) {
    switch (status) {
        case 400: return QNetworkReply::ProtocolInvalidOperationError;
        case 401: return QNetworkReply::AuthenticationRequiredError;
        case 403: return QNetworkReply::ContentAccessDenied;
        case 404: return QNetworkReply::ContentNotFoundError;
        case 405: return QNetworkReply::ContentOperationNotPermittedError;
        case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
        case 409: return QNetworkReply::ContentConflictError;
        case 410: return QNetworkReply::ContentGoneError;
        case 418: return QNetworkReply::ProtocolInvalidOperationError;
        case 500: return QNetworkReply::InternalServerError;
        case 501: return QNetworkReply::OperationNotImplementedError;
        case 503: return QNetworkReply::ServiceUnavailableError;
        default:
            if (status >= 400 && status < 500) return QNetworkReply::UnknownContentError;
            if (status >= 500) return QNetworkReply::UnknownServerError;
            return QNetworkReply::NoError;
    }
}

class AnsweredReply final : public QNetworkReply {
  public:
    AnsweredReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, Answered answer,
                  QObject* parent)
        : QNetworkReply(parent), answer_(std::move(answer)) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QMetaObject::invokeMethod(this, &AnsweredReply::deliver, Qt::QueuedConnection);
    }

    void abort() override {
        if (isFinished()) return;
        answer_.body.clear();
        read_ = 0;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        emit errorOccurred(OperationCanceledError);
        emit finished();
    }

    qint64 bytesAvailable() const override { return answer_.body.size() - read_ + QIODevice::bytesAvailable(); }

  protected:
    qint64 readData(char* data, qint64 most) override {
        const qint64 count = std::min<qint64>(most, answer_.body.size() - read_);
        if (count <= 0) return isFinished() ? -1 : 0;
        std::memcpy(data, answer_.body.constData() + read_, static_cast<std::size_t>(count));
        read_ += count;
        return count;
    }

  private:
    void deliver() {
        if (isFinished()) return;
        const int status = answer_.status;
        const bool bodiless = status == 204 || status == 304;
        if (bodiless) answer_.body.clear();
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArrayLiteral("Answer"));
        for (const auto& [name, value] : answer_.headers) setRawHeader(name, value);
        if (!bodiless) setHeader(QNetworkRequest::ContentLengthHeader, answer_.body.size());
        if (status >= 300 && status < 400 && hasRawHeader("location"))
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(rawHeader("location")));
        emit metaDataChanged();
        if (isFinished()) return;  // aborted by a handler of the head
        if (!answer_.body.isEmpty()) {
            emit downloadProgress(answer_.body.size(), answer_.body.size());
            emit readyRead();
            if (isFinished()) return;
        }
        const NetworkError error = errorOfStatus(status);
        if (error != NoError) {
            setError(error, QStringLiteral("Error transferring - server replied: Answer"));
            emit errorOccurred(error);
        }
        setFinished(true);
        emit finished();
    }

    Answered answer_;
    qint64 read_ = 0;
};

class AnsweringManager final : public QNetworkAccessManager {
  public:
    std::function<Answered(const Asked&)> handler;

  protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoing) override {
        Asked asked{.method = methodOf(operation, request), .url = request.url(), .body = {}};
        if (outgoing != nullptr) asked.body = outgoing->readAll();
        Answered answer = handler ? handler(asked) : Answered{.status = 404};
        return new AnsweredReply(operation, request, std::move(answer), this);
    }

  private:
    static QByteArray methodOf(Operation operation, const QNetworkRequest& request) {
        switch (operation) {
            case HeadOperation: return "HEAD";
            case GetOperation: return "GET";
            case PutOperation: return "PUT";
            case PostOperation: return "POST";
            case DeleteOperation: return "DELETE";
            default: return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        }
    }
};

}  // namespace ondrel::app::testing
