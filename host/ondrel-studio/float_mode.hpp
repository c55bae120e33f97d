#pragma once
// The processor's handling of subnormal numbers on the calling thread.
//
// A signal that decays towards silence (a feedback loop, a tail, a filter after the input stops)
// passes through the subnormal range, where every operation on it costs several times more. The
// render callback therefore runs with flush-to-zero (results that would be subnormal become zero)
// and denormals-are-zero (subnormal operands read as zero), and puts back what it found on return,
// so a thread lent by an audio library is left as it was.
//
// Header-only so that benchmarks of single components can run under the same mode as the render.
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ONDREL_FLOAT_MODE_SSE 1
#elif defined(__aarch64__)
#define ONDREL_FLOAT_MODE_ARM64 1
#endif

namespace ondrel::engine {

struct FloatMode {
    bool flush_to_zero = false;
    bool denormals_are_zero = false;
};

namespace float_mode_detail {

#if defined(ONDREL_FLOAT_MODE_SSE)
inline constexpr std::uint32_t ftz_bit = 0x8000;  // MXCSR.FZ
inline constexpr std::uint32_t daz_bit = 0x0040;  // MXCSR.DAZ
inline std::uint32_t read() noexcept { return _mm_getcsr(); }
inline void write(std::uint32_t bits) noexcept { _mm_setcsr(bits); }
#elif defined(ONDREL_FLOAT_MODE_ARM64)
// FPCR.FZ flushes both subnormal operands and results.
inline constexpr std::uint32_t ftz_bit = 1u << 24;
inline constexpr std::uint32_t daz_bit = 1u << 24;
inline std::uint32_t read() noexcept {
    std::uint64_t v;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v));
    return static_cast<std::uint32_t>(v);
}
inline void write(std::uint32_t bits) noexcept {
    const std::uint64_t v = bits;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(v));
}
#else
inline constexpr std::uint32_t ftz_bit = 0;
inline constexpr std::uint32_t daz_bit = 0;
inline std::uint32_t read() noexcept { return 0; }
inline void write(std::uint32_t) noexcept {}
#endif

}  // namespace float_mode_detail

// The calling thread's current mode.
inline FloatMode float_mode() noexcept {
    namespace d = float_mode_detail;
    const std::uint32_t bits = d::read();
    return {d::ftz_bit != 0 && (bits & d::ftz_bit) != 0, d::daz_bit != 0 && (bits & d::daz_bit) != 0};
}

// Sets the given mode on the calling thread and returns the one it replaces.
inline FloatMode set_float_mode(FloatMode mode) noexcept {
    namespace d = float_mode_detail;
    const FloatMode was = float_mode();
    std::uint32_t bits = d::read() & ~(d::ftz_bit | d::daz_bit);
    if (mode.flush_to_zero) bits |= d::ftz_bit;
    if (mode.denormals_are_zero) bits |= d::daz_bit;
    d::write(bits);
    return was;
}

// For its lifetime, the calling thread flushes subnormals to zero (both modes on); the control
// bits it found come back when it ends. Scopes nest.
class FlushDenormals {
public:
    FlushDenormals() noexcept : saved_(float_mode_detail::read()) {
        float_mode_detail::write(saved_ | float_mode_detail::ftz_bit | float_mode_detail::daz_bit);
    }
    ~FlushDenormals() { float_mode_detail::write(saved_); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    std::uint32_t saved_;
};

}  // namespace ondrel::engine
