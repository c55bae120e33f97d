/*
 * Builds test captures in memory: A2Weights holds the weights by part, flatten puts them in file
 * order, a2_file wraps them in a plain WaveNet file and container_file wraps several models in a
 * container. Integer literals such as 1 are stored as signed numbers, while count() in the shape
 * check accepts unsigned ones only, so the result has to be written to text and parsed again
 * before the reader takes it as A2.
 */
#include "capture_maker.hpp"

#include <cmath>
#include <random>

#include "ondrel-nam/model.hpp"

namespace ondrel::nam::testing {

A2Weights A2Weights::zeros(std::size_t channels) {
    const std::size_t c = channels;
    A2Weights w;
    w.channels = c;
    w.input_projection.assign(c, 0.0f);
    for (std::size_t k : a2_kernel_sizes) {
        w.conv.emplace_back(c * c * k, 0.0f);
        w.conv_bias.emplace_back(c, 0.0f);
        w.mixin.emplace_back(c, 0.0f);
        w.weights_1x1.emplace_back(c * c, 0.0f);
        w.bias_1x1.emplace_back(c, 0.0f);
    }
    w.head.assign(c * a2_head_taps, 0.0f);
    return w;
}

// zeros fixes the part sizes and fill only overwrites values. The parts draw from one generator in
// turn, so a changed order or size alters the later weights for a given seed.
A2Weights A2Weights::random(std::size_t channels, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto fill = [&rng](std::vector<float>& values, double scale) {
        std::uniform_real_distribution<double> u(-scale, scale);
        for (float& v : values) {
            v = static_cast<float>(u(rng));
        }
    };
    const double c = static_cast<double>(channels);
    A2Weights w = zeros(channels);
    fill(w.input_projection, 1.0);
    for (std::size_t l = 0; l < a2_layer_count; ++l) {
        // The range shrinks with the square root of the inputs per output channel: 3 channels and
        // a kernel of 6 give 1.2 / sqrt(18), about 0.28.
        fill(w.conv[l], 1.2 / std::sqrt(c * static_cast<double>(a2_kernel_sizes[l])));
        fill(w.conv_bias[l], 0.1);
        fill(w.mixin[l], 0.3);
        fill(w.weights_1x1[l], 0.4 / std::sqrt(c));
        fill(w.bias_1x1[l], 0.05);
    }
    fill(w.head, 0.5 / std::sqrt(c * 16.0));
    w.head_bias = 0.01f;
    w.head_scale = 0.7f;
    return w;
}

std::vector<float> A2Weights::flatten() const {
    std::vector<float> out(input_projection);
    for (std::size_t l = 0; l < conv.size(); ++l) {
        // The order must match the layout described at a2_weight_count. With 3 channels a layer of
        // kernel 6 adds 54 + 3 + 3 + 9 + 3 = 72 values, and the whole list has 1871.
        for (const auto* part : {&conv[l], &conv_bias[l], &mixin[l], &weights_1x1[l], &bias_1x1[l]}) {
            out.insert(out.end(), part->begin(), part->end());
        }
    }
    out.insert(out.end(), head.begin(), head.end());
    out.push_back(head_bias);
    out.push_back(head_scale);
    return out;
}

nlohmann::json a2_config(std::size_t channels) {
    nlohmann::json activations = nlohmann::json::array();
    for (std::size_t l = 0; l < a2_layer_count; ++l) {
        activations.push_back({{"type", "LeakyReLU"}, {"negative_slope", 0.01}});
    }
    nlohmann::json array = {
        {"input_size", 1},
        {"condition_size", 1},
        {"channels", channels},
        {"bottleneck", channels},
        {"kernel_sizes", a2_kernel_sizes},
        {"dilations", a2_dilations},
        {"activation", activations},
        {"gating_mode", "none"},
        {"gated", false},
        {"head1x1", {{"active", false}, {"out_channels", channels}, {"groups", 1}}},
        {"layer1x1", {{"active", true}, {"groups", 1}}},
        {"head", {{"out_channels", 1}, {"kernel_size", 16}, {"bias", true}}},
        {"conv_pre_film", false},
        {"groups_input", 1},
    };
    return {{"layers", nlohmann::json::array({array})}, {"head", nullptr}, {"head_scale", 0.02}};
}

nlohmann::json a2_file(std::size_t channels, const std::vector<float>& weights) {
    // Starts as an array so that an empty weight list becomes [] and not null, which check_a2
    // would report as an invalid field.
    nlohmann::json list = nlohmann::json::array();
    for (float w : weights) {
        list.push_back(static_cast<double>(w));
    }
    return {
        {"version", "0.5.4"},
        {"architecture", "WaveNet"},
        {"config", a2_config(channels)},
        {"weights", std::move(list)},
        {"sample_rate", 48000},
        {"metadata", {{"name", "Test capture"}, {"gear_type", "amp"}, {"loudness", -18.5}}},
    };
}

// `max_values` must be at least as long as `models`, since both are indexed together. Their order
// is free because the reader sorts.
nlohmann::json container_file(const std::vector<nlohmann::json>& models, const std::vector<double>& max_values) {
    nlohmann::json submodels = nlohmann::json::array();
    for (std::size_t i = 0; i < models.size(); ++i) {
        submodels.push_back({{"max_value", max_values[i]}, {"model", models[i]}});
    }
    return {
        {"version", "0.5.4"},
        {"architecture", "SlimmableContainer"},
        {"config", {{"submodels", std::move(submodels)}}},
        {"sample_rate", 48000},
        {"metadata", {{"name", "Container"}, {"gear_type", "pedal"}, {"loudness", -20.0}}},
    };
}

}  // namespace ondrel::nam::testing
