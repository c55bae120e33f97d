#pragma once
// Runs the event loop until `done` holds, for at most 90 s (a limit against a hang only: a loaded
// machine may take tens of seconds for what an idle one does at once); whether it came to hold.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace ondrel::app::testing {

inline bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(90000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

}  // namespace ondrel::app::testing
