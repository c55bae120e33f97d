#include "app/lessons/engine_ask.hpp"

#include <utility>

namespace ondrel::app {

QCoro::Task<std::optional<Reply>> askEngine(RigController& rig, Command command, bool expected) {
    PendingReply pending = rig.request(std::move(command), expected);
    try {
        Reply reply = co_await pending;
        co_return reply;
    } catch (const ReplyLost&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> restoreMetronome(RigController& rig, Metronome saved, std::shared_ptr<bool> alive) {
    Metronome off = saved;
    off.on = false;
    auto offAsked = askEngine(rig, SetMetronome{off});
    std::optional<Reply> offReply = co_await offAsked;
    if (!offReply || !saved.on || !*alive) co_return;
    auto onAsked = askEngine(rig, SetMetronome{saved});
    std::optional<Reply> onReply = co_await onAsked;
    (void)onReply;
}

}  // namespace ondrel::app
