#pragma once
// One HTTPS exchange with the TONE3000 service or a download host: the request goes out with the
// client's TLS configuration and without redirect following, and the answer's body is read up to
// a bound. Used by the selection alone.
#include "app/tone3000/select.hpp"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>

#include <cstdint>
#include <optional>

namespace ondrel::app {

struct Tone3000Answer {
    int status = 0;  // 0 when no HTTP answer came (refused connection, failed TLS handshake, ...)
    QByteArray body;
    std::optional<QByteArray> location;  // the "location" header, when there is one
};

// A GET, or a POST of a form when form is set. Throws Tone3000Error "Invalid TONE3000 response."
// as soon as the body (announced or received) passes limit, and "TONE3000 request failed (0)."
// when the client has no manager.
QCoro::Task<Tone3000Answer> exchange(Tone3000Http http, QNetworkRequest request, std::optional<QByteArray> form,
                                     std::int64_t limit);

// The JSON object of a service answer: Tone3000Error "TONE3000 request failed ({status})." for a
// status outside 200 to 299, "Invalid TONE3000 response." for a body that is not a JSON object.
Json jsonAnswer(const Tone3000Answer& answer);

}  // namespace ondrel::app
