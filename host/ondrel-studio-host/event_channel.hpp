#pragma once
// The host's event channel: unbounded, many senders, one receiver (the main loop).
//
// The receiver learns that the channel is closed once every sender has gone and nothing is left to
// take. Events are received in the order in which they were sent.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace ondrel::host {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// One line of standard input, without its line end.
struct LineEvent {
    std::string text;
    // The line was longer than the reader takes: `text` holds only its start, the rest was passed over.
    bool cut = false;
};
// One message from a MIDI input port.
struct MidiInEvent {
    std::string port;
    std::vector<std::uint8_t> bytes;
};
// Standard input has ended (end of data, a read error, or a line that is not UTF-8).
struct EndEvent {};
// A request carried out off the main loop has ended: its answer can be written.
struct BuiltEvent {};
using Event = std::variant<LineEvent, MidiInEvent, EndEvent, BuiltEvent>;

// The most that queued lines may hold (their text and their share of the queue) before a sender of
// a further line waits: a client that writes faster than the host answers is held back by its pipe.
inline constexpr std::size_t default_line_budget = std::size_t(64) << 20;

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable room;  // lines were taken, or the receiver went
    std::deque<Event> events;
    std::size_t line_bytes = 0;  // what the queued lines hold
    std::size_t line_budget = default_line_budget;
    int senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

class EventSender {
public:
    EventSender() = default;
    explicit EventSender(std::shared_ptr<detail::ChannelState> state);
    EventSender(const EventSender& other);
    EventSender& operator=(const EventSender& other);
    EventSender(EventSender&& other) noexcept = default;
    EventSender& operator=(EventSender&& other) noexcept;
    ~EventSender();

    // False when the receiver is gone (or this sender was dropped). A line waits while the lines
    // queued already hold more than the channel's budget; other events never wait.
    bool send(Event event) const;
    void reset();

private:
    std::shared_ptr<detail::ChannelState> state_;
};

// What a wait on the channel gave.
struct Received {
    enum class Kind { event, timeout, closed } kind = Kind::timeout;
    Event event{EndEvent{}};
};

// The main loop's view of its event source; the real one is EventReceiver, tests give their own.
class EventSource {
public:
    virtual ~EventSource() = default;
    // Takes an event that is already waiting even when the deadline has passed.
    virtual Received receive(Instant deadline) = 0;
};

class EventReceiver final : public EventSource {
public:
    EventReceiver() = default;
    explicit EventReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
    ~EventReceiver() override;
    EventReceiver(EventReceiver&&) noexcept = default;
    Received receive(Instant deadline) override;

private:
    std::shared_ptr<detail::ChannelState> state_;
};

struct EventChannel {
    EventSender sender;
    EventReceiver receiver;
};
EventChannel make_event_channel(std::size_t line_budget = default_line_budget);

}  // namespace ondrel::host
