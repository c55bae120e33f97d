#include "ondrel-studio-host/main_loop.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <memory>
#include <optional>

#include "ondrel-studio-host/lines.hpp"

#include <unistd.h>

#include <thread>

namespace ondrel::host {
namespace {

using std::chrono::milliseconds;

// Virtual time: events arrive at scripted instants; waiting moves the clock to the deadline.
struct FakeTime final : EventSource {
    Instant t{};
    std::deque<std::pair<Instant, Event>> script;

    Received receive(Instant deadline) override {
        if (!script.empty() && script.front().first <= std::max(t, deadline)) {
            t = std::max(t, script.front().first);
            Received r{Received::Kind::event, std::move(script.front().second)};
            script.pop_front();
            return r;
        }
        t = std::max(t, deadline);
        return {Received::Kind::timeout, EndEvent{}};
    }
    void at(milliseconds when, Event e) { script.emplace_back(Instant{} + when, std::move(e)); }
};

struct RecordingSession final : LoopSession {
    FakeTime& time;
    std::vector<milliseconds> ticks;
    std::vector<std::string> handled;
    milliseconds stall{0};
    bool closed = false;
    explicit RecordingSession(FakeTime& t) : time(t) {}

    std::vector<std::string> handle_line(std::string_view line) override {
        handled.emplace_back(line);
        time.t += stall;
        return {std::string("reply ") + std::string(line)};
    }
    std::vector<std::string> handle_midi(std::string_view, const std::vector<std::uint8_t>&) override {
        return {"midi"};
    }
    std::vector<std::string> tick() override {
        ticks.push_back(std::chrono::duration_cast<milliseconds>(time.t - Instant{}));
        return {};
    }
    std::vector<std::string> handle_built() override {
        built.push_back(std::chrono::duration_cast<milliseconds>(time.t - Instant{}));
        return {"built"};
    }
    void close() override { closed = true; }
    std::vector<milliseconds> built;
};

std::vector<std::string> run(FakeTime& time, RecordingSession& session, int fail_after = -1) {
    std::vector<std::string> written;
    run_main_loop(session, {time, [&] { return time.t; }, [&](std::string_view l) {
                                if (fail_after >= 0 && int(written.size()) >= fail_after) return false;
                                written.emplace_back(l);
                                return true;
                            }});
    return written;
}

TEST(MainLoop, TicksEvery33MsWithoutInput) {
    FakeTime time;
    time.at(milliseconds(140), EndEvent{});
    RecordingSession session(time);
    run(time, session);
    EXPECT_EQ(session.ticks, (std::vector<milliseconds>{milliseconds(33), milliseconds(66),
                                                        milliseconds(99), milliseconds(132)}));
    EXPECT_TRUE(session.closed);
}

// A request carried out off the loop is answered when its worker says it has ended, not at the
// next tick.
TEST(MainLoop, AnEndedBuildIsAnsweredWhenItsWorkerTellsIt) {
    FakeTime time;
    time.at(milliseconds(10), BuiltEvent{});
    time.at(milliseconds(40), EndEvent{});
    RecordingSession session(time);
    const auto written = run(time, session);
    EXPECT_EQ(session.built, std::vector<milliseconds>{milliseconds(10)});
    EXPECT_EQ(written, std::vector<std::string>{"built"});
    EXPECT_EQ(session.ticks, std::vector<milliseconds>{milliseconds(33)});
}

TEST(MainLoop, AStallOf100MsGivesTwoTicksBackToBackThenResumesFromTheFirst) {
    FakeTime time;
    time.at(milliseconds(10), LineEvent{"slow"});
    time.at(milliseconds(180), EndEvent{});
    RecordingSession session(time);
    session.stall = milliseconds(100);
    run(time, session);
    EXPECT_EQ(session.ticks, (std::vector<milliseconds>{milliseconds(110), milliseconds(110),
                                                        milliseconds(143), milliseconds(176)}));
}

TEST(MainLoop, AStallOf20MsPastADeadlineKeepsTheNextTickInPlace) {
    FakeTime time;
    time.at(milliseconds(30), LineEvent{"slow"});
    time.at(milliseconds(100), EndEvent{});
    RecordingSession session(time);
    session.stall = milliseconds(23);  // until 53: 20 ms past the deadline at 33
    run(time, session);
    EXPECT_EQ(session.ticks, (std::vector<milliseconds>{milliseconds(53), milliseconds(66),
                                                        milliseconds(99)}));
}

TEST(MainLoop, EventsWaitingAtTheDeadlineComeBeforeTheTick) {
    FakeTime time;
    time.at(milliseconds(33), LineEvent{"a"});
    time.at(milliseconds(33), LineEvent{"b"});
    time.at(milliseconds(34), EndEvent{});
    RecordingSession session(time);
    const auto written = run(time, session);
    EXPECT_EQ(written, (std::vector<std::string>{"reply a", "reply b"}));
    EXPECT_EQ(session.ticks, (std::vector<milliseconds>{milliseconds(33)}));
}

TEST(MainLoop, ADueTickGoesBeforeFurtherQueuedLines) {
    // Twelve lines queued at once, each taking 10 ms: the ticks keep their pace between them.
    FakeTime time;
    for (int i = 0; i < 12; ++i) time.at(milliseconds(0), LineEvent{std::string(1, char('a' + i))});
    time.at(milliseconds(0), EndEvent{});
    RecordingSession session(time);
    session.stall = milliseconds(10);
    (void)run(time, session);
    EXPECT_EQ(session.ticks, (std::vector<milliseconds>{milliseconds(40), milliseconds(70), milliseconds(100)}));
    EXPECT_EQ(session.handled.size(), 12u);
}

// A session whose line "slow" is answered off the main thread, 100 ms later.
struct HoldingSession final : LoopSession {
    FakeTime& time;
    std::vector<milliseconds> ticks;
    std::optional<Instant> ready;
    explicit HoldingSession(FakeTime& t) : time(t) {}
    std::vector<std::string> handle_line(std::string_view line) override {
        if (line == "slow") {
            ready = time.t + milliseconds(100);
            return {};
        }
        return {std::string("reply ") + std::string(line)};
    }
    std::vector<std::string> handle_midi(std::string_view, const std::vector<std::uint8_t>&) override { return {}; }
    std::vector<std::string> tick() override {
        ticks.push_back(std::chrono::duration_cast<milliseconds>(time.t - Instant{}));
        return {};
    }
    bool holding() const override { return ready.has_value(); }
    std::vector<std::string> release(Instant until) override {
        if (until < *ready) {
            time.t = until;
            return {};
        }
        time.t = *ready;
        ready.reset();
        return {"take", "reply slow"};
    }
    void close() override {}
};

TEST(MainLoop, WhileAnAnswerIsHeldTicksGoOnAndLaterLinesWait) {
    FakeTime time;
    time.at(milliseconds(10), LineEvent{"slow"});
    time.at(milliseconds(11), LineEvent{"next"});
    time.at(milliseconds(150), EndEvent{});
    HoldingSession session(time);
    std::vector<std::string> written;
    run_main_loop(session, {time, [&] { return time.t; }, [&](std::string_view l) {
                                written.emplace_back(l);
                                return true;
                            }});
    EXPECT_EQ(written, (std::vector<std::string>{"take", "reply slow", "reply next"}));
    EXPECT_EQ(session.ticks, (std::vector<milliseconds>{milliseconds(33), milliseconds(66), milliseconds(99),
                                                        milliseconds(132)}));
}

TEST(MainLoop, BlankLinesAreDroppedAndLinesAreTrimmed) {
    FakeTime time;
    time.at(milliseconds(1), LineEvent{" \t\r"});
    time.at(milliseconds(1), LineEvent{"\xE3\x80\x80  {\"x\":1}\r\xC2\xA0"});
    time.at(milliseconds(1), EndEvent{});
    RecordingSession session(time);
    const auto written = run(time, session);
    EXPECT_EQ(session.handled, (std::vector<std::string>{"{\"x\":1}"}));
    EXPECT_EQ(written.size(), 1u);
}

TEST(MainLoop, AFailedWriteEndsTheLoopAndClosesTheSession) {
    FakeTime time;
    time.at(milliseconds(1), LineEvent{"a"});
    time.at(milliseconds(2), LineEvent{"b"});
    time.at(milliseconds(3), LineEvent{"c"});
    time.at(milliseconds(4), EndEvent{});
    RecordingSession session(time);
    const auto written = run(time, session, 1);
    EXPECT_EQ(written, (std::vector<std::string>{"reply a"}));
    EXPECT_EQ(session.handled.size(), 2u);  // "c" is never handled
    EXPECT_TRUE(session.closed);
}

TEST(Utf8, ValidAndInvalidSequences) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"plain", true},          {"\xC3\xA9", true},        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x8E\xB8", true}, {"\xC3", false},           {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},  {"\xF4\x90\x80\x80", false}, {"\xFF", false},
        {"a\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
    }
}

