#include <gtest/gtest.h>

#include "ondrel-driver/tests/driver_support.hpp"
#include "ondrel-driver/wasapi.hpp"

namespace ondrel::driver {
namespace {

using test::Interface;

BasicResult<WasapiPair, DriverError> pair_of(Interface& i, const StreamConfig& config) {
    return open_wasapi_pair(i.layer, config);
}

std::string error_of(Interface& i, const StreamConfig& config) {
    auto pair = pair_of(i, config);
    EXPECT_FALSE(pair);
    return pair ? std::string() : pair.error().display();
}

int live(const Interface& i) {
    return i.speakers->live_objects.load() + i.mic->live_objects.load();
}

TEST(WasapiPeriod, FramesToHundredNanosecondUnits) {
    EXPECT_EQ(render_period(128, 48000, 0), 26667);
    EXPECT_EQ(render_period(0, 48000, 0), 26667);
    EXPECT_EQ(render_period(64, 44100, 0), 14512);
    EXPECT_EQ(render_period(64, 48000, 26667), 26667);  // the device's minimum wins
    EXPECT_EQ(latency_frames(20000, 48000), 96u);
    EXPECT_EQ(latency_frames(-5, 48000), 0u);
}

TEST(WasapiPair, OpensBothSidesAtOnePeriod) {
    Interface i;
    auto pair = pair_of(i, test::duplex());
    ASSERT_TRUE(pair) << pair.error().display();
    EXPECT_EQ(pair->output, "{render}");
    EXPECT_EQ(pair->input, "{capture}");
    EXPECT_EQ(pair->period, 128u);
    EXPECT_EQ(pair->rate, 48000u);
    EXPECT_EQ(pair->kind, SampleKind::float32);
    EXPECT_EQ(i.speakers->initialized, std::vector<std::int64_t>{26667});
    EXPECT_EQ(i.mic->initialized, std::vector<std::int64_t>{26667});
}

TEST(WasapiPair, ALargerMinimumPeriodWinsAndTheStreamReportsTheBuffer) {
    Interface i;
    i.speakers->minimum_period = 53333;  // 256 frames
    i.mic->minimum_period = 53333;
    auto pair = pair_of(i, StreamConfig{"", "", 48000, 64, 1, 2});
    ASSERT_TRUE(pair) << pair.error().display();
    EXPECT_EQ(pair->period, 256u);
    const StreamInfo info = wasapi_info(*pair);
    EXPECT_EQ(info.frames, 256u);
    EXPECT_EQ(info.waiting, 256u);
}

TEST(WasapiPair, ADriverThatIsNotAlignedIsOpenedOnceMoreOnAFreshClient) {
    Interface i;
    i.speakers->aligned = 192;
    i.mic->aligned = 192;
    auto pair = pair_of(i, test::duplex());
    ASSERT_TRUE(pair) << pair.error().display();
    EXPECT_EQ(pair->period, 192u);
    EXPECT_EQ(i.speakers->activations.load(), 2);
    EXPECT_EQ(i.speakers->initialized, (std::vector<std::int64_t>{26667, 40000}));
    EXPECT_EQ(i.mic->initialized, std::vector<std::int64_t>{40000});  // asked at the render buffer already

    Interface stubborn;  // answers "not aligned" to every size but one it never reports
    stubborn.speakers->aligned = 192;
    stubborn.speakers->failing["IAudioClient::GetBufferSize"] = hr::fail;
    EXPECT_EQ(error_of(stubborn, test::duplex()), "IAudioClient::GetBufferSize failed (-2147467259)");
    EXPECT_EQ(live(stubborn), 0);
}

TEST(WasapiPair, CaptureAndRenderBuffersMustAgree) {
    Interface i;
    i.mic->aligned = 192;
    EXPECT_EQ(error_of(i, test::duplex()), "unsupported: capture by 192, render by 128");
    EXPECT_EQ(live(i), 0);
    EXPECT_EQ(i.layer.live_events.load(), 0);
}

TEST(WasapiPair, AnEmptyInputIdTakesTheCaptureEndpointOfTheRenderInterface) {
    Interface i;
    auto other = sim::endpoint(u"{other}", "Webcam", Flow::capture, 2, 48000, sim::guid(2));
    auto line = sim::endpoint(u"{line}", "Line", Flow::capture, 2, 48000, sim::guid(1));
    i.layer.endpoints = {i.speakers, other, line, i.mic};
    i.layer.default_capture = other;
    auto pair = pair_of(i, test::duplex());
    ASSERT_TRUE(pair) << pair.error().display();
    EXPECT_EQ(pair->input, "{line}");
}

TEST(WasapiPair, TwoClocksAreRefused) {
    Interface i;
    auto webcam = sim::endpoint(u"{webcam}", "Webcam", Flow::capture, 2, 48000, sim::guid(2));
    i.layer.endpoints.push_back(webcam);
    EXPECT_EQ(error_of(i, StreamConfig{"{webcam}", "", 48000, 128, 1, 2}),
              "unsupported: Webcam and Speakers are two devices, on two clocks");

    // No capture endpoint on the render interface: the default one, here on another interface.
    i.layer.endpoints = {i.speakers, webcam};
    i.layer.default_capture = webcam;
    EXPECT_EQ(error_of(i, test::duplex()), "unsupported: Webcam and Speakers are two devices, on two clocks");
    EXPECT_EQ(webcam->live_objects.load(), 0);

    // An endpoint without a container passes.
    webcam->container.reset();
    auto pair = pair_of(i, test::duplex());
    ASSERT_TRUE(pair) << pair.error().display();
    EXPECT_EQ(pair->input, "{webcam}");
}

TEST(WasapiPair, AMissingEndpointIsADeviceError) {
    Interface i;
    EXPECT_EQ(error_of(i, StreamConfig{"", "{gone}", 48000, 128, 0, 2}),
              "device: {gone}: Element not found.");
    i.layer.default_render.reset();
    EXPECT_EQ(error_of(i, test::duplex()), "device: Element not found.");
    i.layer.failing["CoCreateInstance(MMDeviceEnumerator)"] = hr::fail;
    EXPECT_EQ(error_of(i, test::duplex()), "CoCreateInstance(MMDeviceEnumerator) failed (-2147467259)");
}

TEST(WasapiPair, ChannelCandidatesAreTheWantedCountThenTheMixCount) {
    struct Case {
        std::uint16_t mix;
        std::vector<std::uint16_t> tried;
    };
    for (const Case& c : std::vector<Case>{{8, {2, 8, 2, 8, 2, 8, 2, 8}}, {2, {2, 2, 2, 2}}}) {
        Interface i;
        i.speakers = sim::endpoint(u"{render}", "Speakers", Flow::render, c.mix, 48000, sim::guid(1));
        i.speakers->accepts = {};
        i.layer.endpoints = {i.speakers};
        i.layer.default_render = i.speakers;
        EXPECT_EQ(error_of(i, StreamConfig{"", "", 48000, 128, 0, 2}),
                  "unsupported: no exclusive format at 48000 Hz on both sides");
        std::vector<std::uint16_t> tried;
        std::vector<SampleKind> kinds;
        for (const WaveFormat& f : i.speakers->tried) tried.push_back(f.channels);
        EXPECT_EQ(tried, c.tried) << c.mix;
        ASSERT_EQ(i.speakers->tried.size(), c.tried.size());
        const WaveFormat& first = i.speakers->tried.front();
        EXPECT_EQ(first.sub_format, SubFormat::ieee_float);
        EXPECT_EQ(first.channel_mask, c.mix == 2 ? i.speakers->mix.channel_mask : 0x3u);
        const WaveFormat& last = i.speakers->tried.back();
        EXPECT_EQ(last.container_bits, 16);
        EXPECT_EQ(last.block_align, last.channels * 2);
    }
}

TEST(WasapiPair, BothSidesNeedOneSampleKind) {
    Interface i;
    i.speakers->accepts = {{SampleKind::int16, 2, 0}};
    i.mic->accepts = {{SampleKind::float32, 2, 0}};
    EXPECT_EQ(error_of(i, test::duplex()), "unsupported: no exclusive format at 48000 Hz on both sides");
    i.mic->accepts.push_back({SampleKind::int16, 2, 0});
    auto pair = pair_of(i, test::duplex());
    ASSERT_TRUE(pair) << pair.error().display();
    EXPECT_EQ(pair->kind, SampleKind::int16);
}

TEST(WasapiPair, RateZeroIsTheRenderMixRate) {
    Interface i;
    i.speakers->mix.rate = 44100;
    auto pair = pair_of(i, StreamConfig{"", "", 0, 0, 0, 2});
    ASSERT_TRUE(pair) << pair.error().display();
    EXPECT_EQ(pair->rate, 44100u);
    EXPECT_EQ(pair->period, 128u);
    EXPECT_FALSE(pair->capture);
}

TEST(WasapiPair, AtMost32Channels) {
    Interface i;
    i.speakers = sim::endpoint(u"{render}", "Speakers", Flow::render, 34, 48000, sim::guid(1));
    i.layer.endpoints = {i.speakers, i.mic};
    i.layer.default_render = i.speakers;
    EXPECT_EQ(error_of(i, test::duplex()), "unsupported: at most 32 channels");
    EXPECT_EQ(i.speakers->initialized.size(), 1u);  // set up before the refusal
    EXPECT_EQ(live(i), 0);
    EXPECT_EQ(i.layer.live_events.load(), 0);
}

TEST(WasapiPair, FailingCallsAreNamedAndReleaseEverything) {
    for (const char* call : {"IMMDevice::Activate", "IAudioClient::GetMixFormat", "IAudioClient::Initialize",
                             "IAudioClient::SetEventHandle", "IAudioClient::GetService(capture)",
                             "IAudioClient::GetService(render)"}) {
        Interface i;
        i.speakers->failing[call] = hr::fail;
        i.mic->failing[call] = hr::fail;
        EXPECT_EQ(error_of(i, StreamConfig{"", "", 0, 128, 1, 2}),
                  std::string(call) + " failed (-2147467259)");
        EXPECT_EQ(live(i), 0) << call;
        EXPECT_EQ(i.layer.live_events.load(), 0) << call;
    }
    Interface i;
    i.layer.failing["CreateEventW"] = 6;
    EXPECT_EQ(error_of(i, test::duplex()), "CreateEventW failed (6)");
}

TEST(WasapiDevices, ListsActiveEndpointsWithTheirChannels) {
    Interface i;
    auto surround = sim::endpoint(u"{7.1}", "Surround", Flow::render, 8);
    auto busy = sim::endpoint(u"{busy}", "Busy", Flow::capture, 2);
    busy->failing["IMMDevice::Activate"] = hr::fail;
    auto unnamed = sim::endpoint(u"{unnamed}", "", Flow::render, 2);
    unnamed->name.reset();
    auto broken = sim::endpoint(std::u16string(1, char16_t(0xD800)), "Broken", Flow::render, 2);
    auto unread = sim::endpoint(u"{unread}", "Unread", Flow::render, 2);
    unread->failing["IMMDevice::GetId"] = hr::fail;
    auto off = sim::endpoint(u"{off}", "Off", Flow::render, 2);
    off->active = false;
    auto wide = sim::endpoint(u"{wide}", "Wide", Flow::capture, 40);
    i.layer.endpoints = {surround, i.mic, busy, unnamed, broken, unread, off, wide};
    auto listed = list_wasapi_devices(i.layer);
    ASSERT_TRUE(listed) << listed.error().display();
    EXPECT_EQ(*listed, (std::vector<DriverDevice>{{"{7.1}", "Surround", 0, 8, false},
                                                  {"{capture}", "Mic", 2, 0, false},
                                                  {"{busy}", "Busy", 0, 0, false},
                                                  {"{unnamed}", "{unnamed}", 0, 2, false},
                                                  {"{wide}", "Wide", 32, 0, false}}));
    EXPECT_EQ(i.layer.com_depth.load(), 0);

    i.layer.failing["IMMDeviceCollection::GetCount"] = hr::fail;
    auto failed = list_wasapi_devices(i.layer);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "IMMDeviceCollection::GetCount failed (-2147467259)");
}

}  // namespace
}  // namespace ondrel::driver
