#include "ondrel-studio-host/event_channel.hpp"

namespace ondrel::host {

EventSender::EventSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {
    if (state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
}

EventSender::EventSender(const EventSender& other) : EventSender(other.state_) {}

EventSender& EventSender::operator=(const EventSender& other) {
    if (this != &other) {
        reset();
        *this = EventSender(other.state_);
    }
    return *this;
}

EventSender& EventSender::operator=(EventSender&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
    }
    return *this;
}

EventSender::~EventSender() { reset(); }

void EventSender::reset() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        --state_->senders;
    }
    state_->ready.notify_one();
    state_.reset();
}

bool EventSender::send(Event event) const {
    if (!state_) {
        return false;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) {
            return false;
        }
        state_->events.push_back(std::move(event));
    }
    state_->ready.notify_one();
    return true;
}

EventReceiver::~EventReceiver() {
    if (state_) {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->events.clear();
    }
}

Received EventReceiver::receive(Instant deadline) {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_until(lock, deadline,
                             [&] { return !state_->events.empty() || state_->senders == 0; });
    if (!state_->events.empty()) {
        Received r{Received::Kind::event, std::move(state_->events.front())};
        state_->events.pop_front();
        return r;
    }
    if (state_->senders == 0) {
        return {Received::Kind::closed, EndEvent{}};
    }
    return {Received::Kind::timeout, EndEvent{}};
}

EventChannel make_event_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    EventChannel channel{EventSender(state), EventReceiver(state)};
    return channel;
}

}  // namespace ondrel::host
