/*
 * Feeds edited model files and marked weight sets to the A2 checks and compares the exact outcome.
 * One test applies a table of edits to a valid 3-channel file and expects either success or one
 * precise error text. Another hands check_a2 the details that travel beside the JSON and looks for
 * them in the variant it returns. The last puts marker values into an otherwise zero weight set
 * and finds them in the flattened list, for 3 and for 8 channels. Files are dumped and parsed
 * again before they are checked, so that 1 and 1.0 stay different kinds of number.
 */
#include "ondrel-nam/model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture_maker.hpp"

namespace ondrel::nam {
namespace {

using nlohmann::json;
using testing::A2Weights;

// Reads the file as the engine would: through its text, so that numbers keep the kinds written.
NamResult<NamFile> read_model_file(const json& file) { return NamFile::from_json(json::parse(file.dump())); }

// Returns a reference into the file, so edits through it change the file itself. The non-const
// operator[] creates what is absent, so call this while `config` and `layers` are still in place.
json& array_of(json& file) { return file["config"]["layers"][0]; }

// Builds an array of n copies. The cases use 23 for one entry per layer, and 22 to be one entry
// short.
json repeated(const json& value, std::size_t n) {
    json out = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(value);
    }
    return out;
}

// One row of the table: a label for failure messages, an edit to a valid file, and the outcome
// expected after it.
struct ShapeCase {
    const char* name;
    // Edits its argument in place; the "unchanged" row has an empty body, which proves that the
    // unedited file passes.
    std::function<void(json&)> change;
    const char* error;  // the full error text, or "" when the check passes
};

// Stands before the shape reasons in the full error text. Errors about a missing field or a single
// weight come without it, so the loop below adds it by case.
const std::string not_a2 = "WaveNet is not an A2 small/large model: ";

// Many rows sit on either side of a limit: `in_channels` may be 1.0 but `input_size` may not, and
// the gating mode may be null, `none` or 23 times `none`, but not 22 times. Keep such neighbours
// together when a rule changes.
TEST(CheckA2, ReasonsOfTheShapeCheck) {
    // The weight rows turn on single precision: 1e39 is a valid double but lies past the largest
    // float, about 3.4e38, so it counts as not finite, while 3e38 still fits. A list that is one
    // weight short passes, so this check does not settle the count.
    const std::vector<ShapeCase> cases = {
        {"unchanged", [](json&) {}, ""},
        {"config missing", [](json& f) { f.erase("config"); }, "missing or invalid field `config`"},
        {"layers missing", [](json& f) { f["config"].erase("layers"); }, "missing `layers`"},
        {"layers not an array", [](json& f) { f["config"]["layers"] = json::object(); }, "missing `layers`"},
        {"two layer arrays", [](json& f) { f["config"]["layers"].push_back(array_of(f)); }, "more than one layer array"},
        {"no layer array", [](json& f) { f["config"]["layers"] = json::array(); }, "more than one layer array"},
        {"post-stack head null", [](json& f) { f["config"]["head"] = nullptr; }, ""},
        {"post-stack head absent", [](json& f) { f["config"].erase("head"); }, ""},
        {"post-stack head empty object", [](json& f) { f["config"]["head"] = json::object(); }, "post-stack head present"},
        {"condition_dsp", [](json& f) { f["config"]["condition_dsp"] = json::object(); }, "condition_dsp present"},
        {"head_scale missing", [](json& f) { f["config"].erase("head_scale"); }, "missing numeric `head_scale`"},
        {"head_scale text", [](json& f) { f["config"]["head_scale"] = "0.02"; }, "missing numeric `head_scale`"},
        {"in_channels 1.0 is no count", [](json& f) { f["config"]["in_channels"] = 1.0; }, ""},
        {"in_channels 1", [](json& f) { f["config"]["in_channels"] = 1; }, ""},
        {"in_channels 2", [](json& f) { f["config"]["in_channels"] = 2; }, "in_channels != 1"},
        {"input_size 1.0", [](json& f) { array_of(f)["input_size"] = 1.0; }, "input_size != 1"},
        {"input_size missing", [](json& f) { array_of(f).erase("input_size"); }, "input_size != 1"},
        {"first failing check wins",
         [](json& f) {
             // Two properties are wrong at once, and the input size is the one reported. This pins
             // the order of the checks as well as their texts.
             array_of(f)["input_size"] = 2;
             array_of(f)["channels"] = 16;
         },
         "input_size != 1"},
        {"layer array not an object", [](json& f) { f["config"]["layers"][0] = 5; }, "input_size != 1"},
        {"condition_size 2", [](json& f) { array_of(f)["condition_size"] = 2; }, "condition_size != 1"},
        {"channels missing", [](json& f) { array_of(f).erase("channels"); }, "missing `channels`"},
        {"channels negative", [](json& f) { array_of(f)["channels"] = -3; }, "missing `channels`"},
        {"bottleneck differs", [](json& f) { array_of(f)["bottleneck"] = 4; }, "bottleneck != channels"},
        {"bottleneck 3.0", [](json& f) { array_of(f)["bottleneck"] = 3.0; }, "bottleneck != channels"},
        {"16 channels",
         [](json& f) {
             // Both fields move together, so that the bottleneck still equals the channels and the
             // count of 16 itself is what gets refused.
             array_of(f)["channels"] = 16;
             array_of(f)["bottleneck"] = 16;
         },
         "channels is neither 3 nor 8"},
        {"22 kernel sizes", [](json& f) { array_of(f)["kernel_sizes"].erase(22); }, "kernel_sizes differ from A2"},
        {"kernel 14 is 6", [](json& f) { array_of(f)["kernel_sizes"][14] = 6; }, "kernel_sizes differ from A2"},
        {"kernel written 6.0", [](json& f) { array_of(f)["kernel_sizes"][0] = 6.0; }, "kernel_sizes differ from A2"},
        {"dilation 240", [](json& f) { array_of(f)["dilations"][22] = 240; }, "dilations differ from A2"},
        {"dilations missing", [](json& f) { array_of(f).erase("dilations"); }, "dilations differ from A2"},
        {"activation as one string", [](json& f) { array_of(f)["activation"] = "LeakyReLU"; },
         "activation is not LeakyReLU(0.01) everywhere"},
        {"one slope 0.0100002", [](json& f) { array_of(f)["activation"][5]["negative_slope"] = 0.0100002; },
         "activation is not LeakyReLU(0.01) everywhere"},
        {"slopes 0.01000005",
         [](json& f) {
             // The slope is compared with a tolerance: 5e-8 away from 0.01 passes here, while 2e-7
             // away is refused in the row "one slope 0.0100002".
             array_of(f)["activation"] = repeated({{"type", "LeakyReLU"}, {"negative_slope", 0.01000005}}, 23);
         },
         ""},
        {"one ReLU", [](json& f) { array_of(f)["activation"][3]["type"] = "ReLU"; },
         "activation is not LeakyReLU(0.01) everywhere"},
        {"slope missing", [](json& f) { array_of(f)["activation"][0].erase("negative_slope"); },
         "activation is not LeakyReLU(0.01) everywhere"},
        {"gating none", [](json& f) { array_of(f)["gating_mode"] = "none"; }, ""},
        {"gating null", [](json& f) { array_of(f)["gating_mode"] = nullptr; }, ""},
        {"gating 23 none", [](json& f) { array_of(f)["gating_mode"] = repeated("none", 23); }, ""},
        {"gating 22 none", [](json& f) { array_of(f)["gating_mode"] = repeated("none", 22); }, "gating_mode is not `none`"},
        {"gating gated", [](json& f) { array_of(f)["gating_mode"] = "gated"; }, "gating_mode is not `none`"},
        {"gated true", [](json& f) { array_of(f)["gated"] = true; }, "legacy `gated` is true"},
        {"gated 1", [](json& f) { array_of(f)["gated"] = 1; }, ""},
        {"secondary 23 nulls", [](json& f) { array_of(f)["secondary_activation"] = repeated(nullptr, 23); }, ""},
        {"secondary ReLU", [](json& f) { array_of(f)["secondary_activation"] = "ReLU"; }, "secondary_activation present"},
        {"head1x1 active", [](json& f) { array_of(f)["head1x1"]["active"] = true; }, "head1x1 active"},
        {"head1x1 absent", [](json& f) { array_of(f).erase("head1x1"); }, ""},
        {"layer1x1 missing", [](json& f) { array_of(f).erase("layer1x1"); }, "missing `layer1x1`"},
        {"layer1x1 inactive", [](json& f) { array_of(f)["layer1x1"]["active"] = false; }, "layer1x1 inactive"},
        {"layer1x1 groups 2", [](json& f) { array_of(f)["layer1x1"]["groups"] = 2; }, "layer1x1 groups != 1"},
        {"head missing", [](json& f) { array_of(f).erase("head"); }, "missing layer-array `head`"},
        {"head out_channels 2", [](json& f) { array_of(f)["head"]["out_channels"] = 2; }, "head out_channels != 1"},
        {"head kernel 8", [](json& f) { array_of(f)["head"]["kernel_size"] = 8; }, "head kernel_size != 16"},
        {"head dilation 2", [](json& f) { array_of(f)["head"]["head_dilation"] = 2; }, "head_dilation != 1"},
        {"head bias false", [](json& f) { array_of(f)["head"]["bias"] = false; }, "head bias != true"},
        {"FiLM false", [](json& f) { array_of(f)["conv_pre_film"] = false; }, ""},
        {"FiLM inactive object", [](json& f) { array_of(f)["conv_post_film"] = {{"active", false}}; }, ""},
        {"FiLM active not a boolean", [](json& f) { array_of(f)["layer1x1_post_film"] = {{"active", 1}}; }, ""},
        {"FiLM active object", [](json& f) { array_of(f)["conv_pre_film"] = {{"active", true}}; }, "FiLM active"},
        {"FiLM true", [](json& f) { array_of(f)["input_mixin_pre_film"] = true; }, "FiLM active"},
        {"FiLM number", [](json& f) { array_of(f)["head1x1_post_film"] = 0; }, "FiLM active"},
        {"FiLM text", [](json& f) { array_of(f)["activation_post_film"] = "off"; }, "FiLM active"},
        {"groups_input 2", [](json& f) { array_of(f)["groups_input"] = 2; }, "groups_input != 1"},
        {"groups_input_mixin 2", [](json& f) { array_of(f)["groups_input_mixin"] = 2; }, "groups_input_mixin != 1"},
        {"slimmable", [](json& f) { array_of(f)["slimmable"] = json::object(); }, "slimmable layer array"},
        {"slimmable null", [](json& f) { array_of(f)["slimmable"] = nullptr; }, ""},
        {"weights missing", [](json& f) { f.erase("weights"); }, "missing or invalid field `weights`"},
        {"weights not an array", [](json& f) { f["weights"] = json::object(); }, "missing or invalid field `weights`"},
        {"weight 1e39", [](json& f) { f["weights"][5] = 1e39; }, "weight 5 is not finite"},
        {"weight -1e39", [](json& f) { f["weights"][1870] = -1e39; }, "weight 1870 is not finite"},
        {"weight 3e38", [](json& f) { f["weights"][5] = 3e38; }, ""},
        {"weight text", [](json& f) { f["weights"][7] = "0.5"; }, "weight 7 is not finite"},
        {"too few weights pass the check", [](json& f) { f["weights"].erase(0); }, ""},
    };
    // Built once and left unedited. With 3 channels, index 1870 in the table is the head scale, as
    // the checkpoints further down show.
    const json base = testing::a2_file(3, A2Weights::random(3, 1).flatten());
    for (const auto& c : cases) {
        // A copy per row keeps one row's edit from reaching the next.
        json file = base;
        c.change(file);
        auto result = read_model_file(file);
        const std::string want = c.error;
        if (want.empty()) {
            // GoogleTest evaluates the streamed part on failure alone, so error() is not called on
            // a good result.
            EXPECT_TRUE(result.ok()) << c.name << ": " << result.error().text();
            continue;
        }
        // The error text is read next, so a file accepted by mistake ends the test here instead of
        // going on without an error to read.
        ASSERT_FALSE(result.ok()) << c.name;
        // With a start position of 0, rfind acts as a starts-with test. "weight 5 is not finite"
        // is thus compared as it stands, while "input_size != 1" gets the prefix.
        const bool is_reason = want.rfind("missing or invalid field", 0) != 0 && want.rfind("weight ", 0) != 0;
        EXPECT_EQ(result.error().text(), is_reason ? not_a2 + want : want) << c.name;
    }
}

// Values given beside the JSON must come back unchanged in the variant, and 8 channels must be
// reported as the large size.
TEST(CheckA2, KeepsTheVariantsDetails) {
    auto weights = A2Weights::random(8, 3).flatten();
    weights[0] = 0.1f;  // not representable exactly: the single-precision value is kept
    NamMetadata metadata;
    metadata.name = "amp";
    // The weights pass through decimal text on the way in, so the exact comparison below also
    // covers writing and reading them without loss.
    auto variant = check_a2(json::parse(testing::a2_file(8, weights).dump()), 0.75, "1.2.3", 44100.0f, metadata);
    ASSERT_TRUE(variant.ok()) << variant.error().text();
    EXPECT_EQ(variant->size, NamSize::Large);
    EXPECT_EQ(variant->weights, weights);
    EXPECT_EQ(variant->max_value, 0.75);
    EXPECT_EQ(variant->version, "1.2.3");
    EXPECT_EQ(variant->sample_rate, 44100.0f);
    EXPECT_EQ(variant->metadata.name, "amp");
}

// The list positions where the tensors begin, for both sizes.
TEST(CheckA2, WeightOrderCheckpoints) {
    // Positions in the flattened list. With 3 channels, layer 0 starts at 3 and takes 72 weights,
    // so layer 1 is at 75 and layer 14 at 3 + 14 * 72 = 1011. Layers 14 and 15 take 153 each,
    // which puts layer 16 at 1317.
    struct Checkpoints {
        std::size_t channels, layer0, layer1, layer14, layer15, layer16, head, head_bias, head_scale;
    };
    // With 8 channels the steps are 472 and 1048: 8 + 14 * 472 = 6616, then 7664 and 8712. The
    // head takes 16 weights per channel, so its bias follows at 1821 + 48 = 1869 or 12016 + 128 =
    // 12144.
    for (const auto& cp : {Checkpoints{3, 3, 75, 1011, 1164, 1317, 1821, 1869, 1870},
                           Checkpoints{8, 8, 480, 6616, 7664, 8712, 12016, 12144, 12145}}) {
        // Zeros everywhere else and a different marker per tensor, so that a swapped or shifted
        // tensor shows up as a wrong number.
        A2Weights w = A2Weights::zeros(cp.channels);
        w.conv[0][0] = 1.0f;
        w.conv[1][0] = 2.0f;
        w.conv[14][0] = 3.0f;
        w.conv[15][0] = 4.0f;
        w.conv[16][0] = 5.0f;
        w.head[0] = 6.0f;
        w.head_bias = 7.0f;
        w.head_scale = 8.0f;
        const auto flat = w.flatten();
        // The lookups below are not bounds-checked, so the size has to hold before they run;
        // ASSERT leaves the test if it does not.
        ASSERT_EQ(flat.size(), a2_weight_count(cp.channels));
        EXPECT_EQ(flat[cp.layer0], 1.0f);
        EXPECT_EQ(flat[cp.layer1], 2.0f);
        EXPECT_EQ(flat[cp.layer14], 3.0f);
        EXPECT_EQ(flat[cp.layer15], 4.0f);
        EXPECT_EQ(flat[cp.layer16], 5.0f);
        EXPECT_EQ(flat[cp.head], 6.0f);
        EXPECT_EQ(flat[cp.head_bias], 7.0f);
        EXPECT_EQ(flat[cp.head_scale], 8.0f);
    }
}

}  // namespace
}  // namespace ondrel::nam
