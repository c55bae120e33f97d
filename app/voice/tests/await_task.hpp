#pragma once
// Awaits a task from a test on the event loop, also one that completed before it was awaited
// (QCoro::waitFor would then wait for ever). At most 20 s.
#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace ondrel::app::testing {

template <class T>
struct TaskResult {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template <class T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<TaskResult<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            out->value = co_await task;
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <class T>
T awaitTask(QCoro::Task<T> task) {
    auto out = std::make_shared<TaskResult<T>>();
    runInto<T>(std::move(task), out);
    QDeadlineTimer deadline(20000);
    while (!out->done) {
        if (deadline.hasExpired()) throw std::runtime_error("the task did not finish in 20 s");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

}  // namespace ondrel::app::testing
