// The live voice and the tuner of the real host program on a running stream (JACK dummy driver),
// with a looping clip of a sung tone in place of the singer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ondrel-studio-host/tests/jack/jack_session.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"
#include "ondrel-voice/tests/voice_synth.hpp"

namespace ondrel::host::testing {
namespace {

using nlohmann::json;

// One second of a sung 220 Hz tone that loops without a seam: 220 whole periods, taken after the
// synthesizer's formant filters have settled.
std::vector<float> sung_loop() {
    const auto sung = voice::testing::sing({.rate = 48000, .seconds = 2.0, .start_hertz = 220, .end_hertz = 220});
    return std::vector<float>(sung.begin() + 48000, sung.end());
}

// A host on the JACK server playing the clip as its input, with `watch` sent; the lines after the
// watch's "done".
class LiveInput {
public:
    LiveInput(const std::vector<float>& clip, const char* watch) : driver_("ONDREL_DRIVER", "portaudio"), host_({"--deferred-audio"}) {
        host_.write_line(
            R"({"id":1,"type":"set_audio","input_device":"","output_device":"","sample_rate":48000,"buffer_size":128})");
        ok_ = read_until(host_, "done").has_value();
        const std::string wav = engine::base64_encode(engine::wav_bytes(clip, clip, 48000));
        const std::string asset = protocol::asset_id(wav);
        host_.write_line(
            json{{"id", 2}, {"type", "put_asset"}, {"asset", asset}, {"format", "wav"}, {"text", wav}}.dump());
        host_.write_line(
            json{{"id", 3}, {"type", "set_source"}, {"source", {{"kind", "clip"}, {"asset", asset}}}}.dump());
        host_.write_line(R"({"id":4,"type":"set_player","playing":true,"looping":true})");
        host_.write_line(json{{"id", 5}, {"type", "watch"}, {"meters", false}, {watch, true}}.dump());
        for (int i = 0; ok_ && i < 10; ++i) {
            const auto done = read_until(host_, "done", 400);
            ok_ = done.has_value();
            if (ok_ && (*done)["request"] == 5) break;
        }
    }
    bool ok() const { return ok_; }
    HostProcess& host() { return host_; }

    // The next `count` lines of the type, after the first `skip` of them.
    std::vector<json> lines(std::string_view type, int skip, int count) {
        std::vector<json> out;
        for (int i = 0; i < skip + count; ++i) {
            auto line = read_until(host_, type, 400);
            if (!line) break;
            if (i >= skip) out.push_back(std::move(*line));
        }
        return out;
    }

    int finish() {
        host_.close_input();
        return host_.wait();
    }

private:
    ScopedEnv driver_;
    HostProcess host_;
    bool ok_ = false;
};

double cents_from_220(const json& hertz) { return 1200 * std::log2(hertz.get<double>() / 220); }

TEST(LiveVoiceOnJack, VoiceLinesOfASung220HzToneAreWithinFiveCents) {
    LiveInput input(sung_loop(), "voice");
    ASSERT_TRUE(input.ok()) << input.host().error_text();
    // The first lines may still see the stream starting up.
    const auto voices = input.lines("voice", 10, 40);
    ASSERT_EQ(voices.size(), 40u);
    std::optional<double> before;
    for (const json& v : voices) {
        ASSERT_TRUE(v["hertz"].is_number()) << v.dump();
        EXPECT_LT(std::abs(cents_from_220(v["hertz"])), 5.0) << v.dump();
        EXPECT_GT(v["voicing"].get<double>(), 0.5) << v.dump();
        EXPECT_GT(v["level"].get<double>(), 0.05) << v.dump();
        // Each line tells the audio moment it describes: later sound, later moment.
        ASSERT_TRUE(v["clock"].is_number()) << v.dump();
        if (before) {
            EXPECT_GT(v["clock"].get<double>(), *before) << v.dump();
        }
        before = v["clock"].get<double>();
    }
    EXPECT_EQ(input.finish(), 0);
}

TEST(LiveVoiceOnJack, ASilentClipGivesVoiceLinesWithoutPitch) {
    LiveInput input(std::vector<float>(48000, 0.0f), "voice");
    ASSERT_TRUE(input.ok()) << input.host().error_text();
    const auto voices = input.lines("voice", 5, 20);
    ASSERT_EQ(voices.size(), 20u);
    for (const json& v : voices) {
        EXPECT_TRUE(v["hertz"].is_null()) << v.dump();
        EXPECT_EQ(v["level"].get<double>(), 0.0) << v.dump();
    }
    EXPECT_EQ(input.finish(), 0);
}

TEST(LiveVoiceOnJack, TunerLinesOfASung220HzToneAreNear220Hz) {
    LiveInput input(sung_loop(), "tuner");
    ASSERT_TRUE(input.ok()) << input.host().error_text();
    const auto readings = input.lines("tuner", 10, 30);
    ASSERT_EQ(readings.size(), 30u);
    for (const json& t : readings) {
        ASSERT_TRUE(t["hertz"].is_number()) << t.dump();
        EXPECT_LT(std::abs(cents_from_220(t["hertz"])), 10.0) << t.dump();
    }
    EXPECT_EQ(input.finish(), 0);
}

}  // namespace
}  // namespace ondrel::host::testing
