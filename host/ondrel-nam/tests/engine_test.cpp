/*
 * Checks the engine against a slow double-precision model of the same network, and against itself.
 * The parameterized tests make weights for 3 or 8 channels, build a model from them, run a signal
 * through it and compare the outputs: within a tolerance against Reference, bit for bit between
 * two engine runs. Processing works in place and a model keeps its past from call to call, so runs
 * that must begin in the same state need freshly built models. The tests after them cover the
 * history ring and the loading of captures from JSON text.
 */
#include "ondrel-nam/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "allocation_counter.hpp"
#include "capture_maker.hpp"

namespace ondrel::nam {
namespace {

using testing::A2Weights;

// Output t depends on inputs t - 6346 to t: the reaches of the layers add up to 6331, the head's
// 16 taps add 15, and the sample itself makes 6347. If kernel sizes or dilations change, this has
// to change too, since the reference's warm-up and both reach tests rely on it.
constexpr std::size_t field = 6347;  // receptive field, from the shape's layer table

// Builds a model straight from a weight list, with no JSON in between. Three channels select Small
// and any other count selects Large, so the length of `weights` must fit that size.
NamModel build(const std::vector<float>& weights, std::size_t channels,
               std::size_t max_block = capture_max_block, Kernels kernels = Kernels::best) {
    NamVariant variant;
    variant.version = "0.5.4";
    variant.weights = weights;
    variant.size = channels == 3 ? NamSize::Small : NamSize::Large;
    auto model = NamModel::create(variant, max_block, kernels);
    EXPECT_TRUE(model.ok()) << model.error().text();
    return std::move(model).value();
}

// A 220 Hz sine at 48 kHz with amplitude 0.6 plus noise up to 0.2, which keeps samples within
// about 0.8. The same seed gives the same signal again, so separate runs can be compared.
std::vector<float> test_signal(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    std::vector<float> x(n);
    for (std::size_t t = 0; t < n; ++t) {
        x[t] = 0.6f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * t / 48000.0)) + noise(rng);
    }
    return x;
}

// Runs `x` through `model` in buffers of the given lengths, repeated until x is used up.
std::vector<float> run_split(NamModel& model, std::vector<float> x, std::size_t buffer) {
    // The last buffer is cut to what is left: 257 samples in buffers of 100 go through as 100, 100
    // and 57. `buffer` must be at least 1, or `at` would not advance. Since x is a copy,
    // overwriting it leaves the caller's input usable for the next run.
    for (std::size_t at = 0; at < x.size(); at += buffer) {
        const std::size_t n = std::min(buffer, x.size() - at);
        model.process(std::span<float>(x.data() + at, n));
    }
    return x;
}

// Compares representations, not values: 0.0 and -0.0 differ, while two NaNs with the same pattern
// agree. The sizes are compared first so that memcmp does not read past the shorter vector.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ---------------------------------------------------------------------------------------------
// An independent reference: the network as the shape describes it, in double precision with
// plain loops over the whole signal, histories being the full past (zero before the start).

