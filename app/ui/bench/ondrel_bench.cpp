// The mascot's drawing, once per frame: building a rig from a pose, the smooth painter at the
// layer's 160 × 120 logical pixels, and the two-layer scene-pixel painter at pixel 2.
#include "app/ui/ondrel/ondrel_motion.hpp"
#include "app/ui/ondrel/ondrel_painter.hpp"
#include "app/ui/ondrel/ondrel_pixels.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace ondrel::app;
using ondrel::app::Posture;
using ondrel::app::posturePose;

void application() {
    static int argc = 1;
    static char name[] = "ondrel_app_mascot_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);  // lives until the end
}

// The posture by its index: stand, sit, sphinx, curl, sideLie.
OndrelPose poseAt(benchmark::State& state) { return posturePose(static_cast<Posture>(state.range(0))); }

void buildRig(benchmark::State& state) {
    const OndrelPose pose = poseAt(state);
    for (auto _ : state) {
        OndrelRig rig(pose);
        benchmark::DoNotOptimize(rig.tail().back());
    }
}
BENCHMARK(buildRig)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// A rig whose paws are far out of reach settles in all five builds.
void buildRigOutOfReach(benchmark::State& state) {
    OndrelPose pose = OndrelPose::reference();
    for (LegPose& leg : pose.legs) leg.paw.y = -40;
    for (auto _ : state) {
        OndrelRig rig(pose);
        benchmark::DoNotOptimize(rig.tail().back());
    }
}
BENCHMARK(buildRigOutOfReach)->Unit(benchmark::kMicrosecond);

void smoothPainter(benchmark::State& state) {
    application();
    const OndrelPose pose = poseAt(state);
    QImage target(160, 120, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter canvas(&target);
        OndrelPainter(pose).paint(canvas, QSizeF(160, 120));
    }
}
BENCHMARK(smoothPainter)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void pixelPainter(benchmark::State& state) {
    application();
    const OndrelPose pose = poseAt(state);
    QImage target(160, 120, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter canvas(&target);
        OndrelPixelPainter(pose, OndrelParts::all, 2).paint(canvas, QSizeF(160, 120));
    }
}
BENCHMARK(pixelPainter)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
