// The studio room: painting a room's bytes at the two common grid sizes (it runs on the UI
// thread, once per geometry), making the shown image with its blurs (once per image), and
// showing a kept room (every frame).
#include "app/ui/studio_room.hpp"
#include "app/ui/studio_scene.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace ondrel::app;

void application() {
    static int argc = 1;
    static char name[] = "ondrel_app_studio_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);  // lives until the end
}

// Grid columns × rows, horizon and wall limit at 0.72 of the rows, evening with a rug.
void paintRoomAt(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    const int horizon = rows * 72 / 100;
    const RoomRug rug{columns / 2, horizon + rows / 20, columns / 7, rows * 95 / 100};
    for (auto _ : state) {
        auto bytes = paintRoom(columns, rows, horizon, horizon, rug, StudioLight::evening);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(paintRoomAt)->Args({640, 400})->Args({960, 600})->Unit(benchmark::kMillisecond);

QImage roomImage(int columns, int rows) {
    const int horizon = rows * 72 / 100;
    auto bytes = paintRoom(columns, rows, horizon, horizon, {}, StudioLight::daylight);
    return QImage(bytes.data(), columns, rows, columns * 4, QImage::Format_RGBA8888).copy();
}

// The shown image of a 1280 × 800 box at pixel 2: the rig page's depth blur, or the backdrop's
// depth blur and its sigma 9 blur.
void composeRoomImage(benchmark::State& state) {
    const bool backdrop = state.range(0) != 0;
    const QImage room = roomImage(640, 400);
    for (auto _ : state) {
        QImage shown = composeRoom(room, 2, 576, backdrop ? std::nullopt : std::optional<FocusBand>(FocusBand{600, 720}),
                                   {1280, 800}, 1, backdrop ? 9 : 0);
        benchmark::DoNotOptimize(shown.constBits());
    }
}
BENCHMARK(composeRoomImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One blur of a 1280 × 800 image (sigma × 10 as the argument).
void blurAt(benchmark::State& state) {
    const QImage room = roomImage(640, 400).scaled(1280, 800).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QImage image = room;
        gaussianBlur(image, static_cast<double>(state.range(0)) / 10, BlurEdge::clamp);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(blurAt)->Arg(12)->Arg(24)->Arg(90)->Unit(benchmark::kMillisecond);

// One frame of a room whose image is kept: the room item draws its shown image into its box.
void showKeptRoom(benchmark::State& state) {
    application();
    RoomImageCache::shared().clear();
    StudioRoom room;
    room.setHorizon(576);
    room.setWallLimit(576);
    room.setSize({1280, 800});
    QCoreApplication::processEvents();  // the image arrives
    if (!room.hasImage()) {
        state.SkipWithError("no room image");
        return;
    }
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        room.paint(&painter);
    }
}
BENCHMARK(showKeptRoom)->Unit(benchmark::kMicrosecond);

}  // namespace