class Reference {
public:
    // Takes the weights in list order: the projection, then per layer the convolution, its bias,
    // the mixin, the 1x1 weights and their bias, and at the end the head with its bias and scale.
    // For 3 channels that is 3 + 1818 + 48 + 2 = 1871 values.
    Reference(const std::vector<float>& flat, std::size_t channels) : c_(channels) {
        std::size_t at = 0;
        // Copies the next n values and moves `at` past them, so the order of the calls below is
        // the layout itself and must not change. The range is not checked here: `flat` has to hold
        // the whole list.
        auto take = [&](std::size_t n) {
            std::vector<double> v(flat.begin() + static_cast<std::ptrdiff_t>(at),
                                  flat.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            return v;
        };
        projection_ = take(c_);
        for (std::size_t l = 0; l < a2_layer_count; ++l) {
            Layer layer;
            layer.k = a2_kernel_sizes[l];
            layer.d = a2_dilations[l];
            layer.conv = take(c_ * c_ * layer.k);
            layer.bias = take(c_);
            layer.mixin = take(c_);
            layer.w1 = take(c_ * c_);
            layer.b1 = take(c_);
            layers_.push_back(std::move(layer));
        }
        head_ = take(c_ * 16);
        head_bias_ = take(1)[0];
        head_scale_ = take(1)[0];
        // Leftover values would mean that the weight list and the layer table disagree.
        EXPECT_EQ(at, flat.size());
    }

    // Output for every input sample, after `warmup` samples of silence.
    std::vector<double> run(const std::vector<float>& input, std::size_t warmup) const {
        // With a warm-up of one whole field, the first returned sample, t = 6347, reaches back to
        // index 1 at most. The zeros assumed before the start therefore touch no returned output,
        // and the result is that of a network already settled on silence, which is how the engine
        // is expected to start.
        std::vector<double> x(warmup, 0.0);
        x.insert(x.end(), input.begin(), input.end());
        const std::size_t n = x.size();
        // h[t][c] for the current layer; the layer reads its own input's past.
        std::vector<std::vector<double>> h(n, std::vector<double>(c_)), g = h;
        // h starts as the input scaled for each channel. g is still zero and collects the
        // activations of all layers for the head.
        for (std::size_t t = 0; t < n; ++t) {
            for (std::size_t c = 0; c < c_; ++c) {
                h[t][c] = projection_[c] * x[t];
            }
        }
        for (const Layer& layer : layers_) {
            // The results go into a copy because later samples still read this layer's input from
            // h. Writing into h directly would feed the layer its own output.
            auto next = h;
            for (std::size_t t = 0; t < n; ++t) {
                std::vector<double> a(c_);
                for (std::size_t i = 0; i < c_; ++i) {
                    double z = layer.bias[i] + layer.mixin[i] * x[t];
                    for (std::size_t j = 0; j < c_; ++j) {
                        for (std::size_t k = 0; k < layer.k; ++k) {
                            // Tap 0 is the oldest and the last tap is the present sample: with a
                            // kernel of 3 and a dilation of 4 the taps look back 8, 4 and 0
                            // samples.
                            const std::ptrdiff_t back = static_cast<std::ptrdiff_t>(layer.d * (layer.k - 1 - k));
                            const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(t) - back;
                            const double past = s >= 0 ? h[static_cast<std::size_t>(s)][j] : 0.0;
                            z += layer.conv[(i * c_ + j) * layer.k + k] * past;
                        }
                    }
                    // A leaky rectifier with slope 0.01: -2 becomes -0.02. The result goes two
                    // ways, directly into g for the head, and through the 1x1 weights into the
                    // next layer's input.
                    a[i] = z >= 0.0 ? z : 0.01 * z;
                    g[t][i] += a[i];
                }
                for (std::size_t i = 0; i < c_; ++i) {
                    double y = layer.b1[i];
                    for (std::size_t j = 0; j < c_; ++j) {
                        y += layer.w1[i * c_ + j] * a[j];
                    }
                    next[t][i] = h[t][i] + y;
                }
            }
            h = std::move(next);
        }
        std::vector<double> out;
        for (std::size_t t = warmup; t < n; ++t) {
            double y = head_bias_;
            for (std::size_t c = 0; c < c_; ++c) {
                for (std::size_t k = 0; k < 16; ++k) {
                    // The head's taps are also oldest first: k = 0 reads g from 15 samples back
                    // and k = 15 reads the present sample.
                    const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(t) - 15 + static_cast<std::ptrdiff_t>(k);
                    y += head_[c * 16 + k] * (s >= 0 ? g[static_cast<std::size_t>(s)][c] : 0.0);
                }
            }
            // The scale multiplies the bias as well, because y already contains it.
            out.push_back(head_scale_ * y);
        }
        return out;
    }

private:
    struct Layer {
        std::size_t k = 0, d = 0;
        std::vector<double> conv, bias, mixin, w1, b1;
    };
    std::size_t c_;
    std::vector<double> projection_;
    std::vector<Layer> layers_;
    std::vector<double> head_;
    double head_bias_ = 0.0, head_scale_ = 0.0;
};

class ShapeTest : public ::testing::TestWithParam<std::size_t> {};

// The parameter is the channel count, so each TEST_P runs once with 3 channels and once with 8.
INSTANTIATE_TEST_SUITE_P(BothSizes, ShapeTest, ::testing::Values(3u, 8u),
                         [](const auto& info) { return info.param == 3 ? "small" : "large"; });

// Both kinds of arithmetic: the fused kernels (sixteen AVX-512 lanes where `best` finds them,
// eight AVX2 lanes, single samples) and the portable plain multiply-add kernels of processors
// without AVX2 and FMA.
TEST_P(ShapeTest, AgreesWithThePlainReference) {
    const std::size_t c = GetParam();
    const auto weights = A2Weights::random(c, 7).flatten();
    const auto x = test_signal(600, 3);
    const auto want = Reference(weights, c).run(x, field);
    for (Kernels kernels : {Kernels::best, Kernels::avx2, Kernels::scalar, Kernels::portable}) {
        SCOPED_TRACE(static_cast<int>(kernels));
        NamModel model = build(weights, c, capture_max_block, kernels);
        const auto y = run_split(model, x, 128);
        double worst = 0.0, peak = 0.0;
        for (std::size_t t = 0; t < x.size(); ++t) {
            worst = std::max(worst, std::abs(static_cast<double>(y[t]) - want[t]));
            peak = std::max(peak, std::abs(want[t]));
        }
        // Floats against doubles can only agree within a tolerance. The bound is absolute, so
        // outputs close to zero would pass whatever the kernels did; the check of the peak rules
        // that out.
        EXPECT_LE(worst, 1e-5) << "peak output " << peak;
        EXPECT_GT(peak, 0.05);  // the signal is not trivially small
    }
}

TEST_P(ShapeTest, OutputDoesNotDependOnHowTheInputIsSplit) {
    const std::size_t c = GetParam();
    const auto weights = A2Weights::random(c, 11).flatten();
    const auto x = test_signal(257, 5);

    // Each way of splitting gets its own model, since a used one would carry the end of the
    // previous run into the next.
    NamModel whole = build(weights, c);
    auto one_call = x;
    whole.process(one_call);  // a block of 256 and one single sample

    NamModel single = build(weights, c);
    const auto singles = run_split(single, x, 1);
    NamModel hundreds = build(weights, c);
    const auto blocks_of_100 = run_split(hundreds, x, 100);
    NamModel odd = build(weights, c);
    const auto blocks_of_13 = run_split(odd, x, 13);
    NamModel scalar = build(weights, c, capture_max_block, Kernels::scalar);
    const auto scalar_kernels = run_split(scalar, x, 256);
    // Here the buffers are longer than the model's own limit: 256 samples handed to a model with
    // blocks of at most 8 must still give the same bits.
    NamModel small_block = build(weights, c, 8);
    const auto max_block_8 = run_split(small_block, x, 256);

    EXPECT_TRUE(same_bits(one_call, singles));
    EXPECT_TRUE(same_bits(one_call, blocks_of_100));
    EXPECT_TRUE(same_bits(one_call, blocks_of_13));
    EXPECT_TRUE(same_bits(one_call, scalar_kernels));
    EXPECT_TRUE(same_bits(one_call, max_block_8));
}

// Every fused kernel set gives the bits of the single-sample kernels, whatever the buffers: the
// buffers below meet the AVX-512 kernels' 32 and 16 lanes, the AVX2 kernels' runs of 32, 16 and 8
// and single samples, alone and mixed in one block.
TEST_P(ShapeTest, EveryFusedKernelSetGivesTheBitsOfTheSingleSampleKernels) {
    const std::size_t c = GetParam();
    const auto weights = A2Weights::random(c, 17).flatten();
    const auto x = test_signal(700, 9);
    NamModel scalar = build(weights, c, capture_max_block, Kernels::scalar);
    const auto want = run_split(scalar, x, 256);
    // Portable is left out on purpose: a plain multiply-add rounds the product and then the sum, a
    // fused one rounds once, so the two may differ in the last bits.
    for (Kernels kernels : {Kernels::best, Kernels::avx2}) {
        // 57 is 32 + 16 + 8 + 1 and so needs every run length in one buffer, while 24 is 16 + 8
        // and 40 is 32 + 8. A limit of 40 does not divide 256, which leaves an uneven last block.
        for (const auto& [buffer, max_block] : {std::pair<std::size_t, std::size_t>{64, capture_max_block},
                                                {256, capture_max_block}, {57, capture_max_block},
                                                {16, capture_max_block}, {24, capture_max_block},
                                                {40, capture_max_block},
                                                {256, 32}, {256, 40}, {1, capture_max_block}}) {
            SCOPED_TRACE(::testing::Message() << "kernels " << static_cast<int>(kernels) << ", buffers of "
                                              << buffer << ", blocks of at most " << max_block);
            NamModel model = build(weights, c, max_block, kernels);
            EXPECT_TRUE(same_bits(want, run_split(model, x, buffer)));
        }
    }
}

// The portable path on its own: its lanes of eight and of four and its single samples (every
// split below meets all three) give the same bits.
TEST_P(ShapeTest, ThePortablePathDoesNotDependOnHowTheInputIsSplitEither) {
    const std::size_t c = GetParam();
    const auto weights = A2Weights::random(c, 11).flatten();
    const auto x = test_signal(257, 5);
    auto portable = [&](std::size_t max_block) { return build(weights, c, max_block, Kernels::portable); };

    // The expected bits come from the portable kernels themselves, because the fused ones round
    // differently. Among the splits below, 13 is 8 + 4 + 1 and 12 is 8 + 4.
    NamModel whole = portable(capture_max_block);
    auto one_call = x;
    whole.process(one_call);
    for (const auto& [buffer, max_block] : {std::pair<std::size_t, std::size_t>{1, capture_max_block},
                                            {100, capture_max_block}, {13, capture_max_block},
                                            {12, capture_max_block}, {256, 8}, {256, 4}}) {
        SCOPED_TRACE(::testing::Message() << "buffers of " << buffer << ", blocks of at most " << max_block);
        NamModel model = portable(max_block);
        EXPECT_TRUE(same_bits(one_call, run_split(model, x, buffer)));
    }
}

TEST_P(ShapeTest, SilenceGivesAConstantOutputFromTheFirstSample) {
    const std::size_t c = GetParam();
    // The random biases drive the layers even without input. Histories that began at zero would
    // show a transient while the biases work their way through the field, so a constant output
    // from sample 0 needs a model that starts out settled.
    NamModel model = build(A2Weights::random(c, 13).flatten(), c);
    std::vector<float> y(700, 0.0f);
    model.process(y);
    for (float v : y) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(y[0]));
    }
    EXPECT_NE(y[0], 0.0f);
}

