// A voice take recorded by the real host program from a running stream (JACK dummy driver), with a
// looping clip in place of the singer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "ondrel-studio-host/tests/jack/jack_session.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"

namespace ondrel::host::testing {
namespace {

using nlohmann::json;

// The lines of a running take (meters, progress) come between the answers looked for.
std::optional<json> next_of(HostProcess& host, std::string_view type) { return read_until(host, type, 400); }

TEST(VoiceTakeOnJack, ATakeOfTheClipHoldsTheClipsSamples) {
    const ScopedEnv driver("ONDREL_DRIVER", "portaudio");
    HostProcess host({"--deferred-audio"});
    host.write_line(
        R"({"id":1,"type":"set_audio","input_device":"","output_device":"","sample_rate":48000,"buffer_size":128})");
    ASSERT_TRUE(next_of(host, "done"));

    std::vector<float> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2 * 3.141592653589793 * 440 * i / 48000.0));
    const std::string wav = engine::base64_encode(engine::wav_bytes(tone, tone, 48000));
    const std::string clip = protocol::asset_id(wav);
    host.write_line(
        json{{"id", 2}, {"type", "put_asset"}, {"asset", clip}, {"format", "wav"}, {"text", wav}}.dump());
    host.write_line(
        json{{"id", 3}, {"type", "set_source"}, {"source", {{"kind", "clip"}, {"asset", clip}}}}.dump());
    host.write_line(R"({"id":4,"type":"set_player","playing":true,"looping":true})");
    host.write_line(R"({"id":5,"type":"record_voice","recording":true})");
    host.write_line(R"({"id":6,"type":"watch","meters":true})");
    for (;;) {
        const auto done = next_of(host, "done");
        ASSERT_TRUE(done);
        if ((*done)["request"] == 6) break;
    }
    // Recorded until the engine's own count of the take passes half a second, however many ticks
    // that takes on a busy machine.
    double recorded = 0;
    while (recorded < 0.5) {
        const auto meters = next_of(host, "meters");
        ASSERT_TRUE(meters);
        recorded = (*meters)["recorded"].get<double>();
    }

    host.write_line(R"({"id":7,"type":"record_voice","recording":false})");
    const auto take = next_of(host, "voice_take");
    ASSERT_TRUE(take);
    EXPECT_EQ((*take)["take"], 1);
    const double seconds = (*take)["seconds"].get<double>();
    EXPECT_GE(seconds, recorded);  // all that was counted, and what came until the stop was taken
    const auto& peaks = (*take)["peaks"];
    EXPECT_EQ(peaks.size(), std::size_t(std::ceil(seconds * 100 - 1e-6)));
    for (std::size_t i = 0; i + 1 < peaks.size(); ++i) EXPECT_NEAR(peaks[i].get<double>(), 0.5, 0.002) << i;
    EXPECT_FALSE(take->contains("gaps"));

    // The take is the looping clip from wherever it stood when the take began.
    const std::string asset = (*take)["asset"];
    host.write_line(json{{"id", 8}, {"type", "get_asset"}, {"asset", asset}}.dump());
    const auto kept = next_of(host, "asset");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["name"], "Voice take 1");
    auto sound = engine::decode_wav((*kept)["text"].get<std::string>());
    ASSERT_TRUE(sound) << sound.error();
    ASSERT_GT(sound->samples.size(), 9600u);
    std::size_t offset = 0;
    double best = 1e9;
    for (std::size_t o = 0; o < tone.size(); ++o) {
        double error = 0;
        for (std::size_t k = 0; k < 64; ++k)
            error += std::abs(sound->samples[k] - tone[(o + k) % tone.size()]);
        if (error < best) best = error, offset = o;
    }
    double worst = 0;
    for (std::size_t k = 0; k < sound->samples.size(); ++k) {
        worst = std::max(worst, double(std::abs(sound->samples[k] - tone[(offset + k) % tone.size()])));
    }
    EXPECT_LT(worst, 2.0 / 8388607.0);

    host.write_line(R"({"id":9,"type":"play_voice","take":1,"from":0,"to":10,"looping":true})");
    bool heard = false;
    for (int i = 0; i < 60 && !heard; ++i) {
        const auto m = next_of(host, "meters");
        ASSERT_TRUE(m);
        heard = m->contains("voice_position");
    }
    EXPECT_TRUE(heard);
    host.close_input();
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.error_text(), "");
}

}  // namespace
}  // namespace ondrel::host::testing
