// Capture blocks: the factory's rate check, level scales and controls, and the capture on the chain.
#include <gtest/gtest.h>

#if ONDREL_WITH_NAM
#include <cmath>

#include "ondrel-nam/tests/capture_maker.hpp"
#include "ondrel-studio/block_factory.hpp"
#include "render_support.hpp"

namespace ondrel::engine {
namespace {

namespace p = ondrel::protocol;

// Each capture uses the same seeded weights, so two texts differ only in rate and metadata. An
// absent loudness or gear type writes no key from here, which is not the same as writing zero or
// an empty name.
std::string capture_text(double rate, std::optional<float> loudness, std::optional<std::string> gear) {
    nlohmann::json file = nam::testing::a2_file(3, nam::testing::A2Weights::random(3, 7).flatten());
    file["sample_rate"] = rate;
    if (loudness) file["metadata"]["loudness"] = *loudness;
    if (gear) file["metadata"]["gear_type"] = *gear;
    return file.dump();
}

// Builds for a rig at 48000 Hz. A null stored list stands for a block with no saved controls.
BuildOutcome build_capture(const std::string& text, std::optional<float> dbu = std::nullopt,
                           const std::vector<p::Control>* stored = nullptr) {
    BuildInput input;
    input.format = p::Format::nam;
    input.text = text;
    input.stored = stored;
    return build_block(input, 48000, dbu);
}

// The reference points into the processor owned by the slot, so the slot has to exist and hold a
// capture on its left side.
CaptureProcessor& capture_of(BuildOutcome& out) {
    return *std::get<std::unique_ptr<CaptureProcessor>>(out.slot->left.state());
}

TEST(CaptureBlock, ACaptureMadeAtAnotherRateIsAnErrorAndOneWithinHalfAHertzBuilds) {
    BuildOutcome other = build_capture(capture_text(44100, {}, {}));
    ASSERT_TRUE(other.build.error);
    EXPECT_EQ(*other.build.error, "captured at 44100 Hz, and the rig runs at 48000 Hz");
    EXPECT_FALSE(other.slot);
    BuildOutcome near = build_capture(capture_text(48000.4, {}, {}));
    ASSERT_TRUE(near.slot) << near.build.error.value_or("");
    EXPECT_EQ(near.slot->left.kind(), ProcessorKind::capture);
    ASSERT_TRUE(near.controls);
    EXPECT_EQ(near.controls->size(), 2u);
}

TEST(CaptureBlock, LoudnessWeighsOnlyAmpsAndUnnamedGear) {
    struct Case {
        std::optional<std::string> gear;
        float weight;
    };
    // 0.501 is 10^(-6/20), a 6 dB cut for a stated loudness of -12 dB. It applies to "preamp" and
    // to a missing gear type, while "Amp" stays at 1.
    for (const Case& k : {Case{"preamp", 0.501f}, Case{"Amp", 1.0f}, Case{std::nullopt, 0.501f}}) {
        BuildOutcome out = build_capture(capture_text(48000, -12.0f, k.gear));
        ASSERT_TRUE(out.slot);
        EXPECT_NEAR(capture_of(out).output_scale, k.weight, 1e-3) << k.gear.value_or("none");
        EXPECT_EQ(capture_of(out).input_scale, 1.0f);
    }
}

TEST(CaptureBlock, GainControlsGlideOnTheChainAndControlsPastTwoAreIgnored) {
    const std::vector<p::Control> stored{{"Gain", 1.0f}, {"Other", 0.2f}};
    BuildOutcome out = build_capture(capture_text(48000, {}, {}), std::nullopt, &stored);
    ASSERT_TRUE(out.slot);
    EXPECT_EQ((*out.controls)[0].value, 1.0f);
    // The stored 0.2 belongs to a name the capture does not have, so the second control stays at
    // 0.5.
    EXPECT_EQ((*out.controls)[1].value, 0.5f);
    // A control at 1 gives 10^1.2, about 15.8 or +24 dB.
    EXPECT_NEAR(capture_of(out).gain_target, std::pow(10.0f, 1.2f), 1e-3);
    // Taken before the slot is moved away; the processor sits behind a unique_ptr, so moving the
    // slot leaves its address unchanged.
    CaptureProcessor& capture = capture_of(out);
    test::OfflineRender r;
    r.install(0, std::move(out.slot));
    r.order({0});
    r.send(SlotControl{0, 1, 0.0f});
    // Index 2 is past the two controls and must leave the volume alone, which still has to reach
    // the 10^-1.2 set through index 1.
    r.send(SlotControl{0, 2, 0.0f});
    test::Stereo s = r.run(test::sine(220, 48000, 4800, 0.1));
    for (float v : s.left) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(capture.volume_target, std::pow(10.0f, -1.2f), 1e-4);
    EXPECT_NEAR(capture.volume_now, capture.volume_target, 1e-3);
}

}  // namespace
}  // namespace ondrel::engine
#endif
