#include "ondrel-nam/engine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ONDREL_NAM_X86 1
#endif

namespace ondrel::nam {

// ---------------------------------------------------------------------------------------------
// History

History::History(std::size_t span, std::size_t mirror, std::size_t channels)
    : ring_size_(std::bit_ceil(std::max<std::size_t>(span, 1))),
      mirror_(mirror),
      channels_(channels),
      entries_(channels * (ring_size_ + mirror), 0.0f) {}

void History::write(const float* rows, std::size_t row_stride, std::size_t n) noexcept {
    const std::size_t b = position_;
    const std::size_t z = ring_size_;
    const std::size_t first = std::min(n, z - b);
    const std::size_t rest = n - first;
    for (std::size_t c = 0; c < channels_; ++c) {
        float* row = entries_.data() + c * stride();
        const float* src = rows + c * row_stride;
        std::copy(src, src + first, row + b);
        if (b < mirror_) {
            const std::size_t end = std::min(b + first, mirror_);
            std::copy(row + b, row + end, row + b + z);
        }
        if (rest > 0) {
            // The wrapped part starts at entry 0 and, being at most one block, lies below the mirror.
            std::copy(src + first, src + n, row);
            std::copy(src + first, src + n, row + z);
        }
    }
    position_ = (b + n) & (z - 1);
}

// ---------------------------------------------------------------------------------------------
// Kernels. Per output channel the dilated convolution runs in two partial sums: inputs of even
// index go to the first (which starts at the bias plus the mix-in), odd ones to the second; taps
// run oldest first and within a tap the inputs ascend. The 1×1 does the same from its bias. The
// head sums each channel's 16 taps from zero and adds the channels in groups of four.
//
// Two kinds of arithmetic: fused (each multiply-add rounded once) and plain (a product, then a sum).
// In each, the scalar kernel computes one sample and the vector kernel several consecutive
// samples, one per lane, with exactly the same operations per lane, so the two agree bit for bit:
// the fused vector kernels run sixteen AVX-512 or eight AVX2 lanes, the plain one four SSE2 lanes. The plain kernels
// are what a processor without FMA runs, where a fused multiply-add is a slow library call.

namespace {

constexpr float leak = 0.01f;

// a × b + c, rounded once (fused) or twice (plain, which is what a processor without FMA does fast).
template <bool Fused>
inline float madd(float a, float b, float c) noexcept {
    if constexpr (Fused) {
        return std::fma(a, b, c);
    } else {
        return a * b + c;
    }
}

template <std::size_t C>
using Layer = typename WaveNet<C>::Layer;

// Layer step for sample t of the block. x: the block's raw input; h, g: the layer inputs and head
// sums of the block, channel-major with `m` values per channel.
template <std::size_t C, bool Fused>
void layer_sample(const Layer<C>& layer, const std::size_t* bases, const float* x, float* h,
                  float* g, std::size_t m, std::size_t t) noexcept {
    const float* hist = layer.history.data();
    const std::size_t stride = layer.history.stride();
    const std::size_t taps = layer.kernel_size;
    float a[C];
    for (std::size_t i = 0; i < C; ++i) {
        float even = madd<Fused>(layer.mixin[i], x[t], layer.conv_bias[i]);
        float odd = 0.0f;
        for (std::size_t k = 0; k < taps; ++k) {
            const float* tap = hist + bases[k] + t;
            const float* w = layer.conv_weights.data() + k * C * C;
            for (std::size_t j = 0; j < C; ++j) {
                if (j % 2 == 0) {
                    even = madd<Fused>(w[j * C + i], tap[j * stride], even);
                } else {
                    odd = madd<Fused>(w[j * C + i], tap[j * stride], odd);
                }
            }
        }
        const float z = even + odd;
        a[i] = z < 0.0f ? z * leak : z;
        g[i * m + t] = a[i] + g[i * m + t];
    }
    for (std::size_t i = 0; i < C; ++i) {
        float even = layer.bias_1x1[i];
        float odd = 0.0f;
        for (std::size_t j = 0; j < C; ++j) {
            if (j % 2 == 0) {
                even = madd<Fused>(layer.weights_1x1[j * C + i], a[j], even);
            } else {
                odd = madd<Fused>(layer.weights_1x1[j * C + i], a[j], odd);
            }
        }
        h[i * m + t] = (even + odd) + h[i * m + t];
    }
}

template <std::size_t C>
float channel_total(const float* s, float bias) noexcept {
    if constexpr (C == 3) {
        const float s0 = (s[0] + s[1]) + s[2];
        return s0 + bias;
    } else {
        const float s0 = ((s[0] + s[1]) + s[2]) + s[3];
        const float s1 = ((s[4] + s[5]) + s[6]) + s[7];
        return s1 + (s0 + bias);
    }
}

template <std::size_t C, bool Fused>
float head_sample(const History& history, const std::size_t* bases, const float* weights, float bias,
                  float scale, std::size_t t) noexcept {
    const float* hist = history.data();
    const std::size_t stride = history.stride();
    float s[C];
    for (std::size_t c = 0; c < C; ++c) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < a2_head_taps; ++k) {
            sum = madd<Fused>(weights[k * C + c], hist[c * stride + bases[k] + t], sum);
        }
        s[c] = sum;
    }
    return scale * channel_total<C>(s, bias);
}

