#pragma once
// A rig controller on a scripted transport for the rig screens' models: the test plays the
// engine's welcome, state and meters lines, and answers requests when it says so.
#include "app/engine/clock.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/io_bar/file_chooser.hpp"

#include <QCoroTimer>
#include <QTemporaryDir>

#include <chrono>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ondrel::app::testing {

// Answers the file dialogs from a list: a path, or none for a cancel; and remembers what it was asked.
class ScriptedChooser final : public FileChooser {
  public:
    // Answers on the next turn of the event loop, as a dialog does.
    QCoro::Task<std::optional<QString>> openPath(FileType type) override {
        asked.push_back({type, QString()});
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return next();
    }
    QCoro::Task<std::optional<QString>> savePath(FileType type, QString suggestedName) override {
        asked.push_back({type, suggestedName});
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return next();
    }

    struct Question {
        FileType type;
        QString suggestedName;
    };
    std::vector<std::optional<QString>> answers;
    std::vector<Question> asked;

  private:
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// The capabilities of a welcome, with every flag the screens read.
inline Json screenCapabilities(const Json& flags = Json::object()) {
    Json caps = {{"formats", Json::array({"netlist", "wav"})}, {"oversampling", Json::array({1})}, {"max_blocks", 128}};
    for (const auto& [key, value] : flags.items()) caps[key] = value;
    return caps;
}

class RigScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        rig = std::make_unique<RigController>(engine, clock);
        chooser = std::make_shared<ScriptedChooser>();
        setFileChooser(chooser);
    }
    void TearDown() override {
        setFileChooser(nullptr);
        rig.reset();
    }

    // The engine's welcome with these capabilities and io, then its done for the hello.
    void welcome(const Json& flags, const Json& io = Json::object(), const Json& extra = Json::object()) {
        Json state = stateJson(1, {}, io);
        for (const auto& [key, value] : extra.items()) state[key] = value;
        engine.deliver(line({{"type", "welcome"},
                             {"protocol", 1},
                             {"engine", "test engine"},
                             {"capabilities", screenCapabilities(flags)},
                             {"state", state}}));
        engine.deliver(doneLine(1));
    }
    // A later state of the engine (the revision goes up each time).
    void state(const Json& io, const Json& extra = Json::object()) {
        Json s = stateJson(++revision, {}, io);
        for (const auto& [key, value] : extra.items()) s[key] = value;
        engine.deliver(stateLine(s));
    }
    void meters(const Json& fields) {
        Json m = {{"type", "meters"}, {"input_peak", 0.0}, {"output_peak", 0.0}, {"load", 0.0}};
        for (const auto& [key, value] : fields.items()) m[key] = value;
        engine.deliver(line(m));
    }
    // The last request of a type, or null.
    Json lastOf(const std::string& type) const {
        for (auto it = engine.sent.rbegin(); it != engine.sent.rend(); ++it) {
            Json request = Json::parse(*it);
            if (request["type"] == type) return request;
        }
        return nullptr;
    }

    FakeTransport engine;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
    std::shared_ptr<ScriptedChooser> chooser;
    std::int64_t revision = 1;
    QTemporaryDir folder;
};

}  // namespace ondrel::app::testing
