// The tuner of the real host program on a JACK server (dummy driver, 48000 Hz, 128 frames), with a
// looping clip in place of the instrument.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ondrel-studio-host/tests/jack/jack_session.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"

namespace ondrel::host::testing {
namespace {

using nlohmann::json;

constexpr double tuner_rate = 48000;

// Answers come between the tuner lines of the running ticks, as many as a busy machine runs before
// the answer: the limit is one against a hang.
void await_done(HostProcess& host, int request) {
    const auto done = read_until_one(host, "done", [&](const json& j) { return j["request"] == request; },
                                     std::chrono::milliseconds(120000));
    ASSERT_TRUE(done) << host.error_text();
}

class TunerOnJack : public ::testing::Test {
  protected:
    void SetUp() override {
        host.write_line(set_audio(1, "", "", 48000, 128));
        await_done(host, 1);
        host.write_line(
            R"({"id":2,"type":"watch","meters":false,"tuner":true,"mute":false,"voice":false,"midi":false})");
        await_done(host, 2);
    }

    // Loops the samples in place of the input.
    void play(const std::vector<float>& samples) {
        const std::string wav = engine::base64_encode(engine::wav_bytes(samples, samples, 48000));
        const std::string id = protocol::asset_id(wav);
        const int at = next_id;
        next_id += 3;
        host.write_line(
            json{{"id", at}, {"type", "put_asset"}, {"asset", id}, {"format", "wav"}, {"text", wav}}.dump());
        host.write_line(
            json{{"id", at + 1}, {"type", "set_source"}, {"source", {{"kind", "clip"}, {"asset", id}}}}
                .dump());
        host.write_line(
            json{{"id", at + 2}, {"type", "set_player"}, {"playing", true}, {"looping", true}}.dump());
        await_done(host, at + 2);
    }

    // The next `count` tuner lines once `settle` of them have passed.
    std::vector<json> tuner_lines(int count, int settle = 10) {
        std::vector<json> lines;
        for (int i = 0; i < settle + count; ++i) {
            auto t = read_until(host, "tuner");
            EXPECT_TRUE(t) << host.error_text();
            if (!t) break;
            if (i >= settle) lines.push_back(*t);
        }
        return lines;
    }

    void expect_reads(double hz) {
        std::vector<float> tone(48000);  // a whole number of periods of every tone here, to loop cleanly
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / tuner_rate));
        play(tone);
        for (const json& t : tuner_lines(10)) {
            ASSERT_TRUE(t["hertz"].is_number()) << hz << " Hz: " << t.dump();
            EXPECT_LT(std::abs(1200 * std::log2(t["hertz"].get<double>() / hz)), 0.1)
                << hz << " Hz: " << t.dump();
            EXPECT_NEAR(t["level"].get<double>(), 0.5, 0.01) << t.dump();
        }
    }

    ScopedEnv driver{"ONDREL_DRIVER", "portaudio"};
    HostProcess host{{"--deferred-audio"}};
    int next_id = 10;
};

TEST_F(TunerOnJack, ReadsTheClipsToneAndNoPitchInSilenceAlsoAfterTheStreamIsMadeAgain) {
    // 82.407 Hz does not fit a second whole: a clip of 200 of its periods.
    std::vector<float> low(std::size_t(std::round(200 * tuner_rate / 82.407)));
    const double hz = tuner_rate * 200 / double(low.size());
    for (std::size_t i = 0; i < low.size(); ++i)
        low[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / tuner_rate));
    play(low);
    for (const json& t : tuner_lines(10)) {
        ASSERT_TRUE(t["hertz"].is_number()) << t.dump();
        EXPECT_LT(std::abs(1200 * std::log2(t["hertz"].get<double>() / hz)), 0.1) << t.dump();
    }
    expect_reads(110);
    expect_reads(440);

    play(std::vector<float>(4800, 0.0f));
    for (const json& t : tuner_lines(5)) {
        EXPECT_TRUE(t["hertz"].is_null()) << t.dump();
        EXPECT_EQ(t["level"].get<double>(), 0.0) << t.dump();
    }

    // Opening the stream again makes the engine's analysers again for the running rate.
    host.write_line(set_audio(3, "", "", 48000, 128));
    await_done(host, 3);
    expect_reads(110);
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
}

