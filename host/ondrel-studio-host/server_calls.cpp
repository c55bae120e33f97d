#include "ondrel-studio-host/server_calls.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ondrel::host {

struct ServerCalls::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> work;
    std::function<void()> abandoned;
    bool busy = false;
    bool given_up = false;  // the caller stopped waiting for the running call
    bool stopping = false;
    std::thread thread;

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || work; });
            if (!work) return;
            std::function<void()> call = std::move(work);
            work = nullptr;
            lock.unlock();
            call();
            call = nullptr;
            lock.lock();
            if (given_up && abandoned) {
                std::function<void()> undo = std::move(abandoned);
                lock.unlock();
                undo();
                undo = nullptr;
                lock.lock();
            }
            abandoned = nullptr;
            busy = false;
            given_up = false;
            changed.notify_all();
        }
    }
};

ServerCalls::ServerCalls() : state_(std::make_shared<State>()) {
    // The thread holds the state too: it may outlive this object.
    state_->thread = std::thread([state = state_] { state->serve(); });
}

ServerCalls::~ServerCalls() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
    const bool hung = state_->busy;
    lock.unlock();
    if (hung) {
        state_->thread.detach();
    } else {
        state_->thread.join();
    }
}

bool ServerCalls::idle() const {
    std::lock_guard lock(state_->mutex);
    return !state_->busy;
}

bool ServerCalls::start(std::function<void()> work) {
    std::lock_guard lock(state_->mutex);
    if (state_->busy) return false;
    state_->busy = true;
    state_->given_up = false;
    state_->work = std::move(work);
    state_->changed.notify_all();
    return true;
}

bool ServerCalls::run(std::function<void()> work, Instant deadline, std::function<void()> abandoned) {
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_until(lock, deadline, [&] { return !state_->busy; })) return false;
    state_->busy = true;
    state_->given_up = false;
    state_->work = std::move(work);
    state_->abandoned = std::move(abandoned);
    state_->changed.notify_all();
    if (state_->changed.wait_until(lock, deadline, [&] { return !state_->busy; })) return true;
    state_->given_up = true;
    return false;
}

bool ServerCalls::wait(Instant deadline) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_until(lock, deadline, [&] { return !state_->busy; });
}

}  // namespace ondrel::host
