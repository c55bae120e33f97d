#include "ondrel-studio/bank.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
// Eight bands at a time where the processor has AVX, chosen when the bank is laid out.
#define ONDREL_BANK_WIDE 1
#endif

namespace ondrel::engine {

namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The largest bank whose sign alignment runs on the bits of a whole-bank word.
constexpr std::size_t max_bit_bands = 128;

float clamp01(float v) {
    // Written so that a value that is not a number gives 0.
    return std::max(0.0f, std::min(v, 1.0f));
}

// Four bands at a time. SSE2 is part of every x86-64 processor; elsewhere the same operations run
// lane by lane. Each operation rounds as its scalar form does, so the lanes give the scalar results.
#if defined(__SSE2__) || defined(_M_X64)
struct F4 {
    __m128 v;
};
inline F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
inline void store(float* p, F4 a) { _mm_storeu_ps(p, a.v); }
inline F4 splat(float x) { return {_mm_set1_ps(x)}; }
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline F4 sqrt4(F4 a) { return {_mm_sqrt_ps(a.v)}; }
// max4(a, b) is b where a < b, else a; min4(a, b) is b where b < a, else a: as std::max and std::min.
inline F4 max4(F4 a, F4 b) { return {_mm_max_ps(b.v, a.v)}; }
inline F4 min4(F4 a, F4 b) { return {_mm_min_ps(b.v, a.v)}; }
// Lane masks: all bits set where the comparison holds.
inline F4 less(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline F4 select(F4 mask, F4 yes, F4 no) { return {_mm_or_ps(_mm_and_ps(mask.v, yes.v), _mm_andnot_ps(mask.v, no.v))}; }
inline F4 negate(F4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
inline F4 abs4(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
// One bit a lane, lane 0 lowest: where a lane mask is set, where a is negative, and where it is not zero (a NaN is not zero).
inline unsigned mask_bits(F4 mask) { return static_cast<unsigned>(_mm_movemask_ps(mask.v)); }
inline unsigned negative_bits(F4 a) { return static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(a.v, _mm_setzero_ps()))); }
inline unsigned nonzero_bits(F4 a) { return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpneq_ps(a.v, _mm_setzero_ps()))); }
#else
struct F4 {
    std::array<float, 4> v;
};
template <class Op>
inline F4 lanes(F4 a, F4 b, Op op) {
    F4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = op(a.v[k], b.v[k]);
    return r;
}
inline F4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void store(float* p, F4 a) { std::copy(a.v.begin(), a.v.end(), p); }
inline F4 splat(float x) { return {{x, x, x, x}}; }
inline F4 operator+(F4 a, F4 b) { return lanes(a, b, [](float x, float y) { return x + y; }); }
inline F4 operator-(F4 a, F4 b) { return lanes(a, b, [](float x, float y) { return x - y; }); }
inline F4 operator*(F4 a, F4 b) { return lanes(a, b, [](float x, float y) { return x * y; }); }
inline F4 operator/(F4 a, F4 b) { return lanes(a, b, [](float x, float y) { return x / y; }); }
inline F4 sqrt4(F4 a) { return lanes(a, a, [](float x, float) { return std::sqrt(x); }); }
inline F4 max4(F4 a, F4 b) { return lanes(a, b, [](float x, float y) { return std::max(x, y); }); }
inline F4 min4(F4 a, F4 b) { return lanes(a, b, [](float x, float y) { return std::min(x, y); }); }
inline F4 less(F4 a, F4 b) { return lanes(a, b, [](float x, float y) { return x < y ? 1.0f : 0.0f; }); }
inline F4 select(F4 mask, F4 yes, F4 no) {
    F4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = mask.v[k] != 0 ? yes.v[k] : no.v[k];
    return r;
}
inline F4 negate(F4 a) { return lanes(a, a, [](float x, float) { return -x; }); }
inline F4 abs4(F4 a) { return lanes(a, a, [](float x, float) { return std::abs(x); }); }
inline unsigned mask_bits(F4 mask) {
    unsigned bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<unsigned>(mask.v[k] != 0) << k;
    return bits;
}
inline unsigned negative_bits(F4 a) {
    unsigned bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<unsigned>(a.v[k] < 0) << k;
    return bits;
}
inline unsigned nonzero_bits(F4 a) {
    unsigned bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<unsigned>(a.v[k] != 0) << k;
    return bits;
}
#endif

