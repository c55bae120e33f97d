// Time from the beginning of the start-up to the first frame of the root view, on the real engine
// host beside the program (started, its greeting not awaited), a store in a temporary folder and
// a 1280 × 800 window; run it with QT_QPA_PLATFORM=offscreen (or under Xvfb). One iteration is
// one whole start-up: a new engine host, new models, a new window. The first iteration also
// reports the time from the start of the process to its first frame, as "process_ms".
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/qml_module.hpp"
#include "app/ui/startup/studio_startup.hpp"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

using namespace ondrel::app;

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "ondrel_app_startup_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// How long this process has run, in milliseconds.
double processAgeMs() {
    std::ifstream stat("/proc/self/stat");
    std::string field;
    for (int i = 0; i < 21 && stat >> field; ++i) {
    }
    long long startTicks = 0;
    stat >> startTicks;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - static_cast<double>(startTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits (up to 20 s) until the engine has greeted and the session start is over: the preset book
// neither restores nor applies, and the protocol log has been still for a while.
void settle(StudioModels& studio) {
    QDeadlineTimer deadline(20000);
    std::size_t lines = 0;
    int quiet = 0;
    while (quiet < 6 && !deadline.hasExpired()) {
        QTest::qWait(50);
        const std::size_t now = studio.rig()->log().size();
        const bool still = studio.rig()->capabilities().has_value() && now == lines &&
                           !studio.presets()->restoring() && !studio.presets()->applying();
        quiet = still ? quiet + 1 : 0;
        lines = now;
    }
}

void startToFirstFrame(benchmark::State& state) {
    application();
    bool first = true;
    for (auto _ : state) {
        QTemporaryDir home;
        StartupPlatform platform;
        const QString documents = home.filePath(QStringLiteral("Documents"));
        platform.openStore = [documents]() -> QCoro::Task<std::unique_ptr<PresetStore>> {
            co_return presetStoreFor(documents);
        };
        platform.supportFolder = home.filePath(QStringLiteral("support"));
        // Where the time of the first start-up goes: each step's share, printed once.
        std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> marks;
        if (first)
            platform.trace = [&marks](const std::string& step) { marks.emplace_back(step, std::chrono::steady_clock::now()); };
        QQmlEngine engine;
        registerQmlModule(engine);
        QQuickWindow window;
        window.resize(1280, 800);
        auto studio = std::make_unique<StudioModels>();
        bool framed = false;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { framed = true; }, Qt::QueuedConnection);

        const auto began = std::chrono::steady_clock::now();
        QCoro::waitFor(studio->start(platform));
        QQuickItem* root = studio->show(window, engine);
        const auto shown = std::chrono::steady_clock::now();
        root->setSize(QSizeF(1280, 800));
        window.show();
        while (!framed) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const auto ended = std::chrono::steady_clock::now();
        if (first) {
            marks.emplace_back("first frame", shown);
            marks.emplace_back("end", ended);
            auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
            std::fprintf(stderr, "start-up steps (ms):");
            for (std::size_t i = 0; i + 1 < marks.size(); ++i)
                std::fprintf(stderr, " %s %.1f", marks[i].first.c_str(), ms(marks[i].second, marks[i + 1].second));
            std::fprintf(stderr, "\n");
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - began).count());
        if (first) {
            state.counters["process_ms"] = processAgeMs();
            state.counters["real_engine"] = studio->realEngine() ? 1 : 0;
            first = false;
        }
        state.PauseTiming();
        // The session start goes on after the first frame: the models go once it is over.
        settle(*studio);
        studio.reset();
        QTest::qWait(20);
        state.ResumeTiming();
    }
}

BENCHMARK(startToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
