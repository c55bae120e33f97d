#pragma once
// The engine's answer to one request ("done" or "refused"), awaited with co_await. A pending reply
// is a cheap handle (copies share one reply, so awaiting a copy is awaiting the reply): dropping it
// does not cancel the request, and a request that nobody awaits costs
// nothing once answered. It has no time-out; a request the engine never answers stays pending.
#include "app/protocol/message.hpp"

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace ondrel::app {

using Reply = std::variant<Done, Refused>;

inline bool isDone(const Reply& reply) {
    return std::holds_alternative<Done>(reply);
}
// The refusal, or nullptr for "done".
inline const Refused* refusalOf(const Reply& reply) {
    return std::get_if<Refused>(&reply);
}

// What an awaited reply throws when its controller goes away before the engine answered.
struct ReplyLost : std::runtime_error {
    ReplyLost() : std::runtime_error("the engine's answer was lost") {}
};

class PendingReply {
  public:
    PendingReply() : slot_(std::make_shared<Slot>()) {}

    bool isReady() const { return slot_->reply.has_value(); }
    // The reply once it has come.
    const std::optional<Reply>& reply() const { return slot_->reply; }

    bool await_ready() const noexcept { return isReady() || slot_->lost; }
    void await_suspend(std::coroutine_handle<> waiter) { slot_->waiters.push_back(waiter); }
    Reply await_resume() const {
        if (!slot_->reply) throw ReplyLost();
        return *slot_->reply;
    }

    // Gives the reply and resumes every coroutine waiting for it, in the order they began to wait.
    // A second completion is ignored.
    void complete(Reply reply) const {
        if (slot_->reply || slot_->lost) return;
        slot_->reply = std::move(reply);
        resumeWaiters();
    }

    // No reply will come: every waiting coroutine resumes with ReplyLost, so none stays
    // suspended for ever.
    void abandon() const {
        if (slot_->reply || slot_->lost) return;
        slot_->lost = true;
        resumeWaiters();
    }

  private:
    struct Slot {
        std::optional<Reply> reply;
        bool lost = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void resumeWaiters() const {
        std::vector<std::coroutine_handle<>> waiters = std::move(slot_->waiters);
        slot_->waiters.clear();
        for (std::coroutine_handle<> waiter : waiters) waiter.resume();
    }

    std::shared_ptr<Slot> slot_;
};

}  // namespace ondrel::app
