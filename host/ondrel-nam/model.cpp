/*
 * Decides whether a WaveNet description has the exact A2 shape and, if so, copies its weights into
 * a NamVariant. check_a2 runs shape_fault over the config first and reads the weights only after
 * it passes, so a container submodel of another shape is reported as NotA2 and skipped, whatever
 * its weights look like. The small predicates take the pointer that member() returns, nullptr
 * included, and settle for themselves whether an absent setting passes. Later steps dereference
 * what earlier checks have established, so the order matters.
 */
#include "ondrel-nam/model.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ondrel::nam {

using nlohmann::json;
using json_read::member;

namespace {

// A count is a number written as a non-negative integer: no sign, fraction or exponent. The JSON
// reader keeps exactly those as unsigned integers.
std::optional<std::uint64_t> count(const json* value) {
    if (value == nullptr || !value->is_number_unsigned()) {
        return std::nullopt;
    }
    return value->get<std::uint64_t>();
}

bool count_is(const json* value, std::uint64_t wanted) {
    auto c = count(value);
    return c && *c == wanted;
}

// An optional count only fails when it is a count other than 1.
bool optional_count_ok(const json* value) {
    // Whatever count() does not take, such as an absent value, passes; 0 and 2 fail.
    auto c = count(value);
    return !c || *c == 1;
}

bool absent_or_null(const json* value) { return value == nullptr || value->is_null(); }

// Only the JSON value true counts; 1 or "true" do not.
bool is_true(const json* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

template <std::size_t N>
bool counts_equal(const json* value, const std::array<std::size_t, N>& wanted) {
    // The length is compared first, so indexing up to N stays in bounds.
    if (value == nullptr || !value->is_array() || value->size() != N) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!count_is(&(*value)[i], wanted[i])) {
            return false;
        }
    }
    return true;
}

bool leaky_relu_everywhere(const json* value) {
    if (value == nullptr || !value->is_array() || value->size() != a2_layer_count) {
        return false;
    }
    for (const json& activation : *value) {
        if (!activation.is_object()) {
            return false;
        }
        const json* type = member(activation, "type");
        if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() != "LeakyReLU") {
            return false;
        }
        const auto slope = json_read::number(member(activation, "negative_slope"));
        if (!slope) {
            return false;
        }
        const float s = json_read::to_single(*slope);
        // Written as a negated <= so that NaN fails too. A slope of 0.01 rounds to the same float
        // and differs by 0; 0.0100002 is about 2e-7 away and is refused.
        if (!(std::fabs(s - 0.01f) <= 1e-7f)) {
            return false;
        }
    }
    return true;
}

bool is_none(const json& value) {
    return value.is_string() && value.get_ref<const std::string&>() == "none";
}

// A single "none" covers all layers; an array must name it once per layer, and a null inside the
// array does not count.
bool gating_is_none(const json* value) {
    if (absent_or_null(value) || is_none(*value)) {
        return true;
    }
    if (!value->is_array() || value->size() != a2_layer_count) {
        return false;
    }
    for (const json& mode : *value) {
        if (!is_none(mode)) {
            return false;
        }
    }
    return true;
}

bool no_secondary_activation(const json* value) {
    if (absent_or_null(value)) {
        return true;
    }
    // An array has to hold one null per layer, so an empty array is refused.
    if (!value->is_array() || value->size() != a2_layer_count) {
        return false;
    }
    for (const json& activation : *value) {
        if (!activation.is_null()) {
            return false;
        }
    }
    return true;
}

// A FiLM setting is inactive when absent, null, false, or an object whose "active" is not true.
bool film_inactive(const json* value) {
    if (absent_or_null(value)) {
        return true;
    }
    if (value->is_boolean()) {
        return !value->get<bool>();
    }
    if (value->is_object()) {
        return !is_true(member(*value, "active"));
    }
    // A number, string or array is taken as active, so a setting of unknown form is refused rather
    // than ignored.
    return false;
}

