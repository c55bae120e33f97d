// The rig page's room: the layout of a 12-block chain (it runs on every meters message: rows,
// studio scene, far amplifier and the mascot's ground), and painting the parquet at 1920 × 1080.
#include "app/ui/rig_page/room_layout.hpp"
#include "app/ui/rig_page/room_painters.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ondrel::app;

void application() {
    static int argc = 1;
    static char name[] = "ondrel_app_rig_room_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);  // lives until the end
}

std::vector<RoomGear> chainOf12() {
    std::vector<RoomGear> pedals;
    for (int i = 0; i < 12; ++i) pedals.push_back(RoomGear{i + 1, i % 3 == 0 ? 120.0 : 172.0, 256, i == 5 ? 48.0 : 0.0});
    return pedals;
}

void roomLayout12(benchmark::State& state) {
    const std::vector<RoomGear> pedals = chainOf12();
    const RoomFrame frame{QSizeF(1920, 1080), Insets{0, 0, 0, 0}, 62, 128};
    MascotScene scene;
    for (auto _ : state) {
        const StudioLayout l = studioLayout(frame, pedals, false);
        const auto far = farAmp(frame, QSizeF(560, 300), l.horizon, l.freeWidth);
        const MascotGround g = mascotGround(frame, pedals, scene);
        benchmark::DoNotOptimize(l.horizon);
        benchmark::DoNotOptimize(far);
        benchmark::DoNotOptimize(g.perches.data());
    }
}
BENCHMARK(roomLayout12)->Unit(benchmark::kMicrosecond);

void amplifierScene12(benchmark::State& state) {
    const std::vector<RoomGear> pedals = chainOf12();
    const RoomFrame frame{QSizeF(1920, 1080), Insets{0, 0, 0, 0}, 62, 128};
    const RoomGear amp{99, 560, 300, 0};
    for (auto _ : state) {
        const AmpScene a = ampScene(frame, amp, pedals);
        benchmark::DoNotOptimize(a.farScale);
    }
}
BENCHMARK(amplifierScene12)->Unit(benchmark::kMicrosecond);

void parquet1920(benchmark::State& state) {
    application();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        paintPlainRoom(painter, QSizeF(1920, 1080), true, 0);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(parquet1920)->Unit(benchmark::kMillisecond);

}  // namespace
