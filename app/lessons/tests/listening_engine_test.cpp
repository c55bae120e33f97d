// Listening to the engine's synthesized guitar through the engine's own analysers, tick by tick:
// the tuner reading and the strike age of every 33 ms tick go into TabListening at the position a
// run at 60 bpm stands at then.
#if ONDREL_APP_CROSS_TEST

// The engine's headers come before Qt's, whose `slots` keyword they would meet as a name.
#include "app/lessons/tests/guitar_take.hpp"
#include "ondrel-studio/tuner.hpp"

#include "app/lessons/listening.hpp"
#include "app/lessons/tests/run_support.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace ondrel::app::testing {
namespace {

struct TakeRing {
    const std::vector<float>* samples = nullptr;
    std::uint64_t count = 0;
    std::uint64_t written() const { return count; }
    float sample(std::uint64_t n) const { return (*samples)[static_cast<std::size_t>(n)]; }
};

TEST(ListeningToTheEngine, judgesTheGuitarsTakeBarByBar) {
    const std::vector<float> take = guitarTake();
    ondrel::engine::TunerState tuner;
    tuner.prepare(takeRate);
    ondrel::engine::StrikeDetector strikes;
    strikes.prepare(takeRate);
    TakeRing ring{&take, 0};
    strikes.reset(ring);

    TabListening listening(tabOf(takeTab), true);
    const auto tick = static_cast<std::uint64_t>(0.033 * takeRate);
    int judged = 0;
    for (ring.count = tick; ring.count <= take.size(); ring.count += tick) {
        const ondrel::engine::TunerReading reading = tuner.detect(ring);
        const std::optional<float> strike = strikes.update(ring);
        // One click a second, the count-in from -4.
        const double at = static_cast<double>(ring.count) / takeRate - takeCountIn;
        if (strike) listening.struck(at - *strike);
        const std::optional<double> hertz = reading.hertz ? std::optional<double>(*reading.hertz) : std::nullopt;
        if (at < 0) {
            listening.mark(hertz, at, 1.0, reading.level);
        } else {
            judged += listening.hear(hertz, at, 1.0, reading.level) ? 1 : 0;
        }
    }
    judged += listening.close() ? 1 : 0;
    EXPECT_GE(judged, 2);
    ASSERT_TRUE(listening.bars().contains(0));
    ASSERT_TRUE(listening.bars().contains(1));
    std::ostringstream first, second;
    first << listening.bars().at(0);
    second << listening.bars().at(1);
    EXPECT_EQ(first.str(), "BarHeard(rightrightrightright)");
    EXPECT_EQ(second.str(), "BarHeard(wrongoffmissedright)");
}

}  // namespace
}  // namespace ondrel::app::testing

#endif
