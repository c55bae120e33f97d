// Progress::load on an arbitrary "progress" record held by the in-memory store: it loads, or
// loads empty with its problem and stops writing; then the record is built again and, when
// writable, saved.
#include "app/lessons/fuzz/fuzz_support.hpp"
#include "app/lessons/progress.hpp"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Runs the event loop until the task has ended; its failures end the run.
void await(QCoro::Task<> task) {
    bool done = false;
    auto watch = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            std::abort();
        }
        done = true;
    };
    auto watching = watch();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel::app;
    static int argc = 1;
    static char name[] = "progress_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    auto json = fuzz::jsonOf(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json || !json->is_object()) return 0;
    MemoryPresetStore store;
    await(store.writeData("progress", std::make_shared<const Json>(*json)));
    Progress progress(store, [] { return Moment::utcAt(0); });
    await(progress.load());
    if (progress.writable() != !progress.problem().has_value()) std::abort();
    fuzz::readOnly([&] { (void)writeCompact(progress.toRecord()); });
    if (progress.writable()) await(progress.setPosition("fuzz", 1));
    return 0;
}