TEST_P(ShapeTest, AnInputReachesExactlyOneReceptiveField) {
    const std::size_t c = GetParam();
    const auto weights = A2Weights::random(c, 17).flatten();
    NamModel quiet = build(weights, c);
    // The yardstick is the same network fed with silence only, long enough to leave 400 samples to
    // compare after the field has passed.
    std::vector<float> silence(field + 400, 0.0f);
    quiet.process(silence);
    // NaN and infinity are the hard cases: in a running sum or any other recursive state they
    // would stay for good. They must leave the histories as completely as a finite impulse does.
    for (float impulse : {1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        NamModel model = build(weights, c);
        std::vector<float> y(field + 400, 0.0f);
        y[0] = impulse;
        y = run_split(model, y, 128);
        EXPECT_NE(std::bit_cast<std::uint32_t>(y[0]), std::bit_cast<std::uint32_t>(silence[0]));
        // The impulse at sample 0 can reach outputs 0 to 6346. From 6347 on the bits must be those
        // of silence.
        for (std::size_t t = field; t < y.size(); ++t) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(y[t]), std::bit_cast<std::uint32_t>(silence[t]))
                << "impulse " << impulse << ", sample " << t;
        }
    }
}

// Each layer adds its input, delayed by its whole reach (the oldest tap), to the next layer's
// input. Biases are zero, so silence gives 0; only the path through the oldest tap of every layer
// and of the head takes 6346 samples, and it carries the impulse unchanged.
TEST_P(ShapeTest, TheOldestTapsReachBackTheWholeField) {
    const std::size_t c = GetParam();
    A2Weights w = A2Weights::zeros(c);
    w.input_projection[0] = 1.0f;
    // An impulse entering a layer leaves it twice: at once through the residual sum, and once more
    // after the layer's reach, through the convolution and the 1x1 weight. It is positive, so the
    // rectifier does not change it.
    for (std::size_t l = 0; l < a2_layer_count; ++l) {
        const std::size_t k = a2_kernel_sizes[l];
        w.conv[l][(0 * c + 0) * k + 0] = 1.0f;  // output 0 from input 0, oldest tap
        w.weights_1x1[l][0] = 1.0f;
    }
    w.head[0 * 16 + 0] = 1.0f;
    w.head_scale = 1.0f;
    NamModel model = build(w.flatten(), c);
    std::vector<float> y(field + 50, 0.0f);
    y[0] = 1.0f;
    model.process(y);
    // The latest copy arrives after 6331 samples in the layers and 15 in the head, at index 6346.
    // Copies that skip some of the delays arrive sooner and can overlap, so nothing is claimed
    // about earlier samples.
    EXPECT_EQ(y[field - 1], 1.0f);
    for (std::size_t t = field; t < y.size(); ++t) {
        ASSERT_EQ(y[t], 0.0f) << t;
    }
}

