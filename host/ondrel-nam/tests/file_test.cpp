/*
 * Checks how capture JSON becomes a NamFile with its variants and metadata, and which error text
 * each kind of bad input gives. The reading tests take a valid generated document, change some
 * members and pass it through read_nam; error_of turns the outcome into one string for comparison.
 * In a container, a submodel of an unsupported architecture or shape is skipped with a reason,
 * whereas a malformed entry or bad weights in a supported submodel end the whole read. The number
 * of weights is not checked at this stage.
 */
#include "ondrel-nam/file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "capture_maker.hpp"

namespace ondrel::nam {
namespace {

using nlohmann::json;
using testing::A2Weights;

// Writing the document out and parsing it again gives the reader the values as they come from
// text. A 12 built from an int, for example, comes back as an unsigned number.
NamResult<NamFile> read_nam(const json& file) { return NamFile::from_json(json::parse(file.dump())); }

json small_file(std::uint32_t seed = 1) { return testing::a2_file(3, A2Weights::random(3, seed).flatten()); }

// A successful read gives "(read)", so one table can hold accepted and refused documents side by
// side.
std::string error_of(const json& file) {
    auto result = read_nam(file);
    return result.ok() ? std::string("(read)") : result.error().text();
}

TEST(NamError, DisplayTexts) {
    // The reasons of no_submodel follow the fixed text, each after "; ", so an empty list leaves
    // no separator behind.
    const std::vector<std::pair<NamError, std::string>> cases = {
        {NamError::json("bad token"), "invalid .nam JSON: bad token"},
        {NamError::io("gone"), "I/O error: gone"},
        {NamError::field("version"), "missing or invalid field `version`"},
        {NamError::architecture("LSTM"), "unsupported architecture `LSTM`"},
        {NamError::not_a2("input_size != 1"), "WaveNet is not an A2 small/large model: input_size != 1"},
        {NamError::no_submodel({}), "container has no supported A2 submodel"},
        {NamError::no_submodel({"a", "b"}), "container has no supported A2 submodel; a; b"},
        {NamError::size(), "requested model size is not in the file"},
        {NamError::weight_count(1871, 1870), "expected 1871 weights, found 1870"},
        {NamError::weight(12), "weight 12 is not finite"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.text(), text);
    }
}

TEST(NamFile, TopLevelFields) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* error;
    };
    // A version needs some text that is not white space, and Unicode spaces such as U+3000 and
    // U+00A0 count as white space. Beyond that its content is not interpreted, so " 99.x " is
    // accepted. An array at the top level has no members, so it fails at the version, the first
    // field looked for.
    const std::vector<Case> cases = {
        {"no version", [](json& f) { f.erase("version"); }, "missing or invalid field `version`"},
        {"white space version", [](json& f) { f["version"] = " \t\n"; }, "missing or invalid field `version`"},
        {"ideographic space version", [](json& f) { f["version"] = "\u3000\u00a0"; },
         "missing or invalid field `version`"},
        {"numeric version", [](json& f) { f["version"] = 5; }, "missing or invalid field `version`"},
        {"any version text", [](json& f) { f["version"] = " 99.x "; }, "(read)"},
        {"top level array", [](json& f) { f = json::array({f}); }, "missing or invalid field `version`"},
        {"no architecture", [](json& f) { f.erase("architecture"); }, "missing or invalid field `architecture`"},
        {"LSTM", [](json& f) { f["architecture"] = "LSTM"; }, "unsupported architecture `LSTM`"},
        {"lower case wavenet", [](json& f) { f["architecture"] = "wavenet"; }, "unsupported architecture `wavenet`"},
    };
    for (const auto& c : cases) {
        json file = small_file();
        c.change(file);
        EXPECT_EQ(error_of(file), c.error) << c.name;
    }
}

