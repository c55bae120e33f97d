#pragma once
// The looper block: four independent tracks that record what reaches the block, loop it, overdub it
// layer upon layer with feedback, undo the last overdub run, stop and clear. The block passes its
// input through and adds the four tracks' playback.
//
// Threads: prepare() on the main thread (allocates every buffer: two 30 s buffers per track, about
// 46 MB at 48 kHz, and the shared meter; the buffers come zeroed from the system, so that preparing
// costs no pass over them). Everything else runs on the audio thread and is noexcept:
// no allocation, lock or log. meter() hands the engine the shared record that the audio thread
// publishes each track's state, length and position into; the engine reads it without a lock.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ondrel::engine {

enum class LoopState : std::uint32_t { empty = 0, recording = 1, playing = 2, overdubbing = 3, stopped = 4 };

enum class LoopAction : std::uint8_t { record = 0, play = 1, stop = 2, undo = 3, clear = 4 };

// Written by the audio thread after every action and buffer, read by the engine. Each value is one
// 32-bit word, so a reader never sees a torn value (the three of a track may come from two
// different buffers).
struct LooperMeter {
    struct Track {
        std::atomic<std::uint32_t> state{0};     // LoopState
        std::atomic<std::uint32_t> length{0};    // samples; while recording, the samples recorded so far
        std::atomic<std::uint32_t> position{0};  // samples
    };
    std::array<Track, 4> tracks;
};

// Samples that start at zero without being written: large blocks of fresh memory come from the
// system as zero pages, which are made only where a sample is first written. Zeroing 46 MB on the
// thread that builds the block would hold up every request behind it.
class ZeroedSamples {
public:
    ZeroedSamples() = default;
    explicit ZeroedSamples(std::size_t count);

    float& operator[](std::size_t i) noexcept { return data_.get()[i]; }
    float operator[](std::size_t i) const noexcept { return data_.get()[i]; }
    float* begin() noexcept { return data_.get(); }
    const float* begin() const noexcept { return data_.get(); }
    float* end() noexcept { return data_.get() + size_; }
    const float* end() const noexcept { return data_.get() + size_; }
    std::size_t size() const noexcept { return size_; }

private:
    struct Free {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float[], Free> data_;
    std::size_t size_ = 0;
};

struct LoopTrack {
    ZeroedSamples content;               // capacity C samples
    ZeroedSamples backup;                // C samples: pages saved before their first overdub
    std::vector<std::uint8_t> saved;     // one flag per page of content
    std::uint32_t length = 0;            // the loop's length; 0 when there is no loop
    std::uint32_t position = 0;          // next sample to record or play
    std::uint32_t fade = 0;              // seam fade length in samples
    std::uint32_t seam = 0;              // seam fade samples still to do
    float level = 1;
    float feedback = 1;
    bool has_undo = false;
    bool restoring = false;
    std::uint32_t restore_page = 0;
    LoopState state = LoopState::empty;
};

class Looper {
public:
    static constexpr std::size_t track_count = 4;
    static constexpr std::size_t control_count = 8;
    static constexpr std::uint32_t page_size = 4096;
    // Pages restored per track and buffer while an undo runs: bounds the copying of any one buffer.
    static constexpr std::uint32_t restore_pages_per_buffer = 8;

    Looper() = default;
    Looper(const Looper&) = delete;
    Looper& operator=(const Looper&) = delete;
    Looper(Looper&&) = default;
    Looper& operator=(Looper&&) = default;

    // Main thread. Allocates the tracks for the rate (30 s each) and the shared meter; all tracks
    // empty, levels and feedbacks 1.
    void prepare(double rate);
    // Every track empty with its full seam fade, levels and feedbacks 1.
    void reset() noexcept;

    // A track above 3 is ignored.
    void act(std::size_t track, LoopAction action) noexcept;
    // Even index: that track's level, odd: its feedback (track = index / 2); 8 and above ignored.
    // The value is taken as it is: the engine has limited it to 0 .. 1.
    void set_control(std::size_t index, float value) noexcept;

    // The pair's average feeds the tracks; their sum is added to both channels. The shorter
    // buffer's length counts.
    void process_stereo(std::span<float> left, std::span<float> right) noexcept;
    void process_mono(std::span<float> buffer) noexcept;
    // While the block is bypassed and silent: playing loops keep their place.
    void advance(std::size_t frames) noexcept;

    std::shared_ptr<LooperMeter> meter() const { return meter_; }
    const LoopTrack& track(std::size_t index) const { return tracks_[index]; }
    std::uint32_t capacity() const { return capacity_; }

private:
    void close_loop(LoopTrack& t, LoopState next) noexcept;
    void start_overdub(LoopTrack& t) noexcept;
    void clear(LoopTrack& t) noexcept;
    void restore_step(LoopTrack& t) noexcept;
    void before_buffer() noexcept;
    // The track's contribution for input x.
    float step(LoopTrack& t, float x) noexcept;
    void publish() noexcept;

    std::array<LoopTrack, track_count> tracks_;
    std::uint32_t capacity_ = 0;
    std::uint32_t full_fade_ = 0;
    std::shared_ptr<LooperMeter> meter_;
};

}  // namespace ondrel::engine