TEST_P(ShapeTest, AnEmptyBufferLeavesTheStateAlone) {
    const std::size_t c = GetParam();
    const auto weights = A2Weights::random(c, 19).flatten();
    const auto x = test_signal(300, 9);
    NamModel a = build(weights, c);
    NamModel b = build(weights, c);
    auto ya = run_split(a, x, 37);
    std::vector<float> none;
    // Nine rounds, as 300 samples make nine buffers of 37 or fewer, each with an empty vector's
    // span and a default span, whose pointer is null. They all come before the first real sample,
    // so b must still be in its starting state when its run begins.
    for (std::size_t at = 0; at < x.size(); at += 37) {
        b.process(std::span<float>(none));
        b.process(std::span<float>());
    }
    auto yb = run_split(b, x, 37);
    EXPECT_TRUE(same_bits(ya, yb));
}

TEST_P(ShapeTest, ProcessingAllocatesNothing) {
    const std::size_t c = GetParam();
    NamModel model = build(A2Weights::random(c, 29).flatten(), c);
    auto x = test_signal(1500, 2);
    // The model and the signal are made before this reading because both allocate. The signal has
    // 1500 samples to cover the largest buffer of 1000, and since its contents do not matter it is
    // reused after being overwritten.
    const std::size_t before = testing::allocation_count();
    for (std::size_t buffer : {1u, 7u, 128u, 256u, 1000u}) {
        model.process(std::span<float>(x.data(), buffer));
    }
    model.process(std::span<float>());
    EXPECT_EQ(testing::allocation_count(), before);
    auto counted = std::make_unique<int>(1);  // the counter does see allocations
    EXPECT_GT(testing::allocation_count(), before);
}

