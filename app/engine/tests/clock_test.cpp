/*
 * Runs request and answer through LineClocks on a virtual clock, so no real time passes. Echo
 * answers each line from inside the request callback and notes the virtual time in ms at which the
 * answer comes out. The tests move time by hand and check the delay, the order, and that nothing
 * is answered inside send().
 */
#include "app/engine/clock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using namespace std::chrono_literals;

// A request carried out on the request clock answers on the message clock: 2 × delay round trip.
struct Echo {
    VirtualClock clock;
    LineClocks lines{clock};
    std::vector<std::pair<std::string, long long>> out;

    void send(const std::string& line) {
        lines.request([this, line] {
            lines.message([this, line] { out.emplace_back(line, clock.now().count()); });
        });
    }
};

TEST(LineClocks, answerArrivesTwiceTheDelayLaterAndInOrder) {
    Echo echo;
    echo.lines.setDelay(200ms);
    echo.clock.advance(1000ms);
    echo.send("a");
    echo.send("b");
    // Both requests come due at 1200 and their answers at 1400, so 1399 must still show nothing.
    // The answers are only queued while this advance runs.
    echo.clock.advance(399ms);
    EXPECT_TRUE(echo.out.empty());
    echo.clock.advance(1ms);
    const std::vector<std::pair<std::string, long long>> expected = {{"a", 1400}, {"b", 1400}};
    EXPECT_EQ(echo.out, expected);
}

TEST(LineClocks, loweringTheDelayLetsNoLaterLineOvertake) {
    Echo echo;
    echo.lines.setDelay(1000ms);
    echo.send("slow");
    echo.clock.advance(10ms);
    echo.lines.setDelay(0ms);
    echo.send("fast");
    echo.clock.advance(3000ms);
    ASSERT_EQ(echo.out.size(), 2u);
    EXPECT_EQ(echo.out[0].first, "slow");
    EXPECT_EQ(echo.out[1].first, "fast");
    EXPECT_LE(echo.out[0].second, echo.out[1].second);
}

TEST(LineClocks, zeroDelayStillWaitsForTheNextTurn) {
    Echo echo;
    echo.send("x");
    EXPECT_TRUE(echo.out.empty());  // never inside send()
    echo.clock.advance(0ms);
    ASSERT_EQ(echo.out.size(), 1u);
    EXPECT_EQ(echo.out[0].second, 0);
}

}  // namespace
}  // namespace ondrel::app
