#pragma once
// The metronome click of the audio thread: a 40 ms sine burst per beat, following its own tempo or,
// while a guitar performance sounds, that performance's beat marks.
//
// set() and render() run on the audio thread only; nothing here allocates.
#include <atomic>
#include <cstdint>
#include <span>


namespace ondrel::engine {

// A beat of a sounding guitar performance within one render chunk; the click follows these.
struct BeatMark {
    std::uint32_t offset = 0;  // sample offset within the current render chunk
    std::uint8_t beat = 0;     // index of the beat in its bar, 0 for the first
};


// The latest click, published for the meters: written by the audio thread, read by the engine.
struct ClickRecord {
    std::atomic<std::uint64_t> click_at{0};     // audio clock, in samples, of the latest click
    std::atomic<std::uint32_t> click_count{0};  // clicks since the click turned on
    std::atomic<std::uint32_t> click_beat{0};   // beat in bits 0..7, heard flag in bit 8
};

struct ClickSettings {
    bool on = false;
    float bpm = 100;
    std::uint8_t beats = 4;
    std::uint8_t unit = 4;
    float volume = 0.5f;
    float drop = 0;
    bool keep_one = true;
    std::uint32_t seed = 1;
};

class ClickGenerator {
public:
    explicit ClickGenerator(float rate);

    void set(const ClickSettings& settings, ClickRecord& record) noexcept;

    // Adds the click to both channels over `frames` samples. While `follow_marks` is set (a guitar
    // performance sounds) clicks fall only on `marks`, that performance's beats in this chunk;
    // otherwise the click keeps its own tempo. `clock` is the audio clock of the chunk's first sample.
    void render(float* left, float* right, std::size_t frames, std::span<const BeatMark> marks,
                bool follow_marks, std::uint64_t clock, ClickRecord& record) noexcept;

    bool on() const { return on_; }
    double countdown() const { return countdown_; }
    double period() const { return period_; }

private:
    void click(std::uint8_t beat, std::uint64_t at, ClickRecord& record) noexcept;

    bool on_ = false;
    std::uint8_t beats_ = 4;
    bool keep_one_ = true;
    float drop_ = 0;
    float gain_ = 0;
    float rate_;
    double period_;
    double countdown_ = 0;
    std::uint8_t beat_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t random_ = 1;
    bool sounding_ = false;
    std::uint32_t age_ = 0;
    float hz_ = 0;
};

}  // namespace ondrel::engine