// What the per-band passes work on: the bank's arrays, each of the padded length.
struct BankLanes {
    const float *pole_re, *pole_im, *gain, *turn_re, *turn_im;
    float *s1_re, *s1_im, *s2_re, *s2_im, *magnitude, *phase_re, *phase_im, *floor_env, *onset, *step;
    float *turned_re, *turned_im, *half_re, *half_im, *quarter_re, *quarter_im;
};

using F = F4;
constexpr std::size_t lanes = 4;
#include "ondrel-studio/bank_lanes.inc"

#ifdef ONDREL_BANK_WIDE
#pragma GCC push_options
#pragma GCC target("avx")
// The same passes in eight lanes: AVX has every operation of the four-lane type, rounded alike.
namespace wide {
struct F8 {
    __m256 v;
};
inline F8 load(const float* p) { return {_mm256_loadu_ps(p)}; }
inline void store(float* p, F8 a) { _mm256_storeu_ps(p, a.v); }
inline F8 splat(float x) { return {_mm256_set1_ps(x)}; }
inline F8 operator+(F8 a, F8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline F8 operator-(F8 a, F8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline F8 operator*(F8 a, F8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline F8 operator/(F8 a, F8 b) { return {_mm256_div_ps(a.v, b.v)}; }
inline F8 sqrt4(F8 a) { return {_mm256_sqrt_ps(a.v)}; }
inline F8 max4(F8 a, F8 b) { return {_mm256_max_ps(b.v, a.v)}; }
inline F8 min4(F8 a, F8 b) { return {_mm256_min_ps(b.v, a.v)}; }
inline F8 less(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline F8 select(F8 mask, F8 yes, F8 no) {
    return {_mm256_or_ps(_mm256_and_ps(mask.v, yes.v), _mm256_andnot_ps(mask.v, no.v))};
}
inline F8 negate(F8 a) { return {_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))}; }

using F = F8;
constexpr std::size_t lanes = 8;
#include "ondrel-studio/bank_lanes.inc"

// Called from code built for any x86-64: the passes are not inlined there.
[[gnu::noinline]] void bands(const BankLanes& b, std::size_t padded, float x, float k20, float k40, float k1) {
    wide::pass_bands(b, padded, x, k20, k40, k1);
}
[[gnu::noinline]] void quarters(const BankLanes& b, std::size_t padded) { wide::pass_quarters(b, padded); }
[[gnu::noinline]] void detune(float* re, float* im, const float* turn_re, const float* turn_im, std::size_t padded) {
    wide::pass_detune(re, im, turn_re, turn_im, padded);
}
}  // namespace wide
#pragma GCC pop_options
#endif

// Bands that hear the same partial as a louder neighbour take that neighbour's side of the
// half-angle: first upwards through the bank (a band locked to the one below flips when their dot
// product is negative), then downwards (a band locked to the one above likewise). A flip negates
// both phasors of a pair's dot product at most once each, so every test can be made on the dot
// products of the unflipped phasors and the flips so far: the two passes run on bits, and only
// the final signs touch the phasors.
//
// Upwards, band i's flip is, where it is locked down and its dot product is not zero, the
// negative sign of that product against the flip of band i - 1, and no flip elsewhere: the exclusive
// or of the negative signs over the run of such bands that ends at i. Downwards, band i - 1's flip
// differs from its upward one by the exclusive or, over the run of bands locked up with a nonzero
// dot product that starts at i - 1, of each pair's negative sign and the two upward flips. With
// every band one bit of a word, both runs are segmented scans done in a few shifts of the whole
// bank at once instead of a chain through it.
#if defined(__SIZEOF_INT128__)
using BandBits = unsigned __int128;

// Scans from low bits to high when `up`, else from high to low: each bit of `value` where `link`
// is set takes on the exclusive or of the value bits of the linked run before it.
inline BandBits linked_xor(BandBits value, BandBits link, bool up) {
    for (unsigned s = 1; s < 128; s *= 2) {
        if (up) {
            value ^= (value << s) & link;
            link &= link << s;
        } else {
            value ^= (value >> s) & link;
            link &= link >> s;
        }
    }
    return value;
}

inline BandBits joined(std::uint64_t low, std::uint64_t high) {
    return static_cast<BandBits>(low) | static_cast<BandBits>(high) << 64;
}

// Four lanes' signs for each four bits of flips, lane 0 lowest.
constexpr std::array<std::array<float, 4>, 16> flip_signs = [] {
    std::array<std::array<float, 4>, 16> t{};
    for (unsigned bits = 0; bits < 16; ++bits) {
        for (unsigned k = 0; k < 4; ++k) t[bits][k] = (bits >> k) & 1 ? -1.0f : 1.0f;
    }
    return t;
}();
#endif

// `lock_bits` holds the locks down then up, a bit a band in two words each, for a bank of at most
// 128 bands; the arrays run on to a whole number of lanes.
void align_signs(std::size_t n, const std::uint8_t* lock_down, const std::uint8_t* lock_up,
                 const std::array<std::uint64_t, 4>& lock_bits, float* re, float* im, float* dot,
                 std::uint8_t* flip) {
    for (std::size_t i = 1; i < n; ++i) dot[i] = re[i] * re[i - 1] + im[i] * im[i - 1];
#if defined(__SIZEOF_INT128__)
    if (n <= max_bit_bands) {
        dot[0] = 0;
        // Word by word, so that the bits gather in registers.
        std::uint64_t negative_words[2] = {0, 0};
        std::uint64_t nonzero_words[2] = {0, 0};
        for (std::size_t w = 0; w < 2; ++w) {
            std::uint64_t negative_word = 0, nonzero_word = 0;
            for (std::size_t i = 64 * w; i < std::min(n, 64 * w + 64); i += 4) {
                const F4 d = load(dot + i);
                negative_word |= static_cast<std::uint64_t>(negative_bits(d)) << (i % 64);
                nonzero_word |= static_cast<std::uint64_t>(nonzero_bits(d)) << (i % 64);
            }
            negative_words[w] = negative_word;
            nonzero_words[w] = nonzero_word;
        }
        const BandBits bands = n == 128 ? ~BandBits{0} : (BandBits{1} << n) - 1;
        const BandBits negative = joined(negative_words[0], negative_words[1]);
        const BandBits nonzero = joined(nonzero_words[0], nonzero_words[1]) & bands;
        const BandBits rising = joined(lock_bits[0], lock_bits[1]) & nonzero;
        const BandBits upward = linked_xor(rising & negative, rising, true);
        // Bit k stands for the pair of bands k and k + 1.
        const BandBits falling = joined(lock_bits[2], lock_bits[3]) & (nonzero >> 1);
        const BandBits change = falling & ((negative >> 1) ^ upward ^ (upward >> 1));
        const BandBits final = upward ^ linked_xor(change, falling, false);
        const std::uint64_t final_words[2] = {static_cast<std::uint64_t>(final), static_cast<std::uint64_t>(final >> 64)};
        for (std::size_t i = 0; i < n; i += 4) {
            const F4 sign = load(flip_signs[(final_words[i / 64] >> (i % 64)) & 15].data());
            store(re + i, load(re + i) * sign);
            store(im + i, load(im + i) * sign);
        }
        return;
    }
#endif
    // The same passes band by band. The chains carry the last flip in a register: the flags may
    // alias anything.
    unsigned last = 0;
    flip[0] = 0;
    // Locks change only at a retune, so branching on them predicts well and cuts the chains
    // between locked runs.
    for (std::size_t i = 1; i < n; ++i) {
        const float d = dot[i];
        last = lock_down[i] ? static_cast<unsigned>(d != 0) & (static_cast<unsigned>(d < 0) ^ last) : 0u;
        flip[i] = static_cast<std::uint8_t>(last);
    }
    for (std::size_t i = n - 1; i >= 1; --i) {
        const unsigned below = flip[i - 1];
        if (lock_up[i - 1]) {
            const float d = dot[i];
            last = below ^ (static_cast<unsigned>(d != 0) & (static_cast<unsigned>(d < 0) ^ below ^ last));
        } else {
            last = below;
        }
        flip[i - 1] = static_cast<std::uint8_t>(last);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float sign = flip[i] ? -1.0f : 1.0f;
        re[i] *= sign;
        im[i] *= sign;
    }
}

}  // namespace

void Octaver::prepare(double rate) {
    rate_ = rate;
    const double period = 1.0 / rate;

    // The highest semitone of the 440 Hz scale at or below 0.4 x rate and 5300 Hz, then down by
    // semitones, or by 14 Hz where a semitone is narrower, to 40 Hz.
    const double k = std::floor(12 * std::log2(std::min(0.4 * rate, 5300.0) / 440));
    band_hz_.clear();
    band_width_hz_.clear();
    for (double f = 440 * std::pow(1.0594630943592953, k); f >= 40; f -= std::max(0.05612568731830658 * f, 14.0)) {
        band_hz_.push_back(f);
        band_width_hz_.push_back(std::max(f / 17, 14.0));
    }
    std::reverse(band_hz_.begin(), band_hz_.end());
    std::reverse(band_width_hz_.begin(), band_width_hz_.end());
    n_ = band_hz_.size();
    // The band arrays run on to a whole number of the widest lanes; the bands past n_ have no pole
    // and no gain, so they stay silent, and they take part in nothing but the lane loops.
    padded_ = (n_ + 7) / 8 * 8;
#ifdef ONDREL_BANK_WIDE
    wide_ = wide_allowed_ && __builtin_cpu_supports("avx");
#endif

    for (Band* b : {&radius_, &centre_, &pole_re_, &pole_im_, &gain_, &reach_, &level_norm_, &lock_gap_,
                    &s1_re_, &s1_im_, &s2_re_, &s2_im_, &magnitude_, &phase_re_, &phase_im_, &step_,
                    &floor_env_, &onset_, &comp_re_, &comp_im_, &weight_, &turn_re_, &turn_im_, &share_,
                    &turned_re_, &turned_im_, &half_re_, &half_im_, &quarter_re_, &quarter_im_, &dot_}) {
        b->assign(padded_, 0.0f);
    }
    for (std::size_t v = 0; v < 3; ++v) {
        detune_re_[v].assign(padded_, 1.0f);
        detune_im_[v].assign(padded_, 0.0f);
        detune_turn_re_[v].assign(padded_, 1.0f);
        detune_turn_im_[v].assign(padded_, 0.0f);
    }
    lock_down_.assign(padded_, 0);
    lock_up_.assign(padded_, 0);
    flip_.assign(padded_, 0);

    for (std::size_t i = 0; i < n_; ++i) {
        const double f = band_hz_[i];
        const double b = band_width_hz_[i];
        // Two resonator stages of this radius have together a -3 dB width of about b.
        const double r = std::exp(-two_pi * (b / 2) / std::sqrt(std::sqrt(2.0) - 1) * period);
        const double omega = two_pi * f * period;
        radius_[i] = static_cast<float>(r);
        centre_[i] = static_cast<float>(omega);
        pole_re_[i] = static_cast<float>(r * std::cos(omega));
        pole_im_[i] = static_cast<float>(r * std::sin(omega));
        gain_[i] = static_cast<float>(1 - r);
        reach_[i] = static_cast<float>(1.5 * b * two_pi * period);
        level_norm_[i] = static_cast<float>(1 / ((1 - r) * (1 - r)));
        const double below = i == 0 ? 0.0 : band_hz_[i - 1];
        lock_gap_[i] = static_cast<float>(0.3 * (f - below) * two_pi * period);
    }

    k40_ = static_cast<float>(1 - std::exp(-1 / (0.04 * rate)));
    k1_ = static_cast<float>(1 - std::exp(-1 / (0.001 * rate)));
    k20_ = static_cast<float>(1 - std::exp(-1 / (0.02 * rate)));
    k2_ = static_cast<float>(1 - std::exp(-1 / (0.002 * rate)));
    glide_ = static_cast<float>(1 - std::exp(-1 / (0.005 * rate)));

    target_ = {};
    current_ = {};
    for (std::size_t i = 0; i < control_count; ++i) set_control(i, octaver_controls[i].value);
    reset();
}

void Octaver::reset() noexcept {
    std::fill(s1_re_.begin(), s1_re_.end(), 0.0f);
    std::fill(s1_im_.begin(), s1_im_.end(), 0.0f);
    std::fill(s2_re_.begin(), s2_re_.end(), 0.0f);
    std::fill(s2_im_.begin(), s2_im_.end(), 0.0f);
    std::fill(magnitude_.begin(), magnitude_.end(), 0.0f);
    std::copy(centre_.begin(), centre_.end(), step_.begin());
    std::fill(floor_env_.begin(), floor_env_.end(), 0.0f);
    std::fill(onset_.begin(), onset_.end(), 0.0f);
    std::fill(weight_.begin(), weight_.end(), 0.0f);
    std::fill(share_.begin(), share_.end(), 0.0f);
    for (Band* re : {&phase_re_, &comp_re_, &turn_re_, &turned_re_, &half_re_, &quarter_re_}) {
        std::fill(re->begin(), re->end(), 1.0f);
    }
    for (Band* im : {&phase_im_, &comp_im_, &turn_im_, &turned_im_, &half_im_, &quarter_im_}) {
        std::fill(im->begin(), im->end(), 0.0f);
    }
    std::fill(lock_down_.begin(), lock_down_.end(), std::uint8_t{0});
    std::fill(lock_up_.begin(), lock_up_.end(), std::uint8_t{0});
    lock_bits_.fill(0);
    for (std::size_t v = 0; v < 3; ++v) {
        std::fill(detune_re_[v].begin(), detune_re_[v].end(), 1.0f);
        std::fill(detune_im_[v].begin(), detune_im_[v].end(), 0.0f);
        std::fill(detune_turn_re_[v].begin(), detune_turn_re_[v].end(), 1.0f);
        std::fill(detune_turn_im_[v].begin(), detune_turn_im_[v].end(), 0.0f);
    }
    countdown_ = 0;
    current_ = target_;
    lp_left_ = lp_right_ = 0;
    last_up_ = last_down_ = last_sub_ = 0;
}

void Octaver::set_control(std::size_t index, float value) noexcept {
    if (index >= control_count) return;
    controls_[index] = clamp01(value);
    for (std::size_t g = 0; g < 4; ++g) target_[g] = controls_[g];

    const float limit = static_cast<float>(0.45 * rate_);
    float fc = 300.0f * std::pow(40.0f, controls_[4]);
    if (!(fc < limit) && !std::isnan(limit)) fc = limit;
    cutoff_ = fc;
    lowpass_ = static_cast<float>(1 - std::exp(-two_pi * fc / rate_));

    const float cents = (controls_[5] - 0.5f) * 2 * 50;
    const float up = std::pow(2.0f, cents / 1200) - 1;
    const float down = std::pow(2.0f, -cents / 1200) - 1;
    detune_ = {up, down, down};
    if (up == 0 && down == 0) {
        for (std::size_t v = 0; v < 3; ++v) {
            std::fill(detune_re_[v].begin(), detune_re_[v].end(), 1.0f);
            std::fill(detune_im_[v].begin(), detune_im_[v].end(), 0.0f);
        }
    }
    spread_ = controls_[6];
}

void Octaver::retune() noexcept {
    const std::size_t n = n_;
    // The bands past n_ give their reset values here: no weight or share, no phase shift.
    for (std::size_t i = 0; i < padded_; i += 4) {
        const F4 reach = load(&reach_[i]);
        const F4 dev = min4(max4(load(&step_[i]) - load(&centre_[i]), negate(reach)), reach);
        const F4 q = dev / reach;
        const F4 w = splat(1) - q * q;
        store(&weight_[i], select(less(splat(0.0001f), w), w, splat(0)));
        // The two stages' response at the measured frequency, with short series for r cos and r sin.
        const F4 r = load(&radius_[i]);
        const F4 dev2 = dev * dev;
        const F4 a = splat(1) - r * (splat(1) - dev2 / splat(2));
        const F4 c = r * dev * (splat(1) - dev2 / splat(6));
        const F4 e = a * a + c * c;
        store(&comp_re_[i], (a * a - c * c) / e);
        store(&comp_im_[i], splat(2) * a * c / e);
        // A real partial shows at half its amplitude in a complex band.
        store(&share_[i], splat(2) * min4(e * load(&level_norm_[i]), splat(1000)));
    }
    // A band with its neighbours' weights, scaled by how loud they are beside it; the lowest and
    // highest bands have one neighbour, and run one at a time.
    const auto band = [&](std::size_t i) {
        const float inv = 1 / std::max(magnitude_[i], 1e-30f);
        const auto neighbour_weight = [&](std::size_t j) {
            float t = std::min(magnitude_[j] * inv, 10000.0f);
            if (!(t > 0.0001f)) t = 0;
            const float t2 = t * t;
            const float t4 = t2 * t2;
            return t4 * t4 * weight_[j];
        };
        const float own = weight_[i];
        const float lower = i > 0 ? neighbour_weight(i - 1) : 0.0f;
        const float upper = i + 1 < n ? neighbour_weight(i + 1) : 0.0f;
        float ar = own * comp_re_[i];
        float ai = own * comp_im_[i];
        if (i > 0) {
            ar += lower * comp_re_[i - 1];
            ai += lower * comp_im_[i - 1];
        }
        if (i + 1 < n) {
            ar += upper * comp_re_[i + 1];
            ai += upper * comp_im_[i + 1];
        }
        const float an = 1 / std::sqrt(std::max(ar * ar + ai * ai, 1e-12f));
        ar *= an;
        ai *= an;
        // Alone or on an onset a band undoes its own phase shift; among strong neighbours it takes
        // on the phase of the neighbourhood.
        const float o = onset_[i];
        float vr = o + (1 - o) * ar;
        float vi = -(1 - o) * ai;
        const float vn = 1 / std::sqrt(std::max(vr * vr + vi * vi, 1e-12f));
        vr *= vn;
        vi *= vn;
        turn_re_[i] = comp_re_[i] * vr - comp_im_[i] * vi;
        turn_im_[i] = comp_re_[i] * vi + comp_im_[i] * vr;
        share_[i] *= own / std::max(own + lower + upper, 1e-20f);
        lock_down_[i] = i > 0 && magnitude_[i - 1] > magnitude_[i] && std::abs(step_[i - 1] - step_[i]) < lock_gap_[i];
        lock_up_[i] =
            i + 1 < n && magnitude_[i + 1] > magnitude_[i] && std::abs(step_[i + 1] - step_[i]) < lock_gap_[i + 1];
    };
    // The same, four inner bands at a time, each operation as above.
    const auto four_bands = [&](std::size_t i) {
        const F4 m = load(&magnitude_[i]);
        const F4 m_lower = load(&magnitude_[i - 1]);
        const F4 m_upper = load(&magnitude_[i + 1]);
        const F4 inv = splat(1) / max4(m, splat(1e-30f));
        const auto neighbour_weight = [&](F4 magnitude, const float* weight) {
            F4 t = min4(magnitude * inv, splat(10000.0f));
            t = select(less(splat(0.0001f), t), t, splat(0));
            const F4 t2 = t * t;
            const F4 t4 = t2 * t2;
            return t4 * t4 * load(weight);
        };
        const F4 own = load(&weight_[i]);
        const F4 lower = neighbour_weight(m_lower, &weight_[i - 1]);
        const F4 upper = neighbour_weight(m_upper, &weight_[i + 1]);
        const F4 cr = load(&comp_re_[i]);
        const F4 ci = load(&comp_im_[i]);
        F4 ar = own * cr + lower * load(&comp_re_[i - 1]) + upper * load(&comp_re_[i + 1]);
        F4 ai = own * ci + lower * load(&comp_im_[i - 1]) + upper * load(&comp_im_[i + 1]);
        const F4 an = splat(1) / sqrt4(max4(ar * ar + ai * ai, splat(1e-12f)));
        ar = ar * an;
        ai = ai * an;
        const F4 o = load(&onset_[i]);
        F4 vr = o + (splat(1) - o) * ar;
        F4 vi = negate(splat(1) - o) * ai;
        const F4 vn = splat(1) / sqrt4(max4(vr * vr + vi * vi, splat(1e-12f)));
        vr = vr * vn;
        vi = vi * vn;
        store(&turn_re_[i], cr * vr - ci * vi);
        store(&turn_im_[i], cr * vi + ci * vr);
        store(&share_[i], load(&share_[i]) * (own / max4(own + lower + upper, splat(1e-20f))));
        const F4 s = load(&step_[i]);
        const unsigned down = mask_bits(less(m, m_lower)) &
                              mask_bits(less(abs4(load(&step_[i - 1]) - s), load(&lock_gap_[i])));
        const unsigned up = mask_bits(less(m, m_upper)) &
                            mask_bits(less(abs4(load(&step_[i + 1]) - s), load(&lock_gap_[i + 1])));
        for (unsigned k = 0; k < 4; ++k) {
            lock_down_[i + k] = static_cast<std::uint8_t>((down >> k) & 1);
            lock_up_[i + k] = static_cast<std::uint8_t>((up >> k) & 1);
        }
    };
    std::size_t i = 0;
    if (n > 0) band(i++);
    for (; i + 4 < n; i += 4) four_bands(i);
    for (; i < n; ++i) band(i);
    if (n <= max_bit_bands) {
        lock_bits_.fill(0);
        for (std::size_t i = 0; i < n; ++i) {
            lock_bits_[i / 64] |= static_cast<std::uint64_t>(lock_down_[i]) << (i % 64);
            lock_bits_[2 + i / 64] |= static_cast<std::uint64_t>(lock_up_[i]) << (i % 64);
        }
    }
}

void Octaver::update_detune_rotations() noexcept {
    static constexpr std::array<float, 3> factor{2.0f, 0.5f, 0.25f};
    const float pull = static_cast<float>(1 - std::pow(1 - static_cast<double>(k2_), 8));
    for (std::size_t v = 0; v < 3; ++v) {
        float* re = detune_re_[v].data();
        float* im = detune_im_[v].data();
        for (std::size_t i = 0; i < n_; ++i) {
            const float y = detune_[v] * factor[v] * step_[i];
            detune_turn_re_[v][i] = 1 - y * y / 2;
            detune_turn_im_[v][i] = y;
            // Bands on one partial drift together, so that their detuned voices stay coherent.
            const std::size_t partner = lock_down_[i] ? i - 1 : lock_up_[i] ? i + 1 : i;
            re[i] += pull * (re[partner] - re[i]);
            im[i] += pull * (im[partner] - im[i]);
        }
    }
}

StereoFrame Octaver::process(float left, float right) noexcept {
    float x = (left + right) / 2;
    // A bad sample must not poison the filters; the tiny offset keeps them out of denormals.
    x = std::isfinite(x) ? std::clamp(x, -10000.0f, 10000.0f) + 1e-10f : 1e-10f;

    const bool detune = detuned();
    if (countdown_ == 0) {
        retune();
        if (detune) update_detune_rotations();
        countdown_ = 8;
    }
    --countdown_;

    const std::size_t n = n_;
    const BankLanes b{pole_re_.data(),   pole_im_.data(),   gain_.data(),      turn_re_.data(),    turn_im_.data(),
                      s1_re_.data(),     s1_im_.data(),     s2_re_.data(),     s2_im_.data(),      magnitude_.data(),
                      phase_re_.data(),  phase_im_.data(),  floor_env_.data(), onset_.data(),      step_.data(),
                      turned_re_.data(), turned_im_.data(), half_re_.data(),   half_im_.data(),    quarter_re_.data(),
                      quarter_im_.data()};
#ifdef ONDREL_BANK_WIDE
    if (wide_) {
        wide::bands(b, padded_, x, k20_, k40_, k1_);
    } else {
        pass_bands(b, padded_, x, k20_, k40_, k1_);
    }
#else
    pass_bands(b, padded_, x, k20_, k40_, k1_);
#endif
    align_signs(n, lock_down_.data(), lock_up_.data(), lock_bits_, half_re_.data(), half_im_.data(), dot_.data(),
                flip_.data());
#ifdef ONDREL_BANK_WIDE
    if (wide_) {
        wide::quarters(b, padded_);
    } else {
        pass_quarters(b, padded_);
    }
#else
    pass_quarters(b, padded_);
#endif
    align_signs(n, lock_down_.data(), lock_up_.data(), lock_bits_, quarter_re_.data(), quarter_im_.data(),
                dot_.data(), flip_.data());

    if (detune) {
        for (std::size_t v = 0; v < 3; ++v) {
            float* re = detune_re_[v].data();
            float* im = detune_im_[v].data();
            const float* tre = detune_turn_re_[v].data();
            const float* tim = detune_turn_im_[v].data();
#ifdef ONDREL_BANK_WIDE
            if (wide_) {
                wide::detune(re, im, tre, tim, padded_);
                continue;
            }
#endif
            pass_detune(re, im, tre, tim, padded_);
        }
    }

    // The voices, summed lane by lane; the bands past n_ add nothing (no share, no magnitude).
    F4 up4 = splat(0), down4 = splat(0), sub4 = splat(0);
    const float* ur = detune_re_[0].data();
    const float* ui = detune_im_[0].data();
    const float* dr = detune_re_[1].data();
    const float* di = detune_im_[1].data();
    const float* sr = detune_re_[2].data();
    const float* si = detune_im_[2].data();
    for (std::size_t i = 0; i < padded_; i += 4) {
        const F4 a = load(&share_[i]) * load(&magnitude_[i]);
        const F4 tr = load(&turned_re_[i]);
        const F4 ti = load(&turned_im_[i]);
        const F4 sq_re = tr * tr - ti * ti;
        const F4 sq_im = splat(2) * tr * ti;
        up4 = up4 + a * (sq_re * load(ur + i) - sq_im * load(ui + i));
        down4 = down4 + a * (load(&half_re_[i]) * load(dr + i) - load(&half_im_[i]) * load(di + i));
        sub4 = sub4 + a * (load(&quarter_re_[i]) * load(sr + i) - load(&quarter_im_[i]) * load(si + i));
    }
    float lanes_up[4], lanes_down[4], lanes_sub[4];
    store(lanes_up, up4);
    store(lanes_down, down4);
    store(lanes_sub, sub4);
    const float up = (lanes_up[0] + lanes_up[1]) + (lanes_up[2] + lanes_up[3]);
    const float down = (lanes_down[0] + lanes_down[1]) + (lanes_down[2] + lanes_down[3]);
    const float sub = (lanes_sub[0] + lanes_sub[1]) + (lanes_sub[2] + lanes_sub[3]);
    last_up_ = up;
    last_down_ = down;
    last_sub_ = sub;

    for (std::size_t g = 0; g < 4; ++g) current_[g] += (target_[g] - current_[g]) * glide_;
    const float dry = current_[0];
    const float gu = current_[1];
    const float gd = current_[2];
    const float gs = current_[3];
    const float s = spread_;
    const float wet_left = gu * up + gd * (1 - s) * down + gs * sub;
    const float wet_right = gu * (1 - s) * up + gd * down + gs * sub;
    lp_left_ += lowpass_ * (wet_left - lp_left_);
    lp_right_ += lowpass_ * (wet_right - lp_right_);
    return {left * dry + lp_left_, right * dry + lp_right_};
}

void Octaver::process_block(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        const StereoFrame out = process(left[i], right[i]);
        left[i] = out.left;
        right[i] = out.right;
    }
}

}  // namespace ondrel::engine
