// The records of the app store, each through the model that reads it, on arbitrary contents: the
// first byte picks the record, the rest is the text of its file. A record that reads must be taken
// or refused by its model, never crash it, hang it or make it write half a record; the preset file
// of an import is taken as any text, the others only as the JSON objects the store hands on (the
// store itself sets every other file aside).
#include "app/accompaniment/arrangement_book.hpp"
#include "app/lessons/fuzz/fuzz_support.hpp"
#include "app/rig/downloaded_library.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/presets.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/server/account.hpp"
#include "app/ui/appearance.hpp"
#include "app/ui/shell_record.hpp"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using namespace ondrel::app;

enum class StoreRecord : std::uint8_t {
    preset,          // presets/{id}.json
    presetFile,      // a .ondrelrig file imported by the preset book
    session,         // session.json, restored by the preset book
    sessionOptions,  // data/session_options.json
    midi,            // data/midi.json
    calibration,     // data/calibration.json
    captures,        // data/tone3000-library.json
    appearance,      // data/appearance.json
    account,         // data/account.json
    arrangements,    // data/arrangements.json
    shell,           // data/shell.json
    count
};

// Delivers the engine's lines and the event loop's work until the task has ended; a task still
// waiting after that many rounds is a hang.
template <class T>
void settle(testing::FakeTransport& transport, QCoro::Task<T>& task) {
    bool done = false;
    auto watch = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception&) {
            // the model's own refusal (an import's format or type error, a failed write)
        }
        done = true;
    };
    auto watching = watch();
    for (int round = 0; !done; ++round) {
        if (round == 10'000) std::abort();
        transport.flush();
        QCoreApplication::processEvents();
    }
}

const std::vector<LibraryItem>& library() {
    static const std::vector<LibraryItem> items = readLibrary();
    return items;
}

// The preset book over an engine that answers every request at once, greeted with MIDI and
// calibration, with the store as it is: loaded, and the session restored.
void runBook(MemoryPresetStore& store, const std::optional<std::string>& importText) {
    testing::FakeTransport transport;
    transport.script = [](const Json& request) {
        return std::vector<std::string>{testing::doneLine(request["id"].get<std::int64_t>())};
    };
    VirtualClock clock;
    RigController rig(transport, clock);
    GearList gear(library());
    PresetBook book(rig, false, gear, store);
    auto loading = book.load();
    settle(transport, loading);
    transport.deliver(testing::welcomeLine({.midi = true, .calibration = true}));
    transport.flush();
    auto restoring = book.restoreSession();
    settle(transport, restoring);
    if (importText) {
        auto importing = book.import(*importText);
        settle(transport, importing);
    }
    clock.advance(Millis(2'000));  // the session timer, if anything changed
    transport.flush();
    auto saving = book.savePendingSession();
    settle(transport, saving);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "store_records_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size == 0) return 0;
    const auto record = static_cast<StoreRecord>(data[0] % static_cast<std::uint8_t>(StoreRecord::count));
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (record == StoreRecord::presetFile) {
        MemoryPresetStore store;
        runBook(store, text);
        return 0;
    }
    std::optional<Json> json = fuzz::jsonOf(text);
    if (!json || !json->is_object()) return 0;
    const auto object = std::make_shared<const Json>(std::move(*json));
    MemoryPresetStore store;
    testing::FakeTransport idle;
    switch (record) {
    case StoreRecord::preset:
        // What the store's reading of a preset file does with its object, and the book's writing back.
        fuzz::readOnly([&] {
            const Preset preset = Preset::fromJson(*object);
            const Preset again = Preset::fromJson(preset.toJson());
            if (again.toJson() != preset.toJson()) std::abort();
        });
        break;
    case StoreRecord::session: {
        auto writing = store.writeSession(object);
        settle(idle, writing);
        runBook(store, std::nullopt);
        break;
    }
    case StoreRecord::sessionOptions:
    case StoreRecord::midi:
    case StoreRecord::calibration: {
        const char* names[] = {"session_options", "midi", "calibration"};
        auto writing = store.writeData(names[static_cast<int>(record) - static_cast<int>(StoreRecord::sessionOptions)], object);
        settle(idle, writing);
        runBook(store, std::nullopt);
        break;
    }
    case StoreRecord::captures: {
        auto writing = store.writeData(tone3000LibraryRecord, object);
        settle(idle, writing);
        GearList gear(library());
        const std::size_t before = gear.items().size();
        DownloadedLibrary downloaded(store, gear);
        auto loading = downloaded.load();
        settle(idle, loading);
        if (gear.items().size() < before) std::abort();
        break;
    }
    case StoreRecord::appearance:
        (void)Appearance::modeOf(*object);
        break;
    case StoreRecord::account: {
        auto writing = store.writeData("account", object);
        settle(idle, writing);
        Account account(nullptr, store);
        auto opening = account.open();
        settle(idle, opening);
        break;
    }
    case StoreRecord::arrangements: {
        auto writing = store.writeData(accompaniment::ArrangementBook::recordName, object);
        settle(idle, writing);
        accompaniment::ArrangementBook book(store);
        auto loading = book.load();
        settle(idle, loading);
        for (const std::string& kept : book.names())
            if (!book.plan(kept)) std::abort();
        break;
    }
    case StoreRecord::shell: {
        // What the shell restores, and its writing back: a record it takes reads back the same.
        const std::variant<ShellRecord, std::string> read = readShellRecord(*object);
        if (const ShellRecord* shell = std::get_if<ShellRecord>(&read)) {
            const auto again = readShellRecord(shell->toJson());
            if (!std::holds_alternative<ShellRecord>(again) || std::get<ShellRecord>(again) != *shell) std::abort();
        } else if (std::get<std::string>(read).empty()) {
            std::abort();  // a refusal always says why
        }
        break;
    }
    case StoreRecord::presetFile:
    case StoreRecord::count:
        break;
    }
    return 0;
}
