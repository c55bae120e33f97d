// The preset book on the real engine host (--silent): applying a preset of 20 blocks, and the
// three listeners that run at every notification of the rig controller. The host is this build's,
// or the program the ONDREL_STUDIO_HOST environment variable names.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "test_build.hpp"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace ondrel::app;

void ensureApp() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "preset_book_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

struct OnHost {
    std::unique_ptr<GearList> gear;
    VirtualClock clock;
    QTemporaryDir folder;
    std::unique_ptr<FilePresetStore> store;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<PresetBook> book;

    bool start() {
        const char* named = std::getenv("ONDREL_STUDIO_HOST");
        const char* host = named != nullptr ? named : ONDREL_BIN_DIR "/ondrel-studio-host";
        ensureApp();
        gear = std::make_unique<GearList>(readLibrary());
        store = std::make_unique<FilePresetStore>(folder.path());
        try {
            transport = QCoro::waitFor(
                ProcessTransport::start(QString::fromLocal8Bit(host), {QStringLiteral("--silent")}, [](const QString&) {}));
        } catch (const ProcessStartError&) {
            return false;
        }
        rig = std::make_unique<RigController>(*transport, clock);
        if (!waitUntil([&] { return rig->capabilities().has_value(); })) return false;
        book = std::make_unique<PresetBook>(*rig, false, *gear, *store);
        return true;
    }

    // 20 blocks of library gear taken in turn, each preset starting one item further, so that no
    // two presets in a row hold the same chain.
    Preset twentyBlocks(int number) const {
        Preset preset;
        preset.id = "bench" + std::to_string(number);
        preset.name = preset.id;
        preset.setup.outputDb = -0.5 * (number % 4);
        std::size_t at = std::size_t(number);
        while (preset.setup.blocks.size() < 20) {
            const LibraryItem& item = gear->items()[at++ % gear->items().size()];
            if (item.format != Format::netlist) continue;
            preset.setup.blocks.push_back(SetupBlock{.asset = item.asset, .bypassed = false, .oversampling = 1,
                                                     .controls = {}, .laws = {}, .learned = false});
        }
        return preset;
    }
};

void BM_ApplyTwentyBlocks(benchmark::State& state) {
    OnHost on;
    if (!on.start()) {
        state.SkipWithError("the engine host did not start");
        return;
    }
    int number = 0;
    for (auto _ : state) {
        const bool applied = QCoro::waitFor(on.book->apply(on.twentyBlocks(number++)));
        if (!applied) state.SkipWithError("the preset was not applied");
    }
    state.SetLabel("ms per apply");
}
BENCHMARK(BM_ApplyTwentyBlocks)->Unit(benchmark::kMillisecond)->Iterations(20);

// The three listeners per notification, with a 20-block rig running: a meters line, which
// changes nothing the session holds.
void BM_ListenersPerNotification(benchmark::State& state) {
    OnHost on;
    if (!on.start()) {
        state.SkipWithError("the engine host did not start");
        return;
    }
    if (!QCoro::waitFor(on.book->apply(on.twentyBlocks(0)))) {
        state.SkipWithError("the preset was not applied");
        return;
    }
    waitUntil([&] { return on.rig->state().rig.blocks.size() == 20; });
    for (auto _ : state) emit on.rig->changed();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListenersPerNotification)->Unit(benchmark::kMicrosecond);

}  // namespace