#ifdef ONDREL_NAM_X86

#define ONDREL_NAM_VECTOR __attribute__((target("avx2,fma")))

// Output channels per pass: the partial sums of a group stay in registers.
template <std::size_t C>
constexpr std::size_t channel_group = C == 3 ? 3 : 4;

// The fused kernels in eight AVX2 lanes: per lane the operations of `layer_sample<C, true>` and
// `head_sample<C, true>`. `H` registers of eight lanes each hold 8 × H consecutive samples of one
// channel (the mirrored history keeps a tap's samples contiguous), and every weight broadcast
// serves all of them. A partial sum's chain only has to keep its own order, so the even and the
// odd sums of a group of `G` output channels run one after the other (the even ones wait on the
// stack meanwhile): G × H independent sums in registers, with the broadcast weights or the tap
// values beside them (AVX2 has sixteen), enough to keep both FMA units busy through their latency.
#define ONDREL_NAM_VECTOR_STEP __attribute__((target("avx2,fma"), always_inline)) inline

template <std::size_t G, std::size_t H>
using Sums8 = __m256[G][H];

// One input channel's term of G sums over H registers: sums[ii][q] += w[ii] × row[8q …]. Whichever
// of the weights and the row's registers are fewer is held while the other streams past.
template <std::size_t G, std::size_t H>
ONDREL_NAM_VECTOR_STEP void add_row(Sums8<G, H>& sums, const float* row, const float* w) noexcept {
    if constexpr (G <= H) {
        __m256 wv[G];
#pragma GCC unroll 8
        for (std::size_t ii = 0; ii < G; ++ii) wv[ii] = _mm256_broadcast_ss(w + ii);
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) {
            const __m256 tv = _mm256_loadu_ps(row + 8 * q);
#pragma GCC unroll 8
            for (std::size_t ii = 0; ii < G; ++ii) sums[ii][q] = _mm256_fmadd_ps(wv[ii], tv, sums[ii][q]);
        }
    } else {
        __m256 tv[H];
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) tv[q] = _mm256_loadu_ps(row + 8 * q);
#pragma GCC unroll 8
        for (std::size_t ii = 0; ii < G; ++ii) {
            const __m256 wv = _mm256_broadcast_ss(w + ii);
#pragma GCC unroll 8
            for (std::size_t q = 0; q < H; ++q) sums[ii][q] = _mm256_fmadd_ps(wv, tv[q], sums[ii][q]);
        }
    }
}

// The dilated convolution's sums of parity P (input channels j ≡ P mod 2) for output channels
// i0 … i0 + G − 1, taps oldest first, added to `sums`.
template <std::size_t C, std::size_t G, std::size_t H, std::size_t P>
ONDREL_NAM_VECTOR_STEP void conv_parity(const Layer<C>& layer, const std::size_t* bases, std::size_t t,
                                        std::size_t i0, Sums8<G, H>& sums) noexcept {
    const float* hist = layer.history.data() + t;
    const std::size_t stride = layer.history.stride();
    const float* w = layer.conv_weights.data() + i0;
    for (std::size_t k = 0; k < layer.kernel_size; ++k) {
        const float* tap = hist + bases[k];
#pragma GCC unroll 8
        for (std::size_t j = P; j < C; j += 2) add_row<G, H>(sums, tap + j * stride, w + j * C);
        w += C * C;
    }
}

// The 1×1's sums of parity P for output channels i0 … i0 + G − 1, from the activations `a`
// (channel j's 8 × H values at a + 8 × H × j).
template <std::size_t C, std::size_t G, std::size_t H, std::size_t P>
ONDREL_NAM_VECTOR_STEP void mix_parity(const Layer<C>& layer, const float* a, std::size_t i0,
                                       Sums8<G, H>& sums) noexcept {
#pragma GCC unroll 8
    for (std::size_t j = P; j < C; j += 2) add_row<G, H>(sums, a + 8 * H * j, layer.weights_1x1.data() + j * C + i0);
}

// z times the leak where z is below zero, else z. The sign bit picks, so a z of −0 or a NaN with
// its sign bit set takes the product too, which is the same value (−0, the same NaN).
ONDREL_NAM_VECTOR_STEP __m256 leaky(__m256 z, __m256 leak_v) noexcept {
    return _mm256_blendv_ps(z, _mm256_mul_ps(z, leak_v), z);
}

// The even partial sums wait in `kept` (G · 8 · H floats, 32-byte aligned) while the odd ones use
// their registers.
template <std::size_t G, std::size_t H>
ONDREL_NAM_VECTOR_STEP void set_aside(const Sums8<G, H>& sums, float* kept) noexcept {
#pragma GCC unroll 8
    for (std::size_t ii = 0; ii < G; ++ii) {
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) _mm256_store_ps(kept + 8 * (H * ii + q), sums[ii][q]);
    }
}

template <std::size_t G, std::size_t H>
ONDREL_NAM_VECTOR_STEP void clear(Sums8<G, H>& sums) noexcept {
#pragma GCC unroll 8
    for (std::size_t ii = 0; ii < G; ++ii) {
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) sums[ii][q] = _mm256_setzero_ps();
    }
}

