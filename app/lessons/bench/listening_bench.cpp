// What a running workout pays per frame and per tuner reading: the cursor of the run, drawn every
// frame, and hearing one tuner reading on a 64-bar tab (about thirty a second).
#include "app/engine/clock.hpp"
#include "app/engine/transport.hpp"
#include "app/lessons/listening.hpp"
#include "app/lessons/workout_run.hpp"
#include "app/rig/rig_controller.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace ondrel::app {
namespace {

void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "listening_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// An engine that never answers: the run below keeps its own free clock.
class Silent final : public Transport {
  public:
    void send(std::string_view) override {}
    QString description() const override { return QStringLiteral("silent"); }
};

Tab longTab(int bars) {
    Json json{{"bars", Json::array()}};
    const char* lines[] = {"3.0 3.2 3.4 3.5", "3.0/2 3.2/2 3.4/2 3.5/2 2.0/2 2.1/2 2.3/2 2.5/2", "3.0+2.1 - 3.2h 3.4",
                           "2.0 2.1p 3.4 3.2"};
    for (int i = 0; i < bars; ++i) json["bars"].push_back(lines[i % 4]);
    return Tab::fromJson(json);
}

// One reading every 33 ms at 120 bpm (0.066 clicks apart) through the whole tab, again and again.
void tabListeningHear(benchmark::State& state) {
    const Tab tab = longTab(64);
    TabListening listening(tab, true);
    const double step = 0.066;
    double at = 0;
    std::int64_t readings = 0;
    for (auto _ : state) {
        const double hertz = 196.0 * std::pow(2.0, std::floor(at) / 12.0);
        if (std::fmod(at, 1.0) < step) listening.struck(at);
        benchmark::DoNotOptimize(listening.hear(hertz, at, 2.0, 0.3));
        at += step;
        if (at >= tab.length()) {
            at = 0;  // a jump back to the start
        }
        ++readings;
    }
    state.SetItemsProcessed(readings);
    state.SetLabel("64 bars, one reading per iteration");
}
BENCHMARK(tabListeningHear)->Unit(benchmark::kMicrosecond);

void workoutRunCursor(benchmark::State& state) {
    ensureApplication();
    VirtualClock clock;
    Silent line;
    RigController rig(line, clock);
    Exercise exercise{.title = "exercise", .note = {}, .tab = longTab(64), .bars = {}};
    exercise.from = exercise.to = 120;
    WorkoutRun run(rig, {exercise}, std::nullopt, RunClock::free, 1, 0.05, 1.0, 0.0);
    auto started = run.start(0, 0);
    (void)started;
    clock.advance(Millis{10000});  // 32 marks held, playing
    for (auto _ : state) benchmark::DoNotOptimize(run.cursor());
    state.SetLabel("free clock, 32 marks");
}
BENCHMARK(workoutRunCursor)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace ondrel::app