// The lines that read_lines sends for what is written to its pipe, up to End.
std::vector<LineEvent> lines_read(const std::string& input, std::size_t max_line) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::close(fds[1]);
    });
    auto channel = make_event_channel();
    std::thread reader(read_lines_up_to, fds[0], std::move(channel.sender), max_line);
    std::vector<LineEvent> got;
    const auto far = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto r = channel.receiver.receive(far);
        if (r.kind != Received::Kind::event) break;
        if (auto* line = std::get_if<LineEvent>(&r.event)) {
            got.push_back(std::move(*line));
        } else {
            break;
        }
    }
    writer.join();
    reader.join();
    ::close(fds[0]);
    return got;
}

TEST(LineReader, ALineBeyondTheBoundIsSentCutAndTheLinesAfterItWhole) {
    const std::size_t bound = 10000;
    const std::string inside(bound, 'a');
    const std::string beyond = std::string(cut_line_start - 1, 'b') + "\xC3\xA9" + std::string(bound, 'c');
    const auto got = lines_read(inside + "\n" + beyond + "\r\nnext\n" + std::string(bound + 1, 'd'), bound);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].text, inside);
    EXPECT_FALSE(got[0].cut);
    // The cut falls inside "é": the start ends before it, so that it stays valid UTF-8.
    EXPECT_EQ(got[1].text, std::string(cut_line_start - 1, 'b'));
    EXPECT_TRUE(got[1].cut);
    EXPECT_EQ(got[2].text, "next");
    EXPECT_FALSE(got[2].cut);
    // A last line without its end that is too long is cut too.
    EXPECT_EQ(got[3].text, std::string(cut_line_start, 'd'));
    EXPECT_TRUE(got[3].cut);
}