// Convolution with mix-in, activation and head sum of output channels i0 … i0 + G − 1 for
// samples t … t + 8H − 1; the activations go to `a` (channel i's 8H values at a + 8H × i).
template <std::size_t C, std::size_t G, std::size_t H>
ONDREL_NAM_VECTOR_STEP void conv_group(const Layer<C>& layer, const std::size_t* bases, const float* x, float* g,
                                       std::size_t m, std::size_t t, std::size_t i0, float* a) noexcept {
    Sums8<G, H> even;
#pragma GCC unroll 8
    for (std::size_t ii = 0; ii < G; ++ii) {
        const __m256 mix = _mm256_broadcast_ss(&layer.mixin[i0 + ii]);
        const __m256 bias = _mm256_broadcast_ss(&layer.conv_bias[i0 + ii]);
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) even[ii][q] = _mm256_fmadd_ps(mix, _mm256_loadu_ps(x + t + 8 * q), bias);
    }
    conv_parity<C, G, H, 0>(layer, bases, t, i0, even);
    alignas(32) float kept[G * 8 * H];
    set_aside(even, kept);
    Sums8<G, H> odd;
    clear(odd);
    conv_parity<C, G, H, 1>(layer, bases, t, i0, odd);
    const __m256 leak_v = _mm256_set1_ps(leak);
#pragma GCC unroll 8
    for (std::size_t ii = 0; ii < G; ++ii) {
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) {
            const __m256 av = leaky(_mm256_add_ps(_mm256_load_ps(kept + 8 * (H * ii + q)), odd[ii][q]), leak_v);
            _mm256_store_ps(a + 8 * (H * (i0 + ii) + q), av);
            float* gp = g + (i0 + ii) * m + t + 8 * q;
            _mm256_storeu_ps(gp, _mm256_add_ps(av, _mm256_loadu_ps(gp)));
        }
    }
}

// The 1×1 of output channels i0 … i0 + G − 1 from the activations `a`, added to the layer inputs.
template <std::size_t C, std::size_t G, std::size_t H>
ONDREL_NAM_VECTOR_STEP void mix_group(const Layer<C>& layer, const float* a, float* h, std::size_t m, std::size_t t,
                                      std::size_t i0) noexcept {
    Sums8<G, H> even;
#pragma GCC unroll 8
    for (std::size_t ii = 0; ii < G; ++ii) {
        const __m256 bias = _mm256_broadcast_ss(&layer.bias_1x1[i0 + ii]);
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) even[ii][q] = bias;
    }
    mix_parity<C, G, H, 0>(layer, a, i0, even);
    alignas(32) float kept[G * 8 * H];
    set_aside(even, kept);
    Sums8<G, H> odd;
    clear(odd);
    mix_parity<C, G, H, 1>(layer, a, i0, odd);
#pragma GCC unroll 8
    for (std::size_t ii = 0; ii < G; ++ii) {
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) {
            float* hp = h + (i0 + ii) * m + t + 8 * q;
            const __m256 sum = _mm256_add_ps(_mm256_load_ps(kept + 8 * (H * ii + q)), odd[ii][q]);
            _mm256_storeu_ps(hp, _mm256_add_ps(sum, _mm256_loadu_ps(hp)));
        }
    }
}

// The whole layer step for samples t … t + 8H − 1: convolution with mix-in, activation, head sum,
// 1×1 and residual in one pass, the activations kept on the stack between the two halves.
template <std::size_t C, std::size_t H>
ONDREL_NAM_VECTOR void layer_eight(const Layer<C>& layer, const std::size_t* bases, const float* x, float* h,
                                   float* g, std::size_t m, std::size_t t) noexcept {
    constexpr std::size_t group = channel_group<C>;
    alignas(32) float a[C * 8 * H];
    for (std::size_t i0 = 0; i0 < C; i0 += group) conv_group<C, group, H>(layer, bases, x, g, m, t, i0, a);
    for (std::size_t i0 = 0; i0 < C; i0 += group) mix_group<C, group, H>(layer, a, h, m, t, i0);
}

// Registers of samples per call in a block's long runs, then the shorter ones down to one: three
// channels take four registers (twelve sums of a group), eight take two (eight sums of a group of
// four, which measured faster than twelve sums in groups of three).
template <std::size_t C>
constexpr std::size_t eight_rows = C == 3 ? 4 : 2;
template <std::size_t C>
constexpr std::size_t eight_head_rows = C == 3 ? 2 : 1;

template <std::size_t C, std::size_t H>
ONDREL_NAM_VECTOR void head_eight(const History& history, const std::size_t* bases, const float* weights,
                                  float bias, float scale, float* out, std::size_t t) noexcept {
    const float* hist = history.data();
    const std::size_t stride = history.stride();
    __m256 s[C][H];
#pragma GCC unroll 8
    for (std::size_t c = 0; c < C; ++c) {
#pragma GCC unroll 8
        for (std::size_t q = 0; q < H; ++q) s[c][q] = _mm256_setzero_ps();
        const float* row = hist + c * stride + t;
#pragma GCC unroll 16
        for (std::size_t k = 0; k < a2_head_taps; ++k) {
            const __m256 wv = _mm256_broadcast_ss(weights + k * C + c);
#pragma GCC unroll 8
            for (std::size_t q = 0; q < H; ++q) {
                s[c][q] = _mm256_fmadd_ps(wv, _mm256_loadu_ps(row + bases[k] + 8 * q), s[c][q]);
            }
        }
    }
    const __m256 bias_v = _mm256_set1_ps(bias);
    const __m256 scale_v = _mm256_set1_ps(scale);
#pragma GCC unroll 8
    for (std::size_t q = 0; q < H; ++q) {
        __m256 total;
        if constexpr (C == 3) {
            const __m256 s0 = _mm256_add_ps(_mm256_add_ps(s[0][q], s[1][q]), s[2][q]);
            total = _mm256_add_ps(s0, bias_v);
        } else {
            const __m256 s0 = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(s[0][q], s[1][q]), s[2][q]), s[3][q]);
            const __m256 s1 = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(s[4][q], s[5][q]), s[6][q]), s[7][q]);
            total = _mm256_add_ps(s1, _mm256_add_ps(s0, bias_v));
        }
        _mm256_storeu_ps(out + t + 8 * q, _mm256_mul_ps(scale_v, total));
    }
}

