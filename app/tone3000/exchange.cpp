/*
 * Sends one request, gathers the answer's body in memory up to a limit, and can then read it as a
 * JSON object. HTTP errors, redirects and failed connections do not throw in exchange: they come
 * back as a status, 0 if there was none, for the caller to judge. jsonAnswer turns any status
 * outside 200 to 299 into an error.
 */
#include "app/tone3000/exchange.hpp"

#include <QNetworkReply>
#include <QObject>
#include <QVariant>

#include <QCoroNetworkReply>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>

namespace ondrel::app {
namespace {

// The coroutine may resume from within the reply's own signal, where deleting it at once is not
// allowed, so deletion is left to the event loop.
struct LaterDelete {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// What the reply's handlers gather while it runs.
struct Gathered {
    QByteArray body;
    bool tooLong = false;
};

}  // namespace

QCoro::Task<Tone3000Answer> exchange(Tone3000Http http, QNetworkRequest request, std::optional<QByteArray> form,
                                     std::int64_t limit) {
    QNetworkAccessManager* manager = http.manager.data();
    if (manager == nullptr) throw Tone3000Error("TONE3000 request failed (0).");
    request.setSslConfiguration(http.tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (form) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply, LaterDelete> reply(form ? manager->post(request, *form) : manager->get(request));
    QNetworkReply* running = reply.get();

    // Shared with the handlers, because the reply can outlive this coroutine until its deferred
    // deletion.
    auto gathered = std::make_shared<Gathered>();
    // Stop as soon as the body is known to be too long: announced by its length, or received.
    auto stopWhenTooLong = [running, gathered, limit](std::int64_t length) {
        // The limit is inclusive: with 100, a body of 100 bytes passes and 101 fails. The flag
        // also keeps abort from being queued twice.
        if (gathered->tooLong || length <= limit) return;
        gathered->tooLong = true;
        // Aborted from the event loop, not inside the reply's own signal; nothing more is kept.
        QMetaObject::invokeMethod(
            running, [running] { if (!running->isFinished()) running->abort(); }, Qt::QueuedConnection);
    };
    QObject::connect(running, &QNetworkReply::metaDataChanged, running, [running, stopWhenTooLong] {
        const QVariant length = running->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) stopWhenTooLong(length.toLongLong());
    });
    QObject::connect(running, &QNetworkReply::readyRead, running, [running, gathered, stopWhenTooLong] {
        if (gathered->tooLong) return;
        gathered->body += running->readAll();
        stopWhenTooLong(gathered->body.size());
    });

    if (!running->isFinished()) {
        QNetworkReply* awaited = running;
        co_await awaited;
    }
    // Takes bytes that no readyRead handler has fetched, and holds them to the same limit.
    if (!gathered->tooLong) {
        gathered->body += running->readAll();
        stopWhenTooLong(gathered->body.size());
    }
    if (gathered->tooLong) throw Tone3000Error("Invalid TONE3000 response.");

    Tone3000Answer answer;
    // Without an HTTP answer the attribute is an invalid variant, which toInt turns into 0.
    answer.status = running->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = std::move(gathered->body);
    if (running->hasRawHeader("location")) answer.location = running->rawHeader("location");
    co_return answer;
}

Json jsonAnswer(const Tone3000Answer& answer) {
    if (answer.status < 200 || answer.status > 299)
        throw Tone3000Error(fmt::format("TONE3000 request failed ({}).", answer.status));
    // The final false turns off parse exceptions; malformed text gives a discarded value instead,
    // tested next.
    Json value = Json::parse(answer.body.cbegin(), answer.body.cend(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) throw Tone3000Error("Invalid TONE3000 response.");
    return value;
}

}  // namespace ondrel::app
