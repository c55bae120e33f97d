#pragma once
// Writes A2 capture files with chosen weights, for the tests and the benchmark.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrel::nam::testing {

// The parameters of an A2 network, by role. Index order: conv[l][(i·C + j)·K + k] (output i,
// input j, tap k); weights_1x1[l][i·C + j]; head[c·16 + k].
struct A2Weights {
    std::size_t channels = 3;
    std::vector<float> input_projection;
    std::vector<std::vector<float>> conv, conv_bias, mixin, weights_1x1, bias_1x1;
    std::vector<float> head;
    float head_bias = 0.0f;
    float head_scale = 1.0f;

    // All zero, of the right sizes.
    static A2Weights zeros(std::size_t channels);
    // Seeded uniform values scaled by fan-in, so that outputs stay of order one.
    static A2Weights random(std::size_t channels, std::uint32_t seed);

    // The weight list in file order.
    std::vector<float> flatten() const;
};

// The "config" of an A2 WaveNet.
nlohmann::json a2_config(std::size_t channels);

// A plain WaveNet file holding `weights` (any length) with the config of `channels` channels.
nlohmann::json a2_file(std::size_t channels, const std::vector<float>& weights);

// A SlimmableContainer whose submodels are `models` (each a WaveNet file object) with the given
// max_values.
nlohmann::json container_file(const std::vector<nlohmann::json>& models, const std::vector<double>& max_values);

}  // namespace ondrel::nam::testing