// The fused kernels in sixteen AVX-512 lanes: per lane the operations of `layer_sample<C, true>`
// and `head_sample<C, true>`, so they agree bit for bit with the eight-lane and single-sample
// kernels, and a block may mix all three. `H` registers of sixteen lanes each make 16 × H
// consecutive samples per call; the registers share every weight broadcast.
#define ONDREL_NAM_WIDE __attribute__((target("avx512f,avx2,fma")))

template <std::size_t C, std::size_t H>
constexpr std::size_t wide_group = H == 1 || C == 3 ? C : 4;

template <std::size_t C, std::size_t H>
ONDREL_NAM_WIDE void layer_sixteen(const Layer<C>& layer, const std::size_t* bases, const float* x, float* h,
                                   float* g, std::size_t m, std::size_t t) noexcept {
    constexpr std::size_t group = wide_group<C, H>;
    const float* hist = layer.history.data();
    const std::size_t stride = layer.history.stride();
    const std::size_t taps = layer.kernel_size;
    const __m512 zero = _mm512_setzero_ps();
    const __m512 leak_v = _mm512_set1_ps(leak);
    __m512 xv[H];
#pragma GCC unroll 4
    for (std::size_t q = 0; q < H; ++q) xv[q] = _mm512_loadu_ps(x + t + 16 * q);
    __m512 a[C][H];
    for (std::size_t i0 = 0; i0 < C; i0 += group) {
        __m512 even[group][H];
        __m512 odd[group][H];
#pragma GCC unroll 8
        for (std::size_t ii = 0; ii < group; ++ii) {
            const __m512 mix = _mm512_set1_ps(layer.mixin[i0 + ii]);
            const __m512 bias = _mm512_set1_ps(layer.conv_bias[i0 + ii]);
#pragma GCC unroll 4
            for (std::size_t q = 0; q < H; ++q) {
                even[ii][q] = _mm512_fmadd_ps(mix, xv[q], bias);
                odd[ii][q] = zero;
            }
        }
        for (std::size_t k = 0; k < taps; ++k) {
            const float* tap = hist + bases[k] + t;
            const float* w = layer.conv_weights.data() + k * C * C + i0;
#pragma GCC unroll 8
            for (std::size_t j = 0; j < C; ++j) {
                __m512 tv[H];
#pragma GCC unroll 4
                for (std::size_t q = 0; q < H; ++q) tv[q] = _mm512_loadu_ps(tap + j * stride + 16 * q);
#pragma GCC unroll 8
                for (std::size_t ii = 0; ii < group; ++ii) {
                    const __m512 wv = _mm512_set1_ps(w[j * C + ii]);
#pragma GCC unroll 4
                    for (std::size_t q = 0; q < H; ++q) {
                        if (j % 2 == 0) {
                            even[ii][q] = _mm512_fmadd_ps(wv, tv[q], even[ii][q]);
                        } else {
                            odd[ii][q] = _mm512_fmadd_ps(wv, tv[q], odd[ii][q]);
                        }
                    }
                }
            }
        }
#pragma GCC unroll 8
        for (std::size_t ii = 0; ii < group; ++ii) {
#pragma GCC unroll 4
            for (std::size_t q = 0; q < H; ++q) {
                const __m512 z = _mm512_add_ps(even[ii][q], odd[ii][q]);
                const __mmask16 negative = _mm512_cmp_ps_mask(z, zero, _CMP_LT_OQ);
                const __m512 av = _mm512_mask_mul_ps(z, negative, z, leak_v);
                a[i0 + ii][q] = av;
                float* gp = g + (i0 + ii) * m + t + 16 * q;
                _mm512_storeu_ps(gp, _mm512_add_ps(av, _mm512_loadu_ps(gp)));
            }
        }
    }
    for (std::size_t i0 = 0; i0 < C; i0 += group) {
        __m512 even[group][H];
        __m512 odd[group][H];
#pragma GCC unroll 8
        for (std::size_t ii = 0; ii < group; ++ii) {
            const __m512 bias = _mm512_set1_ps(layer.bias_1x1[i0 + ii]);
#pragma GCC unroll 4
            for (std::size_t q = 0; q < H; ++q) {
                even[ii][q] = bias;
                odd[ii][q] = zero;
            }
        }
#pragma GCC unroll 8
        for (std::size_t j = 0; j < C; ++j) {
#pragma GCC unroll 8
            for (std::size_t ii = 0; ii < group; ++ii) {
                const __m512 wv = _mm512_set1_ps(layer.weights_1x1[j * C + i0 + ii]);
#pragma GCC unroll 4
                for (std::size_t q = 0; q < H; ++q) {
                    if (j % 2 == 0) {
                        even[ii][q] = _mm512_fmadd_ps(wv, a[j][q], even[ii][q]);
                    } else {
                        odd[ii][q] = _mm512_fmadd_ps(wv, a[j][q], odd[ii][q]);
                    }
                }
            }
        }
#pragma GCC unroll 8
        for (std::size_t ii = 0; ii < group; ++ii) {
#pragma GCC unroll 4
            for (std::size_t q = 0; q < H; ++q) {
                float* hp = h + (i0 + ii) * m + t + 16 * q;
                _mm512_storeu_ps(hp, _mm512_add_ps(_mm512_add_ps(even[ii][q], odd[ii][q]), _mm512_loadu_ps(hp)));
            }
        }
    }
}