// The shape checks, in order; the reason of the first that fails, or nothing.
std::optional<NamError> shape_fault(const json& config) {
    auto not_a2 = [](const char* reason) { return std::optional<NamError>(NamError::not_a2(reason)); };

    const json* layers = member(config, "layers");
    if (layers == nullptr || !layers->is_array()) {
        return not_a2("missing `layers`");
    }
    // Exactly one is required, which also makes the access to element 0 valid, here and in
    // check_a2.
    if (layers->size() != 1) {
        return not_a2("more than one layer array");
    }
    if (!absent_or_null(member(config, "head"))) {
        return not_a2("post-stack head present");
    }
    if (!absent_or_null(member(config, "condition_dsp"))) {
        return not_a2("condition_dsp present");
    }
    // Only its presence as a number is checked; the value is not kept, since the network's head
    // scale is the last entry of the weights.
    if (!json_read::number(member(config, "head_scale"))) {
        return not_a2("missing numeric `head_scale`");
    }
    if (!optional_count_ok(member(config, "in_channels"))) {
        return not_a2("in_channels != 1");
    }

    const json& array = (*layers)[0];
    if (!count_is(member(array, "input_size"), 1)) {
        return not_a2("input_size != 1");
    }
    if (!count_is(member(array, "condition_size"), 1)) {
        return not_a2("condition_size != 1");
    }
    const auto channels = count(member(array, "channels"));
    if (!channels) {
        return not_a2("missing `channels`");
    }
    if (!count_is(member(array, "bottleneck"), *channels)) {
        return not_a2("bottleneck != channels");
    }
    // Tested after the bottleneck, so 16 channels with a bottleneck of 8 report the bottleneck.
    // check_a2 maps 3 to Small and any other count to Large, so accepting a further count here
    // needs a change there as well.
    if (*channels != 3 && *channels != 8) {
        return not_a2("channels is neither 3 nor 8");
    }
    if (!counts_equal(member(array, "kernel_sizes"), a2_kernel_sizes)) {
        return not_a2("kernel_sizes differ from A2");
    }
    if (!counts_equal(member(array, "dilations"), a2_dilations)) {
        return not_a2("dilations differ from A2");
    }
    if (!leaky_relu_everywhere(member(array, "activation"))) {
        return not_a2("activation is not LeakyReLU(0.01) everywhere");
    }
    if (!gating_is_none(member(array, "gating_mode"))) {
        return not_a2("gating_mode is not `none`");
    }
    if (is_true(member(array, "gated"))) {
        return not_a2("legacy `gated` is true");
    }
    if (!no_secondary_activation(member(array, "secondary_activation"))) {
        return not_a2("secondary_activation present");
    }
    // Optional, unlike layer1x1 below: an absent head1x1, or one whose "active" is not true,
    // passes.
    if (const json* head1x1 = member(array, "head1x1"); head1x1 && is_true(member(*head1x1, "active"))) {
        return not_a2("head1x1 active");
    }
    const json* layer1x1 = member(array, "layer1x1");
    if (layer1x1 == nullptr) {
        return not_a2("missing `layer1x1`");
    }
    if (!is_true(member(*layer1x1, "active"))) {
        return not_a2("layer1x1 inactive");
    }
    if (!optional_count_ok(member(*layer1x1, "groups"))) {
        return not_a2("layer1x1 groups != 1");
    }
    const json* head = member(array, "head");
    if (head == nullptr) {
        return not_a2("missing layer-array `head`");
    }
    if (!count_is(member(*head, "out_channels"), 1)) {
        return not_a2("head out_channels != 1");
    }
    if (!count_is(member(*head, "kernel_size"), a2_head_taps)) {
        return not_a2("head kernel_size != 16");
    }
    if (!optional_count_ok(member(*head, "head_dilation"))) {
        return not_a2("head_dilation != 1");
    }
    if (!is_true(member(*head, "bias"))) {
        return not_a2("head bias != true");
    }
    // These settings share one reason, so the message does not tell which of them was active.
    for (const char* film : {"conv_pre_film", "conv_post_film", "input_mixin_pre_film",
                             "input_mixin_post_film", "activation_pre_film", "activation_post_film",
                             "layer1x1_post_film", "head1x1_post_film"}) {
        if (!film_inactive(member(array, film))) {
            return not_a2("FiLM active");
        }
    }
    if (!optional_count_ok(member(array, "groups_input"))) {
        return not_a2("groups_input != 1");
    }
    if (!optional_count_ok(member(array, "groups_input_mixin"))) {
        return not_a2("groups_input_mixin != 1");
    }
    if (!absent_or_null(member(array, "slimmable"))) {
        return not_a2("slimmable layer array");
    }
    return std::nullopt;
}

}  // namespace

// The last four arguments go into the variant unchecked; the caller has already resolved defaults
// and inheritance. The first faulty weight ends the read, so a partly filled variant is never
// returned.
NamResult<NamVariant> check_a2(const json& model, double max_value, std::string version,
                               float sample_rate, NamMetadata metadata) {
    const json* config = member(model, "config");
    if (config == nullptr) {
        return NamError::field("config");
    }
    if (auto fault = shape_fault(*config)) {
        return std::move(*fault);
    }
    // The shape check has passed, so the one layer array holds a channel count of 3 or 8.
    const json& array = (*member(*config, "layers"))[0];
    const NamSize size = (*count(member(array, "channels")) == 3) ? NamSize::Small : NamSize::Large;

    const json* weights = member(model, "weights");
    if (weights == nullptr || !weights->is_array()) {
        return NamError::field("weights");
    }
    NamVariant variant;
    variant.weights.reserve(weights->size());
    for (std::size_t i = 0; i < weights->size(); ++i) {
        const auto value = json_read::number(&(*weights)[i]);
        // The 0 is only a placeholder, as a non-number is refused on the next line. Finiteness is
        // tested after rounding, because 1e39 is finite as a double but infinite as a float; 1e-50
        // rounds to 0 and is kept.
        const float w = value ? json_read::to_single(*value) : 0.0f;
        if (!value || !std::isfinite(w)) {
            return NamError::weight(i);
        }
        variant.weights.push_back(w);
    }
    variant.version = std::move(version);
    variant.metadata = std::move(metadata);
    variant.max_value = max_value;
    variant.sample_rate = sample_rate;
    variant.size = size;
    return variant;
}

}  // namespace ondrel::nam
