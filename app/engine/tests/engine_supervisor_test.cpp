/*
 * Drives EngineSupervisor, itself a Transport, with fake engines and a virtual clock. Supervised
 * hands it a first engine and a way to start more, counts the signals it passes on, and keeps a
 * pointer to each engine made so that a test can make it speak or end. The tests end engines at
 * chosen times, advance past the restart delay, and check whether a replacement came, when
 * restarts cease, and what an explicit restart() changes.
 */
#include "app/engine/engine_supervisor.hpp"
#include "app/engine/clock.hpp"
#include "app/engine/tests/qt_app.hpp"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

// An engine that keeps what it is sent and ends when told.
class Line final : public Transport {
  public:
    void send(std::string_view line) override { sent.emplace_back(line); }
    QString description() const override { return QStringLiteral("line"); }
    std::vector<std::string> sent;
};

struct Supervised {
    Supervised() {
        testing::ensureQtApp();
        // The first engine comes straight from make(), not from the starter below, so `starts`
        // counts replacements only.
        supervisor = std::make_unique<EngineSupervisor>(
            make(),
            [this]() -> QCoro::Task<std::unique_ptr<Transport>> {
                ++starts;
                // Thrown inside the coroutine, the error reaches whoever awaits the task. The
                // count goes up first, so a failed start counts too.
                if (!failure.empty()) throw std::runtime_error(failure);
                co_return make();
            },
            clock);
        QObject::connect(supervisor.get(), &Transport::ended, [this] { ++ended; });
        QObject::connect(supervisor.get(), &Transport::renewed, [this] { ++renewed; });
        QObject::connect(supervisor.get(), &Transport::incoming, [this](const std::string& l) { heard.push_back(l); });
    }
    std::unique_ptr<Transport> make() {
        auto line = std::make_unique<Line>();
        // The list only points at the engines; ownership leaves with the returned pointer.
        lines.push_back(line.get());
        return line;
    }
    void endLast() { emit lines.back()->ended(); }

    VirtualClock clock;
    std::vector<Line*> lines;
    std::string failure;
    int starts = 0;
    int ended = 0;
    int renewed = 0;
    std::vector<std::string> heard;
    // Declared last so that it is destroyed first, while the clock, counters and lists its
    // callbacks use still exist.
    std::unique_ptr<EngineSupervisor> supervisor;
};

TEST(EngineSupervisor, startsANewEngineAMomentAfterAnEndAndPassesItsLines) {
    Supervised s;
    s.supervisor->send("one");
    emit s.lines[0]->incoming("from the first");
    s.endLast();
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.supervisor->run(), EngineRun::starting);
    s.supervisor->send("dropped");  // no engine runs
    s.clock.advance(EngineSupervisor::restartDelay - Millis{1});
    EXPECT_EQ(s.starts, 0);
    s.clock.advance(Millis{1});
    EXPECT_EQ(s.starts, 1);
    EXPECT_EQ(s.renewed, 1);
    EXPECT_EQ(s.supervisor->run(), EngineRun::running);
    s.supervisor->send("two");
    emit s.lines[1]->incoming("from the second");
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0]->sent, std::vector<std::string>{"one"});
    EXPECT_EQ(s.lines[1]->sent, std::vector<std::string>{"two"});
    EXPECT_EQ(s.heard, (std::vector<std::string>{"from the first", "from the second"}));
}

// Ends at these times (ms) and whether the last one stops the restarts.
struct Ends {
    std::vector<int> at;
    bool stops;
};

TEST(EngineSupervisor, stopsOnTheThirdEndWithinAMinute) {
    const std::vector<Ends> cases = {
        {{0, 1000}, false},
        {{0, 1000, 2000}, true},
        {{0, 30000, 59000}, true},
        {{0, 30000, 61000}, false},          // the first has left the window
        {{0, 61000, 62000, 63000}, true},    // the three within the last minute
        {{0, 61000, 122000, 183000}, false}, // one a minute, for ever
    };
    for (const Ends& ends : cases) {
        Supervised s;
        int now = 0;
        for (const int at : ends.at) {
            // Case times are absolute, and the restart delay after the previous end has already
            // been spent, so only the rest is advanced.
            s.clock.advance(Millis{at - now});
            now = at;
            ASSERT_EQ(s.supervisor->run(), EngineRun::running) << at;
            s.endLast();
            s.clock.advance(EngineSupervisor::restartDelay);
            now += static_cast<int>(EngineSupervisor::restartDelay.count());
        }
        EXPECT_EQ(s.supervisor->run(), ends.stops ? EngineRun::stopped : EngineRun::running) << ends.at.size();
        // Each end brings one replacement, save an end that stops the restarts: {0, 1000, 2000}
        // gives 2 starts, {0, 30000, 61000} gives 3.
        EXPECT_EQ(s.starts, static_cast<int>(ends.at.size()) - (ends.stops ? 1 : 0));
    }
}

TEST(EngineSupervisor, restartTriesAgainAfterAStopOrAFailedStart) {
    Supervised s;
    for (int end = 0; end < 3; ++end) {
        s.endLast();
        s.clock.advance(EngineSupervisor::restartDelay);
    }
    ASSERT_EQ(s.supervisor->run(), EngineRun::stopped);
    // Two minutes empty the one-minute window, yet the stop holds until restart() is called.
    s.clock.advance(Millis{120000});
    EXPECT_EQ(s.starts, 2);  // nothing more by itself

    s.failure = "execve: No such file or directory";
    s.supervisor->restart();
    EXPECT_EQ(s.supervisor->run(), EngineRun::unstartable);
    EXPECT_EQ(s.supervisor->failure(), QStringLiteral("execve: No such file or directory"));
    s.supervisor->send("dropped");

    s.failure.clear();
    s.supervisor->restart();
    EXPECT_EQ(s.supervisor->run(), EngineRun::running);
    EXPECT_TRUE(s.supervisor->failure().isEmpty());
    EXPECT_EQ(s.renewed, 3);
    // The user's restart counts afresh: two ends are taken again by themselves.
    s.endLast();
    s.clock.advance(EngineSupervisor::restartDelay);
    EXPECT_EQ(s.supervisor->run(), EngineRun::running);
    s.supervisor->restart();  // does nothing while running
    // Two automatic starts, the failed one, the one after it and the last automatic one make 5.
    EXPECT_EQ(s.starts, 5);
}

}  // namespace
}  // namespace ondrel::app