TEST(LineReader, InvalidUtf8EndsTheInputAfterTheLinesBeforeIt) {
    const auto got = lines_read("one\ntwo \xC3\x28\nthree\n", 1000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "one");
}

TEST(EventChannel, ClosesWhenEverySenderHasGone) {
    auto channel = make_event_channel();
    EventSender second = channel.sender;
    ASSERT_TRUE(second.send(LineEvent{"x"}));
    channel.sender.reset();
    second.reset();
    const auto far = Clock::now() + std::chrono::seconds(10);
    EXPECT_EQ(channel.receiver.receive(far).kind, Received::Kind::event);
    EXPECT_EQ(channel.receiver.receive(far).kind, Received::Kind::closed);
}

TEST(EventChannel, ALineWaitsWhileTheQueuedLinesPassTheBudgetAndOtherEventsNever) {
    auto channel = make_event_channel(1);  // one line is already over budget
    ASSERT_TRUE(channel.sender.send(LineEvent{"first"}));
    auto second = std::async(std::launch::async, [&] { return channel.sender.send(LineEvent{"second"}); });
    EXPECT_EQ(second.wait_for(milliseconds(100)), std::future_status::timeout);
    ASSERT_TRUE(channel.sender.send(MidiInEvent{"port", {0x90, 60, 100}}));  // MIDI never waits
    const auto far = Clock::now() + std::chrono::seconds(10);
    auto got = channel.receiver.receive(far);
    ASSERT_EQ(std::get<LineEvent>(got.event).text, "first");
    ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    EXPECT_TRUE(std::holds_alternative<MidiInEvent>(channel.receiver.receive(far).event));
    EXPECT_EQ(std::get<LineEvent>(channel.receiver.receive(far).event).text, "second");
}

TEST(EventChannel, AWaitingLineIsReleasedWhenTheReceiverGoes) {
    auto channel = make_event_channel(1);
    ASSERT_TRUE(channel.sender.send(LineEvent{"first"}));
    auto receiver = std::make_unique<EventReceiver>(std::move(channel.receiver));
    auto second = std::async(std::launch::async, [&] { return channel.sender.send(LineEvent{"second"}); });
    EXPECT_EQ(second.wait_for(milliseconds(50)), std::future_status::timeout);
    receiver.reset();
    ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(second.get());
}

}  // namespace
}  // namespace ondrel::host