TEST_F(TunerOnJack, APluckedNoteEveryHalfSecondIsOneStrikeEach) {
    // Four plucks of a decaying 110 Hz string, 0.5 s apart, in a loop of 2 s.
    std::vector<float> plucks(96000, 0.0f);
    for (std::size_t start = 0; start < plucks.size(); start += 24000) {
        for (std::size_t i = 0; i < 24000; ++i) {
            const double t = double(i) / tuner_rate;
            plucks[start + i] = float(0.8 * std::exp(-t / 0.08) * std::sin(2 * std::numbers::pi * 110 * t));
        }
    }
    // The clip's position comes on each tick's meters, just before its tuner line, and the tuner
    // reads the input a moment after: a strike lies in the clip between that position and the next
    // tick's, less its age ("strike"), in the sound's own time however late a busy machine runs
    // the ticks. Where that span is short enough to tell the plucks apart it must hold an attack.
    host.write_line(
        R"({"id":3,"type":"watch","meters":true,"tuner":true,"mute":false,"voice":false,"midi":false})");
    await_done(host, 3);
    play(plucks);
    constexpr double loop = 2.0, apart = 0.5, tolerance = 0.01, telling = 0.2;
    struct Strike {
        double from;  // seconds into the clip
        double span;  // the strike lies in [from, from + span]
    };
    std::vector<Strike> strikes;
    std::optional<double> position;          // of the tick running
    std::optional<double> before;            // of the tick before it
    std::optional<double> first, last;       // the clip played while strikes were counted, unwrapped
    std::optional<double> waiting;           // a strike's place at its own tick, before the next tick's
    int ticks = 0, told = 0;
    while (told < 8 && ticks < 600) {
        const auto line = host.read_line(std::chrono::seconds(20));
        ASSERT_TRUE(line) << host.error_text();
        const json j = json::parse(*line);
        if (j["type"] == "meters") {
            const double now = j["position"].get<double>();
            if (last) *last += std::fmod(now - std::fmod(*last, loop) + loop, loop);
            if (waiting) {
                strikes.push_back({*waiting, std::fmod(now - *position + loop, loop)});
                if (strikes.back().span <= telling) ++told;
                waiting.reset();
            }
            before = position;
            position = now;
            continue;
        }
        if (j["type"] != "tuner" || ++ticks <= 10 || !position) continue;
        if (!first) first = last = *position;
        if (!j.contains("strike") || j["strike"].is_null()) continue;
        // Reported at the first tick after the pluck came in: no older than the time since the tick
        // before (a busy machine's ticks come further apart), give or take a period.
        const double since = before ? std::fmod(*position - *before + loop, loop) : 0.1;
        EXPECT_GE(j["strike"].get<double>(), 0.0);
        EXPECT_LT(j["strike"].get<double>(), std::max(0.1, since + 0.003)) << j.dump();
        waiting = std::fmod(*position - j["strike"].get<double>() + loop, loop);
    }
    ASSERT_GE(told, 5) << strikes.size() << " strikes in " << ticks << " ticks";
    // Each strike that can be told holds one pluck's attack, and no pluck is struck twice.
    std::optional<long> previous;
    for (std::size_t i = 0; i < strikes.size(); ++i) {
        const Strike& at = strikes[i];
        if (at.span > telling) {
            previous.reset();
            continue;
        }
        const long pluck = long(std::ceil((at.from - tolerance) / apart));
        EXPECT_LE(pluck * apart, at.from + at.span + tolerance)
            << "strike " << i << " between " << at.from << " and " << at.from + at.span << " s into the clip";
        const long index = ((pluck % 4) + 4) % 4;
        if (previous) {
            EXPECT_NE(index, *previous) << "strike " << i << " again on the pluck at " << double(index) * apart << " s";
        }
        previous = index;
    }
    // No more strikes than attacks played while they were counted.
    const long played = long(std::floor(*last / apart)) - long(std::floor(*first / apart));
    EXPECT_LE(long(strikes.size()), played + 1) << "over " << *last - *first << " s of the clip";
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
}

}  // namespace
}  // namespace ondrel::host::testing
