#pragma once
// The metronome click of the audio thread: a 40 ms sine burst per beat, following its own tempo or,
// while a guitar performance sounds, that performance's beat marks.
//
// set() and render() run on the audio thread only; nothing here allocates.
#include <cstdint>
#include <span>

#include "ondrel-studio/audio_shared.hpp"


namespace ondrel::engine {

// A beat of a sounding guitar performance within one render chunk; the click follows these.
struct BeatMark {
    std::uint32_t offset = 0;  // sample offset within the current render chunk
    std::uint8_t beat = 0;     // index of the beat in its bar, 0 for the first
};


class ClickGenerator {
public:
    explicit ClickGenerator(float rate);

    // Publishes into the click record of `shared` (the latest click, the count, the beat and heard flag).
    void set(const ClickSettings& settings, AudioShared& shared) noexcept;

    // Adds the click to both channels over `frames` samples. While `follow_marks` is set (a guitar
    // performance sounds) clicks fall only on `marks`, that performance's beats in this chunk;
    // otherwise the click keeps its own tempo. `clock` is the audio clock of the chunk's first sample.
    void render(float* left, float* right, std::size_t frames, std::span<const BeatMark> marks,
                bool follow_marks, std::uint64_t clock, AudioShared& shared) noexcept;

    // Frames the device ran without the engine (cycles it missed): the clicks due in them are
    // counted where they fell, unheard, so that the click keeps the device's time. While
    // `follow_marks` is set the clicks fall on `marks`, the performance's beats in those frames.
    void skip(std::size_t frames, std::span<const BeatMark> marks, bool follow_marks, std::uint64_t clock,
              AudioShared& shared) noexcept;

    bool on() const { return on_; }
    double countdown() const { return countdown_; }
    double period() const { return period_; }

private:
    void click(std::uint8_t beat, std::uint64_t at, AudioShared& shared) noexcept;
    // Frame i of a chunk that begins at `clock`: the click due there, if any, on the marks or on
    // the click's own tempo; true when one fell.
    bool step(std::size_t i, std::span<const BeatMark> marks, bool follow_marks, std::size_t& next_mark,
              std::uint64_t clock, AudioShared& shared) noexcept;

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
