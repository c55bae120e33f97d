#pragma once
// Runs the event loop until `done` holds, for at most 20 s; whether it came to hold.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace ondrel::app::testing {

inline bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

}  // namespace ondrel::app::testing
