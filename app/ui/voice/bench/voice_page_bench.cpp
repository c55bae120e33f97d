// The voice page's work per poll: one reading into the feed, the trace's frame and readout rebuilt
// and an 800 × 400 trace painted with 200 readings and a followed melody; and one step of a drill
// listening to the feed (the tool follows every reading). Both on a fake engine and a virtual clock.
#include "app/engine/clock.hpp"
#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/voice/follow.hpp"
#include "app/ui/voice/voice_drill.hpp"
#include "app/ui/voice/voice_live.hpp"
#include "app/ui/voice/voice_page.hpp"
#include "app/ui/voice/voice_trace.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using namespace ondrel::app;
using namespace ondrel::app::testing;

void application() {
    static int argc = 1;
    static char name[] = "ondrel_app_voice_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);  // lives until the end
}

// A controller greeted by an engine with the voice, its metronome and its guitar.
struct Engine {
    Engine() {
        Json capabilities = capabilitiesJson();
        capabilities["voice"] = true;
        capabilities["metronome"] = true;
        capabilities["guitar"] = true;
        transport.deliver(line({{"type", "welcome"},
                                {"protocol", 1},
                                {"engine", "bench engine"},
                                {"capabilities", capabilities},
                                {"state", stateJson(0)}}));
        transport.deliver(doneLine(1));
        answerLast();
    }
    void answerLast() {
        if (!transport.sent.empty()) transport.deliver(doneLine(transport.last()["id"].get<std::int64_t>()));
    }
    FakeTransport transport;
    VirtualClock clock;
    RigController rig{transport, clock};
};

double sungAt(double t) { return 57 + 0.3 * std::sin(t * 2 * 3.14159 * 5.5); }

void pollAndPaintTrace(benchmark::State& state) {
    application();
    Engine engine;
    PitchFeed feed(engine.clock);
    for (int i = 0; i < 200; ++i) {
        engine.clock.advance(Millis(50));
        feed.append({sungAt(feed.seconds()), feed.seconds()});
    }
    const std::optional<TimedMelody> melody = Follow::melody(Figure::majorScale, 57);
    QImage image(800, 400, QImage::Format_ARGB32_Premultiplied);
    const TraceInks inks;
    const S s(false);
    for (auto _ : state) {
        engine.clock.advance(Millis(50));
        feed.append({sungAt(feed.seconds()), feed.seconds()});
        TraceFrame frame{feed.readings(), feed.seconds(), std::nullopt, 10, melody, feed.seconds() - 4};
        const QString readout = readoutOf(s, frame.readings, 57, true, 62);
        benchmark::DoNotOptimize(readout.size());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintTrace(painter, image.size(), frame, inks);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(pollAndPaintTrace)->Unit(benchmark::kMicrosecond);

// A Repeat drill listening to 10 s of readings that never settle on its note.
void drillFollow(benchmark::State& state) {
    application();
    Engine engine;
    PitchFeed feed(engine.clock);
    DrillTool tool;
    tool.setRig(&engine.rig);
    tool.setFeed(&feed);
    tool.setKind(DrillKind::repeat);
    QCoro::Task<> starting = tool.start();
    engine.answerLast();
    for (int i = 0; i < 400 && tool.stage() != DrillTool::Stage::listening; ++i) {
        engine.clock.advance(Millis(50));
        feed.append({std::nullopt, feed.seconds()});
        feed.raise();
    }
    if (tool.stage() != DrillTool::Stage::listening) {
        state.SkipWithError("the drill never listened");
        return;
    }
    for (int i = 0; i < 200; ++i) {
        engine.clock.advance(Millis(50));
        feed.append({30 + 0.2 * (i % 7), feed.seconds()});
    }
    for (auto _ : state) {
        engine.clock.advance(Millis(50));
        feed.append({30 + 0.2 * (feed.readings().size() % 7), feed.seconds()});
        tool.follow();
    }
}
BENCHMARK(drillFollow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
