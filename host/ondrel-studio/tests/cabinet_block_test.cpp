// Cabinet blocks on the chain and in the rig: the cabinets switch, stereo responses and a rebuild
// that fails on a running cabinet.
#include <gtest/gtest.h>

#include <cmath>

#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/block_factory.hpp"
#include "ondrel-studio/engine.hpp"
#include "render_support.hpp"

namespace ondrel::engine {
namespace {

namespace p = ondrel::protocol;

// A 16-bit PCM WAV file in base64: a decaying click on each channel.
std::string response_wav(std::uint16_t channels, std::size_t frames = 2400) {
    std::vector<std::uint8_t> b;
    const auto u16 = [&](std::uint32_t v) {
        // WAV fields are little-endian, so the low byte goes first; u32 builds on this by writing
        // its low half first.
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    const std::uint32_t data = std::uint32_t(frames * channels * 2);
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
    // samples.
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    // Format code 1 is plain PCM.
    u16(1);
    u16(channels);
    u32(48000);
    u32(48000 * channels * 2);
    u16(std::uint16_t(channels * 2));
    u16(16);
    tag("data");
    u32(data);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            // The second channel decays faster and swings at twice the frequency, so a stereo
            // response gives clearly different sides.
            const double v = std::exp(-double(i) / (c ? 60.0 : 200.0)) * std::cos(0.3 * double(i) * (c + 1));
            // The peak is 20000, at i = 0, which fits 16 bits. Going through int16_t first keeps
            // the two's complement pattern of negative samples.
            u16(std::uint16_t(std::int16_t(std::lround(v * 20000))));
        }
    }
    return base64_encode(b);
}

// Builds a ready slot from the generated response and checks on the way that it reports 64 samples
// of latency, and stereo only for two channels.
BlockSlotPtr cabinet(std::uint16_t channels) {
    const std::string text = response_wav(channels);
    BuildInput input;
    input.format = p::Format::wav;
    input.text = text;
    BuildOutcome out = build_block(input, 48000, std::nullopt);
    EXPECT_TRUE(out.slot) << out.build.error.value_or("");
    EXPECT_EQ(out.build.latency, 64u);
    EXPECT_EQ(out.build.stereo, channels == 2);
    return std::move(out.slot);
}

TEST(CabinetBlock, CabinetsOffFadesEveryCabinetOutAndACabinetInstalledThenStartsDry) {
    test::OfflineRender r;
    r.install(0, cabinet(1));
    r.order({0});
    // 480 samples are 10 ms, long enough for one complete fade of a slot's mix, so each full run
    // below ends with the fade finished.
    const std::vector<float> in = test::sine(500, 48000, 480, 0.3);
    r.run(in);
    EXPECT_EQ(r.state.mix[0], 1.0f);
    r.shared->cabinets_off = true;
    r.run(in);
    EXPECT_EQ(r.state.mix[0], 0.0f);
    test::Stereo dry = r.run(in);
    // With the mix at 0 the output equals the input at the same index, so a faded-out cabinet adds
    // no delay despite its latency of 64.
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(dry.left[i], in[i]);
    r.install(1, cabinet(2));
    r.order({0, 1});
    r.run(in);
    // Installed while cabinets are off, the new slot must stay at 0 instead of fading in.
    EXPECT_EQ(r.state.mix[1], 0.0f);
    r.shared->cabinets_off = false;
    // Half of the 480-sample fade. Both slots start from 0, so both should be at 0.5.
    r.run(std::vector<float>(in.begin(), in.begin() + 240));
    EXPECT_NEAR(r.state.mix[0], 0.5f, 1e-3);
    EXPECT_NEAR(r.state.mix[1], 0.5f, 1e-3);
}

TEST(CabinetBlock, AStereoResponseMakesTwoChannelsFromOne) {
    test::OfflineRender r;
    r.install(0, cabinet(2));
    r.order({0});
    test::Stereo out = r.run(test::sine(700, 48000, 4800, 0.2));
    double differ = 0;
    // The input is a single channel, so any difference between the sides comes from the response.
    for (std::size_t i = 0; i < out.left.size(); ++i) differ += std::abs(out.left[i] - out.right[i]);
    EXPECT_GT(differ, 1.0);
}

TEST(CabinetBlock, ARebuildThatFailsOnARunningCabinetKeepsItsSoundAndShowsTheError) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    const auto put = [&](std::string text) {
        p::Command::PutAsset c;
        // The id is computed from the text and must be taken before the text is moved into the
        // command.
        c.asset = p::asset_id(text);
        c.format = p::Format::wav;
        c.text = std::move(text);
        e.handle(p::Request{1, p::Command{c}});
        return c.asset;
    };
    const std::string good = put(response_wav(1));
    const std::string bad = put("not base64 at all!");
    e.handle(p::Request{2, p::Command{p::Command::AddBlock{0, good}}});
    ASSERT_EQ(e.rig().blocks.size(), 1u);
    const p::Build before = e.rig().blocks[0].build;
    ASSERT_FALSE(before.error);
    // Empties the queue of what adding the good block sent, so that a SlotInstall found later can
    // only come from SetAsset.
    while (e.shared()->messages.try_pop()) {
    }
    const std::uint32_t id = e.rig().blocks[0].id;
    const Handled h = e.handle(p::Request{3, p::Command{p::Command::SetAsset{id, bad}}});
    // The command itself still succeeds; the failure shows in the block's build state, beside the
    // latency of the cabinet that keeps running.
    EXPECT_TRUE(std::holds_alternative<p::Done>(h.replies.back()));
    const p::Block& b = e.rig().blocks[0];
    ASSERT_TRUE(b.build.error);
    EXPECT_TRUE(b.build.warnings.empty());
    EXPECT_EQ(b.build.latency, 64u);
    bool installed = false;
    while (auto m = e.shared()->messages.try_pop()) installed |= std::holds_alternative<SlotInstall>(*m);
    // No SlotInstall was sent, so the audio side was never told to replace the running slot.
    EXPECT_FALSE(installed);
}

}  // namespace
}  // namespace ondrel::engine
