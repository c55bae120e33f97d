// A catalogue refresh when nothing changed: one conditional request answered 304, then each of
// the kept media of 1 MB (none, or 200) read from the device and checked against its SHA-256
// name. The counter ui_ms_per_refresh is the UI thread's own time (its CPU clock) per refresh:
// the reading and hashing belong on a worker thread, the UI thread only waits for the verdicts.
#include "app/engine/clock.hpp"
#include "app/lessons/lessons.hpp"
#include "app/lessons/tests/catalogue_server.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/tests/fake_engine.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <random>
#include <string>

namespace ondrel::app {
namespace {

// The calling thread's CPU time, in milliseconds.
double threadMillis() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class T>
void settle(QCoro::Task<T> task) {
    bool done = false;
    [](QCoro::Task<T> running, bool& finished) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (...) {
        }
        finished = true;
    }(std::move(task), done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void unchangedRefresh(benchmark::State& state) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    const auto media = static_cast<int>(state.range(0));
    constexpr std::size_t size = 1 << 20;
    QTemporaryDir folder;
    FileKeptMedia kept(folder.path() + QStringLiteral("/ondrel/media"));
    MemoryKeptCatalogue keptCatalogue;
    std::mt19937 random(7);
    Json named = Json::object();
    for (int i = 0; i < media; ++i) {
        MediumBytes bytes(size);
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
        const std::string sha = sha256Of(bytes).toHex().toStdString();
        named["m" + std::to_string(i)] = Json{{"sha256", sha}};
        settle(kept.write(sha, std::move(bytes)));
    }
    const Json catalogue{{"format", 1},
                         {"lessons", {{{"id", "a"}, {"kind", "theory"}, {"title", "A"}, {"media", named}}}}};
    testing::CatalogueServer http;
    http.catalogue(QByteArray::fromStdString(catalogue.dump()), "\"same\"");
    std::unique_ptr<Server> server = Server::at(http.base());
    testing::FakeTransport transport;
    VirtualClock clock;
    RigController rig{transport, clock};
    MemoryPresetStore store;
    GearList library;
    PresetBook book{rig, false, library, store};
    Progress progress{store};
    Lessons lessons(Catalogue{}, rig, "en", keptCatalogue, kept, library, book, progress, server.get());
    settle(lessons.refreshCatalogue());  // the first refresh reads the catalogue and its tag
    const std::size_t before = http.requests().size();
    double uiMillis = 0;
    for (auto _ : state) {
        const double from = threadMillis();
        settle(lessons.refreshCatalogue());
        uiMillis += threadMillis() - from;
    }
    if (!lessons.mediaProblems().empty()) state.SkipWithError("a kept medium did not check");
    state.counters["requests_per_refresh"] =
        static_cast<double>(http.requests().size() - before) / static_cast<double>(state.iterations());
    state.counters["ui_ms_per_refresh"] = uiMillis / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * media * static_cast<std::int64_t>(size));
}

BENCHMARK(unchangedRefresh)->Arg(0)->Arg(200)->ArgName("media")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace ondrel::app
