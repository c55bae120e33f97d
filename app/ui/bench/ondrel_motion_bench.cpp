// One frame of the mascot's behaviour and body: a tenth of a second stepped in three slices of
// 1/30 s, on a floor with gear and perches, awake and moving about under sound.
#include "app/ui/ondrel/ondrel.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace ondrel::app;

void frame(benchmark::State& state) {
    const std::vector<Stretch> occupied{{-120, 12}, {380, 760}};
    const std::vector<Perch> perches{{400, 480, 60}, {490, 580, 80}, {600, 700, 55}};
    Ondrel mascot(7);
    mascot.touch();
    double t = 0;
    // Awake and under way before the measured frames: sound draws it to the gear.
    for (; t < 20; t += 0.1) mascot.step(occupied, perches, 0.1, 120, 0.1, 1200);
    for (auto _ : state) {
        t += 0.1;
        const double level = std::fmod(t, 30) < 20 ? 0.1 : 0.0;
        mascot.step(occupied, perches, 0.1, 120, level, 1200);
        benchmark::DoNotOptimize(mascot.pose());
    }
}
BENCHMARK(frame)->Unit(benchmark::kMicrosecond);

}  // namespace