TEST_P(ShapeTest, TheScaleIsTheLastWeightNotTheConfigValue) {
    const std::size_t c = GetParam();
    auto weights = A2Weights::random(c, 23).flatten();
    auto file = testing::a2_file(c, weights);
    const auto x = test_signal(64, 1);

    // Goes through the text and the loader, unlike build, because only there can the config's own
    // head_scale have an effect.
    auto run_file = [&](const nlohmann::json& j) {
        auto model = load_capture(j.dump());
        EXPECT_TRUE(model.ok()) << model.error().text();
        std::vector<float> y = x;
        model->process(y);
        return y;
    };
    const auto base = run_file(file);
    file["config"]["head_scale"] = 123.0;
    EXPECT_TRUE(same_bits(base, run_file(file)));
    weights.back() *= 2.0f;
    const auto doubled = run_file(testing::a2_file(c, weights));
    for (std::size_t t = 0; t < x.size(); ++t) {
        // Multiplying by 2 changes only the exponent, so the rounding is the same in both runs and
        // exact equality can be asked for.
        ASSERT_EQ(doubled[t], base[t] * 2.0f);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(History, MirrorsTheFirstEntriesPastTheRing) {
    // A request for 10 entries gives a ring of 16, and each channel's row takes 16 + 4 = 20
    // floats. Thanks to the mirror, four entries starting at 15 can be read straight on as 15 to
    // 18, with no wrap in the middle.
    History h(10, 4, 2);  // ring 16, mirror 4
    ASSERT_EQ(h.ring_size(), 16u);
    ASSERT_EQ(h.stride(), 20u);
    float value = 1.0f;
    for (std::size_t n : {3u, 4u, 4u, 4u, 2u, 4u, 1u, 4u}) {  // wraps twice, at varied offsets
        std::vector<float> rows(2 * 4);
        // The rows of the two channels lie 4 floats apart whatever n is, so channel 1 starts at
        // index 4 even when one entry is written. Opposite signs show up any mix of channels.
        for (std::size_t t = 0; t < n; ++t) {
            rows[t] = value;
            rows[4 + t] = -value;
            value += 1.0f;
        }
        const std::size_t before = h.position();
        h.write(rows.data(), 4, n);
        EXPECT_EQ(h.position(), (before + n) % 16);
        for (std::size_t c = 0; c < 2; ++c) {
            const float* row = h.data() + c * h.stride();
            for (std::size_t i = 0; i < 4; ++i) {
                ASSERT_EQ(row[i], row[16 + i]) << "channel " << c << " entry " << i;
            }
            // The last vector written sits just before the position.
            const float last = row[(h.position() + 15) % 16];
            // `value` has already moved past the last entry written, hence the 1 taken off. Adding
            // 15 modulo 16 steps back by one without an unsigned index going below zero.
            ASSERT_EQ(last, c == 0 ? value - 1.0f : 1.0f - value);
        }
    }
}

TEST(LoadCapture, BuildsTheGreatestVariantAndReportsWeightCounts) {
    const auto small = A2Weights::random(3, 1).flatten();
    auto model = load_capture(testing::a2_file(3, small).dump());
    ASSERT_TRUE(model.ok()) << model.error().text();
    EXPECT_EQ(model->size(), NamSize::Small);
    EXPECT_EQ(model->max_block(), capture_max_block);
    EXPECT_EQ(model->sample_rate(), 48000.0f);
    EXPECT_EQ(model->metadata().name, "Test capture");
    EXPECT_EQ(model->version(), "0.5.4");

    auto short_list = small;
    short_list.pop_back();
    auto file = testing::a2_file(3, short_list);
    file["config"]["layers"][0]["bottleneck"] = 3;
    auto failed = load_capture(file.dump());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, NamError::Kind::WeightCount);
    EXPECT_EQ(failed.error().text(), "expected 1871 weights, found 1870");

    // The expected count follows the config, not the list: 8 channels need 8 + 12008 + 128 + 2 =
    // 12146 weights.
    auto large_failed = load_capture(testing::a2_file(8, small).dump());
    ASSERT_FALSE(large_failed.ok());
    EXPECT_EQ(large_failed.error().text(), "expected 12146 weights, found 1871");

    // Of a container, the variant with the greatest max_value is built; its smaller sibling may
    // even have too few weights.
    auto big = testing::a2_file(8, A2Weights::random(8, 2).flatten());
    big["metadata"] = {{"name", "large one"}};
    auto little = testing::a2_file(3, short_list);
    // The greater max_value is listed first, so picking the last entry of the file would fail
    // here. The smaller model is one weight short and could not be built, so loading must build
    // the chosen one only.
    auto container = testing::container_file({big, little}, {1.0, 0.5});
    auto chosen = load_capture(container.dump());
    ASSERT_TRUE(chosen.ok()) << chosen.error().text();
    EXPECT_EQ(chosen->size(), NamSize::Large);
    EXPECT_EQ(chosen->metadata().name, "large one");
    EXPECT_EQ(chosen->metadata().gear_type, "pedal");  // inherited from the container
}

TEST(LoadCapture, RefusesTextThatIsNotOneJsonValue) {
    for (const char* bytes : {"", "{", "{\"version\": \"1\"} trailing", "\xff\xfe", "[1, 2,]"}) {
        auto model = load_capture(bytes);
        ASSERT_FALSE(model.ok()) << bytes;
        EXPECT_EQ(model.error().kind, NamError::Kind::Json);
        // rfind from position 0 can match only at the start, so this checks the prefix and leaves
        // the detail after it open.
        EXPECT_EQ(model.error().text().rfind("invalid .nam JSON: ", 0), 0u) << model.error().text();
    }
    // Deep nesting is refused before it is parsed, whatever member it hides in.
    std::string deep = "{\"version\": \"1\", \"architecture\": \"WaveNet\", \"metadata\": ";
    // The brackets balance and the text is valid JSON, so its depth is the only reason to refuse
    // it.
    deep += std::string(100000, '[') + std::string(100000, ']') + "}";
    auto model = load_capture(deep);
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error().kind, NamError::Kind::Json);
    // Brackets inside strings do not count.
    auto file = testing::a2_file(3, A2Weights::random(3, 4).flatten());
    file["metadata"]["name"] = std::string(2000, '[');
    EXPECT_TRUE(load_capture(file.dump()).ok());
}

}  // namespace
}  // namespace ondrel::nam