template <std::size_t C>
ONDREL_NAM_WIDE void head_sixteen(const History& history, const std::size_t* bases, const float* weights,
                                  float bias, float scale, float* out, std::size_t t) noexcept {
    const float* hist = history.data();
    const std::size_t stride = history.stride();
    __m512 s[C];
#pragma GCC unroll 8
    for (std::size_t c = 0; c < C; ++c) {
        __m512 sum = _mm512_setzero_ps();
        const float* row = hist + c * stride + t;
#pragma GCC unroll 16
        for (std::size_t k = 0; k < a2_head_taps; ++k) {
            sum = _mm512_fmadd_ps(_mm512_set1_ps(weights[k * C + c]), _mm512_loadu_ps(row + bases[k]), sum);
        }
        s[c] = sum;
    }
    const __m512 bias_v = _mm512_set1_ps(bias);
    __m512 total;
    if constexpr (C == 3) {
        const __m512 s0 = _mm512_add_ps(_mm512_add_ps(s[0], s[1]), s[2]);
        total = _mm512_add_ps(s0, bias_v);
    } else {
        const __m512 s0 = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(s[0], s[1]), s[2]), s[3]);
        const __m512 s1 = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(s[4], s[5]), s[6]), s[7]);
        total = _mm512_add_ps(s1, _mm512_add_ps(s0, bias_v));
    }
    _mm512_storeu_ps(out + t, _mm512_mul_ps(_mm512_set1_ps(scale), total));
}

// The plain kernels in four SSE2 lanes: the operations of `layer_sample<C, false>` and
// `head_sample<C, false>` per lane, a product then a sum, so they agree with them bit for bit.
#ifdef __SSE2__
#define ONDREL_NAM_SSE2 1

inline __m128 plain_madd(__m128 a, __m128 b, __m128 c) noexcept { return _mm_add_ps(_mm_mul_ps(a, b), c); }

// `H` registers of four lanes each: 4 × H consecutive samples per call. Two registers share every
// weight broadcast, which SSE2 makes with a shuffle.
template <std::size_t C, std::size_t H>
constexpr std::size_t plain_group = H == 1 ? channel_group<C> : (C == 3 ? 3 : 2);

