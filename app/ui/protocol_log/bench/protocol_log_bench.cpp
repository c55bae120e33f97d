// A rebuild of the protocol log: 400 kept lines of 5 kB each listed again (as when meters are
// switched on or off) and every line's shown text made once, as a view showing all of them would.
#include "app/engine/clock.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/protocol_log/protocol_log.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace ondrel::app;

void logRebuild(benchmark::State& state) {
    int argc = 1;
    char name[] = "protocol_log_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    testing::FakeTransport engine;
    VirtualClock clock;
    RigController rig(engine, clock);
    const std::string payload(5000 - 40, 'A');
    for (int i = 0; i < 400; ++i) {
        engine.deliver(R"({"type":"asset","asset":"00000000000000aa","text":")" + payload + "\"}");
    }
    ProtocolLogModel log;
    log.setRig(&rig);
    qsizetype shown = 0;
    for (auto _ : state) {
        log.setMeters(!log.meters());
        for (int row = 0; row < log.rowCount(); ++row) {
            shown += log.data(log.index(row), ProtocolLogModel::textRole).toString().size();
        }
    }
    benchmark::DoNotOptimize(shown);
    state.counters["rows"] = log.rowCount();
    state.counters["ms"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(logRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

