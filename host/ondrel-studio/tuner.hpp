#pragma once
// The tuner's analysers, run on the engine's main thread each tick while the audio thread keeps
// writing the input ring: TunerState finds the pitch and level of the newest stretch of input,
// StrikeDetector finds note attacks in what arrived since the previous tick.
//
// Both read the ring through any type that models InputRing: `written()` gives the count of samples
// written so far (read once per call, with acquire ordering) and `sample(n)` gives sample number n.
// Each call reads the count first and then copies the samples before it.
#include "ondrel-studio/fft.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace ondrel::engine {

template <class Ring>
concept InputRing = requires(const Ring& ring, std::uint64_t n) {
    { ring.written() } -> std::convertible_to<std::uint64_t>;
    { ring.sample(n) } -> std::convertible_to<float>;
};

struct TunerReading {
    std::optional<float> hertz;  // none: too little input, too quiet, or no clear periodicity
    float level = 0.0f;          // 0 to 1: sqrt(2) times the RMS, the amplitude of a sine
    std::uint64_t end = 0;       // the ring's count after the newest sample analysed
};

// McLeod's normalised square difference over the newest N samples (4096 at 44.1 and 48 kHz), for
// pitches between 25 and 1500 Hz.
class TunerState {
public:
    // Main thread: makes every buffer and both plans.
    void prepare(double rate);
    void reset() noexcept {}

    std::size_t size() const { return size_; }

    template <InputRing Ring>
    TunerReading detect(const Ring& ring) {
        const std::uint64_t count = ring.written();
        if (count < size_) {
            TunerReading none;
            none.end = count;
            return none;
        }
        for (std::size_t i = 0; i < size_; ++i) frame_[i] = ring.sample(count - size_ + i);
        TunerReading reading = analyse();
        reading.end = count;
        return reading;
    }

    // The analysis of `frame` alone, for callers that hold the samples already.
    TunerReading analyse();
    float* frame() { return frame_.data(); }

private:
    double rate_ = 48000.0;
    std::size_t size_ = 0;
    std::vector<float> frame_;
    std::vector<double> nsdf_;
    RealFft<double> fft_;  // of 2N: the zero-padded frame, for its autocorrelation
};

// Note attacks: a block (1 ms) whose peak rises to 1.5 times the quietest 10-block stretch of the
// last 30 ms, leaving out the newest 8 ms, at least 50 ms after the previous strike.
class StrikeDetector {
public:
    // The most a single update looks back; an update after a longer gap starts afresh.
    static constexpr std::uint64_t max_catch_up = 28672;
    static constexpr float min_peak = 0.004f;

    // Main thread.
    void prepare(double rate);

    // Forgets everything and starts counting from the ring's present count.
    template <InputRing Ring>
    void reset(const Ring& ring) {
        restart(ring.written());
    }

    // The age in seconds of the latest strike found in this update, or none.
    template <InputRing Ring>
    std::optional<float> update(const Ring& ring) {
        const std::uint64_t count = ring.written();
        std::uint64_t from = seen_ > count ? count : seen_;
        if (count - from > max_catch_up) {
            from = count - max_catch_up;
            restart(from);
        }
        taken_.clear();
        for (std::uint64_t s = from; s < count; ++s) taken_.push_back(ring.sample(s));
        seen_ = count;
        return scan(from, count);
    }

    std::size_t block() const { return block_; }
    std::size_t history_length() const { return history_len_; }
    std::size_t recent() const { return recent_; }
    std::uint64_t min_gap() const { return min_gap_; }
    std::optional<std::uint64_t> last_strike() const { return last_strike_; }

private:
    void restart(std::uint64_t from) noexcept;
    std::optional<float> scan(std::uint64_t first, std::uint64_t count);
    float threshold() const;

    float rate_ = 48000.0f;
    std::size_t block_ = 48;
    std::size_t history_len_ = 30;
    std::size_t recent_ = 8;
    std::uint64_t min_gap_ = 2400;
    std::deque<float> history_;
    std::uint64_t seen_ = 0;
    std::uint64_t block_index_ = 0;
    float peak_ = 0.0f;
    std::optional<std::uint64_t> last_strike_;
    std::vector<float> taken_;
};

}  // namespace ondrel::engine
