#pragma once
// The runnable A2 WaveNet and `load_capture`, the one entry point for reading a capture.
//
// Threads: `load_capture` and the `create` functions run on the main thread and allocate every
// buffer the network will ever use. `process`, `process_sample` and `process_block` run on the
// audio thread: they never allocate, free, lock or fail. A model is used by one thread at a time.
//
// Every path of one network computes each output with the same single-precision operations in
// the same order (multiply-adds into two partial sums per channel, fused or plain as the network's
// kernels are), so the output depends only on the sequence of input samples, never on how it is
// split into buffers.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ondrel-nam/file.hpp"
#include "ondrel-nam/model.hpp"

namespace ondrel::nam {

// The maximum block of a model made by `load_capture`.
inline constexpr std::size_t capture_max_block = 256;

// Which arithmetic kernels a network runs.
// - `best`: the fused sixteen-lane kernels where the processor has AVX-512 as well, else the fused
//   eight-lane kernels where it has AVX2 and FMA, else `portable`.
// - `avx2`: the fused eight-lane kernels even where AVX-512 is present, so that they can be
//   checked and measured there; `portable` on a processor without AVX2 and FMA.
// - `scalar`: fused, one sample at a time; bit-identical to the fused vector kernels, so that
//   this can be checked on machines that have the vector instructions.
// - `portable`: plain multiply and add (no fused operation), four SSE2 lanes on x86; what runs on
//   a processor without AVX2 and FMA. Its outputs differ from the fused ones by rounding only.
enum class Kernels { best, avx2, scalar, portable };

// A ring of past channel vectors that a single sample and a whole block of at most `mirror`
// samples can both read without wrapping: the first `mirror` entries are kept a second time just
// past the ring, so any run of at most `mirror` entries starting inside the ring is contiguous.
// Channels are stored one after the other, each `stride()` = ring size + mirror values long.
class History {
public:
    History() = default;
    // The ring is the smallest power of two of at least `span` entries; all entries start at zero.
    History(std::size_t span, std::size_t mirror, std::size_t channels);

    // Appends n ≤ mirror vectors: channel c's n values are read from rows + c × row_stride.
    void write(const float* rows, std::size_t row_stride, std::size_t n) noexcept;

    std::size_t ring_size() const { return ring_size_; }
    std::size_t mask() const { return ring_size_ - 1; }
    std::size_t mirror() const { return mirror_; }
    std::size_t position() const { return position_; }
    std::size_t stride() const { return ring_size_ + mirror_; }
    const float* data() const { return entries_.data(); }

private:
    std::size_t ring_size_ = 1;
    std::size_t mirror_ = 0;
    std::size_t position_ = 0;
    std::size_t channels_ = 0;
    std::vector<float> entries_;
};

// The A2 network with C channels (3 or 8).
template <std::size_t C>
class WaveNet {
public:
    static_assert(C == 3 || C == 8);

    struct Layer {
        std::size_t kernel_size = 0;
        std::size_t dilation = 0;
        std::vector<float> conv_weights;         // [tap k][input j][output i]
        std::array<float, C> conv_bias{};
        std::array<float, C> mixin{};
        std::array<float, C * C> weights_1x1{};  // [input j][output i]
        std::array<float, C> bias_1x1{};
        History history;                         // this layer's inputs
    };

    // Fills the parameters from the weight list (or fails with `WeightCount` before allocating),
    // allocates the histories and scratch for blocks of up to `max_block` samples (0 counts as 1)
    // and runs the warm-up, so that the first real sample sees a past of silence.
    static NamResult<WaveNet> create(const std::vector<float>& weights, std::size_t max_block,
                                     Kernels kernels = Kernels::best);

    WaveNet(WaveNet&&) noexcept = default;
    WaveNet& operator=(WaveNet&&) noexcept = default;
    WaveNet(const WaveNet&) = delete;
    WaveNet& operator=(const WaveNet&) = delete;

    float process_sample(float x) noexcept;
    // Reads n samples (1 ≤ n ≤ max_block) from `input()` and writes n outputs to `out`.
    void process_block(std::size_t n, float* out) noexcept;

    float* input() noexcept { return input_.data(); }
    std::size_t max_block() const { return max_block_; }

private:
    WaveNet() = default;

    void run_layer(Layer& layer, std::size_t n) noexcept;
    void run_head(std::size_t n, float* out) noexcept;

    std::vector<Layer> layers_;
    std::array<float, C> input_projection_{};
    std::array<float, a2_head_taps * C> head_weights_{};  // [tap k][channel c]
    float head_bias_ = 0.0f;
    float head_scale_ = 0.0f;
    History head_history_;
    std::size_t max_block_ = 1;
    enum class Path { fused_wide, fused_lanes, fused_single, plain };
    Path path_ = Path::plain;
    // Scratch of one block; channel-major, channel c at c × max_block.
    std::vector<float> input_;
    std::vector<float> layer_inputs_;
    std::vector<float> head_sums_;
};

using WaveNetSmall = WaveNet<3>;
using WaveNetLarge = WaveNet<8>;

// A loaded capture: its network with the variant's version, metadata and sample rate.
class NamModel {
public:
    // Builds the network of the variant's size; fails only with `WeightCount`.
    static NamResult<NamModel> create(const NamVariant& variant, std::size_t max_block,
                                      Kernels kernels = Kernels::best);

    NamModel(NamModel&&) noexcept = default;
    NamModel& operator=(NamModel&&) noexcept = default;
    NamModel(const NamModel&) = delete;
    NamModel& operator=(const NamModel&) = delete;

    // Replaces every sample by the network's output for it, in chunks of the maximum block; a
    // chunk of one sample takes the per-sample path. An empty buffer changes nothing.
    void process(std::span<float> samples) noexcept;

    const std::string& version() const { return version_; }
    const NamMetadata& metadata() const { return metadata_; }
    float sample_rate() const { return sample_rate_; }
    NamSize size() const { return network_.index() == 0 ? NamSize::Small : NamSize::Large; }
    std::size_t max_block() const;

private:
    NamModel(std::variant<WaveNetSmall, WaveNetLarge> network, const NamVariant& variant);

    std::variant<WaveNetSmall, WaveNetLarge> network_;
    std::string version_;
    NamMetadata metadata_;
    float sample_rate_ = 48000.0f;
};

// Reads one capture file (its UTF-8 JSON text), takes the variant with the greatest max_value
// (the later one among equals) and builds it for blocks of `capture_max_block` samples.
NamResult<NamModel> load_capture(std::string_view bytes);

}  // namespace ondrel::nam
