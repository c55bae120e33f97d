// The host's output wired back into its input on a JACK server (dummy driver, 48000 Hz, 128
// frames): what comes back in is late by the latency the host reports in its meters.
//
// The dummy driver carries no sound from its playback ports to its capture ports, and JACK joins
// an output port to an input port only, so the loop is made inside the graph: the host's first
// output port feeds its own first input port. That path leaves out the server's device latencies,
// which the host reports as its input and output figures; what the round trip measures is what the
// host itself adds (the sample ring and the rig), plus the one period that JACK takes to hand a
// client's output back to the same client (on a device that period is part of its latencies).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ondrel-studio-host/tests/jack/jack_session.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"

namespace ondrel::host::testing {
namespace {

using nlohmann::json;

constexpr double loopback_rate = 48000;

// A burst of white noise (a fixed sequence) followed by silence: its autocorrelation is a single
// spike, so every copy of it that comes back stands out at its own delay.
std::vector<float> noise_burst(std::size_t burst, std::size_t total) {
    std::vector<float> samples(total, 0.0f);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < burst; ++i) {
        x = x * 1664525u + 1013904223u;
        samples[i] = 0.3f * (float(x >> 8) / float(1 << 24) * 2.0f - 1.0f);
    }
    return samples;
}

// The lag in [lowest, highest] at which the sound best matches itself, over the stretch that begins
// where it first rises above a tenth of its peak.
std::size_t strongest_lag(const std::vector<float>& s, std::size_t lowest, std::size_t highest) {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    std::size_t from = 0;
    while (from < s.size() && std::abs(s[from]) < 0.1f * peak) ++from;
    const std::size_t length = std::min<std::size_t>(16384, s.size() - from);
    std::size_t best = 0;
    double best_sum = -1;
    for (std::size_t lag = lowest; lag <= highest; ++lag) {
        double sum = 0;
        for (std::size_t i = from; i + lag < from + length; ++i) sum += double(s[i]) * double(s[i + lag]);
        if (sum > best_sum) {
            best_sum = sum;
            best = lag;
        }
    }
    return best;
}

std::string line(json j) { return j.dump(); }

TEST(HostOnJackLoop, TheOutputComesBackInAsLateAsTheMetersSay) {
    ScopedEnv driver("ONDREL_DRIVER", "portaudio");
    Patchbay patchbay;
    ASSERT_TRUE(patchbay.ok());
    const jack_nframes_t period = patchbay.period();

    HostProcess host({"--deferred-audio"});
    host.write_line(set_audio(1, "", "", 48000, 128));
    ASSERT_TRUE(read_until(host, "done")) << host.error_text();

    // The host's first output feeds its first input, and nothing else does.
    const auto outs = patchbay.ports("^Ondrel Studio[^:]*:", JackPortIsOutput);
    const auto ins = patchbay.ports("^Ondrel Studio[^:]*:", JackPortIsInput);
    ASSERT_FALSE(outs.empty());
    ASSERT_FALSE(ins.empty());
    const auto capture = patchbay.ports("^system:capture_", JackPortIsOutput);
    const auto playback = patchbay.ports("^system:playback_", JackPortIsInput);
    ASSERT_FALSE(capture.empty());
    ASSERT_FALSE(playback.empty());
    ASSERT_TRUE(patchbay.disconnect(capture[0], ins[0]));
    ASSERT_TRUE(patchbay.disconnect(outs[0], playback[0]));
    ASSERT_TRUE(patchbay.connect(outs[0], ins[0]));

    // A cabinet whose response is a plain impulse: the sound passes as it is, as late as the
    // convolver's block.
    std::vector<float> impulse(512, 0.0f);
    impulse[0] = 1.0f;
    const std::string cabinet = engine::base64_encode(engine::wav_bytes(impulse, impulse, 48000));
    const std::string cabinet_id = protocol::asset_id(cabinet);
    host.write_line(line({{"id", 10}, {"type", "put_asset"}, {"asset", cabinet_id}, {"format", "wav"}, {"text", cabinet}}));
    ASSERT_TRUE(read_until(host, "done"));
    host.write_line(line({{"id", 11}, {"type", "add_block"}, {"at", 0}, {"asset", cabinet_id}}));
    ASSERT_TRUE(read_until(host, "done"));

    // Half the level on the way in, so that each trip round the loop comes back at half the level
    // of the one before and the loop dies away.
    host.write_line(line({{"id", 2}, {"type", "set_levels"}, {"input_db", -6.0}, {"output_db", 0.0}}));
    ASSERT_TRUE(read_until(host, "done"));
    const std::string wav =
        engine::base64_encode(engine::wav_bytes(noise_burst(2048, 24000), noise_burst(2048, 24000), 48000));
    const std::string burst = protocol::asset_id(wav);
    host.write_line(line({{"id", 3}, {"type", "put_asset"}, {"asset", burst}, {"format", "wav"}, {"text", wav}}));
    ASSERT_TRUE(read_until(host, "done"));

    // The take records the rig's output, which is what came back in; the backing track is mixed in
    // after that point, so the burst itself is not in the take, only its returns.
    host.write_line(line({{"id", 4}, {"type", "record"}, {"recording", true}}));
    ASSERT_TRUE(read_until(host, "done"));
    host.write_line(line({{"id", 5}, {"type", "play_backing"}, {"asset", burst}, {"from", 0.0}, {"to", 0.5},
                          {"speed", 1.0}}));
    ASSERT_TRUE(read_until(host, "done")) << host.error_text();

    host.write_line(line({{"id", 6}, {"type", "watch"}, {"meters", true}}));
    std::vector<json> readings;
    for (int i = 0; i < 24; ++i) {  // about 0.8 s of meters
        auto meters = read_until(host, "meters");
        ASSERT_TRUE(meters);
        if (meters->contains("latency")) readings.push_back((*meters)["latency"]);
    }
    host.write_line(line({{"id", 7}, {"type", "record"}, {"recording", false}}));
    auto state = read_until(host, "state");
    ASSERT_TRUE(state);
    const json& takes = (*state)["state"]["io"]["takes"];
    ASSERT_FALSE(takes.empty()) << state->dump();
    host.write_line(line({{"id", 8}, {"type", "get_asset"}, {"asset", takes.back()["asset"]}}));
    auto asset = read_until(host, "asset");
    ASSERT_TRUE(asset);
    auto take = engine::decode_wav((*asset)["text"].get<std::string>());
    ASSERT_TRUE(take) << take.error();
    ASSERT_GT(take->samples.size(), 16384u);

    ASSERT_FALSE(readings.empty());
    const double to_frames = loopback_rate / 1000.0;
    const std::size_t round_trip = strongest_lag(take->samples, 16, 4096);
    // A server that misses a cycle on a busy machine moves the ring by a period; the trip is then
    // as late as the meters said while the burst went round, not necessarily at their last reading.
    const auto expected = [&](const json& l) {
        return (l["waiting"].get<double>() + l["rig"].get<double>()) * to_frames + double(period);
    };
    const json latency = *std::min_element(readings.begin(), readings.end(), [&](const json& a, const json& b) {
        return std::abs(expected(a) - double(round_trip)) < std::abs(expected(b) - double(round_trip));
    });
    const double waiting = latency["waiting"].get<double>() * to_frames;
    const double rig = latency["rig"].get<double>() * to_frames;
    // What the host adds (ring and rig), and the one period of the loop inside the graph.
    EXPECT_LE(std::abs(double(round_trip) - (waiting + rig + double(period))), double(period))
        << "round trip " << round_trip << " frames; " << latency.dump();
    EXPECT_GT(rig, 0.0);  // the cabinet's block is part of the figure
    // The stream runs at the server's period, so the ring waits no longer than that beyond the
    // device: the whole trip stays within the device's latencies, the rig and one period.
    const double device = (latency["input"].get<double>() + latency["output"].get<double>()) * to_frames;
    EXPECT_LE(double(round_trip), device + rig + double(period) + 1.0)
        << "round trip " << round_trip << " frames; " << latency.dump();
    EXPECT_LE(waiting, double(period) + 1.0) << latency.dump();
    std::printf("round trip %zu frames, waiting %.0f frames, rig %.0f, device %.0f\n", round_trip, waiting, rig,
                device);

    // The device part of the figure is the server's own: the capture latency of the port the input
    // stream was opened on, and the playback latency of the output's.
    EXPECT_NEAR(latency["input"].get<double>() * to_frames, patchbay.latency(capture[0], JackCaptureLatency), 1.0);
    EXPECT_NEAR(latency["output"].get<double>() * to_frames, patchbay.latency(playback[0], JackPlaybackLatency), 1.0);

    host.close_input();
    EXPECT_EQ(host.wait(), 0);
}

}  // namespace
}  // namespace ondrel::host::testing
