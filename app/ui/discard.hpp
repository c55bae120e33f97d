#pragma once

#include <QCoroTask>

namespace ondrel::app {

// Runs a task on its own: the caller neither waits for it nor keeps it; it ends when its work does.
inline QCoro::Task<> discard(QCoro::Task<> task) { co_await task; }

}  // namespace ondrel::app
