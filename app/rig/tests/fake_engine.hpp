#pragma once
// A transport that records what the controller sends and lets a test play the engine: lines are
// delivered when the test says so (never from inside send), either one by one (deliver) or from a
// script that answers each request (flush).
#include "app/engine/transport.hpp"
#include "app/protocol/json.hpp"
#include "app/rig/pending_reply.hpp"

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app::testing {

class FakeTransport final : public Transport {
  public:
    void send(std::string_view line) override {
        sent.emplace_back(line);
        if (script) {
            for (std::string& answer : script(Json::parse(line))) queued.push_back(std::move(answer));
        }
    }
    QString description() const override { return QStringLiteral("fake engine"); }

    // One engine line, delivered now.
    void deliver(const std::string& line) { emit incoming(line); }
    // Delivers every line the script queued, including those queued meanwhile.
    void flush() {
        while (!queued.empty()) {
            std::string line = std::move(queued.front());
            queued.pop_front();
            emit incoming(line);
        }
    }

    Json sentJson(std::size_t index) const { return Json::parse(sent.at(index)); }
    Json last() const { return Json::parse(sent.back()); }
    std::vector<std::string> sentTypes() const {
        std::vector<std::string> types;
        for (const std::string& line : sent) types.push_back(Json::parse(line)["type"].get<std::string>());
        return types;
    }

    std::vector<std::string> sent;
    std::deque<std::string> queued;
    // Answers one request (the lines to deliver at the next flush); none when empty.
    std::function<std::vector<std::string>(const Json& request)> script;
};

// ---- engine lines ----

inline std::string line(const Json& json) {
    return json.dump();
}

inline std::string doneLine(std::int64_t request) {
    return line({{"type", "done"}, {"request", request}});
}

inline std::string refusedLine(std::int64_t request, std::string_view reason, std::string_view detail) {
    return line({{"type", "refused"}, {"request", request}, {"reason", reason}, {"detail", detail}});
}

struct CapabilitiesOf {
    bool midi = false;
    bool calibration = false;
};

inline Json capabilitiesJson(CapabilitiesOf of = {}) {
    return {{"formats", Json::array({"netlist", "nam", "looper"})},
            {"oversampling", Json::array({1, 2})},
            {"max_blocks", 128},
            {"midi", of.midi},
            {"calibration", of.calibration}};
}

struct BlockOf {
    std::int64_t id = 1;
    std::string asset = "00000000000000aa";
    std::vector<double> controls = {};
    bool bypassed = false;
    std::int64_t latency = 0;
    std::optional<std::string> laws = std::nullopt;
};

inline Json blockJson(const BlockOf& of) {
    Json controls = Json::array();
    for (std::size_t i = 0; i < of.controls.size(); ++i) {
        controls.push_back({{"name", "c" + std::to_string(i)}, {"value", of.controls[i]}});
    }
    Json block = {{"id", of.id},          {"name", "Block " + std::to_string(of.id)},
                  {"form", "pedal"},      {"format", "netlist"},
                  {"asset", of.asset},    {"bypassed", of.bypassed},
                  {"controls", controls}, {"build", {{"latency", of.latency}}}};
    if (of.laws) block["laws"] = *of.laws;
    return block;
}

inline Json stateJson(std::int64_t revision, const std::vector<BlockOf>& blocks = {},
                      Json io = Json::object(), Json midi = Json::object()) {
    Json chain = Json::array();
    for (const BlockOf& block : blocks) chain.push_back(blockJson(block));
    Json state = {{"revision", revision},
                  {"rig", {{"input_db", 0.0}, {"output_db", 0.0}, {"blocks", chain}}}};
    if (!io.empty()) state["io"] = std::move(io);
    if (!midi.empty()) state["midi"] = std::move(midi);
    return state;
}

inline std::string welcomeLine(CapabilitiesOf of = {}, Json state = stateJson(0)) {
    return line({{"type", "welcome"},
                 {"protocol", 1},
                 {"engine", "test engine"},
                 {"capabilities", capabilitiesJson(of)},
                 {"state", std::move(state)}});
}

inline std::string stateLine(Json state) {
    return line({{"type", "state"}, {"state", std::move(state)}});
}

inline std::string controlLine(std::int64_t revision, std::int64_t block, std::int64_t control,
                               double value) {
    return line({{"type", "control"},
                 {"revision", revision},
                 {"block", block},
                 {"control", control},
                 {"value", value}});
}

// A MIDI mapping of a control knob at a chain position, from controller number `number`.
inline Json mappingJson(const Json& target, std::string_view set = "rig", std::int64_t number = 1) {
    return {{"source", {{"device", "Pad"}, {"channel", 0}, {"kind", "cc"}, {"number", number}}},
            {"target", target},
            {"set", set}};
}

inline Json controlTarget(std::int64_t position, std::int64_t control = 0) {
    return {{"type", "control"}, {"position", position}, {"control", control}};
}

// ---- awaiting in tests ----

// Holds the coroutines that await it until the test opens it. A handle: copies share one gate
// (the coroutine machinery may await a copy).
class Gate {
  public:
    bool await_ready() const noexcept { return state_->open; }
    void await_suspend(std::coroutine_handle<> waiter) const { state_->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
    void open() const {
        state_->open = true;
        std::vector<std::coroutine_handle<>> waiters = std::move(state_->waiters);
        state_->waiters.clear();
        for (std::coroutine_handle<> waiter : waiters) waiter.resume();
    }

  private:
    struct State {
        bool open = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// What a coroutine gave, collected without an event loop (the fakes resume it synchronously).
template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::optional<std::string> error;
};

template <class T>
QCoro::Task<> collectInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        out->value = co_await std::move(task);
    } catch (const std::exception& error) {
        out->error = error.what();
    }
    out->done = true;
}

template <class T>
std::shared_ptr<Outcome<T>> collect(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    collectInto(std::move(task), out);
    return out;
}

inline QCoro::Task<> startedInto(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// Starts the task without waiting for it: the flag turns true when it has ended.
inline std::shared_ptr<bool> startTask(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    startedInto(std::move(task), done);
    return done;
}

}  // namespace ondrel::app::testing