TEST(NamFile, PlainWaveNetFile) {
    json file = small_file();
    file.erase("sample_rate");
    // Mixes usable values with ones that count as absent: blank text and a number where text is
    // expected. The validation_esr is nested in "training", and a member without a field of its
    // own survives only in raw.
    file["metadata"] = {
        {"name", "Plexi"},     {"modeled_by", "  "},  {"gear_make", 7},       {"gear_model", "1959"},
        {"gear_type", "amp"},  {"tone_type", "crunch"}, {"input_level_dbu", 12}, {"output_level_dbu", -3.5},
        {"loudness", -17.25},  {"gain", 0.1},          {"training", {{"validation_esr", 0.0125}}},
        {"extra", "kept in raw"},
    };
    auto read_file = read_nam(file);
    ASSERT_TRUE(read_file.ok()) << read_file.error().text();
    EXPECT_EQ(read_file->version, "0.5.4");
    EXPECT_EQ(read_file->architecture, "WaveNet");
    EXPECT_EQ(read_file->sample_rate, 48000.0f);
    EXPECT_TRUE(read_file->skipped.empty());
    ASSERT_EQ(read_file->variants.size(), 1u);
    const NamVariant& v = read_file->variants[0];
    // A plain file has no max_value, so its single variant gets 1.0.
    EXPECT_EQ(v.max_value, 1.0);
    EXPECT_EQ(v.sample_rate, 48000.0f);
    EXPECT_EQ(v.size, NamSize::Small);
    const NamMetadata& m = v.metadata;
    EXPECT_EQ(m.name, "Plexi");
    EXPECT_FALSE(m.modeled_by);  // white space only
    EXPECT_FALSE(m.gear_make);   // not a string
    EXPECT_EQ(m.gear_model, "1959");
    EXPECT_EQ(m.gear_type, "amp");
    EXPECT_EQ(m.tone_type, "crunch");
    EXPECT_EQ(m.input_level_dbu, 12.0f);
    EXPECT_EQ(m.output_level_dbu, -3.5f);
    EXPECT_EQ(m.loudness, -17.25f);
    EXPECT_EQ(m.gain, 0.1f);
    EXPECT_EQ(m.validation_esr, 0.0125f);
    EXPECT_EQ(m.raw["extra"], "kept in raw");

    // The second read has a rate of its own and no metadata: the rate reaches the variant too, and
    // raw stays null instead of becoming an empty object.
    file["sample_rate"] = 44100.0;
    file.erase("metadata");
    auto other = read_nam(file);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->sample_rate, 44100.0f);
    EXPECT_EQ(other->variants[0].sample_rate, 44100.0f);
    EXPECT_TRUE(other->metadata.raw.is_null());
    EXPECT_FALSE(other->metadata.name);

    file["sample_rate"] = "44100";  // not a number: the default
    EXPECT_EQ(read_nam(file)->sample_rate, 48000.0f);
}

// Metadata cannot fail a read: a value of the wrong type leaves its field unset. 1e300 is too
// large for a float and becomes infinity here, whereas a weight that overflows is refused.
TEST(NamMetadata, AnyValueReads) {
    const auto m = NamMetadata::from_json(json::array({1, 2}));
    EXPECT_FALSE(m.name);
    EXPECT_FALSE(m.loudness);
    EXPECT_EQ(m.raw, json::array({1, 2}));
    const auto big = NamMetadata::from_json({{"loudness", 1e300}, {"training", 3}});
    EXPECT_TRUE(std::isinf(*big.loudness));
    EXPECT_FALSE(big.validation_esr);
}

// Replaces the whole metadata object, so the name is its only member and variants can be told
// apart after sorting.
json named(json model, const char* name) {
    model["metadata"] = {{"name", name}};
    return model;
}

std::vector<std::string> variant_names(const NamFile& file) {
    std::vector<std::string> names;
    for (const auto& v : file.variants) {
        names.push_back(v.metadata.name.value_or("?"));
    }
    return names;
}

