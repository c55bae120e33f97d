#pragma once
// The rig screens' questions and message bar answered by a script, and a preset book over the real
// engine host (--silent) with a file store in a temporary folder, for the snapshot bar, the presets
// dialog and the capture flows.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/presets_dialog/asks.hpp"
#include "app/ui/tests/io_bar_fixture.hpp"
#include "test_build.hpp"

#include <QCoroTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {

// Runs the task to its end, turning the event loop, and gives its result (rethrowing what it threw).
template <class T>
T runTask(QCoro::Task<T> task) {
    return finish<T>(task);
}

// Answers each kind of question from its own queue (a cancel when it is empty) on the next turn of
// the event loop, as a dialog does, and remembers every question.
class ScriptedAsks final : public Asks {
  public:
    struct Question {
        QString kind;  // "name", "confirm", "menu", "colour", "capture"
        QString title;
        QString text;  // the initial text, the message
        QString action;
        std::vector<MenuChoice> entries;
        std::optional<CapturePick> pick;
        std::int64_t current = 0;
    };

    QCoro::Task<std::optional<QString>> name(QQuickItem*, QString initial, QString title, QString action) override {
        asked.push_back({.kind = "name", .title = title, .text = initial, .action = action, .entries = {}, .pick = {}});
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (names.empty()) co_return std::nullopt;
        std::optional<QString> answer = names.front();
        names.pop_front();
        co_return answer ? givenName(*answer) : std::nullopt;
    }
    QCoro::Task<bool> confirm(QQuickItem*, QString title, QString message, QString action) override {
        asked.push_back({.kind = "confirm", .title = title, .text = message, .action = action, .entries = {}, .pick = {}});
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (confirms.empty()) co_return false;
        const bool answer = confirms.front();
        confirms.pop_front();
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> menu(QQuickItem*, QPointF at, std::vector<MenuChoice> entries) override {
        asked.push_back({.kind = "menu", .title = {}, .text = {}, .action = {}, .entries = entries, .pick = {}});
        menuPlace = at;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (choices.empty()) co_return std::nullopt;
        std::optional<QString> answer = choices.front();
        choices.pop_front();
        co_return answer;
    }
    QCoro::Task<std::optional<std::int64_t>> colour(QQuickItem*, std::int64_t current) override {
        asked.push_back({.kind = "colour", .title = {}, .text = {}, .action = {}, .entries = {}, .pick = {}, .current = current});
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (colours.empty()) co_return std::nullopt;
        std::optional<std::int64_t> answer = colours.front();
        colours.pop_front();
        co_return answer;
    }
    QCoro::Task<std::optional<Json>> capture(QQuickItem*, CapturePick pick) override {
        asked.push_back({.kind = "capture", .title = pick.title, .text = pick.subtitle, .action = {}, .entries = {}, .pick = pick});
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (captures.empty()) co_return std::nullopt;
        std::optional<std::size_t> answer = captures.front();
        captures.pop_front();
        if (!answer || *answer >= pick.models.size()) co_return std::nullopt;
        co_return pick.models[*answer];
    }

    // The kinds asked, in order.
    std::vector<QString> kinds() const {
        std::vector<QString> out;
        for (const Question& question : asked) out.push_back(question.kind);
        return out;
    }

    std::deque<std::optional<QString>> names;
    std::deque<bool> confirms;
    std::deque<std::optional<QString>> choices;
    std::deque<std::optional<std::int64_t>> colours;
    std::deque<std::optional<std::size_t>> captures;
    std::vector<Question> asked;
    QPointF menuPlace;
};

class ScriptedBar final : public MessageBar {
  public:
    void show(const QString& text) override { shown.push_back(text); }
    std::vector<QString> shown;
};

// Installs the scripted questions and message bar, and takes them away again.
struct ScriptedScreens {
    ScriptedScreens() {
        setAsks(asks);
        setMessageBar(bar);
        setFileChooser(chooser);
    }
    ~ScriptedScreens() {
        setAsks(nullptr);
        setMessageBar(nullptr);
        setFileChooser(nullptr);
    }
    std::shared_ptr<ScriptedAsks> asks = std::make_shared<ScriptedAsks>();
    std::shared_ptr<ScriptedBar> bar = std::make_shared<ScriptedBar>();
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
};

class BookOnHost : public FileStoreTest {
  protected:
    void SetUp() override {
        FileStoreTest::SetUp();
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        gear = std::make_unique<GearList>(gearItems());
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
        rig = std::make_unique<RigController>(*transport, clock);
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        book = std::make_unique<PresetBook>(*rig, false, *gear, *store);
        runTask(book->load());
    }
    void TearDown() override {
        book.reset();
        rig.reset();
        transport.reset();
    }
    // The gear list the book is made with: the app's whole library unless a test says otherwise.
    virtual std::vector<LibraryItem> gearItems() const { return readLibrary(); }

    const LibraryItem& item(std::string_view name) const {
        for (const LibraryItem& each : gear->items())
            if (each.name == name) return each;
        throw std::runtime_error("no such gear");
    }
    static SetupBlock blockOf(const std::string& asset) {
        return SetupBlock{.asset = asset, .bypassed = false, .oversampling = 1, .controls = {}, .laws = {}, .learned = false};
    }
    // Puts blocks on the board and waits until the mirrored rig holds them.
    void board(const std::vector<std::string>& names) {
        Preset preset;
        preset.id = "board";
        preset.name = "Board";
        for (const std::string& name : names) preset.setup.blocks.push_back(blockOf(item(name).asset));
        ASSERT_TRUE(runTask(book->apply(preset)));
        ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == names.size(); }));
    }
    // A user preset stored and read back into the book.
    Preset keep(std::string id, std::string name, const std::vector<std::string>& gearNames = {"Octaver"}) {
        Preset preset;
        preset.id = std::move(id);
        preset.name = std::move(name);
        for (const std::string& each : gearNames) preset.setup.blocks.push_back(blockOf(item(each).asset));
        runTask(store->write(std::make_shared<const Preset>(preset)));
        runTask(book->load());
        return preset;
    }

    ScriptedScreens screens;
    std::unique_ptr<GearList> gear;
    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<PresetBook> book;
};

}  // namespace ondrel::app::testing
