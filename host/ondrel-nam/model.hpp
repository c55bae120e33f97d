#pragma once
// The one network shape the player runs, "A2": a WaveNet with one array of 23 dilated convolution
// layers, small (3 channels) or large (8 channels), and the check that a file's WaveNet
// description has exactly that shape.
#include <array>
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "ondrel-nam/file.hpp"

namespace ondrel::nam {

inline constexpr std::size_t a2_layer_count = 23;
inline constexpr std::size_t a2_head_taps = 16;

// Kernel size and dilation of each layer, in order. Tap k of a layer looks
// dilation × (kernel − 1 − k) samples back, so its last tap is the current sample.
inline constexpr std::array<std::size_t, a2_layer_count> a2_kernel_sizes = {
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6};
inline constexpr std::array<std::size_t, a2_layer_count> a2_dilations = {
    1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239};

constexpr std::size_t a2_channels(NamSize size) { return size == NamSize::Small ? 3 : 8; }

// Weights of a network of `channels` channels: input projection, per layer the convolution,
// its bias, the input mix-in, the 1×1 and its bias, then the head taps, head bias and head scale.
constexpr std::size_t a2_weight_count(std::size_t channels) {
    std::size_t count = channels;
    for (std::size_t k : a2_kernel_sizes) {
        count += channels * channels * k + 3 * channels + channels * channels;
    }
    return count + channels * a2_head_taps + 2;
}

// Samples that one output depends on: the layers' reach, the head's 15 past sums and the current
// sample. After this many samples of silence the network answers as if silence had always been.
constexpr std::size_t a2_receptive_field() {
    std::size_t reach = 0;
    for (std::size_t l = 0; l < a2_layer_count; ++l) {
        reach += a2_dilations[l] * (a2_kernel_sizes[l] - 1);
    }
    return reach + (a2_head_taps - 1) + 1;
}

static_assert(a2_weight_count(3) == 1871 && a2_weight_count(8) == 12146);
static_assert(a2_receptive_field() == 6347);

// Checks that `model` (a plain file's top level or a submodel's "model") describes an A2 WaveNet and
// reads its weights. The shape failures give `NotA2` with the reason of the first failing check;
// a missing "config" or "weights" gives `Field`, a weight that is not a finite single-precision
// number gives `Weight`. The weight count is checked later, when the network is built.
NamResult<NamVariant> check_a2(const nlohmann::json& model, double max_value, std::string version,
                               float sample_rate, NamMetadata metadata);

}  // namespace ondrel::nam
