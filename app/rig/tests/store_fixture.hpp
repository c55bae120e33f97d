#pragma once
// Helpers of the app store tests: a store on a fresh temporary folder, files written and read
// by hand, and small presets.
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/preset_store_io.hpp"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>

namespace ondrel::app::testing {

// A store in memory whose data reads end one turn of the event loop late, so a test can act while
// a read is under way.
class LateReadStore final : public PresetStore {
public:
    QCoro::Task<std::vector<PresetPtr>> readAll() override { return kept.readAll(); }
    QCoro::Task<> write(PresetPtr preset) override { return kept.write(std::move(preset)); }
    QCoro::Task<> remove(std::string id) override { return kept.remove(std::move(id)); }
    QCoro::Task<JsonPtr> readSession() override { return kept.readSession(); }
    QCoro::Task<> writeSession(JsonPtr session) override { return kept.writeSession(std::move(session)); }
    QCoro::Task<JsonPtr> readData(std::string name) override {
        QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await turn;
        QCoro::Task<JsonPtr> reading = kept.readData(std::move(name));
        JsonPtr record = co_await reading;
        co_return record;
    }
    QCoro::Task<> writeData(std::string name, JsonPtr record) override {
        return kept.writeData(std::move(name), std::move(record));
    }
    QCoro::Task<std::vector<std::string>> dataNames() override { return kept.dataNames(); }
    QCoro::Task<> eraseAll(std::set<std::string> keep) override { return kept.eraseAll(std::move(keep)); }

    MemoryPresetStore kept;
};

inline PresetPtr presetNamed(std::string id, std::string name = "A preset") {
    auto preset = std::make_shared<Preset>();
    preset->id = std::move(id);
    preset->name = std::move(name);
    preset->setup.inputDb = -3;
    preset->setup.blocks.push_back(SetupBlock{.asset = "00000000000000aa", .bypassed = false, .oversampling = 1,
                                              .controls = {{"gain", 0.5}}, .laws = {}, .learned = false});
    return preset;
}

inline JsonPtr record(Json value) { return std::make_shared<const Json>(std::move(value)); }

// What a task ended with, for finish().
template <class T>
struct Settled {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template <class T>
QCoro::Task<> settle(QCoro::Task<T>& task, Settled<T>& out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            out.value.emplace(std::move(value));
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    out.done = true;
    out.loop.quit();
}

// Runs the event loop until the task ends and gives its result, or throws what it threw
// (QCoro::waitFor never returns from a task that throws).
template <class T>
T finish(QCoro::Task<T>& task) {
    Settled<T> out;
    QCoro::Task<> settling = settle(task, out);
    if (!out.done) out.loop.exec();
    if (out.error) std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<T>) return std::move(*out.value);
}

template <class T>
T finish(QCoro::Task<T>&& task) {
    return finish(task);
}

class FileStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        ASSERT_TRUE(folder.isValid());
        root = folder.path() + QStringLiteral("/ondrel");
        store = std::make_unique<FilePresetStore>(root);
    }

    // A fresh store on the same folder, as in a later run of the app.
    void restart() {
        store.reset();
        store = std::make_unique<FilePresetStore>(root);
    }

    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }

    void put(const QString& relative, const QByteArray& bytes) const {
        const QString path = at(relative);
        ASSERT_TRUE(QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/')))));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray read(const QString& relative) const {
        QFile file(at(relative));
        if (!file.open(QIODevice::ReadOnly)) return "<absent>";
        return file.readAll();
    }

    bool has(const QString& relative) const { return QFileInfo::exists(at(relative)); }

    QTemporaryDir folder;
    QString root;
    std::unique_ptr<FilePresetStore> store;
};

}  // namespace ondrel::app::testing
