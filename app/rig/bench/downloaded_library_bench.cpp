// The downloaded captures at start: loading 50 remembered captures of 300 kB each from the record
// "tone3000-library" of a file store, into a fresh gear list.
#include "app/rig/downloaded_library.hpp"
#include "app/rig/library_item.hpp"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace ondrel::app;

void ensureApp() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "downloaded_library_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// A capture-like text of the size asked: a JSON object of weights, different for each number.
std::string captureText(int number, std::size_t bytes) {
    std::string text = "{\"version\":\"0.5.4\",\"capture\":";
    text += std::to_string(number);
    text += ",\"weights\":[";
    while (text.size() + 16 < bytes) text += "0.0123456789,";
    text += "0.5]}";
    return text;
}

void BM_LoadFiftyCapturesOf300kB(benchmark::State& state) {
    ensureApp();
    QTemporaryDir folder;
    FilePresetStore store(folder.path() + QStringLiteral("/ondrel"));
    {
        GearList gear;
        DownloadedLibrary library(store, gear);
        for (int number = 0; number < 50; ++number)
            QCoro::waitFor(library.remember(LibraryItem(
                Form::head, Format::nam, "Capture " + std::to_string(number), captureText(number, 300 * 1000),
                LibraryItem::Details{.external = true, .toneReference = ToneReference{1, number, "Ana", "CC0"}})));
    }
    for (auto _ : state) {
        GearList gear;
        DownloadedLibrary library(store, gear);
        QCoro::waitFor(library.load());
        if (gear.items().size() != 50) state.SkipWithError("not every capture loaded");
        benchmark::DoNotOptimize(gear.items().data());
    }
}
BENCHMARK(BM_LoadFiftyCapturesOf300kB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
