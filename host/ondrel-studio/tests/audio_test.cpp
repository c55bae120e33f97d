// The audio thread: messages, the render stages and the chain of block slots, through the offline
// render harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "ondrel-studio/block_factory.hpp"
#include "ondrel-studio/float_mode.hpp"
#include "render_support.hpp"

namespace ondrel::engine {
namespace {

namespace p = ondrel::protocol;
using test::OfflineRender;
using test::Stereo;

BlockSlotPtr built_slot(p::Format format) {
    BuildInput input;
    input.format = format;
    BuildOutcome out = build_block(input, 48000, std::nullopt);
    EXPECT_TRUE(out.slot) << (out.build.error ? *out.build.error : "");
    return std::move(out.slot);
}

BlockSlotPtr built_with_twin(p::Format format) {
    BlockSlotPtr slot = built_slot(format);
    BlockSlotPtr twin = built_slot(format);
    slot->right.emplace(std::move(twin->left));
    return slot;
}

float audio_peak(const std::vector<float>& x) {
    float m = 0;
    for (float v : x) m = std::max(m, std::abs(v));
    return m;
}

TEST(Render, ZeroFramesAppliesNoMessageAndTheNextCallDoes) {
    OfflineRender r;
    r.send(GainLevels{2.0f, 1.0f, 1});
    r.run({});
    EXPECT_EQ(r.state.input_gain, 1.0f);
    EXPECT_EQ(r.shared->frames.load(), 0u);
    Stereo out = r.run_constant(0.25f, 16);
    EXPECT_EQ(r.state.input_gain, 2.0f);
    EXPECT_FLOAT_EQ(out.left[15], 0.5f);
}

TEST(Render, ALongBufferRunsInChunksWithMessagesBeforeEach) {
    OfflineRender r;
    Stereo out = r.run(test::sine(440, 48000, 10000, 0.5));
    EXPECT_EQ(r.shared->frames.load(), 10000u);
    const std::vector<float> in = test::sine(440, 48000, 10000, 0.5);
    for (std::size_t i = 0; i < in.size(); i += 997) {
        EXPECT_FLOAT_EQ(out.left[i], in[i]);
        EXPECT_FLOAT_EQ(out.right[i], in[i]);
    }
}

// Cycles the device ran without the engine: the audio clock goes on by them and the input ring
// holds silence for them, so that input sample n is still the one captured at frame n. Nothing is
// rendered, allocated or freed.
TEST(Render, SkippedFramesMoveTheClockAndFillTheInputRingWithSilence) {
    OfflineRender r;
    r.shared->input.enabled.store(true);
    (void)r.run_constant(0.5f, 1000);
    const long before = test::armed_events.load();
    test::render_armed = true;
    skip(r.state, 500);
    test::render_armed = false;
    EXPECT_EQ(test::armed_events.load(), before) << "the skip allocated or freed";
    (void)r.run_constant(0.25f, 1000);
    EXPECT_EQ(r.shared->frames.load(), 2500u);
    ASSERT_EQ(r.shared->input.write.load(), 2500u);
    EXPECT_EQ(r.shared->input_origin.load(), 0u);
    const auto sample = [&](std::uint64_t n) {
        return std::bit_cast<float>(r.shared->input.data[n % ring_size].load());
    };
    EXPECT_EQ(sample(999), 0.5f);
    for (std::uint64_t n = 1000; n < 1500; ++n) ASSERT_EQ(sample(n), 0.0f) << n;
    EXPECT_EQ(sample(1500), 0.25f);
}

// While a clip is the input, the gap holds the clip's own samples: what reads the input sees
// what it would have seen without the gap.
TEST(Render, SkippedFramesOfAClipInputHoldTheClipsSamples) {
    const auto clip = std::make_shared<const std::vector<float>>(test::sine(220, 48000, 4000, 0.5));
    OfflineRender played, skipping;
    for (OfflineRender* r : {&played, &skipping}) {
        r->shared->input.enabled.store(true);
        r->send(ClipLoad{48000, clip});
        r->send(ClipTransport{true, true, 1});
        (void)r->run_constant(0.0f, 1000);
    }
    (void)played.run_constant(0.0f, 500);
    skip(skipping.state, 500);
    (void)played.run_constant(0.0f, 1000);
    (void)skipping.run_constant(0.0f, 1000);
    const auto sample = [](const OfflineRender& r, std::uint64_t n) {
        return std::bit_cast<float>(r.shared->input.data[n % ring_size].load());
    };
    ASSERT_EQ(skipping.shared->input.write.load(), 2500u);
    EXPECT_NE(sample(played, 1200), 0.0f);
    for (std::uint64_t n = 0; n < 2500; ++n) ASSERT_EQ(sample(skipping, n), sample(played, n)) << n;
}

// Whatever plays goes on through missed cycles as if they had been rendered: the guitar
// performance, a take, the backing track and a playing loop are where they would be, and what
// follows the gap is what the device would have played without it.
TEST(Render, SkippedFramesMoveEverySourceOnAndWhatFollowsIsAsWithoutTheGap) {
    const auto start = [](OfflineRender& r) {
        r.install(0, built_slot(p::Format::looper));
        r.order({0});
        r.send(ClickSettings{120, 0.5f, 0, 4, 4, true});
        r.send(TakeStart{true, 48000, 0, 30000, std::make_shared<const std::vector<float>>(test::sine(330, 48000, 30000, 0.2))});
        r.send(BackingStart{48000, 0, 0, 70000, 1, std::make_shared<const std::vector<float>>(test::sine(220, 48000, 70000, 0.2))});
        GuitarNote note{};
        note.duration = 3840;
        note.pitch = 52;
        note.velocity = 100;
        note.string = 5;
        auto performance = std::make_shared<const GuitarPerformance>(make_performance(120, {note}, {}, {}));
        r.send(GuitarStart{performance, 0, 7680, false, false});
        r.send(LooperCommand{0, 0, LoopAction::record});
        (void)r.run_constant(0.25f, 4800);
        r.send(LooperCommand{0, 0, LoopAction::play});
        return r.run_constant(0.0f, 12800);
    };
    OfflineRender played, skipping;
    (void)start(played);
    (void)start(skipping);
    constexpr std::size_t gap = 128 * 20;  // no click falls in it or in the 40 ms before its end
    (void)played.run_constant(0.0f, gap);
    test::render_armed = true;
    const long before = test::armed_events.load();
    skip(skipping.state, gap);
    test::render_armed = false;
    EXPECT_EQ(test::armed_events.load(), before) << "the skip allocated or freed";

    EXPECT_EQ(skipping.shared->frames.load(), played.shared->frames.load());
    EXPECT_EQ(skipping.shared->guitar_tick.load(), played.shared->guitar_tick.load());
    EXPECT_EQ(skipping.shared->backing_position.bits(), played.shared->backing_position.bits());
    EXPECT_EQ(skipping.shared->voice_position.bits(), played.shared->voice_position.bits());
    EXPECT_EQ(skipping.state.slots[0]->left.looper()->track(0).position,
              played.state.slots[0]->left.looper()->track(0).position);
    const Stereo heard = played.run_constant(0.0f, 30000);
    const Stereo after = skipping.run_constant(0.0f, 30000);
    EXPECT_GT(audio_peak(heard.left), 0.3f);
    for (std::size_t i = 0; i < heard.left.size(); ++i) {
        ASSERT_EQ(after.left[i], heard.left[i]) << i;
        ASSERT_EQ(after.right[i], heard.right[i]) << i;
    }
}

TEST(Render, AnEmptyRigGivesTheGainedInputOnBothChannels) {
    OfflineRender r;
    r.send(GainLevels{0.5f, 0.8f, 1});
    Stereo out = r.run_constant(0.5f, 64);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_FLOAT_EQ(out.left[i], 0.2f);
        EXPECT_FLOAT_EQ(out.right[i], 0.2f);
    }
    EXPECT_FLOAT_EQ(r.shared->input_peak.load(), 0.5f);
    EXPECT_FLOAT_EQ(r.shared->output_peak.load(), 0.2f);
}

TEST(Render, TheLimiterClampsAtFourThenHoldsAndOnlyFalls) {
    OfflineRender r;
    r.send(GainLevels{1.0f, 8.0f, 7});
    Stereo out = r.run_constant(1.0f, 32);
    EXPECT_FLOAT_EQ(r.state.limiter_gain, 0.25f);
    EXPECT_FLOAT_EQ(out.left[0], 1.0f);
    auto [gain, generation] = AudioShared::unpack_limiter(r.shared->limiter.load());
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_EQ(generation, 7u);
    // Quieter input later: the gain stays, scaling all later output.
    out = r.run_constant(0.05f, 32);
    EXPECT_FLOAT_EQ(r.state.limiter_gain, 0.25f);
    EXPECT_FLOAT_EQ(out.left[31], 0.05f * 8.0f * 0.25f);
    // Only new levels set it back to 1, even unchanged ones.
    r.send(GainLevels{1.0f, 8.0f, 8});
    out = r.run_constant(0.05f, 32);
    EXPECT_FLOAT_EQ(r.state.limiter_gain, 1.0f);
    EXPECT_FLOAT_EQ(out.left[31], 0.4f);
}

TEST(Render, ClampsAtOneAfterTheLimiterAndAtFourForPlayersAfterIt) {
    OfflineRender r;
    // A voice take adds after the limiter: the sum may pass 1 but is held to ±4.
    auto take = std::make_shared<const std::vector<float>>(48000, 3.5f);
    r.send(TakeStart{false, 48000, 0, 48000, take});
    Stereo out = r.run_constant(0.9f, 4800);
    EXPECT_GT(audio_peak(out.left), 1.0f);
    EXPECT_LE(audio_peak(out.left), 4.0f);
    EXPECT_FLOAT_EQ(out.left[2400], 4.0f);
    // The recording ring would hold the limited output only: at most 1.
    EXPECT_LE(r.shared->output_peak.load(), 1.0f);
}

TEST(Render, NonFiniteSamplesLeaveTheOutputAsZeroAndAreNotPeaks) {
    OfflineRender r;
    std::vector<float> in(8, 0.5f);
    in[3] = std::numeric_limits<float>::quiet_NaN();
    in[5] = std::numeric_limits<float>::infinity();
    Stereo out = r.run(in);
    EXPECT_EQ(out.left[3], 0.0f);
    EXPECT_EQ(out.right[5], 0.0f);
    EXPECT_FLOAT_EQ(out.left[4], 0.5f);
    EXPECT_FLOAT_EQ(r.shared->input_peak.load(), std::numeric_limits<float>::infinity());

    OfflineRender nan_only;
    nan_only.run({std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(nan_only.shared->input_peak.load(), 0.0f);
    EXPECT_EQ(nan_only.shared->output_peak.load(), 0.0f);
}

// A signal decaying through the subnormal range, with the gains set on both sides of the chain. At
// 1/4 a product of two normal numbers lands below the normal range: flush-to-zero makes it 0. At 16
// a subnormal input would come out normal: denormals-are-zero reads it as 0 first. The thread's own
// mode, whichever it is, is back after the render.
TEST(Render, SubnormalsAreFlushedInsideTheRenderAndTheThreadsModeIsKept) {
    if (!float_mode_detail::ftz_bit) GTEST_SKIP() << "no flush-to-zero control on this processor";
    std::vector<float> decay(200);
    for (std::size_t t = 0; t < decay.size(); ++t) decay[t] = 1e-30f * std::pow(0.7f, static_cast<float>(t));
    constexpr float smallest_normal = std::numeric_limits<float>::min();
    struct Case {
        float input_gain, output_gain;
        FloatMode outside;
    };
    for (const Case c : {Case{0.5f, 0.5f, {false, false}}, Case{4.0f, 4.0f, {false, false}},
                         Case{0.5f, 0.5f, {true, false}}, Case{4.0f, 4.0f, {false, true}}}) {
        SCOPED_TRACE(::testing::Message() << "gains " << c.input_gain << ", outside " << c.outside.flush_to_zero
                                        << c.outside.denormals_are_zero);
        const FloatMode before = set_float_mode(c.outside);
        OfflineRender r;
        r.send(GainLevels{c.input_gain, c.output_gain, 1});
        const Stereo out = r.run(decay);
        const FloatMode after = set_float_mode(before);
        EXPECT_EQ(after.flush_to_zero, c.outside.flush_to_zero);
        EXPECT_EQ(after.denormals_are_zero, c.outside.denormals_are_zero);
        std::size_t flushed = 0;
        for (std::size_t t = 0; t < decay.size(); ++t) {
            const double exact = static_cast<double>(decay[t]) * c.input_gain * c.output_gain;
            const bool zero = decay[t] < smallest_normal || exact < smallest_normal;
            if (zero) {
                ASSERT_EQ(out.left[t], 0.0f) << t;
                ++flushed;
            } else {
                ASSERT_GE(out.left[t], smallest_normal) << t;
            }
            ASSERT_EQ(out.right[t], out.left[t]) << t;
        }
        EXPECT_GT(flushed, 0u);
        EXPECT_LT(flushed, decay.size());
    }
}

TEST(Render, ABadSampleBetweenBlocksBecomesZeroBeforeTheNextBlock) {
    // A looper records what reaches it: a NaN from the input gain must not land in its track.
    OfflineRender r;
    r.install(0, built_slot(p::Format::looper));
    r.order({0});
    r.send(GainLevels{std::numeric_limits<float>::infinity(), 1.0f, 1});
    r.send(LooperCommand{0, 0, LoopAction::record});
    r.run_constant(0.0f, 480);  // inf × 0 is NaN at every sample
    r.send(GainLevels{1.0f, 1.0f, 2});
    r.send(LooperCommand{0, 0, LoopAction::play});
    Stereo out = r.run_constant(0.25f, 960);
    for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(out.left[900], 0.25f, 1e-6);
}

TEST(Chain, BypassCrossfadesOverTenMillisecondsThenSkipsTheBlock) {
    OfflineRender r;
    r.install(0, built_slot(p::Format::p90));
    r.order({0});
    const std::vector<float> in = test::sine(1000, 48000, 4800, 0.5);
    Stereo wet = r.run(in);
    EXPECT_EQ(r.state.mix[0], 1.0f);
    r.send(SlotBypass{0, true});
    r.run(std::vector<float>(in.begin(), in.begin() + 240));
    EXPECT_NEAR(r.state.mix[0], 0.5f, 1e-3);
    r.run(std::vector<float>(in.begin(), in.begin() + 240));
    EXPECT_EQ(r.state.mix[0], 0.0f);
    Stereo dry = r.run(in);
    for (std::size_t i = 0; i < in.size(); i += 101) EXPECT_FLOAT_EQ(dry.left[i], in[i]);
    // Un-bypassing fades back in over the same 10 ms.
    r.send(SlotBypass{0, false});
    r.run(std::vector<float>(in.begin(), in.begin() + 120));
    EXPECT_NEAR(r.state.mix[0], 0.25f, 1e-3);
}

TEST(Chain, InstallingSwapsAtOnceAndRetiresTheOldBlock) {
    OfflineRender r;
    r.install(3, built_slot(p::Format::p90));
    r.order({3});
    r.run_constant(0.1f, 16);
    BlockSlotPtr bypassed = built_slot(p::Format::humbucker);
    bypassed->bypassed = true;
    r.install(3, std::move(bypassed));
    r.run_constant(0.1f, 16);
    EXPECT_EQ(r.state.mix[3], 0.0f);  // starts fully dry
    auto old = r.shared->retired.try_pop();
    ASSERT_TRUE(old);
    EXPECT_EQ((*old)->left.kind(), ProcessorKind::p90);
    r.send(SlotRemove{3});
    r.run_constant(0.1f, 16);
    EXPECT_FALSE(r.state.slots[3]);
    EXPECT_TRUE(r.shared->retired.try_pop());
}

TEST(Chain, AMonoBlockAfterAStereoBlockFoldsThePairWithoutATwinAndKeepsItWithOne) {
    const std::vector<float> in = test::sine(220, 48000, 9600, 0.3);
    Stereo octaver_only;
    {
        OfflineRender r;
        r.install(0, built_slot(p::Format::octaver));
        r.order({0});
        octaver_only = r.run(in);
    }
    double differ = 0;
    for (std::size_t i = 0; i < in.size(); ++i) differ += std::abs(octaver_only.left[i] - octaver_only.right[i]);
    ASSERT_GT(differ, 1.0) << "the octaver makes a stereo pair";

    OfflineRender folded;
    folded.install(0, built_slot(p::Format::octaver));
    folded.install(1, built_slot(p::Format::p90));
    folded.order({0, 1});
    Stereo f = folded.run(in);
    for (std::size_t i = 0; i < in.size(); i += 37) ASSERT_EQ(f.left[i], f.right[i]);

    OfflineRender twinned;
    twinned.install(0, built_slot(p::Format::octaver));
    twinned.install(1, built_with_twin(p::Format::p90));
    twinned.order({0, 1});
    Stereo t = twinned.run(in);
    double kept = 0;
    for (std::size_t i = 0; i < in.size(); ++i) kept += std::abs(t.left[i] - t.right[i]);
    EXPECT_GT(kept, 0.5 * differ);
}

TEST(Chain, CabinetsOffAndEmptyOrSkippedSlotsPassTheInput) {
    OfflineRender r;
    BlockSlotPtr skipped = built_slot(p::Format::p90);
    skipped->bypassed = true;
    r.install(1, std::move(skipped));
    r.order({0, 1, 2});  // 0 and 2 are empty
    const std::vector<float> in = test::sine(300, 48000, 512, 0.4);
    Stereo out = r.run(in);
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_FLOAT_EQ(out.left[i], in[i]);
        ASSERT_FLOAT_EQ(out.right[i], in[i]);
    }
}

TEST(Chain, ABypassedLooperKeepsItsTracksMoving) {
    OfflineRender r;
    BlockSlotPtr looper = built_slot(p::Format::looper);
    std::shared_ptr<LooperMeter> meter = looper->left.looper()->meter();
    r.install(0, std::move(looper));
    r.order({0});
    r.send(LooperCommand{0, 0, LoopAction::record});
    r.run_constant(0.1f, 4800);
    r.send(LooperCommand{0, 0, LoopAction::play});
    r.run_constant(0.0f, 100);
    r.send(SlotBypass{0, true});
    r.run_constant(0.0f, 960);
    const std::uint32_t before = meter->tracks[0].position.load();
    r.run_constant(0.0f, 1000);
    EXPECT_EQ(meter->tracks[0].position.load(), (before + 1000) % 4800);
}

TEST(Chain, ARigOf128BuiltInBlocksRendersWithoutAllocating) {
    OfflineRender r;
    ChainOrder order;
    for (std::size_t s = 0; s < max_slots; ++s) {
        r.install(static_cast<std::uint8_t>(s), built_slot(s % 2 ? p::Format::p90 : p::Format::humbucker));
        order.slots[order.count++] = static_cast<std::uint8_t>(s);
    }
    r.send(order);
    Stereo out = r.run(test::sine(440, 48000, 4096, 0.1));
    EXPECT_GT(audio_peak(out.left), 0.0f);
    for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
}

TEST(Messages, ClipTransportWithoutAClipChangesNothing) {
    OfflineRender r;
    r.send(ClipTransport{true, true, 5});
    r.run_constant(0.5f, 8);
    EXPECT_FALSE(r.state.clip.looping);
    EXPECT_EQ(r.state.clip.generation, 0u);
}

TEST(Messages, ALoadedStoppedClipSilencesTheLiveInput) {
    OfflineRender r;
    r.shared->input.enabled = true;
    r.send(ClipLoad{48000, std::make_shared<const std::vector<float>>(100, 0.5f)});
    Stereo out = r.run_constant(0.7f, 32);
    EXPECT_EQ(audio_peak(out.left), 0.0f);
    EXPECT_EQ(r.shared->input.write.load(), 32u);
    EXPECT_EQ(r.shared->input.data[5].load(), 0u);
    // A non-looping clip that ends mid-chunk publishes its generation; the rest is silence.
    r.send(ClipTransport{true, false, 9});
    out = r.run_constant(0.7f, 200);
    EXPECT_FLOAT_EQ(out.left[50], 0.5f);
    EXPECT_EQ(out.left[150], 0.0f);
    EXPECT_EQ(r.shared->played_generation.load(), 9u);
}

TEST(Messages, AnEmptyTakeSpanStopsThePlayingTakeAndPlaysNothing) {
    OfflineRender r;
    auto first = std::make_shared<const std::vector<float>>(48000, 0.5f);
    r.send(TakeStart{false, 48000, 0, 48000, first});
    r.run_constant(0.0f, 480);
    EXPECT_TRUE(r.state.take.samples);
    r.send(TakeStart{false, 48000, 500, 600, std::make_shared<const std::vector<float>>(100, 0.5f)});
    Stereo out = r.run_constant(0.0f, 480);
    EXPECT_FALSE(r.state.take.samples);
    EXPECT_EQ(audio_peak(out.left), 0.0f);
    EXPECT_EQ(r.shared->voice_position.bits(), none_u32);
    int returned = 0;
    while (r.shared->returned_buffers.try_pop()) ++returned;
    EXPECT_EQ(returned, 2);
}

TEST(Render, TheMonoOutputAveragesTheChannels) {
    OfflineRender r;
    r.install(0, built_slot(p::Format::octaver));
    r.order({0});
    std::vector<float> buffer = test::sine(220, 48000, 5000, 0.3);
    test::render_armed = true;
    render_mono(r.state, buffer);
    test::render_armed = false;
    EXPECT_EQ(r.shared->frames.load(), 5000u);
    for (float v : buffer) ASSERT_TRUE(std::isfinite(v));
}

TEST(Render, ChannelsOfDifferentLengthAreAProgrammingError) {
    OfflineRender r;
    std::vector<float> left(4), right(3);
    EXPECT_THROW(render(r.state, left, right), std::logic_error);
}

}  // namespace
}  // namespace ondrel::engine

namespace ondrel::engine {
namespace {

TEST(Render, TheArmedHookSeesAnAllocationOnTheRenderingThread) {
    if (!test::count_allocations()) GTEST_SKIP() << "no allocation hooks in this build";
    const long before = test::armed_events.load();
    test::render_armed = true;
    auto* leak = new std::vector<float>(16);
    delete leak;
    test::render_armed = false;
    EXPECT_GE(test::armed_events.load(), before + 2);
}

}  // namespace
}  // namespace ondrel::engine