TEST(NamFile, ContainerVariantsAscendByMaxValue) {
    const json a = named(small_file(1), "a");
    const json b = named(small_file(2), "b");
    const json c = named(small_file(3), "c");
    // The same two submodels are read in both file orders and must come out alike, with the
    // greatest max_value last.
    auto forward = read_nam(testing::container_file({a, b}, {1.0, 0.5}));
    ASSERT_TRUE(forward.ok()) << forward.error().text();
    EXPECT_EQ(variant_names(*forward), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(forward->variants.back().max_value, 1.0);
    auto backward = read_nam(testing::container_file({b, a}, {0.5, 1.0}));
    EXPECT_EQ(variant_names(*backward), (std::vector<std::string>{"b", "a"}));
    // Equal values keep their file order; -0.0 sorts before 0.0 and negatives before both.
    auto ties = read_nam(testing::container_file({a, b, c}, {0.0, -0.0, 0.0}));
    EXPECT_EQ(variant_names(*ties), (std::vector<std::string>{"b", "a", "c"}));
    auto negative = read_nam(testing::container_file({a, b, c}, {2.0, -3.0, 2.0}));
    EXPECT_EQ(variant_names(*negative), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(NamFile, ContainerSubmodelDetails) {
    json inner = small_file();
    inner.erase("version");
    inner.erase("sample_rate");
    // The null loudness counts as missing, so the container's -20 fills it, while the name stays
    // the submodel's own. The filling is done on the fields only: raw keeps exactly what the
    // submodel had.
    inner["metadata"] = {{"name", "inner"}, {"loudness", nullptr}};
    json own = small_file();
    own["version"] = "9.9";
    own["sample_rate"] = 96000;
    // Null metadata differs from an object with gaps: the variant then takes over the container's
    // metadata whole, raw included.
    own["metadata"] = nullptr;
    auto file = read_nam(testing::container_file({inner, own}, {0.2, 0.4}));
    ASSERT_TRUE(file.ok()) << file.error().text();
    const NamVariant& first = file->variants[0];
    EXPECT_EQ(first.version, "0.5.4");         // the container's
    EXPECT_EQ(first.sample_rate, 48000.0f);    // the container's
    EXPECT_EQ(first.metadata.name, "inner");   // its own
    EXPECT_EQ(first.metadata.gear_type, "pedal");
    EXPECT_EQ(first.metadata.loudness, -20.0f);
    EXPECT_EQ(first.metadata.raw, (json{{"name", "inner"}, {"loudness", nullptr}}));
    EXPECT_EQ(first.max_value, 0.2);
    const NamVariant& second = file->variants[1];
    EXPECT_EQ(second.version, "9.9");
    EXPECT_EQ(second.sample_rate, 96000.0f);
    EXPECT_EQ(second.metadata.name, "Container");  // a whole copy of the container's
    EXPECT_EQ(second.metadata.raw, file->metadata.raw);
}

TEST(NamFile, ContainerFailures) {
    json sixteen = small_file();
    sixteen["config"]["layers"][0]["channels"] = 16;
    sixteen["config"]["layers"][0]["bottleneck"] = 16;
    json lstm = {{"version", "1"}, {"architecture", "LSTM"}, {"config", json::object()}};
    json no_arch = {{"version", "1"}};
    json huge_weight = small_file();
    // 1e39 is finite as a double but beyond the float range, which ends near 3.4e38, so it is
    // refused as not finite.
    huge_weight["weights"][10] = 1e39;
    json short_list = small_file();
    short_list["weights"].erase(0);
    json no_weights = small_file();
    no_weights.erase("weights");

    EXPECT_EQ(error_of(testing::container_file({sixteen, lstm}, {0.5, 1.0})),
              "container has no supported A2 submodel; submodel 0: channels is neither 3 nor 8; "
              "submodel 1: architecture `LSTM`");
    // A missing architecture is reported as an empty name and counts as a reason to skip, not as a
    // missing field.
    EXPECT_EQ(error_of(testing::container_file({no_arch}, {1.0})),
              "container has no supported A2 submodel; submodel 0: architecture ``");
    EXPECT_EQ(error_of(testing::container_file({}, {})), "container has no supported A2 submodel");
    // The second submodel is fine, yet the read fails: bad weights in a supported shape are not a
    // reason to skip. The next case shows the same with the order reversed.
    EXPECT_EQ(error_of(testing::container_file({huge_weight, small_file()}, {0.5, 1.0})), "weight 10 is not finite");
    EXPECT_EQ(error_of(testing::container_file({small_file(), no_weights}, {0.5, 1.0})),
              "missing or invalid field `weights`");

    // A rejected submodel is skipped when another is accepted; the count is not checked here.
    auto mixed = read_nam(testing::container_file({short_list, sixteen}, {0.5, 1.0}));
    ASSERT_TRUE(mixed.ok()) << mixed.error().text();
    EXPECT_EQ(mixed->variants.size(), 1u);
    EXPECT_EQ(mixed->variants[0].weights.size(), 1870u);
    EXPECT_EQ(mixed->skipped, (std::vector<std::string>{"submodel 1: channels is neither 3 nor 8"}));

    // Each case below changes a fresh copy of this container, so no fault carries over into the
    // next one.
    json container = testing::container_file({small_file()}, {1.0});
    json c = container;
    c["config"].erase("submodels");
    EXPECT_EQ(error_of(c), "missing or invalid field `config.submodels`");
    c = container;
    c.erase("config");
    EXPECT_EQ(error_of(c), "missing or invalid field `config.submodels`");
    c = container;
    c["config"]["submodels"][0].erase("max_value");
    EXPECT_EQ(error_of(c), "missing or invalid field `submodels[].max_value`");
    c = container;
    // This entry lacks both max_value and model. The error names max_value, so that one is looked
    // for first.
    c["config"]["submodels"] = json::array({"not an object"});
    EXPECT_EQ(error_of(c), "missing or invalid field `submodels[].max_value`");
    c = container;
    c["config"]["submodels"][0].erase("model");
    EXPECT_EQ(error_of(c), "missing or invalid field `submodels[].model`");
    // A later entry's fault ends the read even after a rejected or an accepted one.
    c = testing::container_file({sixteen, small_file()}, {0.5, 1.0});
    c["config"]["submodels"].push_back({{"model", small_file()}});
    EXPECT_EQ(error_of(c), "missing or invalid field `submodels[].max_value`");
}

}  // namespace
}  // namespace ondrel::nam
