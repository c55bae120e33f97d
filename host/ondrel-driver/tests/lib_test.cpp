#include "ondrel-driver/lib.hpp"

#include <gtest/gtest.h>

#include "ondrel-driver/endpoint.hpp"
#include "ondrel-driver/jack.hpp"
#include "ondrel-driver/tests/driver_support.hpp"

namespace ondrel::driver {
namespace {

TEST(DriverViews, CutOneBufferIntoChannels) {
    std::vector<float> buffer(512);
    const PlanarView four = input_view(buffer, 128);
    ASSERT_EQ(four.count, 4u);
    EXPECT_EQ(four.frames, 128u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(four.channels[i], buffer.data() + i * 128) << i;
    EXPECT_EQ(four.channels[4], nullptr);
    const PlanarView none = output_view(buffer, 0);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.channels[0], nullptr);
    EXPECT_EQ(input_view({}, 128).count, 0u);
}

// The server's cycle times as a late, a skipping and a stopped client reads them: only frames the
// server ran while the client ran none count as missed, lateness at most once, and a gap of more
// than a second starts the count again.
TEST(MissedCycles, CountOnlyTheCyclesTheServerRanWithoutTheClient) {
    struct Cycle {
        std::uint32_t now;
        std::uint64_t missed;
    };
    const std::vector<std::pair<const char*, std::vector<Cycle>>> cases = {
        {"in step", {{1000, 0}, {1128, 0}, {1256, 0}, {1384, 0}}},
        {"two missed", {{0, 0}, {128, 0}, {512, 256}, {640, 0}}},
        // Run late: the next cycle's time read early, then the same again; then in step.
        {"late", {{0, 0}, {256, 128}, {256, 0}, {384, 0}, {512, 0}, {768, 0}, {896, 0}}},
        {"late then missed", {{0, 0}, {256, 128}, {256, 0}, {640, 128}, {768, 0}}},
        {"the count wraps", {{0xFFFFFF80u, 0}, {0, 0}, {384, 256}}},
        {"a stopped server", {{0, 0}, {128, 0}, {128 + 96000, 0}, {128 + 96128, 0}, {128 + 96512, 256}}},
    };
    for (const auto& [name, cycles] : cases) {
        MissedCycles counting;
        for (std::size_t i = 0; i < cycles.size(); ++i)
            EXPECT_EQ(counting.missed(cycles[i].now, 128, 48000), cycles[i].missed) << name << " cycle " << i;
    }
}

TEST(DriverInfo, RoundTripSumsTheThreeLatencies) {
    StreamInfo info;
    info.input_latency = 160;
    info.waiting = 128;
    info.output_latency = 96;
    info.rate = 48000;
    EXPECT_DOUBLE_EQ(round_trip_ms(info), 8.0);
    info.rate = 0;
    EXPECT_DOUBLE_EQ(round_trip_ms(info), 384000.0);
}

TEST(DriverError, DisplayTexts) {
    EXPECT_EQ(DriverError::device("no ASIO driver X").display(), "device: no ASIO driver X");
    EXPECT_EQ(DriverError::unsupported("at most 32 channels").display(), "unsupported: at most 32 channels");
    EXPECT_EQ(DriverError::failed("IAudioClient::Initialize", std::int32_t(0x88890019u)).display(),
              "IAudioClient::Initialize failed (-2004287463)");
}

TEST(DriverStreams, AFailedOpenGivesTheSameCallbackBack) {
    struct Case {
        StreamConfig config;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {{"asio:Focusrite USB", "asio:Focusrite USB", 48000, 0, 1, 2},
              "device: no ASIO driver Focusrite USB"},
             {{"", "asio:RME", 48000, 0, 0, 2}, "device: no ASIO driver RME"},
             {{"", "", 48000, 128, 1, 2}, "device: no audio endpoint on this system"},
             {{"", "{x}", 0, 0, 0, 2}, "device: {x}: no audio endpoint on this system"},
         }) {
        auto callback = std::make_unique<test::Recorder>();
        BlockCallback* given = callback.get();
        auto opened = open_stream(*platform_endpoints(), c.config, std::move(callback));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().error.display(), c.error);
        EXPECT_EQ(opened.error().callback.get(), given);
    }
}

TEST(DriverStreams, ThisPlatformListsNoDevice) {
    auto listed = list_devices(*platform_endpoints());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
}

TEST(DriverStreams, AnOpenStreamIsWatchedAndClosedThroughTheSharedRecord) {
    test::Interface i;
    i.speakers->stream_latency = 20000;  // 96 frames
    i.mic->stream_latency = 6667;        // 32 frames
    auto callback = std::make_unique<test::Recorder>();
    test::Recorder* given = callback.get();
    auto opened = open_stream(i.layer, test::duplex(), std::move(callback));
    ASSERT_TRUE(opened) << opened.error().error.display();
    DriverStream stream = std::move(opened).value();
    EXPECT_EQ(stream.path, StreamPath::wasapi);
    EXPECT_EQ(stream_latencies(*stream.shared), (std::pair<std::uint32_t, std::uint32_t>{160, 224}));
    EXPECT_DOUBLE_EQ(round_trip_ms(stream.info), (160 + 128 + 224) / 48.0);
    given->wait_calls(3);
    const std::shared_ptr<StreamShared> shared = stream.shared;
    CallbackPtr back = close_stream(std::move(stream));
    EXPECT_EQ(back.get(), given);
    const StreamStats stats = stream_state(*shared);
    EXPECT_GE(stats.cycles, 2u);
    EXPECT_EQ(stats.late, 0u);
    EXPECT_EQ(stats.state, StreamState::stopped);
}

TEST(DriverStreams, AListFailsWholeWhenTheEnumerationFails) {
    test::Interface i;
    i.layer.failing["IMMDeviceEnumerator::EnumAudioEndpoints"] = hr::fail;
    auto listed = list_devices(i.layer);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().display(), "IMMDeviceEnumerator::EnumAudioEndpoints failed (-2147467259)");
}

}  // namespace
}  // namespace ondrel::driver
