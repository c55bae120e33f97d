#pragma once
// The scripted loopback HTTP server of the account tests (http_fixture.py) seen from a test: start
// it, give it rules, read the requests it recorded, and run coroutines to their end.
#include "app/engine/tests/qt_app.hpp"
#include "app/protocol/json.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {

class HttpFixture {
  public:
    explicit HttpFixture(bool tls = false) {
        ensureQtApp();
        QStringList arguments{QStringLiteral(ONDREL_HTTP_FIXTURE)};
        if (tls) arguments << QStringLiteral("--tls");
        process_.setProgram(QStandardPaths::findExecutable(QStringLiteral("python3")));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10'000)) {
            ADD_FAILURE() << "the HTTP fixture did not start";
            return;
        }
        const std::optional<Json> first = next(15'000);
        if (!first || !first->contains("port")) {
            ADD_FAILURE() << "the HTTP fixture gave no port";
            return;
        }
        port_ = (*first)["port"].get<int>();
    }
    ~HttpFixture() {
        process_.closeWriteChannel();
        process_.kill();
        process_.waitForFinished(5'000);
    }

    int port() const { return port_; }
    QString base(const char* host = "127.0.0.1") const {
        return QStringLiteral("http://%1:%2").arg(QLatin1String(host)).arg(port_);
    }

    // Adds a rule and waits until the fixture holds it.
    void rule(const Json& rule) { command(rule); }
    // Answers rule's request with status and a JSON body.
    void reply(const std::string& method, const std::string& path, int status, const Json& body, int times = 1) {
        rule(Json{{"method", method}, {"path", "/api/v1" + path}, {"status", status}, {"json", body}, {"times", times}});
    }
    void release() { command(Json{{"release", true}}); }

    // Every request recorded so far, in arrival order.
    const std::vector<Json>& requests() {
        drain(0);
        return requests_;
    }
    // Waits (turning the event loop) until at least n requests were recorded.
    bool waitForRequests(std::size_t n, int timeoutMs = 10'000) {
        QElapsedTimer waited;
        waited.start();
        while (requests_.size() < n && waited.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            drain(10);
        }
        return requests_.size() >= n;
    }

  private:
    void command(const Json& line) {
        const std::string text = line.dump() + "\n";
        process_.write(text.data(), static_cast<qint64>(text.size()));
        process_.waitForBytesWritten(5'000);
        ++sent_;
        QElapsedTimer waited;
        waited.start();
        while (acks_ < sent_ && waited.elapsed() < 10'000) drain(50);
        if (acks_ < sent_) ADD_FAILURE() << "the HTTP fixture did not take " << text;
    }
    // Reads the lines that are there, waiting at most waitMs for the first.
    void drain(int waitMs) {
        if (!process_.canReadLine() && waitMs > 0) process_.waitForReadyRead(waitMs);
        while (process_.canReadLine()) take(Json::parse(process_.readLine().toStdString()));
    }
    std::optional<Json> next(int waitMs) {
        QElapsedTimer waited;
        waited.start();
        while (!process_.canReadLine() && waited.elapsed() < waitMs) process_.waitForReadyRead(50);
        if (!process_.canReadLine()) return std::nullopt;
        return Json::parse(process_.readLine().toStdString());
    }
    void take(Json line) {
        if (line.contains("ack")) ++acks_;
        else requests_.push_back(std::move(line));
    }

    QProcess process_;
    int port_ = 0;
    int sent_ = 0;
    int acks_ = 0;
    std::vector<Json> requests_;
};

// Runs a task to its end, turning the event loop; the value, or the exception it ended with.
namespace net {

template <class T>
struct Outcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, char, T>> value;
    std::exception_ptr error;
};

template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await running;
            } else {
                T value = co_await running;
                out->value = std::move(value);
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

template <class Out>
bool finish(const Out& outcome, int timeoutMs = 15'000) {
    QElapsedTimer waited;
    waited.start();
    while (!outcome->done && waited.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return outcome->done;
}

// The failure a task ended with, or none.
template <class Out, class E>
std::optional<E> errorOf(const Out& outcome) {
    if (!outcome->error) return std::nullopt;
    try {
        std::rethrow_exception(outcome->error);
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace net
}  // namespace ondrel::app::testing