template <std::size_t C, std::size_t H>
void layer_plain(const Layer<C>& layer, const std::size_t* bases, const float* x, float* h, float* g,
                 std::size_t m, std::size_t t) noexcept {
    constexpr std::size_t group = plain_group<C, H>;
    const float* hist = layer.history.data();
    const std::size_t stride = layer.history.stride();
    const std::size_t taps = layer.kernel_size;
    const __m128 zero = _mm_setzero_ps();
    const __m128 leak_v = _mm_set1_ps(leak);
    __m128 xv[H];
#pragma GCC unroll 2
    for (std::size_t q = 0; q < H; ++q) xv[q] = _mm_loadu_ps(x + t + 4 * q);
    __m128 a[C][H];
    for (std::size_t i0 = 0; i0 < C; i0 += group) {
        __m128 even[group][H];
        __m128 odd[group][H];
#pragma GCC unroll 4
        for (std::size_t ii = 0; ii < group; ++ii) {
            const __m128 mix = _mm_set1_ps(layer.mixin[i0 + ii]);
            const __m128 bias = _mm_set1_ps(layer.conv_bias[i0 + ii]);
#pragma GCC unroll 4
            for (std::size_t q = 0; q < H; ++q) {
                even[ii][q] = plain_madd(mix, xv[q], bias);
                odd[ii][q] = zero;
            }
        }
        for (std::size_t k = 0; k < taps; ++k) {
            const float* tap = hist + bases[k] + t;
            const float* w = layer.conv_weights.data() + k * C * C + i0;
#pragma GCC unroll 8
            for (std::size_t j = 0; j < C; ++j) {
                __m128 tv[H];
#pragma GCC unroll 2
                for (std::size_t q = 0; q < H; ++q) tv[q] = _mm_loadu_ps(tap + j * stride + 4 * q);
#pragma GCC unroll 4
                for (std::size_t ii = 0; ii < group; ++ii) {
                    const __m128 wv = _mm_set1_ps(w[j * C + ii]);
#pragma GCC unroll 2
                    for (std::size_t q = 0; q < H; ++q) {
                        if (j % 2 == 0) {
                            even[ii][q] = plain_madd(wv, tv[q], even[ii][q]);
                        } else {
                            odd[ii][q] = plain_madd(wv, tv[q], odd[ii][q]);
                        }
                    }
                }
            }
        }
#pragma GCC unroll 4
        for (std::size_t ii = 0; ii < group; ++ii) {
#pragma GCC unroll 4
            for (std::size_t q = 0; q < H; ++q) {
                const __m128 z = _mm_add_ps(even[ii][q], odd[ii][q]);
                const __m128 negative = _mm_cmplt_ps(z, zero);
                const __m128 av =
                    _mm_or_ps(_mm_and_ps(negative, _mm_mul_ps(z, leak_v)), _mm_andnot_ps(negative, z));
                a[i0 + ii][q] = av;
                float* gp = g + (i0 + ii) * m + t + 4 * q;
                _mm_storeu_ps(gp, _mm_add_ps(av, _mm_loadu_ps(gp)));
            }
        }
    }
    for (std::size_t i0 = 0; i0 < C; i0 += group) {
        __m128 even[group][H];
        __m128 odd[group][H];
#pragma GCC unroll 4
        for (std::size_t ii = 0; ii < group; ++ii) {
            const __m128 bias = _mm_set1_ps(layer.bias_1x1[i0 + ii]);
#pragma GCC unroll 4
            for (std::size_t q = 0; q < H; ++q) {
                even[ii][q] = bias;
                odd[ii][q] = zero;
            }
        }
#pragma GCC unroll 8
        for (std::size_t j = 0; j < C; ++j) {
#pragma GCC unroll 4
            for (std::size_t ii = 0; ii < group; ++ii) {
                const __m128 wv = _mm_set1_ps(layer.weights_1x1[j * C + i0 + ii]);
#pragma GCC unroll 2
                for (std::size_t q = 0; q < H; ++q) {
                    if (j % 2 == 0) {
                        even[ii][q] = plain_madd(wv, a[j][q], even[ii][q]);
                    } else {
                        odd[ii][q] = plain_madd(wv, a[j][q], odd[ii][q]);
                    }
                }
            }
        }
#pragma GCC unroll 4
        for (std::size_t ii = 0; ii < group; ++ii) {
#pragma GCC unroll 4
            for (std::size_t q = 0; q < H; ++q) {
                float* hp = h + (i0 + ii) * m + t + 4 * q;
                _mm_storeu_ps(hp, _mm_add_ps(_mm_add_ps(even[ii][q], odd[ii][q]), _mm_loadu_ps(hp)));
            }
        }
    }
}

template <std::size_t C>
void head_four(const History& history, const std::size_t* bases, const float* weights, float bias, float scale,
               float* out, std::size_t t) noexcept {
    const float* hist = history.data();
    const std::size_t stride = history.stride();
    __m128 s[C];
#pragma GCC unroll 8
    for (std::size_t c = 0; c < C; ++c) {
        __m128 sum = _mm_setzero_ps();
        const float* row = hist + c * stride + t;
#pragma GCC unroll 16
        for (std::size_t k = 0; k < a2_head_taps; ++k) {
            sum = plain_madd(_mm_set1_ps(weights[k * C + c]), _mm_loadu_ps(row + bases[k]), sum);
        }
        s[c] = sum;
    }
    const __m128 bias_v = _mm_set1_ps(bias);
    __m128 total;
    if constexpr (C == 3) {
        const __m128 s0 = _mm_add_ps(_mm_add_ps(s[0], s[1]), s[2]);
        total = _mm_add_ps(s0, bias_v);
    } else {
        const __m128 s0 = _mm_add_ps(_mm_add_ps(_mm_add_ps(s[0], s[1]), s[2]), s[3]);
        const __m128 s1 = _mm_add_ps(_mm_add_ps(_mm_add_ps(s[4], s[5]), s[6]), s[7]);
        total = _mm_add_ps(s1, _mm_add_ps(s0, bias_v));
    }
    _mm_storeu_ps(out + t, _mm_mul_ps(_mm_set1_ps(scale), total));
}

#endif

bool has_vector_kernels() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool has_wide_kernels() { return has_vector_kernels() && __builtin_cpu_supports("avx512f"); }

#else

bool has_vector_kernels() { return false; }
bool has_wide_kernels() { return false; }

#endif

constexpr std::size_t wide_lanes = 16;
constexpr std::size_t fused_lanes = 8;
constexpr std::size_t plain_lanes = 4;

}  // namespace

// ---------------------------------------------------------------------------------------------
// WaveNet

