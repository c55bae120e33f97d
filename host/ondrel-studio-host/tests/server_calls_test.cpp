// Calls made on a thread of their own: a call that hangs holds that thread and not its caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "ondrel-studio-host/server_calls.hpp"

namespace ondrel::host {
namespace {

using namespace std::chrono_literals;

// A call that blocks until the test lets it go, as a call into a stopped server does.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
    void release() { opened.set_value(); }
};

TEST(ServerCalls, ACallThatEndsInTimeIsWaitedFor) {
    ServerCalls calls;
    int result = 0;
    EXPECT_TRUE(calls.run([&] { result = 7; }, Clock::now() + 10s));
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(calls.idle());
}

TEST(ServerCalls, ACallThatHangsIsGivenUpAtItsDeadlineAndItsUndoRunsWhenItEnds) {
    ServerCalls calls;
    Gate gate;
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto undone = std::make_shared<std::promise<void>>();
    const auto asked = Clock::now();
    EXPECT_FALSE(calls.run([open = gate.open, ran] { open.wait(); ++*ran; }, asked + 50ms,
                           [undone] { undone->set_value(); }));
    EXPECT_GE(Clock::now() - asked, 50ms);
    EXPECT_FALSE(calls.idle());

    // Later calls wait for it no longer than their own deadlines, and are not run.
    bool second = false;
    EXPECT_FALSE(calls.run([&] { second = true; }, Clock::now() + 20ms));
    EXPECT_FALSE(calls.start([&] { second = true; }));
    EXPECT_FALSE(calls.wait(Clock::now() + 20ms));

    gate.release();
    EXPECT_EQ(undone->get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(calls.wait(Clock::now() + 10s));
    EXPECT_EQ(ran->load(), 1);
    EXPECT_FALSE(second);
    EXPECT_TRUE(calls.run([&] { second = true; }, Clock::now() + 10s));
    EXPECT_TRUE(second);
}

TEST(ServerCalls, TheUndoOfACallThatEndedInTimeNeverRuns) {
    ServerCalls calls;
    bool undone = false;
    EXPECT_TRUE(calls.run([] {}, Clock::now() + 10s, [&] { undone = true; }));
    EXPECT_TRUE(calls.run([] {}, Clock::now() + 10s));
    EXPECT_FALSE(undone);
}

TEST(ServerCalls, AStartedCallIsWaitedForByWait) {
    ServerCalls calls;
    Gate gate;
    std::atomic<bool> done{false};
    ASSERT_TRUE(calls.start([open = gate.open, &done] { open.wait(); done = true; }));
    EXPECT_FALSE(calls.wait(Clock::now() + 20ms));
    gate.release();
    EXPECT_TRUE(calls.wait(Clock::now() + 10s));
    EXPECT_TRUE(done);
}

TEST(ServerCalls, OneStillHangingWhenItGoesDoesNotHoldItsOwner) {
    Gate gate;
    auto ended = std::make_shared<std::promise<void>>();
    {
        ServerCalls calls;
        ASSERT_TRUE(calls.start([open = gate.open, ended] { open.wait(); ended->set_value(); }));
    }
    // Its thread runs on by itself, holding what the call holds.
    gate.release();
    EXPECT_EQ(ended->get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace ondrel::host
