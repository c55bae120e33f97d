#pragma once
// A rig controller on the simulated engine and virtual time (no line delay), and small builders of
// tabs and exercises for the workout-run and listening tests.
#include "app/engine/clock.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/tests/mock_session.hpp"
#include "app/engine/wav.hpp"
#include "app/lessons/lesson_item.hpp"
#include "app/lessons/tab.hpp"
#include "app/rig/rig_controller.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {

inline Tab tabOf(const std::string& json) {
    return Tab::fromJson(Json::parse(json));
}

struct Tempo {
    double from = 120;
    double to = 0;  // 0: from
    double step = 0;
    std::int64_t every = 4;
};

inline Exercise exerciseOf(const std::string& tabJson, Tempo tempo = {}, std::int64_t reps = 8,
                           std::int64_t rest = 0) {
    Exercise exercise{.title = "exercise", .note = {}, .tab = tabOf(tabJson), .bars = {}};
    exercise.from = tempo.from;
    exercise.to = tempo.to > 0 ? tempo.to : tempo.from;
    exercise.step = tempo.step;
    exercise.every = tempo.every;
    exercise.reps = reps;
    exercise.rest = rest;
    return exercise;
}

// A silent WAV file of `seconds` at 8000 Hz.
inline std::vector<std::uint8_t> silentTrack(double seconds) {
    const std::vector<double> samples(static_cast<std::size_t>(seconds * 8000), 0.0);
    return wavOf(samples, 8000);
}

// Passes lines through to another transport and keeps every line sent.
class Recording final : public Transport {
  public:
    explicit Recording(Transport& inner) : inner_(inner) {
        QObject::connect(&inner_, &Transport::incoming, this, &Transport::incoming);
    }
    void send(std::string_view line) override {
        sent.emplace_back(line);
        inner_.send(line);
    }
    QString description() const override { return inner_.description(); }

    std::vector<std::string> sent;

  private:
    Transport& inner_;
};

class OnMockEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        rig = std::make_unique<RigController>(line, clock);
        clock.advance(Millis{10});
        ASSERT_TRUE(rig->capabilities());
    }

    // The commands sent from `from` on, as JSON.
    std::vector<Json> sentSince(std::size_t from) const {
        std::vector<Json> sent;
        for (std::size_t i = from; i < line.sent.size(); ++i) sent.push_back(Json::parse(line.sent[i]));
        return sent;
    }
    std::size_t sentCount() const { return line.sent.size(); }
    std::vector<std::string> typesSince(std::size_t from) const {
        std::vector<std::string> types;
        for (const Json& j : sentSince(from)) types.push_back(j["type"].get<std::string>());
        return types;
    }

    VirtualClock clock;
    MockEngine engine{clock, demoSeeds()};
    Recording line{engine};
    std::unique_ptr<RigController> rig;
};

}  // namespace ondrel::app::testing