template <std::size_t C>
NamResult<WaveNet<C>> WaveNet<C>::create(const std::vector<float>& weights, std::size_t max_block,
                                         Kernels kernels) {
    constexpr std::size_t expected = a2_weight_count(C);
    if (weights.size() != expected) {
        return NamError::weight_count(expected, weights.size());
    }
    WaveNet net;
    std::size_t at = 0;
    auto next = [&] { return weights[at++]; };

    for (std::size_t c = 0; c < C; ++c) {
        net.input_projection_[c] = next();
    }
    const std::size_t m = max_block == 0 ? 1 : max_block;
    net.layers_.resize(a2_layer_count);
    for (std::size_t l = 0; l < a2_layer_count; ++l) {
        Layer& layer = net.layers_[l];
        const std::size_t taps = a2_kernel_sizes[l];
        layer.kernel_size = taps;
        layer.dilation = a2_dilations[l];
        layer.conv_weights.assign(taps * C * C, 0.0f);
        // File order: output channel, then input channel, then tap.
        for (std::size_t i = 0; i < C; ++i) {
            for (std::size_t j = 0; j < C; ++j) {
                for (std::size_t k = 0; k < taps; ++k) {
                    layer.conv_weights[(k * C + j) * C + i] = next();
                }
            }
        }
        for (std::size_t i = 0; i < C; ++i) {
            layer.conv_bias[i] = next();
        }
        for (std::size_t i = 0; i < C; ++i) {
            layer.mixin[i] = next();
        }
        for (std::size_t i = 0; i < C; ++i) {
            for (std::size_t j = 0; j < C; ++j) {
                layer.weights_1x1[j * C + i] = next();
            }
        }
        for (std::size_t i = 0; i < C; ++i) {
            layer.bias_1x1[i] = next();
        }
        layer.history = History(layer.dilation * (taps - 1) + m, m, C);
    }
    for (std::size_t c = 0; c < C; ++c) {
        for (std::size_t k = 0; k < a2_head_taps; ++k) {
            net.head_weights_[k * C + c] = next();
        }
    }
    net.head_bias_ = next();
    net.head_scale_ = next();

    net.head_history_ = History(a2_head_taps - 1 + m, m, C);
    net.max_block_ = m;
    const Path eight = has_vector_kernels() ? Path::fused_lanes : Path::plain;
    const Path best = has_wide_kernels() ? Path::fused_wide : eight;
    switch (kernels) {
        case Kernels::best: net.path_ = best; break;
        case Kernels::avx2: net.path_ = eight; break;
        case Kernels::scalar: net.path_ = Path::fused_single; break;
        case Kernels::portable: net.path_ = Path::plain; break;
    }
    net.input_.assign(m, 0.0f);
    net.layer_inputs_.assign(C * m, 0.0f);
    net.head_sums_.assign(C * m, 0.0f);

    // Warm-up over one receptive field of silence: every history then holds the network's
    // response to silence, so the first real sample is not a start-up transient.
    std::vector<float> discarded(m);
    for (std::size_t left = a2_receptive_field(); left > 0;) {
        const std::size_t n = std::min(m, left);
        net.process_block(n, discarded.data());
        left -= n;
    }
    return net;
}

template <std::size_t C>
float WaveNet<C>::process_sample(float x) noexcept {
    input_[0] = x;
    float y = 0.0f;
    process_block(1, &y);
    return y;
}

template <std::size_t C>
void WaveNet<C>::process_block(std::size_t n, float* out) noexcept {
    const std::size_t m = max_block_;
    for (std::size_t c = 0; c < C; ++c) {
        float* h = layer_inputs_.data() + c * m;
        float* g = head_sums_.data() + c * m;
        for (std::size_t t = 0; t < n; ++t) {
            h[t] = input_projection_[c] * input_[t];
            g[t] = 0.0f;
        }
    }
    for (Layer& layer : layers_) {
        run_layer(layer, n);
    }
    run_head(n, out);
}

template <std::size_t C>
void WaveNet<C>::run_layer(Layer& layer, std::size_t n) noexcept {
    const std::size_t m = max_block_;
    // The history takes the layer's inputs before the layer changes them; the last tap of every
    // sample is then the sample itself.
    const std::size_t b = layer.history.position();
    layer.history.write(layer_inputs_.data(), m, n);
    const std::size_t z = layer.history.ring_size();
    const std::size_t taps = layer.kernel_size;
    std::size_t bases[15];
    for (std::size_t k = 0; k < taps; ++k) {
        bases[k] = (b + z - layer.dilation * (taps - 1 - k)) & (z - 1);
    }
    const float* x = input_.data();
    float* h = layer_inputs_.data();
    float* g = head_sums_.data();
    std::size_t t = 0;
    if (path_ == Path::plain) {
#ifdef ONDREL_NAM_SSE2
        for (; t + 2 * plain_lanes <= n; t += 2 * plain_lanes) {
            layer_plain<C, 2>(layer, bases, x, h, g, m, t);
        }
        for (; t + plain_lanes <= n; t += plain_lanes) {
            layer_plain<C, 1>(layer, bases, x, h, g, m, t);
        }
#endif
        for (; t < n; ++t) {
            layer_sample<C, false>(layer, bases, x, h, g, m, t);
        }
        return;
    }
#ifdef ONDREL_NAM_X86
    if (path_ == Path::fused_wide) {
        if constexpr (C == 3) {
            for (; t + 4 * wide_lanes <= n; t += 4 * wide_lanes) {
                layer_sixteen<C, 4>(layer, bases, x, h, g, m, t);
            }
        }
        for (; t + 2 * wide_lanes <= n; t += 2 * wide_lanes) {
            layer_sixteen<C, 2>(layer, bases, x, h, g, m, t);
        }
        for (; t + wide_lanes <= n; t += wide_lanes) {
            layer_sixteen<C, 1>(layer, bases, x, h, g, m, t);
        }
    }
    if (path_ == Path::fused_wide || path_ == Path::fused_lanes) {
        constexpr std::size_t rows = eight_rows<C>;
        for (; t + rows * fused_lanes <= n; t += rows * fused_lanes) {
            layer_eight<C, rows>(layer, bases, x, h, g, m, t);
        }
        if constexpr (rows > 2) {
            for (; t + 2 * fused_lanes <= n; t += 2 * fused_lanes) {
                layer_eight<C, 2>(layer, bases, x, h, g, m, t);
            }
        }
        for (; t + fused_lanes <= n; t += fused_lanes) {
            layer_eight<C, 1>(layer, bases, x, h, g, m, t);
        }
    }
#endif
    for (; t < n; ++t) {
        layer_sample<C, true>(layer, bases, x, h, g, m, t);
    }
}

template <std::size_t C>
void WaveNet<C>::run_head(std::size_t n, float* out) noexcept {
    const std::size_t b = head_history_.position();
    head_history_.write(head_sums_.data(), max_block_, n);
    const std::size_t z = head_history_.ring_size();
    std::size_t bases[a2_head_taps];
    for (std::size_t k = 0; k < a2_head_taps; ++k) {
        bases[k] = (b + z - (a2_head_taps - 1) + k) & (z - 1);
    }
    const float* w = head_weights_.data();
    std::size_t t = 0;
    if (path_ == Path::plain) {
#ifdef ONDREL_NAM_SSE2
        for (; t + plain_lanes <= n; t += plain_lanes) {
            head_four<C>(head_history_, bases, w, head_bias_, head_scale_, out, t);
        }
#endif
        for (; t < n; ++t) {
            out[t] = head_sample<C, false>(head_history_, bases, w, head_bias_, head_scale_, t);
        }
        return;
    }
#ifdef ONDREL_NAM_X86
    if (path_ == Path::fused_wide) {
        for (; t + wide_lanes <= n; t += wide_lanes) {
            head_sixteen<C>(head_history_, bases, w, head_bias_, head_scale_, out, t);
        }
    }
    if (path_ == Path::fused_wide || path_ == Path::fused_lanes) {
        constexpr std::size_t rows = eight_head_rows<C>;
        if constexpr (rows > 1) {
            for (; t + rows * fused_lanes <= n; t += rows * fused_lanes) {
                head_eight<C, rows>(head_history_, bases, w, head_bias_, head_scale_, out, t);
            }
        }
        for (; t + fused_lanes <= n; t += fused_lanes) {
            head_eight<C, 1>(head_history_, bases, w, head_bias_, head_scale_, out, t);
        }
    }
#endif
    for (; t < n; ++t) {
        out[t] = head_sample<C, true>(head_history_, bases, w, head_bias_, head_scale_, t);
    }
}

template class WaveNet<3>;
template class WaveNet<8>;

// ---------------------------------------------------------------------------------------------
// NamModel

NamModel::NamModel(std::variant<WaveNetSmall, WaveNetLarge> network, const NamVariant& variant)
    : network_(std::move(network)),
      version_(variant.version),
      metadata_(variant.metadata),
      sample_rate_(variant.sample_rate) {}

NamResult<NamModel> NamModel::create(const NamVariant& variant, std::size_t max_block, Kernels kernels) {
    if (variant.size == NamSize::Small) {
        auto net = WaveNetSmall::create(variant.weights, max_block, kernels);
        if (!net) {
            return net.error();
        }
        return NamModel(std::move(net).value(), variant);
    }
    auto net = WaveNetLarge::create(variant.weights, max_block, kernels);
    if (!net) {
        return net.error();
    }
    return NamModel(std::move(net).value(), variant);
}

std::size_t NamModel::max_block() const {
    return std::visit([](const auto& net) { return net.max_block(); }, network_);
}

void NamModel::process(std::span<float> samples) noexcept {
    std::visit(
        [samples](auto& net) {
            const std::size_t m = net.max_block();
            for (std::size_t at = 0; at < samples.size();) {
                const std::size_t n = std::min(m, samples.size() - at);
                float* chunk = samples.data() + at;
                if (n == 1) {
                    chunk[0] = net.process_sample(chunk[0]);
                } else {
                    std::copy(chunk, chunk + n, net.input());
                    net.process_block(n, chunk);
                }
                at += n;
            }
        },
        network_);
}

// ---------------------------------------------------------------------------------------------
// load_capture

namespace {

// Captures nest a handful of levels. Copying a parsed value recurses once per level, so text
// nested beyond this is refused before parsing rather than allowed to exhaust the stack.
constexpr std::size_t max_nesting = 512;

std::optional<std::string> nesting_fault(std::string_view bytes) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char ch : bytes) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (ch == '\\') {
                escaped = true;
            } else if (ch == '"') {
                in_string = false;
            }
            continue;
        }
        if (ch == '"') {
            in_string = true;
        } else if (ch == '[' || ch == '{') {
            if (++depth > max_nesting) {
                return fmt::format("values nested deeper than {} levels", max_nesting);
            }
        } else if ((ch == ']' || ch == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace

NamResult<NamModel> load_capture(std::string_view bytes) {
    if (auto fault = nesting_fault(bytes)) {
        return NamError::json(std::move(*fault));
    }
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        return NamError::json(e.what());
    }
    auto file = NamFile::from_json(value);
    if (!file) {
        return file.error();
    }
    return NamModel::create(file->variants.back(), capture_max_block);
}

}  // namespace ondrel::nam
